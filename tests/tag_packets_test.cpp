// Condor's and Silent Wings' TAG=VALUE datagrams: what each does to the
// parser's values, time of day, counts and last fault; and the one port that
// tells them apart from FlightGear's lines.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "sim_packets.h"
#include "tag_packets.h"

namespace glidepanel {
namespace {

using enum PacketOutcome;
using Values = std::map<std::uint32_t, double>;

// A whole set of instruments in one datagram, as Condor sends it: 25 m/s,
// 1.5 m/s up (the slow `vario` says otherwise), 1200 m, the ball a little
// right, 1.2 g; and tags the panel does not show.
const std::string kCondorAt12h =
    "time=12.0\r\nairspeed=25.0\r\naltitude=1200\r\nvario=0.2\r\nevario=1.5\r\nnettovario=2.1\r\n"
    "compass=126.9\r\nslipball=-0.02\r\nyawstringangle=0.1\r\nbank=0.18\r\nax=-0.5\r\ngforce=1.2\r\n";
const Values kCondorValues = {{61, 25.0 * 3600 / 1852}, {65, 1.5 * 60 / 0.3048}, {74, 1200}, {335, 2},
                              {69, 20}, {351, 750}};

void ExpectValues(const TagPackets& packets, const Values& expected, const std::string& where) {
  ASSERT_EQ(packets.values().size(), expected.size()) << where;
  for (const auto& [id, value] : expected) {
    const auto found = packets.values().find(id);
    ASSERT_NE(found, packets.values().end()) << where << ", " << id;
    EXPECT_NEAR(found->second, value, 1e-9) << where << ", " << id;
  }
}

TEST(TagPackets, EachDatagramAppliedOrRefusedWhole) {
  const struct {
    std::string name;
    std::vector<std::pair<std::string, PacketOutcome>> packets;
    Values values;
    std::optional<double> time_s;
    std::string fault;
  } cases[] = {
      {"Condor's whole set, CR LF", {{kCondorAt12h, kApplied}}, kCondorValues, 12 * 3600, ""},
      {"LF line ends, blanks around, no last line end", {{"time = 12\n airspeed= 30 \ngforce=1", kApplied}},
       {{61, 30.0 * 3600 / 1852}, {351, 625}}, 12 * 3600, ""},
      // Silent Wings: one tag a datagram, the time on its own.
      {"one tag a datagram", {{"time=10.5\r\n", kApplied}, {"evario=-2\r\n", kApplied}, {"airspeed=20\r\n", kApplied}},
       {{65, -2.0 * 60 / 0.3048}, {61, 20.0 * 3600 / 1852}}, 10.5 * 3600, ""},
      {"only tags the panel does not show", {{"compass=3.1\r\nradiofrequency=123.5\r\nfoo=bar\r\n", kApplied}},
       {}, std::nullopt, ""},
      {"the same time and values again: paused", {{kCondorAt12h, kApplied}, {kCondorAt12h, kRepeated}},
       kCondorValues, 12 * 3600, ""},
      {"an earlier time: late, dropped", {{kCondorAt12h, kApplied}, {"time=11.9999\nairspeed=40\n", kLate}},
       kCondorValues, 12 * 3600, "time 43199.64 s is not after the last applied 43200.0 s"},
      {"the same time, other values: late", {{kCondorAt12h, kApplied}, {"time=12\nairspeed=40\n", kLate}},
       kCondorValues, 12 * 3600, "time 43200.0 s is not after the last applied 43200.0 s"},
      {"an hour back: a new flight", {{kCondorAt12h, kApplied}, {"time=11\nairspeed=40\n", kApplied}},
       [] { Values v = kCondorValues; v[61] = 40.0 * 3600 / 1852; return v; }(), 11 * 3600, ""},
      {"a line without '='", {{"time=12\nairspeed 25\n", kNotTagValue}}, {}, std::nullopt,
       "'airspeed 25' is not TAG=VALUE"},
      {"no tag", {{"=25\n", kNotTagValue}}, {}, std::nullopt, "'=25' is not TAG=VALUE"},
      {"a tag twice", {{"airspeed=25\nairspeed=26\n", kNotTagValue}}, {}, std::nullopt, "airspeed given twice"},
      {"not a number", {{"time=12\nevario=1,5\n", kNotANumber}}, {}, std::nullopt, "evario: '1,5' is not a number"},
      {"not finite", {{"gforce=nan\n", kNotFinite}}, {}, std::nullopt, "gforce: 'nan' is not a finite number"},
      {"finite, but not in host units", {{"airspeed=1e308\n", kNotFinite}}, {}, std::nullopt,
       "airspeed: '1e308' is out of range in host units"},
      {"beyond the variable's range", {{"time=12\nairspeed=25\ngforce=11\n", kOutOfRange}}, {}, std::nullopt,
       "gforce: '11' gives 6875.0 for host variable 351, outside -3125.0 to 6250.0"},
      {"no hour of the day", {{"time=25\n", kOutOfRange}}, {}, std::nullopt,
       "time: '25' is not an hour of the day, 0 to 24"},
      {"a refused datagram changes nothing",
       {{kCondorAt12h, kApplied}, {"time=12.01\nairspeed=30\naltitude=x\n", kNotANumber}}, kCondorValues, 12 * 3600,
       "altitude: 'x' is not a number"},
      {"a byte that is not text", {{"airspeed=25\n\xff", kNotText}}, {}, std::nullopt,
       "not lines of text: 'airspeed=25\\n\\xff'"},
      {"blank lines only", {{"\r\n\r\n", kNotText}}, {}, std::nullopt, "not lines of text: '\\x0d\\n\\x0d\\n'"},
      {"too long", {{"a=" + std::string(kMaxPacketBytes, '1'), kTooLong}}, {}, std::nullopt,
       "8194 bytes, at most 8192 are read"},
  };
  for (const auto& c : cases) {
    TagPackets packets;
    std::int64_t now_ms = 0;
    for (const auto& [datagram, outcome] : c.packets) {
      EXPECT_EQ(packets.Take(datagram, now_ms), outcome) << c.name << ": " << datagram;
      now_ms += 50;
    }
    ExpectValues(packets, c.values, c.name);
    EXPECT_EQ(packets.sim_time(), c.time_s) << c.name;
    EXPECT_EQ(packets.tally().last_fault(), c.fault) << c.name;
    EXPECT_EQ(packets.tally().received(), c.packets.size()) << c.name;
  }
}

// Paused is the time standing still; the other tags of one-tag datagrams,
// sent again while paused, do not end it, and a time that moves on does.
TEST(TagPackets, PausedWhileTheTimeStandsStill) {
  TagPackets packets;
  packets.Take("time=10\r\n", 0);
  packets.Take("evario=1\r\n", 10);
  EXPECT_FALSE(packets.tally().Paused(20));
  EXPECT_EQ(packets.Take("time=10\r\n", 100), kRepeated);
  EXPECT_EQ(packets.Take("evario=1\r\n", 110), kApplied);
  EXPECT_TRUE(packets.tally().Paused(120));
  EXPECT_FALSE(packets.tally().Paused(100 + kPausedMs));
  packets.Take("time=10\r\n", 200);
  EXPECT_EQ(packets.Take("time=10.001\r\n", 300), kApplied);
  EXPECT_FALSE(packets.tally().Paused(310));
}

// One port: each datagram goes to the parser of its format, each stream is
// counted on its own, and the panel takes the values of the one that fed last.
TEST(SimPackets, TellsTheFormatsApartDatagramByDatagram) {
  SimPackets packets;
  EXPECT_FALSE(packets.feeding());
  const std::string flightgear = "10.000,80.00,200.0,-0.1000,3000.0,1013.20,1.2000\n";
  EXPECT_EQ(packets.Take(flightgear, 0), kApplied);
  EXPECT_EQ(packets.feeding(), Simulator::kFlightGear);
  EXPECT_EQ(packets.values().at(61), 80.0);
  EXPECT_EQ(packets.Take(kCondorAt12h, 50), kApplied);
  EXPECT_EQ(packets.feeding(), Simulator::kTagText);
  EXPECT_NEAR(packets.values().at(61), 25.0 * 3600 / 1852, 1e-9);
  EXPECT_EQ(packets.Take(std::string("airspeed\nx=1\n"), 100), kNotTagValue);
  EXPECT_EQ(packets.Take(std::string("garbage\n"), 150), kFieldCount);
  EXPECT_EQ(packets.feeding(), Simulator::kTagText);  // refusals feed nothing
  EXPECT_EQ(packets.TallyOf(Simulator::kFlightGear).received(), 2u);
  EXPECT_EQ(packets.TallyOf(Simulator::kTagText).received(), 2u);
  EXPECT_EQ(packets.TallyOf(Simulator::kTagText).Count(kNotTagValue), 1u);
  EXPECT_EQ(packets.flightgear().values().at(61), 80.0);  // each stream keeps its own
}

// The rate is told over the whole seconds before the current one.
TEST(PacketTally, RateOverTheWholeSecondsBefore) {
  PacketTally tally;
  for (std::int64_t ms = 0; ms < 6000; ms += 100) tally.Count(kApplied, ms);  // 10 a second
  EXPECT_DOUBLE_EQ(tally.Rate(6000), 10.0);
  EXPECT_DOUBLE_EQ(tally.Rate(6999), 10.0);    // the second now running is not counted
  EXPECT_DOUBLE_EQ(tally.Rate(2500), 20.0 / kRateSeconds);  // two whole seconds so far
  EXPECT_DOUBLE_EQ(tally.Rate(20000), 0.0);
}

}  // namespace
}  // namespace glidepanel
