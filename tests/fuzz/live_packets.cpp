// The live FlightGear input on any stream of datagrams: each is applied whole
// or refused with a counted reason, and what was applied is always finite.
// The input is cut into datagrams at each 0xFE byte (never part of a text
// line), arriving 50 ms apart.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "live_packets.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  glidepanel::LivePackets packets;
  const auto* text = reinterpret_cast<const char*>(data);
  std::int64_t now_ms = 0;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= size; ++i) {
    if (i < size && data[i] != 0xFE) continue;
    packets.Take(std::span<const char>(text + start, i - start), now_ms);
    start = i + 1;
    now_ms += 50;
    for (const auto& [variable, value] : packets.values())
      if (!std::isfinite(value)) std::abort();
    if (packets.sim_time() && !std::isfinite(*packets.sim_time())) std::abort();
  }
  std::uint64_t counted = 0;
  for (std::size_t outcome = 0; outcome < glidepanel::kPacketOutcomes; ++outcome)
    counted += packets.Count(static_cast<glidepanel::PacketOutcome>(outcome));
  if (counted != packets.received()) std::abort();
  return 0;
}
