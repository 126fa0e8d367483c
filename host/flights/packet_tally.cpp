/*
 * Counts datagram outcomes in two ways: running totals, and a ring of 60 one-second slots. Each
 * slot is tagged with its second of arrival, so a stale slot is recognised without ever being
 * cleared. Count feeds both. The recent queries and Rate sum the slots whose tag falls inside
 * their window of seconds. Applied and Repeated record arrival times that MillisecondsSinceData
 * and Paused compare against the clock given.
 */
#include "packet_tally.h"

namespace glidepanel {

namespace {

// Indexed by the enum's value, so the order must follow PacketOutcome's, one name for each of the
// kPacketOutcomes.
constexpr std::string_view kOutcomeNames[kPacketOutcomes] = {
    "applied",    "header",       "start-up row",             "repeated",    "late",         "not a line of text",
    "too long",   "bad header",   "wrong field count",        "not a number", "not finite in host units",
    "out of range", "not TAG=VALUE",
};

// The whole second a millisecond lies in, rounded down also before 0, and
// its place in the ring of recent seconds.
std::int64_t SecondOf(std::int64_t ms) { return ms / 1000 - (ms % 1000 < 0 ? 1 : 0); }
// Adding kSlots before the second modulo keeps negative seconds in range: second -1 gives -1 + 60
// = 59, and 59 % 60 = 59.
std::size_t SlotOf(std::int64_t second) {
  constexpr std::int64_t kSlots = kRecentMs / 1000;
  return static_cast<std::size_t>(((second % kSlots) + kSlots) % kSlots);
}

}  // namespace

std::string_view OutcomeName(PacketOutcome outcome) { return kOutcomeNames[static_cast<std::size_t>(outcome)]; }

void PacketTally::Count(PacketOutcome outcome, std::int64_t now_ms) {
  ++received_;
  ++counts_[static_cast<std::size_t>(outcome)];
  // Rounded toward minus infinity: -1 ms gives 0 - 1 = second -1, not second 0.
  const std::int64_t second = SecondOf(now_ms);
  Second& slot = recent_[SlotOf(second)];
  // A slot last used 60 seconds or more ago is taken over with zeroed counts.
  if (slot.second != second) slot = Second{second, {}};
  ++slot.counts[static_cast<std::size_t>(outcome)];
}

void PacketTally::Applied(std::int64_t now_ms, bool new_time) {
  applied_ms_ = now_ms;
  if (new_time) repeated_ms_.reset();
}

std::uint64_t PacketTally::CountOver(std::optional<PacketOutcome> outcome, std::int64_t first,
                                     std::int64_t last) const {
  std::uint64_t count = 0;
  for (const Second& slot : recent_) {
    // Untagged slots and slots outside the window are skipped, which is what ignores stale counts.
    if (!slot.second || *slot.second < first || *slot.second > last) continue;
    for (std::size_t i = 0; i < kPacketOutcomes; ++i)
      if (!outcome || static_cast<std::size_t>(*outcome) == i) count += slot.counts[i];
  }
  return count;
}

std::uint64_t PacketTally::RecentCount(PacketOutcome outcome, std::int64_t now_ms) const {
  const std::int64_t now = SecondOf(now_ms);
  // Seconds now-59 to now: 60 in all, including the partly elapsed current one.
  return CountOver(outcome, now - std::ssize(recent_) + 1, now);
}

std::uint64_t PacketTally::RecentlyReceived(std::int64_t now_ms) const {
  const std::int64_t now = SecondOf(now_ms);
  return CountOver(std::nullopt, now - std::ssize(recent_) + 1, now);
}

double PacketTally::Rate(std::int64_t now_ms) const {
  const std::int64_t now = SecondOf(now_ms);
  // At second 100 this sums seconds 95 to 99 and divides by 5, leaving out the partial current
  // second.
  return static_cast<double>(CountOver(std::nullopt, now - kRateSeconds, now - 1)) / kRateSeconds;
}

std::optional<std::int64_t> PacketTally::MillisecondsSinceData(std::int64_t now_ms) const {
  if (!applied_ms_) return std::nullopt;
  // A clock reading at or before the applied time gives 0.
  return now_ms > *applied_ms_ ? now_ms - *applied_ms_ : 0;
}

bool PacketTally::Paused(std::int64_t now_ms) const {
  // With a repeat at 10,000 ms, the stream is paused up to 11,999 ms and no longer at 12,000 ms.
  return repeated_ms_ && (now_ms <= *repeated_ms_ || now_ms - *repeated_ms_ < kPausedMs);
}

}  // namespace glidepanel
