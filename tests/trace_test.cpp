// Trace lines: JSON that reads back to the exact doubles.
#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <sstream>

#include "trace.h"

namespace glidepanel {
namespace {

// Each value must come back from strtod as the very same double, including ones with long shortest
// forms like 29.296899999999997 and extremes like 2.5e-300 and -1e21.
TEST(JsonNumber, ShortestTextThatRoundTrips) {
  const double values[] = {0.1, 29.296899999999997, 1.0 / 3.0, 150.00012, 2.5e-300, -1e21, 358.0 * 359.0 / 359.0};
  for (const double value : values) {
    const std::string text = JsonNumber(value);
    EXPECT_EQ(std::strtod(text.c_str(), nullptr), value) << text;
  }
  // Whole values keep a ".0", negative zero keeps its sign, and NaN and the infinities, which JSON
  // has no number for, become quoted strings.
  EXPECT_EQ(JsonNumber(50.0), "50.0");
  EXPECT_EQ(JsonNumber(-0.0), "-0.0");
  EXPECT_EQ(JsonNumber(0.1), "0.1");
  EXPECT_EQ(JsonNumber(std::numeric_limits<double>::quiet_NaN()), "\"NaN\"");
  EXPECT_EQ(JsonNumber(-std::numeric_limits<double>::infinity()), "\"-Infinity\"");
  EXPECT_EQ(JsonNumber(std::numeric_limits<double>::infinity()), "\"Infinity\"");
}

TEST(TraceEvent, WritesFieldsInOrderWithEscapes) {
  TraceEvent event("value");
  // Add returns the event, so calls chain; fields come out in the order added, after "type".
  event.Add("module", "Tarsen").Add("name", "Lastiko \"x\"\n").Add("element", std::int64_t{2}).Add("value", 625.0).AddNull("text");
  EXPECT_EQ(event.ToJson(),
            R"({"type":"value","module":"Tarsen","name":"Lastiko \"x\"\n","element":2,"value":625.0,"text":null})");
  // Number reads an integer field as a double; Number on a text field throws invalid_argument, and
  // a missing name throws out_of_range.
  EXPECT_EQ(event.Number("element"), 2.0);
  EXPECT_EQ(event.Text("module"), "Tarsen");
  EXPECT_THROW(event.Number("module"), std::invalid_argument);
  EXPECT_THROW(event.Text("missing"), std::out_of_range);
}

TEST(StreamTrace, OneLinePerEvent) {
  std::ostringstream out;
  StreamTrace trace(out);
  // Each Write ends with a newline, so the stream holds one JSON object per line.
  trace.Write(TraceEvent("key"));
  trace.Write(TraceEvent("click"));
  EXPECT_EQ(out.str(), "{\"type\":\"key\"}\n{\"type\":\"click\"}\n");
}

}  // namespace
}  // namespace glidepanel
