/*
 * Reads TAG=VALUE text datagrams into host variable values. Take counts every outcome in the
 * tally. Read checks the size and that the datagram is text, Parse gathers all its lines into a
 * Reading, and Apply commits that reading. Because parsing finishes before Apply, one bad line
 * refuses the whole datagram and changes no value. Apply also compares the reading's time with the
 * last applied time to sort out repeats, late datagrams and restarts.
 */
#include "tag_packets.h"

#include <algorithm>
#include <cmath>

#include "columns.h"
#include "live_packets.h"
#include "text_fields.h"
#include "trace.h"

namespace glidepanel {

namespace {

// Printable ASCII, tabs and line ends: what the text holds.
bool IsText(std::string_view datagram) {
  // A tab, carriage return or newline passes; any other control byte, and any byte above 0x7E,
  // fails.
  return std::all_of(datagram.begin(), datagram.end(),
                     [](char c) { return c == '\t' || c == '\r' || c == '\n' || (c >= ' ' && c <= '~'); });
}

// Nothing but blanks and line ends.
bool Blank(std::string_view datagram) {
  // An empty datagram counts as blank and is refused as not text.
  return datagram.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

const TagField* FieldOf(std::string_view tag) {
  for (const TagField& field : kTagFields)
    if (field.tag == tag) return &field;
  return nullptr;
}

}  // namespace

PacketOutcome TagPackets::Take(std::string_view datagram, std::int64_t now_ms) {
  const PacketOutcome outcome = Read(datagram, now_ms);
  // Every outcome is counted here, including refusals and repeats, which also record their own
  // details.
  tally_.Count(outcome, now_ms);
  return outcome;
}

PacketOutcome TagPackets::Read(std::string_view datagram, std::int64_t now_ms) {
  // The size is checked first, so an oversized datagram is never scanned.
  if (datagram.size() > kMaxPacketBytes)
    return Refuse(PacketOutcome::kTooLong, TooLongFault(datagram.size()));
  if (Blank(datagram) || !IsText(datagram))
    return Refuse(PacketOutcome::kNotText, "not lines of text: '" + Excerpt(datagram, Escape::kNonAscii) + "'");
  Reading reading;
  if (const auto fault = Parse(datagram, reading)) return *fault;
  return Apply(reading, now_ms);
}

std::optional<PacketOutcome> TagPackets::Parse(std::string_view datagram, Reading& reading) {
  // The seen tags are views into the datagram, so they stay valid only while this call runs.
  std::vector<std::string_view> seen;
  while (!datagram.empty()) {
    const std::size_t end = datagram.find('\n');
    std::string_view line = datagram.substr(0, end);
    // A final line without a newline is taken too, and the loop ends when nothing is left.
    datagram.remove_prefix(end == std::string_view::npos ? datagram.size() : end + 1);
    // CRLF line endings give the same tags and values as LF.
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (Trim(line).empty()) continue;
    if (const auto fault = ParseLine(line, reading, seen)) return fault;
  }
  return std::nullopt;
}

std::optional<PacketOutcome> TagPackets::ParseLine(std::string_view line, Reading& reading,
                                                   std::vector<std::string_view>& seen) {
  const std::size_t equals = line.find('=');
  const std::string_view tag = Trim(line.substr(0, equals));
  // A line without '=' or with an empty tag refuses the whole datagram, even if other lines are
  // good.
  if (equals == std::string_view::npos || tag.empty())
    return Refuse(PacketOutcome::kNotTagValue, "'" + Excerpt(line) + "' is not TAG=VALUE");
  const TagField* field = FieldOf(tag);
  // Unknown tags are skipped before the duplicate check, so repeating them is allowed. Only known
  // tags and the time tag must be unique.
  if (field == nullptr && tag != kTimeTag) return std::nullopt;  // not shown on the panel
  if (std::find(seen.begin(), seen.end(), tag) != seen.end())
    return Refuse(PacketOutcome::kNotTagValue, std::string(tag) + " given twice");
  seen.push_back(tag);
  const std::string_view text = Trim(line.substr(equals + 1));
  const auto number = ParseField(text);
  const std::string quoted = std::string(tag) + ": '" + Excerpt(text) + "'";
  if (!number) return Refuse(PacketOutcome::kNotANumber, quoted + " is not a number");
  if (!std::isfinite(*number)) return Refuse(PacketOutcome::kNotFinite, quoted + " is not a finite number");
  // The only tag without a field is the time tag, given as hours of the day.
  if (field == nullptr) {
    if (*number < 0.0 || *number > kHoursPerDay)
      return Refuse(PacketOutcome::kOutOfRange, quoted + " is not an hour of the day, 0 to 24");
    // Hours become seconds, so 13.5 gives 48600 s.
    reading.time_s = Convert(*number, Unit::kHours, Unit::kSeconds);
    return std::nullopt;
  }
  const double value = ToHostUnit(field->variable, *number, field->unit, kMetricUnits);
  if (!std::isfinite(value)) return Refuse(PacketOutcome::kNotFinite, quoted + " is out of range in host units");
  // The value is checked in host units, after conversion, against the variable's range.
  const VariableRange& range = *RangeOf(field->variable);
  if (value < range.min || value > range.max)
    return Refuse(PacketOutcome::kOutOfRange, quoted + " gives " + JsonNumber(value) + " for host variable " +
                                                  std::to_string(range.id) + ", outside " + JsonNumber(range.min) +
                                                  " to " + JsonNumber(range.max));
  reading.values.emplace_back(field->variable, value);
  // An altitude in metres wants the altimeter in metres.
  if (field->variable == kAltitudeVariable) reading.values.emplace_back(kUnitsVariable, kMetricUnits);
  return std::nullopt;
}

PacketOutcome TagPackets::Apply(const Reading& reading, std::int64_t now_ms) {
  // With no time in the reading, or none applied before, the reading is applied without any order
  // check.
  if (reading.time_s && time_s_) {
    if (Repeats(reading)) {
      tally_.Repeated(now_ms);
      return PacketOutcome::kRepeated;
    }
    // A drop larger than kRestartGapS counts as a new flight, as when the clock wraps past
    // midnight, and is applied.
    const bool restarted = *reading.time_s < *time_s_ - kRestartGapS;
    // A time that is equal to or a little earlier than the last one is refused as late, unless it
    // matched as a repeat above.
    if (*reading.time_s <= *time_s_ && !restarted)
      return Refuse(PacketOutcome::kLate, "time " + JsonNumber(*reading.time_s) + " s is not after the last applied " +
                                              JsonNumber(*time_s_) + " s");
  }
  for (const auto& [id, value] : reading.values) values_[id] = value;
  // A reading without a time keeps the last applied time for later order checks.
  if (reading.time_s) time_s_ = reading.time_s;
  tally_.Applied(now_ms, reading.time_s.has_value());
  return PacketOutcome::kApplied;
}

bool TagPackets::Repeats(const Reading& reading) const {
  // A repeat needs the same time and every value in the reading equal to the one stored. A reading
  // holding only a time matches whenever its time is equal.
  if (*reading.time_s != *time_s_) return false;
  return std::all_of(reading.values.begin(), reading.values.end(), [&](const auto& entry) {
    const auto last = values_.find(entry.first);
    return last != values_.end() && last->second == entry.second;
  });
}

PacketOutcome TagPackets::Refuse(PacketOutcome outcome, std::string fault) {
  // Only the fault text is recorded here. The outcome itself is counted once, in Take.
  tally_.Fault(std::move(fault));
  return outcome;
}

}  // namespace glidepanel
