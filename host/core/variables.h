// The host variables the gauges read, in the host's units, and the range
// each may take from outside: the API's sliders, a FlightGear packet, a
// gauge's key event. One table, so that a value the API refuses is refused
// from the network too, and a knob stops where a slider stops. The vertical
// speed's range lies far beyond the variometer's scale because FlightGear's
// VSI spins up through some 19,000 ft/min in its first 15 s, and a start of
// the simulator must not read as a stream of bad packets.
//
//   id   what, units                                        default   range
//   1    (named by the yaw string, value unused)            0         -1 to 1
//   61   indicated airspeed, knots                          0         0 to 300
//   65   vertical speed, climb positive, host units         0         -20000 to 20000
//   69   slip, host units, 0 centred, positive to the right 0         -500 to 500
//   74   altitude, feet (or metres when 335 is 2)           0         -2000 to 40000
//   75   altimeter pressure setting, millibars              1013.25   900 to 1100
//   335  units selection (2 = metric, altitudes in metres)  0         0 to 2
//   351  load factor, 625 units per g                       625 (1 g) -3125 to 6250
#pragma once

#include <cstdint>
#include <map>
#include <vector>

namespace glidepanel {

// What a host variable may be set to from outside, and how the page shows it.
struct VariableRange {
  std::uint32_t id;
  const char* name;
  const char* unit;
  double initial;  // the host's value before anything sets it
  double min, max, step;
};

inline constexpr VariableRange kVariableRanges[] = {
    {1, "yaw string (value unused)", "", 0.0, -1.0, 1.0, 0.1},
    {61, "indicated airspeed", "kt", 0.0, 0.0, 300.0, 1.0},
    {65, "vertical speed", "ft/min", 0.0, -20000.0, 20000.0, 10.0},
    {69, "slip (ball right positive)", "x1000", 0.0, -500.0, 500.0, 1.0},
    {74, "altitude", "ft, or m when 335 is 2", 0.0, -2000.0, 40000.0, 10.0},
    {75, "altimeter pressure setting", "mbar", 1013.25, 900.0, 1100.0, 0.25},
    {335, "units selection", "2 metric, 0 feet", 0.0, 0.0, 2.0, 2.0},
    {351, "load factor", "625 per g", 625.0, -3125.0, 6250.0, 25.0},
};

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
