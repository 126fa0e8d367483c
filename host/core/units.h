// The units values travel in: the host's variables, the page's display, each
// simulator's stream and the built-in flight. Every conversion between two of
// them goes through this table, so each factor is written once.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string_view>

namespace glidepanel {

enum class Unit {
  kNone,               // a plain number: a selection, a count
  kKnots,
  kKilometresPerHour,
  kMetresPerSecond,
  kFeetPerMinute,
  kFeet,
  kMetres,
  kMillibars,
  kHectopascals,
  kG,                  // load factor
  kLoadFactorUnits,    // the host's load factor: 625 per g
  kRatio,              // the ball's lateral over normal specific force, positive = ball right
  kSlipUnits,          // the host's slip: that ratio x 1000
  kTenthRatioBallLeft,  // FlightGear's slip-skid ball: ten times the ratio, negative = ball right
  kBallAngleRadiansLeft,  // the TAG=VALUE stream's ball: its angle in the tube, negative = ball right
  kSeconds,
  kHours,
};

// What a unit measures; only units of one quantity convert into each other.
enum class Quantity { kNumber, kSpeed, kLength, kPressure, kLoadFactor, kSlip, kTime };

struct UnitInfo {
  Unit unit;
  std::string_view symbol;  // as the page shows it; empty for a plain number
  Quantity quantity;
  double base;  // one of this unit in the quantity's base unit (m/s, m, mbar, g, ratio, s)
};

inline constexpr UnitInfo kUnits[] = {
    {Unit::kNone, "", Quantity::kNumber, 1.0},
    {Unit::kKnots, "kt", Quantity::kSpeed, 1852.0 / 3600.0},
    {Unit::kKilometresPerHour, "km/h", Quantity::kSpeed, 1000.0 / 3600.0},
    {Unit::kMetresPerSecond, "m/s", Quantity::kSpeed, 1.0},
    {Unit::kFeetPerMinute, "ft/min", Quantity::kSpeed, 0.3048 / 60.0},
    {Unit::kFeet, "ft", Quantity::kLength, 0.3048},
    {Unit::kMetres, "m", Quantity::kLength, 1.0},
    {Unit::kMillibars, "mbar", Quantity::kPressure, 1.0},
    {Unit::kHectopascals, "hPa", Quantity::kPressure, 1.0},
    {Unit::kG, "g", Quantity::kLoadFactor, 1.0},
    {Unit::kLoadFactorUnits, "625 per g", Quantity::kLoadFactor, 1.0 / 625.0},
    {Unit::kRatio, "", Quantity::kSlip, 1.0},
    {Unit::kSlipUnits, "x1000", Quantity::kSlip, 1.0 / 1000.0},
    {Unit::kTenthRatioBallLeft, "", Quantity::kSlip, -1.0 / 10.0},
    // The ratio is the angle's tangent; within the tube's few degrees either
    // side (0.05 rad at its end) the two differ by less than 0.1%.
    {Unit::kBallAngleRadiansLeft, "rad", Quantity::kSlip, -1.0},
    {Unit::kSeconds, "s", Quantity::kTime, 1.0},
    {Unit::kHours, "h", Quantity::kTime, 3600.0},
};

constexpr const UnitInfo& InfoOf(Unit unit) {
  for (const UnitInfo& info : kUnits)
    if (info.unit == unit) return info;
  throw std::logic_error("a unit missing from kUnits");
}

// What one `from` is in `to`; throws std::logic_error for units of different
// quantities (a compile error where the factor is a constant).
constexpr double Factor(Unit from, Unit to) {
  const UnitInfo &a = InfoOf(from), &b = InfoOf(to);
  if (a.quantity != b.quantity) throw std::logic_error("units of different quantities do not convert");
  return a.base / b.base;
}

constexpr double Convert(double value, Unit from, Unit to) { return value * Factor(from, to); }

}  // namespace glidepanel
