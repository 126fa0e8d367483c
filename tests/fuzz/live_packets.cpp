// The live FlightGear input on any stream of datagrams: each is applied whole
// or refused with a counted reason, and what was applied is always finite.
#include <cmath>
#include <cstdlib>

#include "datagrams.h"
#include "live_packets.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  glidepanel::LivePackets packets;
  ForEachDatagram(data, size, [&](std::span<const char> datagram, std::int64_t now_ms) {
    packets.Take(datagram, now_ms);
    for (const auto& [variable, value] : packets.values())
      if (!std::isfinite(value)) std::abort();
    if (packets.sim_time() && !std::isfinite(*packets.sim_time())) std::abort();
  });
  CheckCountsAddUp(packets);
  return 0;
}
