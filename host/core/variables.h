// The host variables the gauges read: one table of what each is, in which
// unit the host keeps it, how the page shows it, and the range it may take
// from outside (the API's sliders, a simulator's packet, a gauge's key
// event). The API, the settings, the sources' mappings and the page (through
// the state's `inputs`) all read it, so a value the API refuses is refused
// from the network too, and a knob stops where a slider stops. The vertical
// speed's range lies far beyond the variometer's scale because FlightGear's
// VSI spins up through some 19,000 ft/min in its first 15 s, and a start of
// the simulator must not read as a stream of bad packets.
#pragma once

#include <cstdint>
#include <map>
#include <string_view>
#include <vector>

#include "units.h"

namespace glidepanel {

constexpr std::uint32_t kYawStringVariable = 1;
constexpr std::uint32_t kAirspeedVariable = 61;
constexpr std::uint32_t kVerticalSpeedVariable = 65;
constexpr std::uint32_t kSlipVariable = 69;
constexpr std::uint32_t kAltitudeVariable = 74;
constexpr std::uint32_t kPressureSettingVariable = 75;
constexpr std::uint32_t kUnitsVariable = 335;
constexpr std::uint32_t kLoadFactorVariable = 351;

// The units selection's values: 2 metric (the altitude in metres), 0 feet.
constexpr double kMetricUnits = 2.0;
constexpr double kFeetUnits = 0.0;

// What a host variable is, and how the page shows it: in `display_unit`, the
// raw value times the display scale (DisplayScale), the raw variable and its
// `unit` text in the tooltip. A variable with no label is not offered.
struct VariableRange {
  std::uint32_t id;
  const char* key;    // what the page looks it up by: "vertical_speed"
  const char* name;
  const char* unit;   // the host unit as text, for the tooltip
  Unit host_unit;     // the altitude's is feet, or metres when 335 is 2 (HostUnit)
  const char* label;  // the page's label; empty: not offered
  Unit display_unit;
  double initial;     // the host's value before anything sets it
  double min, max, step;
};

inline constexpr VariableRange kVariableRanges[] = {
    {kYawStringVariable, "yaw_string", "yaw string (value unused)", "", Unit::kNone, "", Unit::kNone, 0.0, -1.0, 1.0,
     0.1},
    {kAirspeedVariable, "airspeed", "indicated airspeed", "kt", Unit::kKnots, "airspeed", Unit::kKilometresPerHour,
     0.0, 0.0, 300.0, 1.0},
    {kVerticalSpeedVariable, "vertical_speed", "vertical speed", "ft/min", Unit::kFeetPerMinute, "vertical speed",
     Unit::kMetresPerSecond, 0.0, -20000.0, 20000.0, 10.0},
    {kSlipVariable, "slip", "slip (ball right positive)", "x1000", Unit::kSlipUnits, "slip, ball right +",
     Unit::kRatio, 0.0, -500.0, 500.0, 1.0},
    {kAltitudeVariable, "altitude", "altitude", "ft, or m when 335 is 2", Unit::kFeet, "altitude", Unit::kMetres, 0.0,
     -2000.0, 40000.0, 10.0},
    {kPressureSettingVariable, "pressure_setting", "altimeter pressure setting", "mbar", Unit::kMillibars,
     "pressure setting", Unit::kHectopascals, 1013.25, 900.0, 1100.0, 0.25},
    {kUnitsVariable, "units", "units selection", "2 metric, 0 feet", Unit::kNone, "units (2 metric, 0 feet)",
     Unit::kNone, kFeetUnits, 0.0, 2.0, 2.0},
    {kLoadFactorVariable, "load_factor", "load factor", "625 per g", Unit::kLoadFactorUnits, "load factor", Unit::kG,
     625.0, -3125.0, 6250.0, 25.0},
};

// The unit a variable holds under the units selection `units` (host variable
// 335): the altitude is in metres when it is metric.
Unit HostUnit(const VariableRange& variable, double units);
// A value given in `from` as variable `id` holds it under `units`; throws
// std::out_of_range for an id the host does not know, std::logic_error for a
// unit of another quantity.
double ToHostUnit(std::uint32_t id, double value, Unit from, double units = kFeetUnits);
// What the page multiplies the raw value by to show it in the display unit.
double DisplayScale(const VariableRange& variable, double units);
// The display unit as the page writes it ("km/h").
std::string_view DisplayUnitText(const VariableRange& variable);

// The range of a variable the host knows; nothing for any other id.
const VariableRange* RangeOf(std::uint32_t id);

class HostVariables {
 public:
  HostVariables();
  static bool Known(std::uint32_t id);
  static std::vector<std::uint32_t> KnownIds();
  // The value a variable has before anything sets it; throws
  // std::out_of_range for an id the host does not know.
  static double Default(std::uint32_t id);
  // Throws std::out_of_range for an id the host does not know.
  void Set(std::uint32_t id, double value);
  // Moves a variable by `delta` as a knob does, stopping at its range's end;
  // a value already outside the range (a script may set any) moves no
  // further out.
  void Nudge(std::uint32_t id, double delta);
  double Get(std::uint32_t id) const;

 private:
  std::map<std::uint32_t, double> values_;
};

}  // namespace glidepanel
