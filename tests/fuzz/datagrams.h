// A fuzz input as a stream of datagrams: cut at each 0xFE byte (never part
// of a text line of any format we read), arriving 50 ms apart; and the check
// that a stream's counts by outcome add up to what it received.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "packet_tally.h"

// Calls take(datagram, now_ms) for each datagram of the input, in order.
template <typename Take>
void ForEachDatagram(const std::uint8_t* data, std::size_t size, Take take) {
  const auto* text = reinterpret_cast<const char*>(data);
  std::int64_t now_ms = 0;
  for (std::size_t start = 0, i = 0; i <= size; ++i) {
    if (i < size && data[i] != 0xFE) continue;
    take(std::span<const char>(text + start, i - start), now_ms);
    start = i + 1;
    now_ms += 50;
  }
}

// Aborts unless every datagram `counts` received was counted once, by outcome.
template <typename Counts>
void CheckCountsAddUp(const Counts& counts) {
  std::uint64_t counted = 0;
  for (std::size_t outcome = 0; outcome < glidepanel::kPacketOutcomes; ++outcome)
    counted += counts.Count(static_cast<glidepanel::PacketOutcome>(outcome));
  if (counted != counts.received()) std::abort();
}
