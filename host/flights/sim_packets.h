// Every simulator stream the panel takes, on one port: FlightGear's generic
// lines (live_packets.h) and the TAG=VALUE text of Condor and Silent Wings
// (tag_packets.h), told apart datagram by datagram. A datagram holding an
// '=' is TAG=VALUE text: FlightGear's lines, our protocol's and a recorded
// flight's header alike, never hold one. Each stream keeps its own values and
// counts; the panel is fed by the one that applied a datagram last.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string_view>

#include "live_packets.h"
#include "tag_packets.h"

namespace glidepanel {

enum class Simulator { kFlightGear, kTagText };

struct SimulatorName {
  Simulator simulator;
  std::string_view kind;  // what the state calls its stream: "flightgear", "condor"
  std::string_view name;  // what the pilot reads
};
inline constexpr SimulatorName kSimulators[] = {
    {Simulator::kFlightGear, "flightgear", "FlightGear"},
    {Simulator::kTagText, "condor", "Condor / Silent Wings"},
};
const SimulatorName& NameOf(Simulator simulator);

class SimPackets {
 public:
  // Takes one datagram that arrived at `now_ms` (any monotonic millisecond clock).
  PacketOutcome Take(std::span<const char> datagram, std::int64_t now_ms);

  const LivePackets& flightgear() const { return flightgear_; }
  const TagPackets& tag_text() const { return tag_text_; }
  const PacketTally& TallyOf(Simulator simulator) const;
  // The stream that applied a datagram last; none before the first.
  std::optional<Simulator> feeding() const { return feeding_; }
  // Its values, host units; empty before any.
  const std::map<std::uint32_t, double>& values() const;

 private:
  LivePackets flightgear_;
  TagPackets tag_text_;
  std::optional<Simulator> feeding_;
};

}  // namespace glidepanel
