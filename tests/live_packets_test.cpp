// Live FlightGear packets: what each datagram does to the parser's values,
// sim time, counters and last fault.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "columns.h"
#include "live_packets.h"

namespace glidepanel {
namespace {

namespace fs = std::filesystem;
using enum PacketOutcome;
using Values = std::map<std::uint32_t, double>;

// Lines of our protocol (default column order) and the host values they give.
const std::string kAt10 = "10.000,80.00,200.0,-0.1000,3000.0,1013.20,1.2000\n";
// Six host values come from seven fields, since the time column feeds sim_time and no variable.
// slip_ball -0.1 gives variable 69 = 10 (times -100), nlf_g 1.2 gives variable 351 = 750 (times
// 625), and the other fields pass unchanged.
const Values kValuesAt10 = {{61, 80}, {65, 200}, {69, 10}, {74, 3000}, {75, 1013.2}, {351, 750}};
const std::string kAt11 = "11.000,82.00,-100.0,0.0500,2990.0,1013.20,1.0000\n";
// The same scaling applies here: slip_ball 0.05 gives 69 = -5 and nlf_g 1.0 gives 351 = 625, while
// the negative vsi_fpm of -100 passes as it is.
const Values kValuesAt11 = {{61, 82}, {65, -100}, {69, -5}, {74, 2990}, {75, 1013.2}, {351, 625}};
const std::string kAt12 = "12.000,84.00,0.0,0.0000,2980.0,1010.00,0.8000\n";
// Zero slip stays 0 and nlf_g 0.8 gives 351 = 500; its qnh_mb of 1010 differs from the 1013.2 of
// the other two lines.
const Values kValuesAt12 = {{61, 84}, {65, 0}, {69, 0}, {74, 2980}, {75, 1010}, {351, 500}};
// What FlightGear sends while it loads.
const std::string kLoading = "0.000,0.00,0.0,0.0000,0.0,1013.21,0.0000\n";
// Our recording's header: more columns, in another order, most of them ignored.
const std::string kRecordedHeader =
    "t_s,ias_kt,vs_fps,vs_mps,vsi_fpm,slip_ball,alt_ind_ft,alt_ind_m,alt_true_ft,qnh_mb,pilot_g,nlf_g,bank_deg,"
    "pitch_deg,hdg_deg,phase\n";

// Compares the parser's whole value map with `expected`. The size check catches extra or missing
// variables, and an id the parser lacks reads as -1e300, which fails the near-check instead of
// throwing.
void ExpectValues(const LivePackets& packets, const Values& expected, const std::string& where) {
  // ASSERT_EQ returns from this helper only, so the caller's sim-time and fault checks still run
  // after a size mismatch.
  ASSERT_EQ(packets.values().size(), expected.size()) << where;
  for (const auto& [id, value] : expected) EXPECT_NEAR(packets.Value(id).value_or(-1e300), value, 1e-9) << where << ", " << id;
}

// Each case feeds a fresh parser its datagrams in order and checks every datagram's outcome, then
// the values, sim time and fault text left after the last one.
TEST(LivePackets, EachDatagramAppliedOrRefusedWhole) {
  // A header of 't' plus 300 columns, 301 in all, more than the 256 the parser takes.
  const std::string columns300 = [] {
    std::string header = "t";
    for (int i = 0; i < 300; ++i) header += ",c" + std::to_string(i);
    return header + "\n";
  }();
  // One scenario: datagrams paired with the outcome each must give, and the state expected at the
  // end; sim_time is nullopt when no line was applied, and fault is empty when none was recorded.
  const struct {
    std::string name;
    std::vector<std::pair<std::string, PacketOutcome>> packets;
    Values values;
    std::optional<double> sim_time;
    std::string fault;
  } cases[] = {
      {"a line of our protocol", {{kAt10, kApplied}}, kValuesAt10, 10, ""},
      {"CRLF line end", {{"10,80,200,-0.1,3000,1013.2,1.2\r\n", kApplied}}, kValuesAt10, 10, ""},
      {"no line end, blanks around fields", {{" 10 , 80,200,-0.1,3000,1013.2, 1.2", kApplied}}, kValuesAt10, 10, ""},
      {"lost packets leave a gap, nothing more", {{kAt10, kApplied}, {kAt12, kApplied}}, kValuesAt12, 12, ""},
      // FlightGear paused sends its last line again and again: no fault.
      {"a repeated line is a repeat, not a fault", {{kAt10, kApplied}, {kAt10, kRepeated}, {kAt10, kRepeated}},
       kValuesAt10, 10, ""},
      {"the same time with other values is late", {{kAt10, kApplied}, {"10,81,200,-0.1,3000,1013.2,1.2\n", kLate}},
       kValuesAt10, 10, "sim time 10 s is not after the last applied 10.0 s"},
      {"an overtaken packet is dropped, the next newer one applies",
       {{kAt11, kApplied}, {kAt10, kLate}, {kAt12, kApplied}}, kValuesAt12, 12,
       "sim time 10.000 s is not after the last applied 11.0 s"},
      {"a jump back further than any network reorders: the simulator was reset",
       {{"20.000,84.00,0.0,0.0000,2980.0,1010.00,0.8000\n", kApplied}, {kAt10, kApplied}}, kValuesAt10, 10, ""},
      {"start-up rows mid-stream: the simulator reloading starts a new stream",
       {{kAt11, kApplied}, {kLoading, kStartUp}, {kAt10, kApplied}}, kValuesAt10, 10, ""},
      {"start-up rows are not applied", {{kLoading, kStartUp}, {kLoading, kStartUp}}, {}, std::nullopt, ""},
      {"start-up rows, then the flight", {{kLoading, kStartUp}, {kLoading, kStartUp}, {kAt10, kApplied}},
       kValuesAt10, 10, ""},
      {"a header mid-stream re-orders the columns",
       {{kAt10, kApplied}, {"t_s,nlf_g,ias_kt\n", kHeader}, {"12,2,90\n", kApplied}},
       {{351, 1250}, {61, 90}, {65, 0}, {69, 0}, {74, 0}, {75, 1013.25}}, 12, ""},
      // A metric recording replayed, then FlightGear in feet: the units
      // selection goes back to the host's default, not left at metric.
      {"a new header resets the units an altitude in metres implied",
       {{"t,altitude_m\n", kHeader}, {"5,500\n", kApplied}, {"t,alt_ind_ft\n", kHeader}, {"6,1700\n", kApplied}},
       {{74, 1700}, {335, 0}}, 6, ""},
      {"a new header resets what the stream before set and this one does not",
       {{kAt10, kApplied}, {"t_s,ias_kt\n", kHeader}},
       {{65, 0}, {69, 0}, {74, 0}, {75, 1013.25}, {351, 625}}, 10, ""},
      {"a header starts a new stream: a restarted simulator counts from 0 again",
       {{kAt11, kApplied}, {"t_s,ias_kt,vsi_fpm,slip_ball,alt_ind_ft,qnh_mb,nlf_g\n", kHeader}, {kAt10, kApplied}},
       kValuesAt10, 10, ""},
      {"our recording's header and row",
       {{kRecordedHeader, kHeader},
        {"60.025,119.94,0.447,0.136,26.8,-0.1354,2984.4,909.65,2995.5,1014.99,1.1520,1.1505,24.68,1.45,200.63,1\n",
         kApplied}},
       {{61, 119.94}, {65, 26.8}, {69, 13.54}, {74, 2984.4}, {75, 1014.99}, {351, 1.1505 * 625}}, 60.025, ""},
      {"ignored columns are not read", {{"t,61,phase\n", kHeader}, {"1,50,cruise\n", kApplied}}, {{61, 50}}, 1, ""},
      {"metres make the altimeter metric", {{"t,altitude_m\n", kHeader}, {"5,500\n", kApplied}},
       {{74, 500}, {335, 2}}, 5, ""},
      {"feet follow the units column", {{"t,units,alt_ind_ft\n", kHeader}, {"5,2,1000\n", kApplied}},
       {{74, 304.8}, {335, 2}}, 5, ""},
      {"a missing field", {{"10,80,200,-0.1,3000,1013.2\n", kFieldCount}}, {}, std::nullopt,
       "6 fields, the header has 7"},
      {"an extra field", {{"10,80,200,-0.1,3000,1013.2,1.2,7\n", kFieldCount}}, {}, std::nullopt,
       "8 fields, the header has 7"},
      {"a trailing separator", {{"10,80,200,-0.1,3000,1013.2,1.2,\n", kFieldCount}}, {}, std::nullopt,
       "8 fields, the header has 7"},
      {"not a number", {{"10,80,abc,-0.1,3000,1013.2,1.2\n", kNotANumber}}, {}, std::nullopt,
       "vsi_fpm: 'abc' is not a number"},
      {"an empty field", {{"10,80,,-0.1,3000,1013.2,1.2\n", kNotANumber}}, {}, std::nullopt,
       "vsi_fpm: '' is not a number"},
      {"NaN", {{"10,nan,200,-0.1,3000,1013.2,1.2\n", kNotFinite}}, {}, std::nullopt,
       "ias_kt: 'nan' is not a finite number"},
      {"an infinite time", {{"inf,80,200,-0.1,3000,1013.2,1.2\n", kNotFinite}}, {}, std::nullopt,
       "t_s: 'inf' is not a finite number"},
      // Values the API's sliders refuse are refused from the network too.
      {"an airspeed of 9.2e18 kt", {{kAt10, kApplied}, {"11,9.2e18,-100,0.05,2990,1013.2,1\n", kOutOfRange}},
       kValuesAt10, 10, "ias_kt: '9.2e18' gives 9.2e+18 for host variable 61, outside 0.0 to 300.0"},
      {"a load factor past the range once converted", {{"t,351\n", kHeader}, {"1,6.25e21\n", kOutOfRange}}, {},
       std::nullopt, "351: '6.25e21' gives 6.25e+21 for host variable 351, outside -3125.0 to 6250.0"},
      {"a pressure setting below 900 mbar", {{"10,80,200,-0.1,3000,899.9,1.2\n", kOutOfRange}}, {}, std::nullopt,
       "qnh_mb: '899.9' gives 899.9 for host variable 75, outside 900.0 to 1100.0"},
      {"the range's ends are in it", {{"t,61,75\n", kHeader}, {"1,300,1100\n", kApplied}, {"2,0,900\n", kApplied}},
       {{61, 0}, {75, 900}}, 2, ""},
      {"finite as sent, infinite in host units", {{"10,80,200,-0.1,3000,1013.2,1e308\n", kNotFinite}}, {},
       std::nullopt, "nlf_g: '1e308' is out of range in host units"},
      // The packet's good fields before the bad one must not reach the values.
      {"a bad last field leaves the earlier packet's values whole",
       {{kAt10, kApplied}, {"11,82,-100,0.05,2990,1013.2,x\n", kNotANumber}}, kValuesAt10, 10,
       "nlf_g: 'x' is not a number"},
      {"an overflow in the last field likewise",
       {{kAt10, kApplied}, {"11,82,-100,0.05,2990,1013.2,-1e308\n", kNotFinite}}, kValuesAt10, 10,
       "nlf_g: '-1e308' is out of range in host units"},
      {"garbage bytes, quoted as text", {{std::string("\x00\xff\x13zz", 5), kNotText}}, {}, std::nullopt,
       "not one line of text: '\\x00\\xff\\x13zz'"},
      {"a byte 0xFF in a good line", {{kAt10, kApplied}, {"11,82,-100,0.05,2990,1013.2,1\xff\n", kNotText}},
       kValuesAt10, 10, "not one line of text: '11,82,-100,0.05,2990,1013.2,1\\xff\\n'"},
      {"a UTF-8 character is no protocol text either", {{"10,80,200,-0.1,3000,1013.2,1.2\xc2\xb0\n", kNotText}}, {},
       std::nullopt, "not one line of text: '10,80,200,-0.1,3000,1013.2,1.2\\xc2\\xb0\\n'"},
      {"an excerpt cut inside a UTF-8 character", {{std::string(47, '1') + "\xc2\xb0" + "\n", kNotText}}, {},
       std::nullopt, "not one line of text: '" + std::string(47, '1') + "\\xc2...'"},
      {"a NUL inside a good line", {{std::string("10,80,200,-0.1,3000,1013.2,1.2\0\n", 32), kNotText}}, {},
       std::nullopt, "not one line of text: '10,80,200,-0.1,3000,1013.2,1.2\\x00\\n'"},
      {"two lines in one datagram", {{kAt10 + kAt11, kNotText}}, {}, std::nullopt,
       "not one line of text: '10.000,80.00,200.0,-0.1000,3000.0,1013.20,1.2000...'"},
      {"an empty datagram", {{"", kNotText}}, {}, std::nullopt, "not one line of text: ''"},
      {"a blank line", {{" \r\n", kNotText}}, {}, std::nullopt, "not one line of text: ' \\x0d\\n'"},
      {"a 100 KB datagram", {{std::string(100'000, '7'), kTooLong}}, {}, std::nullopt,
       "100000 bytes, at most 8192 are read"},
      {"a line just at the size cap", {{std::string(kMaxPacketBytes - kAt10.size(), ' ') + kAt10, kApplied}},
       kValuesAt10, 10, ""},
      {"a header of 300 columns is refused, the order before it stays",
       {{columns300, kBadHeader}, {kAt10, kApplied}}, kValuesAt10, 10, "header of 301 columns, at most 256"},
      {"two columns for one variable", {{"t,ias_kt,61\n", kBadHeader}}, {}, std::nullopt,
       "header: columns ias_kt and 61 both give host variable 61"},
      {"a header naming no variable", {{"t_s,phase\n", kBadHeader}}, {}, std::nullopt,
       "header: no column names a host variable"},
  };
  // Every datagram arrives at the same 1000 ms, so only its content decides the outcome; a
  // mismatch prints the parser's fault as it stood after that datagram.
  for (const auto& c : cases) {
    LivePackets packets;
    for (std::size_t i = 0; i < c.packets.size(); ++i)
      EXPECT_EQ(packets.Take(c.packets[i].first, 1000), c.packets[i].second)
          << c.name << ", packet " << i << ": " << packets.last_fault();
    // The end state is checked only after the whole sequence, so last_fault can come from an
    // earlier datagram: in the overtaken case it still names 10.000 s after 12 was applied.
    ExpectValues(packets, c.values, c.name);
    // sim_time compares as an optional, so a case with no applied line requires nullopt, not 0.
    EXPECT_EQ(packets.sim_time(), c.sim_time) << c.name;
    EXPECT_EQ(packets.last_fault(), c.fault) << c.name;
  }
}

// Nine datagrams in one stream: start-up, applied, repeat, a lone 0x01 byte (not text), two fields
// for seven (field count), applied, header, 'x' (not a number), and 9000 bytes over the 8192 cap
// (too long).
TEST(LivePackets, CountsEveryDatagramByWhatBecameOfIt) {
  LivePackets packets;
  for (const std::string& datagram : {kLoading, kAt10, kAt10, std::string("\x01"), std::string("1,2\n"), kAt11,
                                      std::string("t,61\n"), std::string("20,x\n"), std::string(9000, 'a')})
    packets.Take(datagram, 0);
  // Received equals the sum of every outcome count: 2 + 1 + 1 + 1 + 1 + 1 + 1 + 1 = 9.
  EXPECT_EQ(packets.received(), 9u);
  // Zero counts are listed too, so an outcome counted where none belongs fails the check.
  const std::map<PacketOutcome, std::uint64_t> expected = {
      {kApplied, 2},  {kHeader, 1},     {kStartUp, 1},    {kRepeated, 1},   {kLate, 0},       {kNotText, 1},
      {kTooLong, 1}, {kBadHeader, 0}, {kFieldCount, 1}, {kNotANumber, 1}, {kNotFinite, 0}, {kOutOfRange, 0}};
  for (const auto& [outcome, count] : expected) EXPECT_EQ(packets.Count(outcome), count) << OutcomeName(outcome);
}

// What the page shows is the stream now: the counts of the last minute, and
// a paused simulator (its last line repeated) while the repeats come.
TEST(LivePackets, RecentCountsAndPauseFollowThePassedInTime) {
  // Recent counts go by whole seconds: the minute at now_ms is the 60 seconds ending with now's
  // second. At 60 000 ms second 0 has dropped out, and at 61 500 ms second 1 has too.
  LivePackets packets;
  packets.Take(std::string("\x01"), 500);
  packets.Take(kAt10, 1000);
  // 39 repeats of kAt10 arrive from 1050 to 2950 ms; with the bad byte and the first line, that
  // makes 41 received.
  for (std::int64_t ms = 1050; ms < 3000; ms += 50) packets.Take(kAt10, ms);  // paused for two seconds
  // Paused is judged against the passed-in time: at 5000 ms, about two seconds after the last
  // repeat at 2950, it has lapsed.
  EXPECT_TRUE(packets.Paused(3000));
  EXPECT_FALSE(packets.Paused(5000));  // the repeats stopped: no longer paused, just quiet
  // At 61 500 ms the 20 datagrams of second 1 (the applied line at 1000 and 19 repeats up to 1950)
  // are gone, leaving the 20 repeats of second 2.
  const struct {
    std::int64_t now_ms;
    std::uint64_t received, bad, repeated;
  } cases[] = {
      {3000, 41, 1, 39},
      {59'999, 41, 1, 39},  // the second of 0.5 s still in the minute up to 59.999 s
      {60'000, 40, 0, 39},  // and gone at 60 s
      {61'500, 20, 0, 20},  // the repeats of second 1 are gone too
      {62'000, 0, 0, 0},
      {500, 1, 1, 0},       // nothing from after `now`
  };
  for (const auto& c : cases) {
    EXPECT_EQ(packets.RecentlyReceived(c.now_ms), c.received) << c.now_ms;
    EXPECT_EQ(packets.RecentCount(kNotText, c.now_ms), c.bad) << c.now_ms;
    EXPECT_EQ(packets.RecentCount(kRepeated, c.now_ms), c.repeated) << c.now_ms;
  }
  EXPECT_EQ(packets.Count(kNotText), 1u);  // the counts since the start stay
  // The minute at 61 000 ms spans seconds 2 to 61: second 2's 20 repeats plus this line make 21,
  // and the apply of kAt10 at 1000 ms no longer counts.
  packets.Take(kAt11, 61'000);  // into the place second 1 had
  // A new applied line ends the pause at once, even while repeats remain in the minute.
  EXPECT_FALSE(packets.Paused(61'000));
  EXPECT_EQ(packets.RecentlyReceived(61'000), 21u);
  EXPECT_EQ(packets.RecentCount(kApplied, 61'000), 1u);
  EXPECT_EQ(packets.RecentCount(kRepeated, 61'000), 20u);
}

// Only applied lines set when data last came: start-up rows, repeats and refused datagrams leave
// it unchanged, and before any applied line there is no answer.
TEST(LivePackets, SaysHowLongSinceTheLastAppliedPacket) {
  LivePackets packets;
  EXPECT_EQ(packets.MillisecondsSinceData(5000), std::nullopt);
  packets.Take(kLoading, 1000);
  EXPECT_EQ(packets.MillisecondsSinceData(5000), std::nullopt);  // start-up rows are no data
  packets.Take(kAt10, 2000);
  // Applied at 2000 ms and asked at 4500 ms, so 2500 ms have passed.
  EXPECT_EQ(packets.MillisecondsSinceData(4500), 2500);
  packets.Take(kAt10, 4000);  // a repeat is no news
  packets.Take(std::string("junk\n"), 4000);
  EXPECT_EQ(packets.MillisecondsSinceData(4500), 2500);
  packets.Take(kAt11, 4600);
  EXPECT_EQ(packets.MillisecondsSinceData(4600), 0);
  // A time earlier than the arrival gives 0 rather than a negative span.
  EXPECT_EQ(packets.MillisecondsSinceData(4000), 0);  // a clock read before the arrival
}

// The default column order is our protocol file's, and every column of it is
// one the parser understands.
TEST(LivePackets, DefaultOrderIsOurProtocolFile) {
  // The path is found from __FILE__, so the check reads the file in this source tree whatever the
  // working directory.
  const fs::path file = fs::path(__FILE__).parent_path().parent_path() / "integrations" / "flightgear" / "glidepanel.xml";
  std::ifstream in(file);
  ASSERT_TRUE(in) << file;
  std::stringstream text;
  text << in.rdbuf();
  const std::string xml = text.str();
  // The text between `open` and the next `close` from `from` on; empty at the end.
  const auto between = [&xml](std::string_view open, std::string_view close, std::size_t& from) {
    const auto start = xml.find(open, from);
    if (start == std::string::npos) return std::string();
    const auto end = xml.find(close, start + open.size());
    from = end;
    return xml.substr(start + open.size(), end - start - open.size());
  };
  std::size_t from = 0;
  // The preamble ends in a literal backslash-n before its close tag; that is left out here, so the
  // text must equal the header line without its line end.
  EXPECT_EQ(between("<preamble>", "\\n</preamble>", from), kDefaultLiveHeader);
  std::string chunks;
  // Collects every chunk name in file order, comma-joined, until no further chunk is found; the
  // chunks must give the same column order as the preamble.
  for (std::string name; !(name = between("<chunk><name>", "</name>", from)).empty();)
    chunks += (chunks.empty() ? "" : ",") + name;
  EXPECT_EQ(chunks, kDefaultLiveHeader);
  // Fields are split by commas and lines end in a newline, matching what the parser splits on.
  EXPECT_NE(xml.find("<var_separator>,</var_separator>"), std::string::npos);
  EXPECT_NE(xml.find("<line_separator>newline</line_separator>"), std::string::npos);

  // All seven default columns are recognised, with none ignored. t_s feeds sim time, so only six
  // variables follow, in ascending id order.
  const std::vector<std::string_view> fields = {"t_s", "ias_kt", "vsi_fpm", "slip_ball", "alt_ind_ft", "qnh_mb", "nlf_g"};
  const HostColumns columns = RecogniseColumns(fields);
  EXPECT_TRUE(columns.fault.empty());
  EXPECT_TRUE(columns.ignored_fields.empty());
  EXPECT_EQ(LivePackets().variables(), (std::vector<std::uint32_t>{61, 65, 69, 74, 75, 351}));
}

}  // namespace
}  // namespace glidepanel
