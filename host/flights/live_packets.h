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
//     stream before are forgotten: each variable it set that the new one does
//     not goes back to the host's default, since a units selection that an
//     altitude in metres implied must not stay behind for altitudes in feet. A
//     header with more than kMaxColumns columns, two columns for one
//     variable, or none for any, is refused and the order before it stays.
//   - a data line: exactly as many fields as the header (a missing field
//     would shift every value after it into the wrong variable, and extra
//     fields mean the sender is not using the protocol we think; both are
//     refused), the time and every variable column a decimal number, finite
//     as written and in host units, and within the range the host takes for
//     its variable (variables.h), as the API's sliders are: 9e18 kt is no
//     airspeed. Ignored columns are not read.
//   - a data line at sim time 0 or before is a start-up row: FlightGear
//     sends a few dozen of them while it loads, with its instruments at 0
//     (0 g would catch the acceleration gauge's drag needle). They are
//     counted, not applied, whatever they hold. The instruments' spin-up
//     after that (a VSI near 19,000 ft/min for some seconds) is what the
//     simulator's instruments show, and within the vertical speed's range.
//   - the very line last applied again (the same sim time, the same values)
//     is a repeat: FlightGear paused sends its last line over and over. It is
//     counted as such, not as a fault, and the stream shows as paused.
//   - any other data line whose sim time is not after the last applied one
//     is late: overtaken by a newer packet, counted and dropped, since
//     going back would show the pilot an older state than the last. Unless
//     it goes back further than kRestartGapS, which no network reorders: then
//     the simulator was reset or restarted, and its line starts the new
//     stream. A start-up row also ends the stream before it.
// One line a datagram: the line end ("\n" or "\r\n") is optional, a second
// line in the same datagram makes it garbage. A datagram longer than
// kMaxPacketBytes is refused unread. A refused packet changes nothing but its
// counter and the last fault: every field is read and converted before any
// value is applied. The fault quotes the packet with every byte that is not
// printable ASCII escaped (\xff), so that it is text whatever came in.
// Besides the counts since the start, the counts of the last kRecentMs are
// kept, for a pilot who wants to know what the stream is doing now.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "columns.h"
#include "packet_tally.h"

namespace glidepanel {

// The column order before any header arrives: our protocol file's.
inline constexpr std::string_view kDefaultLiveHeader = "t_s,ias_kt,vsi_fpm,slip_ball,alt_ind_ft,qnh_mb,nlf_g";

// A line of our protocol is under 100 bytes; a recorded flight's header with
// many ignored columns some hundreds. Anything longer is not ours.
inline constexpr std::size_t kMaxPacketBytes = 8192;
// Why a datagram of `bytes` over kMaxPacketBytes is refused, one line.
std::string TooLongFault(std::size_t bytes);
inline constexpr std::size_t kMaxColumns = 256;

// A packet whose sim time is this far before the last applied one's belongs
// to a new stream (the simulator restarted), not a late one, seconds.
inline constexpr double kRestartGapS = 5.0;

class LivePackets {
 public:
  LivePackets();

  // Takes one datagram that arrived at `now_ms` (any monotonic millisecond
  // clock, passed in so that a run replays exactly).
  PacketOutcome Take(std::span<const char> datagram, std::int64_t now_ms);

  // The latest applied value of each variable the current stream set, host
  // units, and the host's default for each one an earlier stream set and
  // this one does not.
  const std::map<std::uint32_t, double>& values() const { return values_; }
  std::optional<double> Value(std::uint32_t variable) const;
  // The sim time of the latest applied packet, seconds.
  std::optional<double> sim_time() const { return sim_time_; }
  // What became of the datagrams (packet_tally.h).
  const PacketTally& tally() const { return tally_; }
  std::optional<std::int64_t> MillisecondsSinceData(std::int64_t now_ms) const {
    return tally_.MillisecondsSinceData(now_ms);
  }
  std::uint64_t Count(PacketOutcome outcome) const { return tally_.Count(outcome); }
  std::uint64_t received() const { return tally_.received(); }
  std::uint64_t RecentCount(PacketOutcome outcome, std::int64_t now_ms) const {
    return tally_.RecentCount(outcome, now_ms);
  }
  std::uint64_t RecentlyReceived(std::int64_t now_ms) const { return tally_.RecentlyReceived(now_ms); }
  bool Paused(std::int64_t now_ms) const { return tally_.Paused(now_ms); }
  const std::string& last_fault() const { return tally_.last_fault(); }
  // The variables a data line sets under the current header, in order.
  const std::vector<std::uint32_t>& variables() const { return header_.variables; }

 private:
  PacketOutcome Read(std::string_view datagram, std::int64_t now_ms);
  PacketOutcome TakeHeader(const std::vector<std::string_view>& fields);
  PacketOutcome TakeData(const std::vector<std::string_view>& fields, std::int64_t now_ms);
  // The fault, or nothing when `text` was a finite number and is now in `value`.
  std::optional<PacketOutcome> ReadNumber(const std::string& name, std::string_view text, double& value);
  PacketOutcome Refuse(PacketOutcome outcome, std::string fault);
  // The refusal of the first value outside its variable's range, if any.
  std::optional<PacketOutcome> CheckRanges(const std::vector<std::string_view>& fields);
  bool RepeatsLastApplied(double time) const;

  HostColumns header_;
  std::size_t field_count_ = 0;
  std::string time_name_;
  std::vector<double> row_;  // the data line being read, host units once converted
  std::map<std::uint32_t, double> values_;
  std::optional<double> sim_time_;          // of the latest applied packet
  std::optional<double> stream_time_;       // likewise, forgotten when a header starts a new stream
  PacketTally tally_;
};

}  // namespace glidepanel
