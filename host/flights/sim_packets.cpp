/*
 * Sends each datagram from the one shared port to either the FlightGear reader or the TAG=VALUE
 * reader, depending on whether the text holds an '='. Each reader keeps its own values and tally.
 * Only a datagram that is applied makes its stream the feeding one, and that stream's values are
 * the ones the panel reads.
 */
#include "sim_packets.h"

namespace glidepanel {

const SimulatorName& NameOf(Simulator simulator) {
  for (const SimulatorName& name : kSimulators)
    if (name.simulator == simulator) return name;
  // A value missing from the table gets the first entry.
  return kSimulators[0];
}

PacketOutcome SimPackets::Take(std::span<const char> datagram, std::int64_t now_ms) {
  const std::string_view text(datagram.data(), datagram.size());
  const Simulator simulator = text.find('=') == std::string_view::npos ? Simulator::kFlightGear : Simulator::kTagText;
  const PacketOutcome outcome = simulator == Simulator::kFlightGear ? flightgear_.Take(datagram, now_ms)
                                                                    : tag_text_.Take(text, now_ms);
  // Refused or repeated datagrams leave the feeding stream unchanged.
  if (outcome == PacketOutcome::kApplied) feeding_ = simulator;
  return outcome;
}

const PacketTally& SimPackets::TallyOf(Simulator simulator) const {
  return simulator == Simulator::kFlightGear ? flightgear_.tally() : tag_text_.tally();
}

const std::map<std::uint32_t, double>& SimPackets::values() const {
  // Before anything has been applied, this returns the FlightGear reader's values, which are
  // empty.
  return feeding_ == Simulator::kTagText ? tag_text_.values() : flightgear_.values();
}

}  // namespace glidepanel
