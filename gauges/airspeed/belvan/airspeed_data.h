// The three-point data set of the airspeed gauge: a face graduated nearly evenly,
// about 2.1 deg per knot below 150 km/h and 2.0 above. Included by airspeed.cpp only.
#pragma once

#include "gauge_module.h"

namespace {

// Points on the face's marks, seen from the pivot (153, 154): the rest tick
// straight down, 150 km/h just left of the top, 300 km/h at about five o'clock.
NonlinearityPoint AirspeedTable[] = {
    {.point = {153, 289}, .value = 0.0},
    {.point = {135, 30}, .value = 81.0},
    {.point = {209, 272}, .value = 162.0},
};

// 314.8 km/h: 8 kt past the 300 km/h mark, so the needle can go on a little
// beyond the last graduation.
constexpr double ClampSpeed = 170.0;

}  // namespace
