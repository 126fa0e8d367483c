// The simulator port on any stream of datagrams, FlightGear's lines and
// TAG=VALUE text alike: each is applied whole or refused with a counted
// reason, every stream's counts add up to what it received, and what was
// applied is always finite and within its variable's range. The input is
// cut into datagrams at each 0xFE byte (never part of either text), arriving
// 50 ms apart.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "sim_packets.h"

namespace {

void CheckTally(const glidepanel::PacketTally& tally) {
  std::uint64_t counted = 0;
  for (std::size_t outcome = 0; outcome < glidepanel::kPacketOutcomes; ++outcome)
    counted += tally.Count(static_cast<glidepanel::PacketOutcome>(outcome));
  if (counted != tally.received()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  glidepanel::SimPackets packets;
  const auto* text = reinterpret_cast<const char*>(data);
  std::int64_t now_ms = 0;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= size; ++i) {
    if (i < size && data[i] != 0xFE) continue;
    packets.Take(std::span<const char>(text + start, i - start), now_ms);
    start = i + 1;
    now_ms += 50;
    for (const auto& [variable, value] : packets.tag_text().values()) {
      const glidepanel::VariableRange* range = glidepanel::RangeOf(variable);
      if (!std::isfinite(value) || range == nullptr || value < range->min || value > range->max) std::abort();
    }
    for (const auto& [variable, value] : packets.values())
      if (!std::isfinite(value)) std::abort();
  }
  for (const glidepanel::SimulatorName& name : glidepanel::kSimulators) CheckTally(packets.TallyOf(name.simulator));
  return 0;
}
