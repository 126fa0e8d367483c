// What became of a simulator's datagrams, whatever their format: the counts
// by outcome since the start and of the last kRecentMs, the reason of the
// latest refusal, and whether the stream flows, stopped or repeats itself
// (paused). The times are any monotonic millisecond clock, passed in, so a
// run replays exactly.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace glidepanel {

// The span of the recent counts, and how long after the last repeat the
// stream still counts as paused, milliseconds.
inline constexpr std::int64_t kRecentMs = 60'000;
inline constexpr std::int64_t kPausedMs = 2'000;
// The whole seconds a stream's rate is told over, those before the current one.
inline constexpr std::int64_t kRateSeconds = 5;

// What became of a datagram.
enum class PacketOutcome {
  kApplied,
  kHeader,      // a new column order
  kStartUp,     // sim time 0 or before, not applied
  kRepeated,    // the line last applied, again: the simulator is paused
  kLate,        // sim time not after the last applied one: late or out of order
  kNotText,     // empty, a byte that is not printable text, or more than one line
  kTooLong,     // over kMaxPacketBytes
  kBadHeader,   // too many columns, two for one variable, or none for any
  kFieldCount,  // not as many fields as the header
  kNotANumber,
  kNotFinite,   // NaN or infinite as written, or out of range in host units
  kOutOfRange,  // outside the range the host takes for its variable
  kNotTagValue,  // a line of a TAG=VALUE datagram that is not one, or a tag given twice
};
inline constexpr std::size_t kPacketOutcomes = 13;

// A short name for an outcome ("applied", "late", "not a number"...).
std::string_view OutcomeName(PacketOutcome outcome);

class PacketTally {
 public:
  // Counts a datagram that arrived at `now_ms`.
  void Count(PacketOutcome outcome, std::int64_t now_ms);
  // A datagram was applied at `now_ms`; a new sim time ends a pause.
  void Applied(std::int64_t now_ms, bool new_time);
  // The sender repeated its last line at `now_ms`.
  void Repeated(std::int64_t now_ms) { repeated_ms_ = now_ms; }
  // Why a datagram was refused, one line.
  void Fault(std::string fault) { last_fault_ = std::move(fault); }

  std::uint64_t Count(PacketOutcome outcome) const { return counts_[static_cast<std::size_t>(outcome)]; }
  std::uint64_t received() const { return received_; }
  // Likewise for the datagrams that arrived in the kRecentMs up to `now_ms`,
  // counted in whole seconds of the clock given.
  std::uint64_t RecentCount(PacketOutcome outcome, std::int64_t now_ms) const;
  std::uint64_t RecentlyReceived(std::int64_t now_ms) const;
  // Datagrams a second that arrived in the kRateSeconds whole seconds before
  // the one `now_ms` lies in.
  double Rate(std::int64_t now_ms) const;
  // How long before `now_ms` the latest datagram was applied; nothing when
  // none has been yet. Never negative.
  std::optional<std::int64_t> MillisecondsSinceData(std::int64_t now_ms) const;
  // A repeat came within kPausedMs before `now_ms`, and no new time since.
  bool Paused(std::int64_t now_ms) const;
  const std::string& last_fault() const { return last_fault_; }

 private:
  std::array<std::uint64_t, kPacketOutcomes> counts_{};
  std::uint64_t received_ = 0;
  // The counts of one second of arrival, a ring over the last kRecentMs.
  struct Second {
    std::optional<std::int64_t> second;
    std::array<std::uint64_t, kPacketOutcomes> counts{};
  };
  std::array<Second, kRecentMs / 1000> recent_{};
  // The count of `outcome`, or of every outcome when none, that arrived in
  // the seconds from `first` to `last`.
  std::uint64_t CountOver(std::optional<PacketOutcome> outcome, std::int64_t first, std::int64_t last) const;
  std::optional<std::int64_t> applied_ms_;   // arrival of the latest applied datagram
  std::optional<std::int64_t> repeated_ms_;  // arrival of the latest repeat since the last new time
  std::string last_fault_;
};

}  // namespace glidepanel
