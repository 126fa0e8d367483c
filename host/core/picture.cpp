#include "picture.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace glidepanel {

double NormalizeDegrees(double degrees) {
  double folded = std::fmod(degrees, 360.0);
  if (folded < 0.0) folded += 360.0;
  return folded >= 360.0 ? 0.0 : folded;  // -tiny + 360 may round up to 360
}

double DirectionDegrees(PixelPoint pivot, PixelPoint point) {
  // Screen y grows downwards, so atan2 of (dy, dx) already turns clockwise.
  const double dx = static_cast<double>(point.x) - static_cast<double>(pivot.x);
  const double dy = static_cast<double>(point.y) - static_cast<double>(pivot.y);
  return NormalizeDegrees(std::atan2(dy, dx) * 180.0 / std::numbers::pi);
}

double TableAngle(std::span<const NonlinearityPoint> table, PixelPoint pivot, double value) {
  if (table.empty()) return NormalizeDegrees(value);
  const double start = DirectionDegrees(pivot, table.front().point);
  if (table.size() == 1) return start;

  // Sweep from the first entry to each entry, clockwise.
  std::vector<double> sweep(table.size(), 0.0);
  for (std::size_t i = 1; i < table.size(); ++i) {
    double step = NormalizeDegrees(DirectionDegrees(pivot, table[i].point) - DirectionDegrees(pivot, table[i - 1].point));
    if (step == 0.0 && table.size() == 2) step = 360.0;  // one segment from a point back to itself: a full turn
    sweep[i] = sweep[i - 1] + step;
  }
  const double total = sweep.back();

  // Along the table the values either rise or fall; `along` measures how far
  // the value has gone in the table's own direction.
  const bool rising = table.back().value >= table.front().value;
  const auto along = [rising](double v) { return rising ? v : -v; };

  double position;  // sweep from the first entry
  if (along(value) <= along(table.front().value)) {
    const auto& a = table[0];
    const auto& b = table[1];
    const double rate = b.value != a.value ? (sweep[1] - sweep[0]) / (b.value - a.value) : 0.0;
    position = rate != 0.0 ? (value - a.value) * rate : 0.0;  // a still segment holds, even an infinite value
    position = std::max(position, total - 360.0);  // not back past the last entry
  } else if (along(value) >= along(table.back().value)) {
    const std::size_t n = table.size();
    const auto& a = table[n - 2];
    const auto& b = table[n - 1];
    const double rate = b.value != a.value ? (sweep[n - 1] - sweep[n - 2]) / (b.value - a.value) : 0.0;
    position = total + (rate != 0.0 ? (value - b.value) * rate : 0.0);
    position = std::min(position, 360.0);  // not on past the first entry
  } else {
    std::size_t i = 0;
    while (i + 2 < table.size() && along(value) > along(table[i + 1].value)) ++i;
    const auto& a = table[i];
    const auto& b = table[i + 1];
    const double fraction = b.value != a.value ? (value - a.value) / (b.value - a.value) : 0.0;
    position = sweep[i] + fraction * (sweep[i + 1] - sweep[i]);
  }
  return NormalizeDegrees(start + position);
}

std::optional<double> NeedleAngle(std::span<const NonlinearityPoint> table, PixelPoint pivot, double value) {
  if (!std::isfinite(value)) return std::nullopt;
  const double angle = TableAngle(table, pivot, value);
  if (!std::isfinite(angle)) return std::nullopt;
  return angle;
}

std::optional<double> AxisShift(double value, double scale) {
  if (!std::isfinite(value) || !std::isfinite(scale)) return std::nullopt;
  return std::clamp(value * scale, -kMaxPictureShift, kMaxPictureShift);
}

std::optional<double> AxisRotation(double value, double scale) {
  const double degrees = value * scale;
  if (!std::isfinite(degrees)) return std::nullopt;
  return degrees;
}

}  // namespace glidepanel
