// Live values from FlightGear's generic protocol: one line of text a UDP
// datagram, the values of the protocol's chunks separated by commas, in the
// order of a header line of column names (our protocol's preamble,
// integrations/flightgear/glidepanel.xml, or a recorded flight's header).
// Columns mean what they mean in a recorded flight (columns.h).
//
// What a datagram may be, and what becomes of it:
//   - a header: a line whose first field is `t`, `t_s` or `time_s`. It
//     replaces the column order at any time, and starts a new stream: the
//     next data line may carry any sim time, since a restarted FlightGear
//     sends its preamble again and counts from 0 again; and the values of the
//     stream before are forgotten, since a units selection that an altitude
//     in metres implied must not stay behind for altitudes in feet. A
//     header with more than kMaxColumns columns, two columns for one
//     variable, or none for any, is refused and the order before it stays.
//   - a data line: exactly as many fields as the header (a missing field
//     would shift every value after it into the wrong variable, and extra
//     fields mean the sender is not using the protocol we think; both are
//     refused), the time and every variable column a decimal number, finite
//     as written and in host units. Ignored columns are not read.
//   - a data line at sim time 0 or before is a start-up row: FlightGear
//     sends a few dozen of them while it loads, with its instruments at 0
//     (0 g would catch the acceleration gauge's drag needle). They are
//     counted, not applied. The instruments' spin-up after that (a VSI far
//     off the scale for some seconds) is what the simulator's instruments
//     show, and is passed on.
//   - a data line whose sim time is not after the last applied one is late:
//     a duplicate or overtaken by a newer packet, counted and dropped, since
//     going back would show the pilot an older state than the last. Unless
//     it goes back further than kRestartGapS, which no network reorders: then
//     the simulator was reset or restarted, and its line starts the new
//     stream. A start-up row also ends the stream before it.
// One line a datagram: the line end ("\n" or "\r\n") is optional, a second
// line in the same datagram makes it garbage. A datagram longer than
// kMaxPacketBytes is refused unread. A refused packet changes nothing but its
// counter and the last fault: every field is read and converted before any
// value is applied.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "columns.h"

namespace glidepanel {

// The column order before any header arrives: our protocol file's.
inline constexpr std::string_view kDefaultLiveHeader = "t_s,ias_kt,vsi_fpm,slip_ball,alt_ind_ft,qnh_mb,nlf_g";

// A line of our protocol is under 100 bytes; a recorded flight's header with
// many ignored columns some hundreds. Anything longer is not ours.
inline constexpr std::size_t kMaxPacketBytes = 8192;
inline constexpr std::size_t kMaxColumns = 256;

// A packet whose sim time is this far before the last applied one's belongs
// to a new stream (the simulator restarted), not a late one, seconds.
inline constexpr double kRestartGapS = 5.0;

// What became of a datagram.
enum class PacketOutcome {
  kApplied,
  kHeader,      // a new column order
  kStartUp,     // sim time 0 or before, not applied
  kLate,        // sim time not after the last applied one: late, repeated or out of order
  kNotText,     // empty, a byte that is not printable text, or more than one line
  kTooLong,     // over kMaxPacketBytes
  kBadHeader,   // too many columns, two for one variable, or none for any
  kFieldCount,  // not as many fields as the header
  kNotANumber,
  kNotFinite,   // NaN or infinite as written, or out of range in host units
};
inline constexpr std::size_t kPacketOutcomes = 10;

// A short name for an outcome ("applied", "late", "not a number"...).
std::string_view OutcomeName(PacketOutcome outcome);

class LivePackets {
 public:
  LivePackets();

  // Takes one datagram that arrived at `now_ms` (any monotonic millisecond
  // clock, passed in so that a run replays exactly).
  PacketOutcome Take(std::span<const char> datagram, std::int64_t now_ms);

  // The latest applied value of each variable the current stream set, host
  // units; a variable it has not set is at the host's default for all the
  // sender said.
  const std::map<std::uint32_t, double>& values() const { return values_; }
  std::optional<double> Value(std::uint32_t variable) const;
  // The sim time of the latest applied packet, seconds.
  std::optional<double> sim_time() const { return sim_time_; }
  // How long before `now_ms` the latest packet was applied; nothing when none
  // has been yet. Never negative.
  std::optional<std::int64_t> MillisecondsSinceData(std::int64_t now_ms) const;

  std::uint64_t Count(PacketOutcome outcome) const { return counts_[static_cast<std::size_t>(outcome)]; }
  std::uint64_t received() const { return received_; }
  // Why the latest refused packet was refused, one line; empty when none was.
  const std::string& last_fault() const { return last_fault_; }
  // The variables a data line sets under the current header, in order.
  const std::vector<std::uint32_t>& variables() const { return header_.variables; }

 private:
  PacketOutcome Read(std::string_view datagram, std::int64_t now_ms);
  PacketOutcome TakeHeader(const std::vector<std::string_view>& fields);
  PacketOutcome TakeData(const std::vector<std::string_view>& fields, std::int64_t now_ms);
  // The fault, or nothing when `text` was a finite number and is now in `value`.
  std::optional<PacketOutcome> ReadNumber(const std::string& name, std::string_view text, double& value);
  PacketOutcome Refuse(PacketOutcome outcome, std::string fault);

  HostColumns header_;
  std::size_t field_count_ = 0;
  std::string time_name_;
  std::vector<double> row_;  // the data line being read, host units once converted
  std::map<std::uint32_t, double> values_;
  std::optional<double> sim_time_;          // of the latest applied packet
  std::optional<double> stream_time_;       // likewise, forgotten when a header starts a new stream
  std::optional<std::int64_t> applied_ms_;  // arrival of the latest applied packet
  std::array<std::uint64_t, kPacketOutcomes> counts_{};
  std::uint64_t received_ = 0;
  std::string last_fault_;
};

}  // namespace glidepanel
