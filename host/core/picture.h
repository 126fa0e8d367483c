// From a value routine's result to an element's picture state: needle angles
// through calibration tables, slider offsets, icon states, sprite rotation.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "gauge_module.h"

namespace glidepanel {

struct ElementPicture {
  double angle = 0.0;     // needle: degrees clockwise from +x
  double offset_x = 0.0;  // slider and sprite: pixels from the rest position
  double offset_y = 0.0;
  std::int32_t state = 0;  // icon
  double rotation = 0.0;   // sprite: degrees, counter-clockwise on screen
};

// Direction from the pivot to a point, degrees clockwise from +x on screen, in [0, 360).
double DirectionDegrees(PixelPoint pivot, PixelPoint point);

// The needle angle for `value` through `table` about `pivot`, in [0, 360).
// Between entries the angle sweeps clockwise from the earlier entry to the
// later one (coincident neighbours sweep a full turn). Outside the table the
// needle goes on along the nearest end segment, but never past the point
// where it would reach the table's other end again: a table that covers a
// full turn stops at its ends, an infinite value too. NaN gives NaN.
double TableAngle(std::span<const NonlinearityPoint> table, PixelPoint pivot, double value);

// Plain degrees folded into [0, 360); an infinite turn points nowhere: NaN.
double NormalizeDegrees(double degrees);

// What a value routine may return is any double; what reaches the renderer is
// kept in a range a picture can show, so no integer conversion or pixman call
// ever sees an infinity or a number past its range. A non-finite result gives
// no new picture: the element stays where it was, as for NaN.

// Slider and sprite shifts stop this far either way, in face pixels: far off
// any panel, yet every sum and scale of it stays exact in an int.
inline constexpr double kMaxPictureShift = 100'000.0;

// The needle angle for `value`: through the table when it has entries, else
// plain degrees folded into [0, 360). None for a non-finite value or angle.
std::optional<double> NeedleAngle(std::span<const NonlinearityPoint> table, PixelPoint pivot, double value);

// An axis's shift, value x scale, clamped to +-kMaxPictureShift (a product
// that overflows is clamped too). None for a non-finite value or scale.
std::optional<double> AxisShift(double value, double scale);

// A sprite's rotation, value x scale degrees: any finite angle turns a
// picture (a ring may wind many times over), none when not finite.
std::optional<double> AxisRotation(double value, double scale);

}  // namespace glidepanel
