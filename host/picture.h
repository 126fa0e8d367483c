// From a value routine's result to an element's picture state: needle angles
// through calibration tables, slider offsets, icon states, sprite rotation.
#pragma once

#include <cstdint>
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

// The farthest a slider or sprite is shifted, in pixels: beyond any face (a
// few hundred pixels), yet near enough that the renderer's integer pixel boxes
// and fixed-point transforms hold it and a snapshot of everything a gauge
// covers stays small. A value routine asking for more gets the limit.
inline constexpr double kMaxPictureShift = 1000.0;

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

}  // namespace glidepanel
