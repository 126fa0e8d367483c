/*
 * Builds trace events as ordered lists of typed fields and turns them into single-line JSON. The
 * constructor stores the event's type as its first field, which Type() and MemoryTrace::OfType
 * read. Add appends without looking for an existing key. JsonNumber and AppendJsonString format
 * values for ToJson, which StreamTrace writes one event per line.
 */
#include "trace.h"

#include <charconv>
#include <cmath>
#include <ostream>
#include <stdexcept>

namespace glidepanel {

TraceEvent::TraceEvent(std::string_view type) { Add("type", type); }

TraceEvent& TraceEvent::Add(std::string_view key, std::int64_t value) {
  fields_.push_back({std::string(key), value});
  return *this;
}

TraceEvent& TraceEvent::Add(std::string_view key, double value) {
  fields_.push_back({std::string(key), value});
  return *this;
}

TraceEvent& TraceEvent::Add(std::string_view key, std::string_view value) {
  fields_.push_back({std::string(key), std::string(value)});
  return *this;
}

TraceEvent& TraceEvent::AddNull(std::string_view key) {
  fields_.push_back({std::string(key), nullptr});
  return *this;
}

// This is a linear scan: with duplicate keys the earliest field wins, though ToJson still writes
// them all.
const TraceField* TraceEvent::Find(std::string_view key) const {
  for (const auto& field : fields_)
    if (field.key == key) return &field;
  return nullptr;
}

// Relies on the constructor having put the text field "type" first. Fields are never removed, so
// front() always exists.
std::string_view TraceEvent::Type() const { return std::get<std::string>(fields_.front().value); }

bool TraceEvent::Has(std::string_view key) const { return Find(key) != nullptr; }

double TraceEvent::Number(std::string_view key) const {
  const TraceField* field = Find(key);
  if (field == nullptr) throw std::out_of_range("trace event has no field " + std::string(key));
  // Integer fields become doubles, so magnitudes past 2^53 may lose their lowest digits.
  if (const auto* i = std::get_if<std::int64_t>(&field->value)) return static_cast<double>(*i);
  if (const auto* d = std::get_if<double>(&field->value)) return *d;
  throw std::invalid_argument("trace field " + std::string(key) + " is not a number");
}

std::string TraceEvent::Text(std::string_view key) const {
  const TraceField* field = Find(key);
  if (field == nullptr) throw std::out_of_range("trace event has no field " + std::string(key));
  if (const auto* s = std::get_if<std::string>(&field->value)) return *s;
  throw std::invalid_argument("trace field " + std::string(key) + " is not text");
}

std::string NonFiniteName(double value) {
  if (std::isnan(value)) return "NaN";
  return value > 0 ? "Infinity" : "-Infinity";
}

std::string JsonNumber(double value) {
  if (!std::isfinite(value)) return '"' + NonFiniteName(value) + '"';
  char buffer[64];
  // to_chars with no format gives the shortest text that reads back exactly, well within 64 bytes.
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  std::string text(buffer, result.ptr);
  // An integral value such as 3.0 prints as "3" and becomes "3.0"; 1e+20 already has an 'e' and
  // stays as it is.
  if (text.find_first_of(".eE") == std::string::npos) text += ".0";
  return text;
}

namespace {

void AppendJsonString(std::string& out, std::string_view text) {
  out += '"';
  for (const char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          constexpr char kHex[] = "0123456789abcdef";
          out += "\\u00";
          out += kHex[(c >> 4) & 0xF];
          out += kHex[c & 0xF];
        } else {
          out += c;
        }
    }
  }
  out += '"';
}

}  // namespace

std::string TraceEvent::ToJson() const {
  std::string out = "{";
  bool first = true;
  for (const auto& field : fields_) {
    if (!first) out += ',';
    first = false;
    AppendJsonString(out, field.key);
    out += ':';
    // The variant's alternative picks the form: integers as plain digits, doubles through
    // JsonNumber, text quoted and escaped, and AddNull's nullptr as null.
    if (const auto* i = std::get_if<std::int64_t>(&field.value)) {
      out += std::to_string(*i);
    } else if (const auto* d = std::get_if<double>(&field.value)) {
      out += JsonNumber(*d);
    } else if (const auto* s = std::get_if<std::string>(&field.value)) {
      AppendJsonString(out, *s);
    } else {
      out += "null";
    }
  }
  out += '}';
  return out;
}

std::vector<TraceEvent> MemoryTrace::OfType(std::string_view type, std::string_view module) const {
  std::vector<TraceEvent> selected;
  for (const auto& event : events_) {
    if (event.Type() != type) continue;
    // An empty module accepts every event; a named one skips events that lack a module field.
    if (!module.empty() && (!event.Has("module") || event.Text("module") != module)) continue;
    selected.push_back(event);
  }
  return selected;
}

// Newlines and control characters are escaped by ToJson, so each event takes exactly one line.
void StreamTrace::Write(const TraceEvent& event) { out_ << event.ToJson() << '\n'; }

}  // namespace glidepanel
