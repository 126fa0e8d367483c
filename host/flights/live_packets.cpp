/*
 * Turns each datagram into one outcome. Take reads it and then counts that outcome in the tally,
 * whatever it was. Read checks the size and that it is one line of text, then sends a line whose
 * first field names a time column to TakeHeader and any other line to TakeData. TakeData reads and
 * converts every field into row_ and checks it before writing anything into values_ or the stream
 * time. A refused line therefore changes only the tally, through Refuse.
 */
#include "live_packets.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "text_fields.h"
#include "trace.h"
#include "variables.h"

namespace glidepanel {

namespace {

// Printable ASCII and tabs: what a line of our protocol or a CSV header holds.
bool IsLineText(std::string_view line) {
  // An empty line passes this check, so OneLine tests for emptiness separately. An inner line end
  // fails it, which is what refuses a second line in the same datagram.
  return std::all_of(line.begin(), line.end(), [](char c) { return c == '\t' || (c >= ' ' && c <= '~'); });
}

// The datagram's one line without its line end, or nothing when it is not one
// line of text.
std::optional<std::string_view> OneLine(std::string_view datagram) {
  // "\n" is stripped before "\r", so both "...\n" and "...\r\n" come out clean. "...\n\n" keeps
  // one "\n", which IsLineText then refuses.
  if (datagram.ends_with('\n')) datagram.remove_suffix(1);
  if (datagram.ends_with('\r')) datagram.remove_suffix(1);
  if (Trim(datagram).empty() || !IsLineText(datagram)) return std::nullopt;
  return datagram;
}

}  // namespace

LivePackets::LivePackets() {
  // Lets data lines be read before any header arrives. values_ is still empty, so nothing is
  // reset, and the outcome is not tallied because Take is bypassed.
  TakeHeader(Fields(kDefaultLiveHeader));
}

std::optional<double> LivePackets::Value(std::uint32_t variable) const {
  const auto found = values_.find(variable);
  if (found == values_.end()) return std::nullopt;
  return found->second;
}

std::string TooLongFault(std::size_t bytes) {
  return std::to_string(bytes) + " bytes, at most " + std::to_string(kMaxPacketBytes) + " are read";
}

PacketOutcome LivePackets::Take(std::span<const char> datagram, std::int64_t now_ms) {
  // Every datagram is counted here, refused ones included.
  const PacketOutcome outcome = Read(std::string_view(datagram.data(), datagram.size()), now_ms);
  tally_.Count(outcome, now_ms);
  return outcome;
}

PacketOutcome LivePackets::Read(std::string_view datagram, std::int64_t now_ms) {
  // The size is checked before anything is scanned.
  if (datagram.size() > kMaxPacketBytes)
    return Refuse(PacketOutcome::kTooLong, TooLongFault(datagram.size()));
  const auto line = OneLine(datagram);
  if (!line)
    return Refuse(PacketOutcome::kNotText, "not one line of text: '" + Excerpt(datagram, Escape::kNonAscii) + "'");
  const auto fields = Fields(*line);
  // Only the first field decides between header and data.
  if (IsTimeColumn(fields[0])) return TakeHeader(fields);
  return TakeData(fields, now_ms);
}

PacketOutcome LivePackets::TakeHeader(const std::vector<std::string_view>& fields) {
  if (fields.size() > kMaxColumns)
    return Refuse(PacketOutcome::kBadHeader, "header of " + std::to_string(fields.size()) + " columns, at most " +
                                                 std::to_string(kMaxColumns));
  HostColumns header = RecogniseColumns(fields);
  // The assignments come after this return, so a refused header leaves the column order, field
  // count and values as they were.
  if (!header.fault.empty()) return Refuse(PacketOutcome::kBadHeader, "header: " + header.fault);
  header_ = std::move(header);
  field_count_ = fields.size();
  time_name_ = fields[0];
  // Sized to the variables, which may be more than the columns: the extra entries hold what the
  // conversion implies.
  row_.assign(header_.variables.size(), 0.0);
  // Keeps only the variables the new header does not set, each at the host's default. If the old
  // stream set A and B and the new one sets B, values_ becomes {A: default}, and B stays absent
  // until a data line applies it.
  std::map<std::uint32_t, double> reset;
  for (const auto& [id, value] : values_)
    if (std::find(header_.variables.begin(), header_.variables.end(), id) == header_.variables.end())
      reset.emplace(id, HostVariables::Default(id));
  values_ = std::move(reset);
  // A new stream accepts any sim time next; sim_time_ is kept.
  stream_time_.reset();
  return PacketOutcome::kHeader;
}

PacketOutcome LivePackets::TakeData(const std::vector<std::string_view>& fields, std::int64_t now_ms) {
  if (fields.size() != field_count_)
    return Refuse(PacketOutcome::kFieldCount,
                  std::to_string(fields.size()) + " fields, the header has " + std::to_string(field_count_));
  // Every field is read and converted into row_ before anything is applied.
  double time = 0.0;
  if (const auto fault = ReadNumber(time_name_, fields[0], time)) return *fault;
  for (std::size_t i = 0; i < header_.columns.size(); ++i) {
    const Column& column = header_.columns[i];
    if (const auto fault = ReadNumber(column.name, fields[column.field], row_[i])) return *fault;
  }
  if (const auto bad = ToHostUnits(header_, row_)) {
    const Column& column = header_.columns[*bad];
    return Refuse(PacketOutcome::kNotFinite,
                  column.name + ": '" + Excerpt(fields[column.field]) + "' is out of range in host units");
  }
  // This test comes after parsing and conversion, so a start-up row holding a non-number is
  // refused as not a number. It comes before the range checks, so a start-up row's values need not
  // be in range.
  if (time <= 0.0) {
    stream_time_.reset();  // the simulator is starting afresh: a new stream follows
    return PacketOutcome::kStartUp;
  }
  if (const auto fault = CheckRanges(fields)) return *fault;
  // The repeat test must come before the late test, since a repeat's time equals the last applied
  // one and would otherwise be refused as late.
  if (RepeatsLastApplied(time)) {
    tally_.Repeated(now_ms);
    return PacketOutcome::kRepeated;
  }
  // With the last applied time at 100 s: 94.9 s is below 95 s and counts as a restart, so it is
  // applied. 96 s is late, and 100 s with changed values is late too.
  const bool restarted = stream_time_ && time < *stream_time_ - kRestartGapS;
  if (stream_time_ && time <= *stream_time_ && !restarted)
    return Refuse(PacketOutcome::kLate, "sim time " + Excerpt(fields[0]) + " s is not after the last applied " +
                                            JsonNumber(*stream_time_) + " s");
  for (std::size_t i = 0; i < row_.size(); ++i) values_[header_.variables[i]] = row_[i];
  sim_time_ = stream_time_ = time;
  // A new sim time ends any pause.
  tally_.Applied(now_ms, true);
  return PacketOutcome::kApplied;
}

std::optional<PacketOutcome> LivePackets::CheckRanges(const std::vector<std::string_view>& fields) {
  for (std::size_t i = 0; i < row_.size(); ++i) {
    const VariableRange* range = RangeOf(header_.variables[i]);
    // A variable without a known range is never refused here.
    if (range == nullptr || (row_[i] >= range->min && row_[i] <= range->max)) continue;
    // Past the columns lies the units selection an altitude in metres implied.
    const std::string what =
        i < header_.columns.size()
            ? header_.columns[i].name + ": '" + Excerpt(fields[header_.columns[i].field]) + "'"
            : std::string("implied units selection");
    return Refuse(PacketOutcome::kOutOfRange, what + " gives " + JsonNumber(row_[i]) + " for host variable " +
                                                  std::to_string(range->id) + ", outside " +
                                                  JsonNumber(range->min) + " to " + JsonNumber(range->max));
  }
  return std::nullopt;
}

bool LivePackets::RepeatsLastApplied(double time) const {
  // The times are compared exactly, as parsed.
  if (!stream_time_ || time != *stream_time_) return false;
  for (std::size_t i = 0; i < row_.size(); ++i) {
    const auto last = values_.find(header_.variables[i]);
    if (last == values_.end() || last->second != row_[i]) return false;
  }
  return true;
}

std::optional<PacketOutcome> LivePackets::ReadNumber(const std::string& name, std::string_view text,
                                                    double& value) {
  const auto number = ParseField(text);
  if (!number) return Refuse(PacketOutcome::kNotANumber, name + ": '" + Excerpt(text) + "' is not a number");
  if (!std::isfinite(*number))
    return Refuse(PacketOutcome::kNotFinite, name + ": '" + Excerpt(text) + "' is not a finite number");
  value = *number;
  return std::nullopt;
}

PacketOutcome LivePackets::Refuse(PacketOutcome outcome, std::string fault) {
  // Only the reason is stored here; Take does the counting.
  tally_.Fault(std::move(fault));
  return outcome;
}

}  // namespace glidepanel
