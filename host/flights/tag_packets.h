// Live values in the TAG=VALUE text that Condor sends, and Silent Wings as
// "the Condor format": lines of `tag=value` separated by CR LF or LF, a whole
// set of instruments a datagram (Condor) or one line a datagram (Silent
// Wings). kTagFields maps the tags the panel shows; every other tag is
// ignored unread.
//
// What a datagram may be, and what becomes of it:
//   - every line `tag=value`, blanks around either allowed; a tag the panel
//     shows given once, its value a decimal number, finite in host units and
//     within the range the host takes for its variable (variables.h). Any
//     fault refuses the whole datagram: every value is read and converted
//     before one is applied.
//   - `time`, hours of the simulator's day (0 to 24), plays the part of
//     FlightGear's sim time: a datagram with the time last applied and the
//     same values again is a repeat (the simulator is paused); another one
//     whose time is not after it is late, unless it goes back further than
//     kRestartGapS (a new flight, or midnight): then it starts afresh. A
//     datagram without a time is applied as it comes.
// Datagrams longer than kMaxPacketBytes are refused unread; the fault quotes
// the packet with every byte that is not printable ASCII escaped.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "packet_tally.h"
#include "units.h"
#include "variables.h"

namespace glidepanel {

// A tag the panel shows: the variable it gives and the unit it is sent in.
struct TagField {
  std::string_view tag;
  std::uint32_t variable;
  Unit unit;
};

// `evario`, the electronic variometer the simulator's own panel shows, not
// `vario`, which is filtered slowly as a mechanical one: the variometer
// averages and voices the climb itself, and a second, slower filter before
// it would hold its needle and its tone seconds behind the air.
inline constexpr TagField kTagFields[] = {
    {"airspeed", kAirspeedVariable, Unit::kMetresPerSecond},
    {"evario", kVerticalSpeedVariable, Unit::kMetresPerSecond},
    {"altitude", kAltitudeVariable, Unit::kMetres},
    {"slipball", kSlipVariable, Unit::kBallAngleRadiansLeft},
    {"gforce", kLoadFactorVariable, Unit::kG},
};
inline constexpr std::string_view kTimeTag = "time";
inline constexpr double kHoursPerDay = 24.0;

class TagPackets {
 public:
  // Takes one datagram that arrived at `now_ms` (any monotonic millisecond clock).
  PacketOutcome Take(std::string_view datagram, std::int64_t now_ms);

  // The latest applied value of each variable; the units selection is metric
  // (altitudes in metres) once an altitude has come.
  const std::map<std::uint32_t, double>& values() const { return values_; }
  // The latest applied time of day, seconds.
  std::optional<double> sim_time() const { return time_s_; }
  const PacketTally& tally() const { return tally_; }

 private:
  struct Reading {
    std::optional<double> time_s;
    std::vector<std::pair<std::uint32_t, double>> values;
  };
  PacketOutcome Read(std::string_view datagram, std::int64_t now_ms);
  // The datagram's values in host units, or the refusal.
  std::optional<PacketOutcome> Parse(std::string_view datagram, Reading& reading);
  std::optional<PacketOutcome> ParseLine(std::string_view line, Reading& reading, std::vector<std::string_view>& seen);
  PacketOutcome Apply(const Reading& reading, std::int64_t now_ms);
  bool Repeats(const Reading& reading) const;
  PacketOutcome Refuse(PacketOutcome outcome, std::string fault);

  std::map<std::uint32_t, double> values_;
  std::optional<double> time_s_;
  PacketTally tally_;
};

}  // namespace glidepanel
