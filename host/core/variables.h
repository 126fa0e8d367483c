// The host variables the gauges read, in the host's units.
//
//   1    (named by the yaw string, value unused)           default 0
//   61   indicated airspeed, knots                          default 0
//   65   vertical speed, climb positive, host units         default 0
//   69   slip, host units, 0 centred, positive to the right default 0
//   74   altitude, feet (or metres when 335 is 2)           default 0
//   75   altimeter pressure setting, millibars              default 1013.25
//   335  units selection (2 = metric, altitudes in metres)  default 0
//   351  load factor, 625 units per g                       default 625 (1 g)
#pragma once

#include <cstdint>
#include <map>
#include <vector>

namespace glidepanel {

class HostVariables {
 public:
  HostVariables();
  static bool Known(std::uint32_t id);
  static std::vector<std::uint32_t> KnownIds();
  // Throws std::out_of_range for an id the host does not know.
  void Set(std::uint32_t id, double value);
  double Get(std::uint32_t id) const;

 private:
  std::map<std::uint32_t, double> values_;
};

}  // namespace glidepanel
