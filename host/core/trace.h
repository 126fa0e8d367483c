// The trace: one event per value-routine call, key event, handler call, tooltip
// and host-service call, in the order they happen. Events are flat records of
// named fields; written out they are JSON Lines whose numbers round-trip exactly.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace glidepanel {

struct TraceField {
  std::string key;
  std::variant<std::int64_t, double, std::string, std::nullptr_t> value;
};

class TraceEvent {
 public:
  explicit TraceEvent(std::string_view type);

  TraceEvent& Add(std::string_view key, std::int64_t value);
  TraceEvent& Add(std::string_view key, double value);
  TraceEvent& Add(std::string_view key, std::string_view value);
  TraceEvent& AddNull(std::string_view key);

  std::string_view Type() const;
  bool Has(std::string_view key) const;
  // The field as a number (integer fields convert); throws if missing or text.
  double Number(std::string_view key) const;
  // The field as text; throws if missing or a number.
  std::string Text(std::string_view key) const;
  const std::vector<TraceField>& Fields() const { return fields_; }

  // One JSON object on one line, fields in the order they were added.
  std::string ToJson() const;

 private:
  const TraceField* Find(std::string_view key) const;
  std::vector<TraceField> fields_;
};

// Shortest text that reads back as the same double; NaN and the infinities,
// which JSON cannot hold as numbers, become the strings "NaN", "Infinity",
// "-Infinity". Integral values keep a ".0" so that they read as floats.
std::string JsonNumber(double value);
// "NaN", "Infinity" or "-Infinity": the names of the non-finite values, for
// text formats other than JSON that want them unquoted.
std::string NonFiniteName(double value);

class TraceSink {
 public:
  virtual ~TraceSink() = default;
  virtual void Write(const TraceEvent& event) = 0;
};

// Keeps every event in memory, for tests and for the summary of a run.
class MemoryTrace : public TraceSink {
 public:
  void Write(const TraceEvent& event) override { events_.push_back(event); }
  const std::vector<TraceEvent>& Events() const { return events_; }
  // The events of one type, optionally of one module only.
  std::vector<TraceEvent> OfType(std::string_view type, std::string_view module = {}) const;
  void Clear() { events_.clear(); }

 private:
  std::vector<TraceEvent> events_;
};

// Writes each event as one line of JSON to a stream.
class StreamTrace : public TraceSink {
 public:
  explicit StreamTrace(std::ostream& out) : out_(out) {}
  void Write(const TraceEvent& event) override;

 private:
  std::ostream& out_;
};

}  // namespace glidepanel
