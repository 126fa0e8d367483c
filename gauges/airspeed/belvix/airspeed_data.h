// The eight-point data set of the airspeed gauge: a face that crowds 0 to 50 km/h
// into 27 deg and spreads the range above it, one full turn in all. Included by airspeed.cpp only.
#pragma once

#include "gauge_module.h"

namespace {

// One point every 27 kt (50 km/h) about the pivot (153, 154); the last, 189 kt
// (350 km/h, not graduated), lies on the rest tick again, a full turn on.
NonlinearityPoint AirspeedTable[] = {
    {.point = {155, 291}, .value = 0.0},   {.point = {95, 272}, .value = 27.0},
    {.point = {42, 98}, .value = 54.0},    {.point = {160, 26}, .value = 81.0},
    {.point = {261, 73}, .value = 108.0},  {.point = {290, 175}, .value = 135.0},
    {.point = {239, 262}, .value = 162.0}, {.point = {155, 291}, .value = 189.0},
};

// The table's last value: the needle stops on the rest tick after one turn.
constexpr double ClampSpeed = 189.0;

}  // namespace
