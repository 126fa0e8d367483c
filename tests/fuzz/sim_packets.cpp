// The simulator port on any stream of datagrams, FlightGear's lines and
// TAG=VALUE text alike: each is applied whole or refused with a counted
// reason, every stream's counts add up to what it received, and what was
// applied is always finite and within its variable's range.
#include <cmath>
#include <cstdlib>

#include "datagrams.h"
#include "sim_packets.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  glidepanel::SimPackets packets;
  ForEachDatagram(data, size, [&](std::span<const char> datagram, std::int64_t now_ms) {
    packets.Take(datagram, now_ms);
    for (const auto& [variable, value] : packets.tag_text().values()) {
      const glidepanel::VariableRange* range = glidepanel::RangeOf(variable);
      if (!std::isfinite(value) || range == nullptr || value < range->min || value > range->max) std::abort();
    }
    for (const auto& [variable, value] : packets.values())
      if (!std::isfinite(value)) std::abort();
  });
  for (const glidepanel::SimulatorName& name : glidepanel::kSimulators) CheckCountsAddUp(packets.TallyOf(name.simulator));
  return 0;
}
