// Scripts: every line is checked before anything runs, and a fault while
// running names its line.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "gauge_run.h"
#include "script.h"
#include "text_fields.h"

namespace glidepanel {
namespace {

// Returns the ScriptError's message, or "accepted" when the text parses. Any other exception
// escapes and fails the test. Every expected message starts with the name "flight.script" passed
// here.
std::string ParseError(const std::string& text) {
  try {
    ParseScript(text, "flight.script");
  } catch (const ScriptError& error) {
    return error.what();
  }
  return "accepted";
}

TEST(ParseScript, RefusesBadLinesWithTheirNumber) {
  const struct {
    std::string text;
    const char* message;
  } cases[] = {
      {"load Quorin\nfly high\n", "flight.script:2: unknown command 'fly'"},
      {"set 69\n", "flight.script:1: expected 'set ID VALUE'"},
      {"set 66 1\n", "flight.script:1: unknown host variable 66 (known: 1, 61, 65, 69, 74, 75, 335, 351)"},
      {"set 69 fast\n", "flight.script:1: value must be a decimal number, nan, inf or -inf, not 'fast'"},
      {"set 69 1e999\n", "flight.script:1: value must be a decimal number"},
      {"# comment\n\nadvance -5\n", "flight.script:3: milliseconds -5 is out of range"},
      {"advance 4294967296\n", "flight.script:1: milliseconds 4294967296 is out of range"},
      {"frame 0\n", "flight.script:1: frame count 0 is out of range"},
      {"frame 2x\n", "flight.script:1: frame count must be a whole number, not '2x'"},
      {"click Nimbel 1 2 middle\n", "flight.script:1: button must be left or right, not 'middle'"},
      {"hold Orkelo 200 160\n", "flight.script:1: expected 'hold NAME X Y COUNT'"},
      {"kill\n", "flight.script:1: expected 'kill NAME'"},
      // A module name is a name, with or without an explicit file.
      {"load ../../tmp/evil\n", "flight.script:1: module name '../../tmp/evil' contains a path separator"},
      {"load .. /tmp/evil.so\n", "flight.script:1: module name '..' contains '..'"},
      {"load .Quorin\n", "flight.script:1: module name '.Quorin' starts with a dot"},
      // A bad word is quoted, not a whole megabyte of it.
      {"set 69 " + std::string(1'000'000, '9') + "x\n",
       "flight.script:1: value must be a decimal number, nan, inf or -inf, not '999999999999999999999999999999999999999999999999...'"},
  };
  // Only the expected text is checked, as a prefix of the message, so any tail after it is free.
  // Each message must still stay under 200 characters, which is what bounds the one-megabyte word
  // to a cut-off quote.
  for (const auto& c : cases) {
    const std::string error = ParseError(c.text);
    EXPECT_EQ(error.substr(0, std::string(c.message).size()), c.message) << Excerpt(c.text);
    EXPECT_LT(error.size(), 200u);
  }
}

// The third argument takes the place of "file:line" at the start of each message. "-0.0" must keep
// its sign bit rather than collapse to plain zero.
TEST(ParseSet, ChecksAsAScriptLineDoes) {
  const ScriptCommand set = ParseSet("74", "-0.0", "--set 74=-0.0");
  EXPECT_EQ(set.verb, "set");
  EXPECT_EQ(set.id, 74u);
  EXPECT_TRUE(std::signbit(set.value));
  const struct {
    const char* id;
    const char* value;
    const char* message;
  } cases[] = {
      {"61", "60\nsnapshot /tmp/x.png", "--set: value must be a decimal number, nan, inf or -inf, not '60\\nsnapshot /tmp/x.png'"},
      {"61\nload", "1", "--set: variable id must be a whole number, not '61\\nload'"},
      {"66", "1", "--set: unknown host variable 66 (known: 1, 61, 65, 69, 74, 75, 335, 351)"},
  };
  // A newline in either the id or the value is refused, so one --set can never carry a second
  // script line. The newline is shown escaped as "\n" in the message.
  for (const auto& c : cases) {
    try {
      ParseSet(c.id, c.value, "--set");
      ADD_FAILURE() << c.id << "=" << c.value << " accepted";
    } catch (const ScriptError& error) {
      EXPECT_EQ(std::string(error.what()), c.message);
    }
  }
}

// A trailing "# ..." is dropped as a comment. A bare "frame" gets a count of 1. nan and -inf come
// through as the special values themselves.
TEST(ParseScript, ReadsSpecialValuesAndComments) {
  const auto commands = ParseScript("set 69 nan # slip unknown\nset 69 -inf\nset 69 -0.0\nframe\n", "s");
  ASSERT_EQ(commands.size(), 4u);
  EXPECT_TRUE(std::isnan(commands[0].value));
  EXPECT_EQ(commands[1].value, -std::numeric_limits<double>::infinity());
  EXPECT_TRUE(std::signbit(commands[2].value));
  EXPECT_EQ(commands[3].number, 1);
}

// Elapsed is 65: three frames at period 20 make 60, and advance adds 5. The hover and the click
// each leave exactly one trace entry, of type tooltip and key.
TEST(RunScript, DrivesTheHost) {
  GaugeRun run;
  const auto commands = ParseScript(
      "load Quorin\nset 69 50\nperiod 20\nframe 3\nadvance 5\nload Nimbel\nhover Nimbel 1 1\nclick Nimbel 1 1\n", "s");
  RunScript(commands, "s", run.host);
  EXPECT_EQ(run.host.Clock().Elapsed(), 65u);
  EXPECT_EQ(run.host.GaugeOf("Quorin").Elements()[1].picture.offset_x, 50 * 0.585938);
  EXPECT_EQ(run.trace.OfType("key").size(), 1u);
  EXPECT_EQ(run.trace.OfType("tooltip").size(), 1u);
}

TEST(RunScript, FaultsWhileRunningNameTheLine) {
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"load Quorin\nclick Orkelo 1 1\n", "s:2: no gauge module Orkelo is loaded"},
      {"load Quorin\nload Quorin\n", "s:2: Quorin: already loaded"},
      {"\nload Nowhere\n", "s:2: "},
  };
  for (const auto& c : cases) {
    GaugeRun run;
    try {
      RunScript(ParseScript(c.text, "s"), "s", run.host);
      ADD_FAILURE() << c.text << " ran";
    } catch (const ScriptError& error) {
      EXPECT_EQ(std::string(error.what()).substr(0, std::string(c.message).size()), c.message);
    }
  }
}

// The built-in script must pass the same checks as a user's script. Running it must leave value
// entries from Quorin and key entries from Nimbel in the trace.
TEST(DefaultScript, ParsesAndRuns) {
  GaugeRun run;
  RunScript(ParseScript(DefaultScript(), "default"), "default", run.host);
  EXPECT_FALSE(run.trace.OfType("value", "Quorin").empty());
  EXPECT_FALSE(run.trace.OfType("key", "Nimbel").empty());
}

}  // namespace
}  // namespace glidepanel
