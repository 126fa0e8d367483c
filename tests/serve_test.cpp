// The live panel: the session driven by passed-in time (pictures, mouse,
// sources) and the server's API and viewers on a free loopback port.
#include <arpa/inet.h>
#include <civetweb.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <map>
#include <mutex>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "api.h"
#include "flight_csv.h"
#include "server.h"
#include "session.h"
#include "settings.h"
#include "source.h"
#include "udp_socket.h"
#include "views.h"
#include "background.h"
#include "frame_png.h"
#include "live_client.h"

namespace glidepanel {
namespace {

using nlohmann::json;

class SessionTest : public ::testing::Test {
 protected:
  LiveSession session_{SessionOptions{}, 0};

  double Variable(std::uint32_t id) const { return session_.GetHost().Variable(id); }
};

// Views kept up to date from their changed rectangles, at the picture's own
// size and at sizes of their own (a screen's pixels, whole and fractional
// scales), end as a view drawn afresh does; and the whole picture at its own
// size is what /api/panel.png sends.
TEST_F(SessionTest, ChangedRectanglesRebuildEveryView) {
  const int w = session_.Width(), h = session_.Height();
  const ViewBox cases[] = {WholePicture(w, h), {0, 0, w, h, 2 * w, 2 * h}, {100, 50, 300, 250, 451, 377},
                           {0, 0, 1100, h, 700, 407}};
  LiveViews views;
  std::map<ViewBox, bool> wanted;
  for (const ViewBox& box : cases) wanted[box] = false;
  std::map<ViewBox, std::vector<std::uint8_t>> seen;
  for (auto& [box, frame] : views.Draw(session_, wanted)) {
    ASSERT_NE(frame.whole, nullptr);  // a new view comes whole
    EXPECT_TRUE(frame.changes.empty());
    EXPECT_EQ(frame.whole->width, box.pixel_width);
    seen[box] = frame.whole->rgba;
  }
  std::map<ViewBox, std::size_t> changed;
  // The flight at ten times its speed moves needles every frame.
  ASSERT_EQ(HandleApi(session_, "POST", "source", json{{"speed", 10}}.dump(), 0).status, 200);
  for (std::uint64_t t = 55; t <= 55 * 40; t += 55) {
    if (t == 55 * 30) session_.SetLight(Lighting::kDusk);  // every pixel, to the pictures' edges
    session_.Step(t);
    for (auto& [box, frame] : views.Draw(session_, wanted)) {
      EXPECT_EQ(frame.whole, nullptr);
      for (const DirtyRect& rect : frame.changes) {
        Paste(seen[box], box.pixel_width, rect);
        changed[box] += rect.rgba.size();
      }
    }
  }
  for (const ViewBox& box : cases) {
    const std::size_t whole = static_cast<std::size_t>(box.pixel_width) * box.pixel_height * 4;
    EXPECT_GT(changed[box], whole);  // the dusk, and needles before and after
    EXPECT_LT(changed[box], 40 * whole);  // not the whole view every frame
    LiveViews fresh;
    const auto drawn = fresh.Draw(session_, {{box, true}});
    EXPECT_TRUE(seen[box] == drawn.at(box).whole->rgba) << box.pixel_width << " x " << box.pixel_height;
  }
  EXPECT_TRUE(seen[WholePicture(w, h)] == session_.Picture()->rgba);
}

// Nothing moves, nothing is sent; a view nobody wants is let go.
TEST_F(SessionTest, QuietViewsSendNothingAndUnwantedOnesGo) {
  session_.UseSource("hand");
  LiveViews views;
  const ViewBox whole = WholePicture(session_.Width(), session_.Height());
  views.Draw(session_, {{whole, false}});
  session_.Step(55);
  views.Draw(session_, {{whole, false}});  // the gauges' first frame
  const auto quiet = views.Draw(session_, {{whole, false}});
  EXPECT_TRUE(quiet.at(whole).changes.empty());
  EXPECT_EQ(quiet.at(whole).whole, nullptr);
  views.Draw(session_, {});
  EXPECT_EQ(views.Count(), 0u);
}

TEST_F(SessionTest, ClickOnTheRangeLeverChangesItsPicture) {
  session_.UseSource("hand");
  LiveViews views;
  const std::map<ViewBox, bool> wanted{{WholePicture(session_.Width(), session_.Height()), false}};
  session_.Step(0);
  session_.Step(200);
  views.Draw(session_, wanted);
  const auto lever = [&] { return session_.Trace().Values().at({"Orkelo", 2, ""}).Number("value"); };
  EXPECT_EQ(lever(), 1.0);  // down: 5 m/s
  const auto [x, y] = PanelPixelOf(session_, "Orkelo", 199, 71);
  session_.Mouse(MouseAction::kClick, x, y, 210);
  session_.Step(300);
  EXPECT_EQ(lever(), 0.0);  // up: 10 m/s
  ASSERT_FALSE(views.Draw(session_, wanted).begin()->second.changes.empty());
}

TEST_F(SessionTest, HoldRepeatsOnTheHostScheduleFromPassedInTimes) {
  session_.SetVariable(75, 1000.0);
  const auto [x, y] = PanelPixelOf(session_, "Pellum", 52, 280);  // pressure knob, up
  session_.Mouse(MouseAction::kHold, x, y, 1000);
  struct Case {
    std::uint64_t now_ms;
    double setting;
  };
  for (const Case c : {Case{1000, 1001}, Case{1399, 1001}, Case{1400, 1002}, Case{1499, 1002}, Case{1650, 1004}}) {
    session_.Step(c.now_ms);
    EXPECT_EQ(Variable(75), c.setting) << "at " << c.now_ms << " ms";
  }
  session_.Mouse(MouseAction::kRelease, x, y, 1690);
  session_.Step(3000);
  EXPECT_EQ(Variable(75), 1004.0);
  EXPECT_EQ(session_.Trace().Log().back().text, "pressure setting +1 mbar");
}

// A hold with a length ends by itself: the knob repeats at the times before
// its end only, however late the session hears of them.
TEST_F(SessionTest, AHoldWithALengthEndsByItself) {
  const auto [x, y] = PanelPixelOf(session_, "Pellum", 52, 280);  // pressure knob, up
  const struct {
    std::uint64_t hold_ms;
    double setting;
  } cases[] = {{1, 1001}, {400, 1001}, {401, 1002}, {1000, 1007}};
  std::uint64_t now_ms = 0;
  for (const auto& c : cases) {
    session_.SetVariable(75, 1000.0);
    session_.Mouse(MouseAction::kHold, x, y, now_ms, c.hold_ms);
    session_.Step(now_ms += 20000);
    EXPECT_EQ(Variable(75), c.setting) << c.hold_ms << " ms";
    session_.Step(now_ms += 20000);
    EXPECT_EQ(Variable(75), c.setting) << c.hold_ms << " ms, later";
  }
}

// The pressure knob stops at the ends of the altimeter's window, 900 and
// 1100 mbar, however long it is held; a setting already outside the window
// (a script may set one) is not pushed further out.
TEST_F(SessionTest, TheKnobStopsAtTheEndsOfItsRange) {
  const auto up = PanelPixelOf(session_, "Pellum", 52, 280), down = PanelPixelOf(session_, "Pellum", 17, 280);
  const struct {
    double start;
    std::pair<int, int> knob;
    double setting;
  } cases[] = {{1095.5, up, 1100}, {1100, up, 1100}, {904.25, down, 900}, {1100, down, 900}, {1150, up, 1150}};
  std::uint64_t now_ms = 0;
  for (const auto& c : cases) {
    session_.SetVariable(75, c.start);
    session_.Mouse(MouseAction::kHold, c.knob.first, c.knob.second, now_ms);
    session_.Step(now_ms += 30000);  // 296 repeats
    session_.Mouse(MouseAction::kRelease, 0, 0, now_ms);
    EXPECT_EQ(Variable(75), c.setting) << c.start;
  }
}

TEST_F(SessionTest, HoverGivesTooltipAndCursor) {
  const auto [x, y] = PanelPixelOf(session_, "Pellum", 52, 280);
  const HoverInfo knob = session_.Mouse(MouseAction::kHover, x, y, 0);
  EXPECT_EQ(knob.tooltip, "Altimeter setting (millibars)");
  EXPECT_EQ(knob.cursor, "up");
  EXPECT_THROW(session_.Mouse(MouseAction::kHover, session_.Width(), 0, 0), SessionError);
}

// The built-in flight's pilot works the panel live as he does in `fly`: he
// sets the altimeter to the day's pressure with its knob, one press too many
// and back. A press of the knob while the flight plays then stays, until the
// flight's own setting moves.
TEST_F(SessionTest, ThePilotWorksTheKnobsAndAPressStays) {
  // Past the release from tow: the seek brings the presses it flew past.
  ASSERT_EQ(HandleApi(session_, "POST", "source", R"({"seek": 300})", 0).status, 200);
  for (std::uint64_t t = 0; t <= 1000; t += 55) session_.Step(t);
  std::map<std::string, int> presses;
  for (const LoggedEvent& e : session_.Trace().Log()) ++presses[e.text];
  EXPECT_EQ(presses["pressure setting -1 mbar"], 6);
  EXPECT_EQ(presses["pressure setting +1 mbar"], 1);
  EXPECT_EQ(Variable(75), 1008.25);

  const auto [x, y] = PanelPixelOf(session_, "Pellum", 52, 280);  // pressure knob, up
  session_.Mouse(MouseAction::kClick, x, y, 1000);
  for (std::uint64_t t = 1055; t <= 2000; t += 55) session_.Step(t);
  EXPECT_EQ(Variable(75), 1009.25);
}

TEST_F(SessionTest, ByHandTakesOverFromTheFlight) {
  for (std::uint64_t t = 0; t <= 20000; t += 1000) session_.Step(t);  // on aerotow
  const double altitude = Variable(74);
  session_.SetVariable(61, 80.0);
  EXPECT_EQ(session_.Source().Kind(), "hand");
  for (std::uint64_t t = 21000; t <= 30000; t += 1000) session_.Step(t);
  EXPECT_EQ(Variable(61), 80.0);
  EXPECT_EQ(Variable(74), altitude);  // held where the flight left it
  session_.UseSource("flight");
  session_.Step(31000);
  EXPECT_NE(Variable(61), 80.0);
  EXPECT_THROW(session_.UseSource("recording"), SessionError);
}

// The built-in flight's timeline ends where the glider stops after landing,
// and playing stops there; playing again starts from the beginning.
TEST(LiveFlight, TheTimelineIsTheFlightsOwnLengthAndStopsAtItsEnd) {
  FlightSource flight;
  const double length = flight.Length();
  EXPECT_GT(length, 300.0);
  EXPECT_LT(length, FlightSource::kLength);
  flight.Seek(length - 1.0);
  flight.Frame(0.5);
  EXPECT_TRUE(flight.Playing());
  flight.Frame(1.0);
  EXPECT_FALSE(flight.Playing());
  EXPECT_NEAR(flight.Time(), length, FlightSource::kStep);
  flight.Seek(length + 100.0);
  EXPECT_NEAR(flight.Time(), length, FlightSource::kStep);
  flight.Play(true);
  EXPECT_TRUE(flight.Playing());
  EXPECT_EQ(flight.Time(), 0.0);
}

// What the pilot set survives a restart: the text one session writes puts
// the next one where he left it.
TEST_F(SessionTest, ThePilotsSettingsComeBack) {
  session_.Step(0);
  session_.SetLight(Lighting::kNight);
  Playback& playback = *session_.Source().Controls();
  playback.Seek(120.0);
  playback.SetSpeed(5.0);
  playback.Play(false);
  session_.SetKnob(75, 1020.0);
  const std::string saved = SettingsJson(session_);
  // Everything changed, then the saved text puts it back.
  session_.SetLight(Lighting::kDay);
  playback.Seek(10.0);
  playback.SetSpeed(1.0);
  playback.Play(true);
  session_.SetKnob(75, 990.0);
  session_.UseSource("hand");
  ApplySettings(session_, saved);
  EXPECT_EQ(SettingsJson(session_), saved);
  EXPECT_EQ(session_.Source().Kind(), "flight");
  EXPECT_EQ(Variable(75), 1020.0);

  session_.Step(55 * 3);  // the gauges read their variables
  session_.SetVariable(61, 80.0);
  const std::string by_hand = SettingsJson(session_);
  session_.UseSource("flight");
  session_.Step(55 * 6);
  ApplySettings(session_, by_hand);
  EXPECT_EQ(session_.Source().Kind(), "hand");
  EXPECT_EQ(Variable(61), 80.0);
}

TEST_F(SessionTest, ABadSettingsTextIsRefusedWholeWithItsReason) {
  const std::string good = R"("light": "night", "source": "flight", "pressure": 1000)";
  const struct {
    std::string text, reason;
  } cases[] = {
      {"{\"light\": ", "not valid JSON"},
      {"[1, 2]", "not a JSON object"},
      {R"({"light": "noon", "source": "flight", "pressure": 1000})", "unknown light 'noon'"},
      {R"({"light": "day", "source": "recording", "pressure": 1000})", "'recording' is not offered"},
      {R"({"light": "day", "source": "flight", "pressure": 5000})", "pressure setting is out of range"},
      {"{" + good + R"(, "time": 10, "speed": 50, "playing": true})", "'speed' is outside"},
      {"{" + good + R"(, "time": 10, "speed": 1, "playing": 3})", "'playing'"},
      {"{" + good + R"(, "hand": {"61": 1e9}})", "hand value '61'"},
      {"{" + good + R"(, "hand": {"../61": 1}})", "hand value '../61'"},
      {"{" + good + R"(, "hand": {"99999999999": 1}})", "hand value '99999999999'"},
      {R"({"light": "day", "source": "flight"})", "'pressure' is missing"},
  };
  for (const auto& c : cases) {
    try {
      ApplySettings(session_, c.text);
      ADD_FAILURE() << c.text << " was taken";
    } catch (const SettingsError& error) {
      EXPECT_NE(std::string(error.what()).find(c.reason), std::string::npos) << error.what();
    }
    EXPECT_EQ(session_.Light(), Lighting::kDay) << c.text;
  }
}

// The file: written whole and renamed into place, written again only when
// something changed; a bad one is reported, named, and left out.
TEST_F(SessionTest, TheSettingsFileIsWrittenSafelyAndABadOneIsReported) {
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / ("glidepanel-settings-" + std::to_string(getpid()));
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  const std::filesystem::path path = folder / SettingsFile::kName;
  std::ostringstream errors;
  SettingsFile file(path);
  file.Load(session_, errors);  // none yet: nothing to say
  session_.SetLight(Lighting::kDusk);
  file.Save(session_, errors);
  std::ifstream in(path);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), SettingsJson(session_));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1);  // no temporary left

  std::ofstream(path) << R"({"light": "noon"})";
  SettingsFile(path).Load(session_, errors);
  EXPECT_EQ(session_.Light(), Lighting::kDusk);
  EXPECT_NE(errors.str().find(path.string() + ": unknown light 'noon'"), std::string::npos) << errors.str();

  std::filesystem::remove(path);
  std::filesystem::create_directories(path);  // a folder where the file goes: reported once, no crash
  errors.str("");
  SettingsFile blocked(path);
  blocked.Save(session_, errors);
  blocked.Save(session_, errors);
  EXPECT_NE(errors.str().find("cannot keep the pilot's settings"), std::string::npos);
  const std::string reported = errors.str();
  EXPECT_EQ(std::count(reported.begin(), reported.end(), '\n'), 1) << reported;
  std::filesystem::remove_all(folder);
}

TEST(LiveRecording, PlaysSeeksAndPausesAtTheTimesPassedIn) {
  SessionOptions options;
  options.recording = ParseFlightCsv("t,61\n100,40\n110,140\n", "small.csv");
  LiveSession session(std::move(options), 0);
  session.UseSource("recording");
  Playback& playback = *session.Source().Controls();
  session.Step(0);
  playback.SetSpeed(2.0);
  // 40 kt at the start and 10 kt more each recorded second, two of them a second.
  for (const std::uint64_t now_ms : {550u, 1100u}) {
    session.Step(now_ms);
    EXPECT_NEAR(session.GetHost().Variable(61), 40 + 20.0 * static_cast<double>(now_ms) / 1000.0, 1e-9) << now_ms;
  }
  playback.Seek(5.0);
  playback.Play(false);
  session.Step(2200);
  EXPECT_NEAR(session.GetHost().Variable(61), 90.0, 1e-9);
  playback.Seek(60.0);  // past the end: the last row
  session.Step(2255);
  EXPECT_EQ(session.GetHost().Variable(61), 140.0);
  EXPECT_EQ(playback.Time(), 10.0);
}

// FlightGear live: datagrams on loopback become the host's variables at the
// next frame, a bad one is counted and changes nothing, the silence after
// the stream is measured in the frames' own time, and the stream is followed
// while another source plays.
TEST(LiveFlightGear, PacketsDriveTheGaugesAndSilenceIsCounted) {
  SessionOptions options;
  options.flightgear = std::make_unique<FlightGearSource>(0);
  LoopbackSender sender(options.flightgear->Port());
  LiveSession session(std::move(options), 0);
  ASSERT_EQ(session.Source().Kind(), "flightgear");  // offered, so it comes first
  const auto state = [&] { return json::parse(StateJson(session))["flightgear"]; };
  EXPECT_TRUE(state()["seconds_since_data"].is_null());

  for (const char* datagram : {"t_s,ias_kt,nlf_g\n", "1.00,52.5,1.5\n", "1.05,53.0,oops\n"}) ASSERT_TRUE(sender.Send(datagram));
  usleep(20'000);  // loopback delivery
  session.Step(55);
  EXPECT_EQ(session.GetHost().Variable(61), 52.5);
  EXPECT_EQ(session.GetHost().Variable(351), 1.5 * 625);  // the bad packet applied nothing, not even its airspeed
  EXPECT_EQ(state()["outcomes"]["not a number"], 1);
  EXPECT_EQ(state()["received"], 3);

  for (std::uint64_t now_ms = 110; now_ms <= 55 + 2000; now_ms += 55) session.Step(now_ms);  // two quiet seconds
  EXPECT_NEAR(state()["seconds_since_data"].get<double>(), 2.0, 0.06);

  // While the hand holds the panel the stream is still read, not applied,
  // and it is current the moment FlightGear is chosen again.
  session.UseSource("hand");
  ASSERT_TRUE(sender.Send("3.00,70.0,1.0\n"));
  usleep(20'000);
  session.Step(55 + 2055);
  EXPECT_EQ(session.GetHost().Variable(61), 52.5);
  EXPECT_EQ(state()["received"], 4);
  EXPECT_LT(state()["seconds_since_data"].get<double>(), 0.06);
  session.UseSource("flightgear");
  session.Step(55 + 2110);
  EXPECT_EQ(session.GetHost().Variable(61), 70.0);
}

// New input (a datagram of the source in use, the pilot's hand) gets a frame
// at once, not at the frame's turn, but never sooner than kMinFrameMs after
// the last one input started; each frame lasts, for the gauges' clock, the
// time since the last one.
TEST(LiveFlightGear, InputStartsAFrameAtOnceAtMostSixtyASecond) {
  static_assert(LiveSession::kMinFrameMs == 17);
  SessionOptions options;
  options.flightgear = std::make_unique<FlightGearSource>(0);
  LoopbackSender sender(options.flightgear->Port());
  LiveSession session(std::move(options), 0);
  EXPECT_TRUE(session.SourceDelivers());
  ASSERT_TRUE(sender.Send("1.00,52.5,0,0,3000,1013,1\n"));
  usleep(20'000);  // loopback delivery
  struct Case {
    std::uint64_t now_ms;
    bool input;  // a datagram waiting
    std::uint64_t frames, clock_ms;  // frames run, and the gauges' clock after them
    std::uint64_t earliest_ms;       // for the next datagram
  };
  const Case cases[] = {
      {10, true, 0, 0, 17},    // too soon after the start
      {20, true, 1, 20, 37},   // a frame of 20 ms, with the datagram's airspeed
      {30, true, 0, 20, 37},   // 10 ms after it
      {75, false, 1, 75, 37},  // the frame's turn, 55 ms after the last
      {80, true, 1, 80, 97},   // a datagram just after a frame of the rhythm waits for nothing
      {90, true, 0, 80, 97},
      {210, false, 2, 190, 97},
      {240, true, 1, 240, 257},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(session.Step(c.now_ms, c.input), c.frames) << "at " << c.now_ms << " ms";
    EXPECT_EQ(session.GetHost().Clock().Tick(), c.clock_ms) << "at " << c.now_ms << " ms";
    EXPECT_EQ(session.NextFrameMs(), c.clock_ms + 55);
    EXPECT_EQ(session.EarliestInputFrameMs(), c.earliest_ms) << "at " << c.now_ms << " ms";
  }
  EXPECT_EQ(session.GetHost().Variable(61), 52.5);
  session.UseSource("flight");
  EXPECT_FALSE(session.SourceDelivers());
  EXPECT_EQ(session.Step(250, true), 0u);  // the pilot's hand, too, waits for its earliest
  EXPECT_EQ(session.Step(257, true), 1u);
}

// What the stream leaves on the panel and in the state: a new header resets
// the units a metric recording implied (3,000 ft must not read as 3 km), a
// byte 0xFF is quoted as text so that the state stays valid UTF-8, and a
// paused simulator's repeated line is a pause, not a fault.
TEST(LiveFlightGear, ANewStreamResetsWhatTheOldSetAndThePageSeesTheStreamNow) {
  SessionOptions options;
  options.flightgear = std::make_unique<FlightGearSource>(0);
  LoopbackSender sender(options.flightgear->Port());
  LiveSession session(std::move(options), 0);
  std::uint64_t now_ms = 0;
  const auto send = [&](std::initializer_list<std::string> datagrams) {
    for (const std::string& datagram : datagrams) EXPECT_TRUE(sender.Send(datagram));
    usleep(20'000);  // loopback delivery
    session.Step(now_ms += 55);
  };
  const auto state = [&] { return json::parse(StateJson(session))["flightgear"]; };

  send({"t,altitude_m\n", "5,500\n"});
  EXPECT_EQ(session.GetHost().Variable(335), 2.0);
  send({"t_s,ias_kt,vsi_fpm,slip_ball,alt_ind_ft,qnh_mb,nlf_g\n", "6,80,0,0,3000,1013.25,1\n"});
  EXPECT_EQ(session.GetHost().Variable(335), 0.0);  // feet again
  EXPECT_EQ(session.GetHost().Variable(74), 3000.0);

  send({"7,80,0,0,3000,1013.25,1\xff\n"});
  const json bad = state();  // parses: the byte is quoted, not passed on
  EXPECT_EQ(bad["last_fault"], "not one line of text: '7,80,0,0,3000,1013.25,1\\xff\\n'");
  EXPECT_EQ(bad["recent"]["outcomes"]["not a line of text"], 1);

  send({"7,80,0,0,3000,1013.25,1\n", "7,80,0,0,3000,1013.25,1\n", "7,80,0,0,3000,1013.25,1\n"});
  const json paused = state();
  EXPECT_TRUE(paused["paused"]);
  EXPECT_EQ(paused["recent"]["outcomes"]["repeated"], 2);
  EXPECT_EQ(paused["recent"]["outcomes"]["late"], 0);

  // A minute on, the bad packet is no longer among those the page shows.
  for (const std::uint64_t until = now_ms + 60'000; now_ms < until;) session.Step(now_ms += 1000);
  const json later = state();
  EXPECT_FALSE(later["paused"]);
  EXPECT_EQ(later["recent"]["received"], 0);
  EXPECT_EQ(later["outcomes"]["not a line of text"], 1);
}

// ---- The server --------------------------------------------------------------

class ServerTest : public ::testing::Test {
 protected:
  LiveSession session_{SessionOptions{}, 0};
  LiveServer server_{session_, ServerOptions{}, 0};

  // What a bad request must leave alone.
  json Observable() {
    const json state = json::parse(Http(server_.Port(), "GET", "/api/state").body);
    return {state["variables"], state["source"], state["light"], state["counters"], state["events"]};
  }
};

TEST_F(ServerTest, BadRequestsGetAReasonAndChangeNothing) {
  struct Case {
    const char* method;
    const char* path;
    std::string body;
    int status;
  };
  const Case cases[] = {
      {"GET", "/api/nothing", "", 404},
      {"GET", "/elsewhere", "", 404},
      {"POST", "/", "", 405},
      {"GET", "/api/variables", "", 405},
      {"POST", "/api/state", "{}", 405},
      {"POST", "/api/variables", "{\"61\": ", 400},
      {"POST", "/api/variables", "[61, 80]", 400},
      {"POST", "/api/variables", "{}", 400},
      {"POST", "/api/variables", "{\"62\": 80}", 400},
      {"POST", "/api/variables", "{\"sixty-one\": 80}", 400},
      {"POST", "/api/variables", "{\"61\": \"80\"}", 400},
      {"POST", "/api/variables", "{\"61\": 1e400}", 400},
      {"POST", "/api/variables", "{\"61\": 80, \"75\": 899}", 400},  // one bad value: neither is set
      {"POST", "/api/mouse", "{\"x\": 10, \"y\": 10, \"action\": \"drag\"}", 400},
      {"POST", "/api/mouse", "{\"x\": -1, \"y\": 10, \"action\": \"click\"}", 400},
      {"POST", "/api/mouse", "{\"x\": 10, \"y\": 1e9, \"action\": \"click\"}", 400},
      {"POST", "/api/mouse", "{\"x\": 10, \"action\": \"click\"}", 400},
      {"POST", "/api/mouse", "{\"x\": 10, \"y\": 10, \"action\": \"click\", \"z\": 1}", 400},
      {"POST", "/api/source", "{\"source\": \"recording\"}", 400},
      {"POST", "/api/source", "{\"source\": \"radio\"}", 400},
      {"POST", "/api/source", "{\"source\": \"flightgear\"}", 400},  // not offered without --fg-udp
      {"POST", "/api/source", "{\"source\": \"hand\", \"play\": true}", 409},
      {"POST", "/api/source", "{\"speed\": 11}", 400},
      {"POST", "/api/source", "{\"speed\": 0.1, \"play\": false}", 400},
      {"POST", "/api/source", "{\"seek\": -5}", 400},
      {"POST", "/api/source", "{\"play\": \"yes\"}", 400},
      {"POST", "/api/source", "{\"source\": \"hand\", \"play\": true}", 409},
      {"POST", "/api/light", "{\"light\": \"noon\"}", 400},
      {"POST", "/api/light", "\"night\"", 400},
      // Exactly one JSON value, each key once: the parser stops quietly at a
      // NUL, and the range check would see one of two equal keys and the
      // other act.
      {"POST", "/api/variables", std::string("{\"61\": 57}\0junk", 16), 400},
      {"POST", "/api/variables", std::string("{\"61\": 57}\0", 11), 400},
      {"POST", "/api/variables", "{\"61\": 57} junk", 400},
      {"POST", "/api/variables", "{\"61\": 57}{\"65\": 10}", 400},
      {"POST", "/api/variables", "{\"61\": 400, \"61\": 30}", 400},
      {"POST", "/api/variables", "{\"61\": 30, \"65\": 10, \"61\": 30}", 400},
      {"POST", "/api/mouse", "{\"x\": 10, \"y\": 10, \"action\": \"hold\", \"action\": \"click\"}", 400},
      // A hold over HTTP lasts 1 ms to 10 s, and "ms" is for a hold only.
      {"POST", "/api/mouse", "{\"x\": 10, \"y\": 10, \"action\": \"hold\", \"ms\": 10001}", 400},
      {"POST", "/api/mouse", "{\"x\": 10, \"y\": 10, \"action\": \"hold\", \"ms\": 0}", 400},
      {"POST", "/api/mouse", "{\"x\": 10, \"y\": 10, \"action\": \"hold\", \"ms\": \"1000\"}", 400},
      {"POST", "/api/mouse", "{\"x\": 10, \"y\": 10, \"action\": \"click\", \"ms\": 1000}", 400},
  };
  const json before = Observable();
  for (const Case& c : cases) {
    const HttpReply reply = Http(server_.Port(), c.method, c.path, c.body);
    EXPECT_EQ(reply.status, c.status) << c.method << " " << c.path << " " << c.body.substr(0, 60);
    EXPECT_FALSE(reply.body.empty()) << c.path;
    EXPECT_EQ(reply.body.find('\n'), std::string::npos) << "one line: " << reply.body;
    EXPECT_EQ(Observable(), before) << c.method << " " << c.path << " " << c.body.substr(0, 60);
  }
}

// The page shows each variable in the pilot's units by the scale the state
// gives: a wrong factor there is a wrong number on every slider, and the
// altitude's follows the units selection (metres are shown as they are).
TEST_F(ServerTest, InputsCarryTheDisplayUnitsOfTheVariableTable) {
  server_.Tick(55 * 3);
  struct Case {
    int id;
    std::string key, display_unit;
    double scale;
  };
  const Case feet[] = {
      {61, "airspeed", "km/h", 1.852},      {65, "vertical_speed", "m/s", 0.00508},
      {69, "slip", "", 0.001},              {74, "altitude", "m", 0.3048},
      {75, "pressure_setting", "hPa", 1.0}, {351, "load_factor", "g", 1.0 / 625.0},
  };
  const auto inputs = [&] {
    std::map<int, json> by_id;
    const json state = json::parse(Http(server_.Port(), "GET", "/api/state").body);
    for (const json& input : state["inputs"])
      by_id[input["id"].get<int>()] = input;
    return by_id;
  };
  // The built-in flight reads metres: feet by hand first.
  ASSERT_EQ(Http(server_.Port(), "POST", "/api/variables", "{\"335\": 0}").status, 200);
  server_.Tick(55 * 4);
  auto shown = inputs();
  for (const Case& c : feet) {
    EXPECT_EQ(shown[c.id]["key"], c.key) << c.id;
    EXPECT_EQ(shown[c.id]["display_unit"], c.display_unit) << c.id;
    EXPECT_NEAR(shown[c.id]["scale"].get<double>(), c.scale, 1e-12) << c.id;
  }
  ASSERT_EQ(Http(server_.Port(), "POST", "/api/variables", "{\"335\": 2}").status, 200);
  server_.Tick(55 * 5);
  EXPECT_EQ(inputs()[74]["scale"], 1.0);
}

TEST_F(ServerTest, RequestsActOnTheSession) {
  server_.Tick(55 * 3);  // the gauges read their variables in their first frames
  EXPECT_EQ(Http(server_.Port(), "POST", "/api/variables", "{\"61\": 80, \"65\": -200.5}").status, 200);
  EXPECT_EQ(Http(server_.Port(), "POST", "/api/light", "{\"light\": \"dusk\"}").status, 200);
  const json state = json::parse(Http(server_.Port(), "GET", "/api/state").body);
  EXPECT_EQ(state["variables"]["61"], 80.0);
  EXPECT_EQ(state["variables"]["65"], -200.5);
  EXPECT_EQ(state["source"]["kind"], "hand");
  EXPECT_EQ(state["light"], "dusk");
  std::vector<int> inputs;
  for (const json& input : state["inputs"]) inputs.push_back(input["id"]);
  EXPECT_EQ(inputs, (std::vector<int>{1, 61, 65, 69, 74, 75, 335, 351}));  // everything the panel's gauges read
  // Where each gauge sits, so a client can aim at a face pixel: the rear
  // seat's airspeed lies in the second window, right of the 1100 px front one.
  ASSERT_EQ(state["layout"].size(), 8u);
  const json& rear = state["layout"][7];
  EXPECT_EQ(rear["module"], "Belvix");
  EXPECT_EQ(rear["x"], 1100.0 + kWindowGap + 30);
  // And each window's box, for a screen that shows one window alone.
  ASSERT_EQ(state["windows"].size(), 2u);
  EXPECT_EQ(state["windows"][1]["index"], 1);
  EXPECT_EQ(state["windows"][1]["x"], 1100 + kWindowGap);
  EXPECT_EQ(state["windows"][0]["width"], 1100);
  // The slip ball moves on two axes of one element: both are shown.
  std::map<int, std::vector<std::string>> ball_axes;
  for (const json& record : state["gauges"]["Quorin"])
    if (record.contains("axis")) ball_axes[record["element"]].push_back(record["axis"]);
  EXPECT_TRUE(std::any_of(ball_axes.begin(), ball_axes.end(), [](const auto& element) {
    return element.second == std::vector<std::string>{"x", "y"};
  })) << state["gauges"]["Quorin"];
  EXPECT_EQ(Http(server_.Port(), "POST", "/api/source", "{\"source\": \"flight\", \"speed\": 2, \"seek\": 30}").status, 200);
  const json flight = json::parse(Http(server_.Port(), "GET", "/api/state").body)["source"];
  EXPECT_EQ(flight["speed"], 2.0);
  EXPECT_NEAR(flight["time"].get<double>(), 30.0, 0.05);
  const HttpReply png = Http(server_.Port(), "GET", "/api/panel.png");
  EXPECT_EQ(png.status, 200) << png.body.substr(0, 300);
  EXPECT_EQ(png.body.substr(1, 3), "PNG");
  EXPECT_NE(Http(server_.Port(), "GET", "/").body.find("<canvas"), std::string::npos);
  EXPECT_NE(Http(server_.Port(), "GET", "/cockpit").body.find("/js/cockpit.js"), std::string::npos);
  EXPECT_NE(Http(server_.Port(), "GET", "/js/tone.js").body.find("export function toneFor"), std::string::npos);
  EXPECT_EQ(Http(server_.Port(), "POST", "/cockpit", "{}").status, 405);
}

// The mouse over a viewer's socket: answered to that viewer alone, and a hold
// ends when the viewer goes, so a tab closed mid-hold leaves no knob turning.
TEST_F(ServerTest, AViewersHoldEndsWhenItCloses) {
  server_.Tick(0);
  ASSERT_EQ(Http(server_.Port(), "POST", "/api/variables", "{\"75\": 1000}").status, 200);
  const auto [x, y] = PanelPixelOf(session_, "Pellum", 52, 280);  // pressure knob, up
  Watcher watcher;
  watcher.Connect(server_.Port());
  watcher.Send("{\"x\": 1e9, \"y\": 0, \"action\": \"hold\"}");
  EXPECT_TRUE(watcher.Heard("{\"error\":\"the point is outside the"));
  watcher.Send(json{{"x", x}, {"y", y}, {"action", "hover"}}.dump());
  EXPECT_TRUE(watcher.Heard("Altimeter setting (millibars)"));
  watcher.Send(json{{"x", x}, {"y", y}, {"action", "hold"}}.dump());
  const auto setting = [&] { return json::parse(Http(server_.Port(), "GET", "/api/state").body)["variables"]["75"]; };
  for (int wait = 0; wait < 100 && setting() == 1000.0; ++wait) usleep(20000);  // the press went through
  server_.Tick(400);
  server_.Tick(500);
  mg_close_connection(watcher.conn);
  for (int wait = 0; wait < 250 && server_.ViewerCount() > 0; ++wait) usleep(20000);  // the server sees the close
  server_.Tick(2000);
  EXPECT_EQ(setting(), 1003.0);  // the press, and repeats at 400 and 500 ms only
}

// A hold over HTTP has no viewer to let go of it: it lasts its "ms", 1 s when
// not given, and the knob stays where those repeats brought it.
TEST_F(ServerTest, AHoldOverHttpEndsByItself) {
  const auto [x, y] = PanelPixelOf(session_, "Pellum", 52, 280);  // pressure knob, up
  const struct {
    std::optional<int> ms;
    double setting;
  } cases[] = {{std::nullopt, 1007}, {500, 1002}, {10000, 1097}};
  std::uint64_t now_ms = 0;
  for (const auto& c : cases) {
    server_.Tick(now_ms);
    ASSERT_EQ(Http(server_.Port(), "POST", "/api/variables", "{\"75\": 1000}").status, 200);
    json hold{{"x", x}, {"y", y}, {"action", "hold"}};
    if (c.ms) hold["ms"] = *c.ms;
    ASSERT_EQ(Http(server_.Port(), "POST", "/api/mouse", hold.dump()).status, 200) << hold;
    server_.Tick(now_ms += 30000);
    server_.Tick(now_ms += 30000);
    EXPECT_EQ(json::parse(Http(server_.Port(), "GET", "/api/state").body)["variables"]["75"], c.setting) << hold;
  }
}

// Two viewers that draw what they get, and one that never says it drew: the
// two see every frame, the silent one is let go once it is 16 pictures behind.
TEST_F(ServerTest, ViewersGetTheWholePictureThenTheFramesAndTheSilentOneIsDropped) {
  Watcher watchers[3];
  watchers[2].answers = false;
  for (Watcher& w : watchers) ASSERT_NO_FATAL_FAILURE(w.Connect(server_.Port()));
  // A viewer's whole picture comes with the first tick after it connected.
  for (int wait = 0; wait < 100 && std::any_of(std::begin(watchers), std::end(watchers),
                                               [](const Watcher& w) { return w.full_pictures == 0; });
       ++wait) {
    server_.Tick(0);
    usleep(20000);
  }
  ASSERT_EQ(Http(server_.Port(), "POST", "/api/source", "{\"speed\": 10}").status, 200);
  constexpr int kTicks = 30;
  for (std::uint64_t t = 55; t <= 55 * kTicks; t += 55) {
    server_.Tick(t);
    usleep(20000);
  }
  for (int wait = 0;
       wait < 250 && (watchers[0].frames <= kTicks || watchers[1].frames <= kTicks || !watchers[2].closed); ++wait)
    usleep(20000);
  for (Watcher& w : watchers) EXPECT_EQ(w.full_pictures, 1);
  EXPECT_EQ(watchers[0].frames, kTicks + 1);  // the whole picture, then each tick's changes
  EXPECT_EQ(watchers[1].frames, kTicks + 1);
  EXPECT_TRUE(watchers[2].closed);
  EXPECT_EQ(watchers[2].frames, static_cast<int>(Viewer::kMaxFramesBehind));
  for (Watcher& w : watchers) mg_close_connection(w.conn);
}

// A viewer's own view: the tiles it asked for, as accepted, each drawn at its
// pixel size and sent whole under its own index, then only its changes; a bad
// view is refused with a reason and changes nothing; ticks come to those who
// ask for them.
TEST_F(ServerTest, ViewersGetTheirTilesAtTheirSizes) {
  Watcher watcher;
  watcher.whole_width = 0;
  ASSERT_NO_FATAL_FAILURE(watcher.Connect(server_.Port()));
  struct Bad {
    std::string view;
    std::string reason;
  };
  const Bad bad[] = {
      {R"({"view":{"tiles":[]}})", "1 to 8 tiles"},
      {R"({"view":{"tiles":[{"x":0,"y":0,"width":1433,"height":10,"pixel_width":10,"pixel_height":10}]}})", "width\\\" is 1433"},
      {R"({"view":{"tiles":[{"x":-1,"y":0,"width":10,"height":10,"pixel_width":10,"pixel_height":10}]}})", "x\\\" is -1"},
      {R"({"view":{"tiles":[{"x":0,"y":0,"width":10,"height":10,"pixel_width":0,"pixel_height":10}]}})", "pixel_width\\\" is 0"},
      {R"({"view":{"tiles":[{"x":0,"y":0,"width":10.5,"height":10,"pixel_width":10,"pixel_height":10}]}})", "whole number"},
      {R"({"view":{"tiles":[{"x":0,"y":0,"width":10,"height":10,"pixel_width":10}]}})", "needs \\\"pixel_height"},
      {R"({"view":{"tiles":[{"x":0,"y":0,"width":10,"height":10,"pixel_width":10,"pixel_height":10,"z":1}]}})", "no \\\"z"},
      {R"({"view":[]})", "a view is"},
      {R"({"ticks":"yes"})", "true or false"},
  };
  for (const Bad& b : bad) {
    watcher.Send(b.view);
    EXPECT_TRUE(watcher.Heard(b.reason)) << b.view;
  }
  // A side beyond 4096 shrinks with its tile's shape kept.
  watcher.Send(R"({"ticks":true,"view":{"tiles":[{"x":0,"y":0,"width":1100,"height":640,"pixel_width":550,"pixel_height":320},)"
               R"({"x":1110,"y":0,"width":322,"height":640,"pixel_width":8192,"pixel_height":16284}]}})");
  ASSERT_TRUE(watcher.Heard(R"("pixel_height":4096,"pixel_width":2061)"));
  for (int wait = 0; wait < 100 && watcher.frames < 2; ++wait) {
    server_.Tick(0);
    usleep(20000);
  }
  ASSERT_EQ(Http(server_.Port(), "POST", "/api/source", "{\"speed\": 10}").status, 200);
  for (std::uint64_t t = 55; t <= 550; t += 55) server_.Tick(t);
  for (int wait = 0; wait < 100 && !watcher.Heard("\"frame\":10,"); ++wait) usleep(20000);
  const std::lock_guard lock(watcher.mutex);
  // The first frame of each tile is all of it, at its own size.
  ASSERT_GE(watcher.tiles.size(), 2u);
  std::map<int, Watcher::Frame> first;
  for (const Watcher::Frame& f : watcher.tiles) first.try_emplace(f.tile, f);
  ASSERT_EQ(first.size(), 2u);
  EXPECT_EQ(std::make_tuple(first[0].count, first[0].x, first[0].y, first[0].w, first[0].h), std::make_tuple(1, 0, 0, 550, 320));
  EXPECT_EQ(std::make_tuple(first[1].count, first[1].w, first[1].h), std::make_tuple(1, 2061, 4096));
  EXPECT_GT(watcher.tiles.size(), 4u);  // then the needles' changes
  int ticks = 0;
  for (const std::string& text : watcher.texts)
    if (const json message = json::parse(text); message.contains("tick")) {
      ++ticks;
      EXPECT_TRUE(message["tick"]["vs_ms"].is_number());
      EXPECT_EQ(message["tick"]["frame"], ticks);
    }
  EXPECT_EQ(ticks, 10);
  mg_close_connection(watcher.conn);
}

// Beyond eight distinct pixel sizes a new tile is drawn at the nearest of
// those in use; beyond the largest scale a tile shrinks; beyond the views'
// pixels the view is refused.
TEST(ViewSizes, NinthSizeTakesTheNearestAndThePixelsAreBounded) {
  std::vector<ViewBox> others;
  for (int i = 1; i <= 8; ++i) others.push_back({0, 0, 100, 100, 100 * i, 100 * i});
  const std::vector<ViewBox> fitted = FitTiles({{0, 0, 100, 100, 250, 230}, {0, 0, 100, 100, 300, 300}}, others);
  EXPECT_EQ(std::make_pair(fitted[0].pixel_width, fitted[0].pixel_height), std::make_pair(200, 200));
  EXPECT_EQ(std::make_pair(fitted[1].pixel_width, fitted[1].pixel_height), std::make_pair(300, 300));
  // A box shown more than 8 times its size shrinks to 8 times, keeping its shape.
  const ViewBox small = FitTiles({{0, 0, 10, 20, 400, 400}}, {}).front();
  EXPECT_EQ(std::make_pair(small.pixel_width, small.pixel_height), std::make_pair(80, 80));
  const std::vector<ViewBox> big{{0, 0, 100, 100, 4096, 4096}, {0, 0, 200, 100, 4096, 4096}};
  EXPECT_THROW(FitTiles({{0, 0, 300, 100, 4096, 4096}}, big), ViewError);
}

// A changed box is cut to the pixels that changed, and the unchanged ones in
// it are transparent, unless a pixel of it is not opaque; only the tiles the
// written boxes touch are compared.
TEST(PictureDiff, SendsTheChangedPixelsOfTheWrittenBoxes) {
  constexpr int kW = 80, kH = 40;
  constexpr std::uint32_t kGrey = 0xFF808080, kRed = 0xFFFF0000, kHalfBlue = 0x80000080;  // premultiplied
  const auto set = [](Canvas& canvas, int x, int y, std::uint32_t argb) {
    auto* pixels = reinterpret_cast<std::uint8_t*>(pixman_image_get_data(canvas.Image()));
    const auto stride = static_cast<std::size_t>(pixman_image_get_stride(canvas.Image()));
    reinterpret_cast<std::uint32_t*>(pixels + static_cast<std::size_t>(y) * stride)[x] = argb;
  };
  struct Case {
    const char* what;
    std::vector<std::pair<int, int>> changed;
    std::uint32_t colour;
    std::vector<PixelBox> written;
    std::vector<std::array<int, 4>> rects;  // x, y, width, height
    std::size_t transparent;                // pixels sent transparent
  };
  const Case cases[] = {
      {"one pixel", {{5, 6}}, kRed, {{0, 0, kW, kH}}, {{5, 6, 1, 1}}, 0},
      {"two corners of a box", {{3, 4}, {9, 12}}, kRed, {{0, 0, 16, 16}}, {{3, 4, 7, 9}}, 61},
      {"not opaque: sent as it is", {{3, 4}, {9, 12}}, kHalfBlue, {{0, 0, 16, 16}}, {{3, 4, 7, 9}}, 0},
      {"outside the written boxes", {{70, 30}}, kRed, {{0, 0, 16, 16}}, {}, 0},
      {"two written boxes", {{2, 2}, {70, 30}}, kRed, {{0, 0, 4, 4}, {64, 24, 16, 16}}, {{2, 2, 1, 1}, {70, 30, 1, 1}}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Canvas picture(kW, kH);
    picture.Clear(kGrey);
    PictureDiff diff;
    ASSERT_EQ(diff.Changes(picture, {}).size(), 1u);  // the whole picture first
    for (const auto& [x, y] : c.changed) set(picture, x, y, c.colour);
    const std::vector<DirtyRect> rects = diff.Changes(picture, c.written);
    ASSERT_EQ(rects.size(), c.rects.size());
    for (std::size_t i = 0; i < rects.size(); ++i) {
      const DirtyRect& rect = rects[i];
      EXPECT_EQ((std::array{rect.x, rect.y, rect.width, rect.height}), c.rects[i]);
      std::size_t transparent = 0;
      for (std::size_t p = 0; p < rect.rgba.size(); p += 4) {
        const int x = rect.x + static_cast<int>(p / 4) % rect.width, y = rect.y + static_cast<int>(p / 4) / rect.width;
        const std::uint32_t straight = picture.At(x, y);
        const std::array<std::uint8_t, 4> want{static_cast<std::uint8_t>(straight >> 16), static_cast<std::uint8_t>(straight >> 8),
                                               static_cast<std::uint8_t>(straight), static_cast<std::uint8_t>(straight >> 24)};
        const bool clear = rect.rgba[p] == 0 && rect.rgba[p + 1] == 0 && rect.rgba[p + 2] == 0 && rect.rgba[p + 3] == 0;
        transparent += clear;
        if (!clear) {
          EXPECT_TRUE(std::equal(want.begin(), want.end(), &rect.rgba[p])) << x << ", " << y;
        }
      }
      EXPECT_EQ(transparent, i == 0 ? c.transparent : 0u);
    }
    EXPECT_TRUE(diff.Changes(picture, c.written).empty());  // what was sent is not sent again
  }
}

// The frames' PNGs decode to the very pixels, opaque (RGB) or not (RGBA),
// with each filter.
TEST(FramePng, DecodesToTheSamePixels) {
  constexpr int kW = 37, kH = 23;
  for (const bool opaque : {true, false})
    for (const PngFilter filter : {PngFilter::kNone, PngFilter::kSub, PngFilter::kUp}) {
      std::vector<std::uint8_t> rgba(kW * kH * 4);
      for (std::size_t i = 0; i < rgba.size(); ++i) rgba[i] = static_cast<std::uint8_t>(i * 7 + i / 97);
      for (std::size_t p = 0; p < rgba.size(); p += 4) {
        const bool clear = !opaque && p % 12 == 0;
        rgba[p + 3] = clear ? 0 : 0xFF;
        if (clear) rgba[p] = rgba[p + 1] = rgba[p + 2] = 0;
      }
      std::string png;
      AppendFastPng(png, kW, kH, rgba, filter, 1);
      const BackgroundPixels decoded = DecodePng(std::vector<std::uint8_t>(png.begin(), png.end()), "frame");
      ASSERT_EQ(decoded.width, kW);
      std::vector<std::uint8_t> back;
      for (const std::uint32_t argb : decoded.argb)
        for (const int shift : {16, 8, 0, 24}) back.push_back(static_cast<std::uint8_t>(argb >> shift));
      EXPECT_TRUE(back == rgba) << "opaque " << opaque << " filter " << static_cast<int>(filter);
    }
}

// A frame's rectangles travel in one PNG: each at the place its header
// gives, none over another.
TEST(FramePng, RectanglesTravelInOnePicture) {
  const auto filled = [](int x, int y, int w, int h, std::uint8_t seed) {
    DirtyRect rect{x, y, w, h, std::vector<std::uint8_t>(static_cast<std::size_t>(w * h * 4))};
    for (std::size_t i = 0; i < rect.rgba.size(); ++i) rect.rgba[i] = i % 4 == 3 ? 0xFF : static_cast<std::uint8_t>(seed + i);
    return rect;
  };
  const std::vector<DirtyRect> rects{filled(64, 32, 16, 8, 1), filled(300, 200, 40, 24, 50), filled(0, 0, 1, 1, 9),
                                     filled(500, 0, 32, 96, 3), filled(900, 600, 64, 32, 77)};
  const std::string bytes = EncodeRects(rects);
  const auto u16 = [&](std::size_t at) { return static_cast<int>(static_cast<std::uint8_t>(bytes[at]) |
                                                                   static_cast<std::uint8_t>(bytes[at + 1]) << 8); };
  ASSERT_EQ(u16(0), static_cast<int>(rects.size()));
  const std::size_t png_at = 2 + 12 * rects.size() + 4;
  ASSERT_GT(bytes.size(), png_at);
  const BackgroundPixels atlas = DecodePng(std::vector<std::uint8_t>(bytes.begin() + static_cast<long>(png_at), bytes.end()), "frame");
  std::vector<int> owner(static_cast<std::size_t>(atlas.width * atlas.height), -1);
  for (std::size_t i = 0; i < rects.size(); ++i) {
    const DirtyRect& rect = rects[i];
    const std::size_t at = 2 + 12 * i;
    EXPECT_EQ(std::vector<int>({u16(at), u16(at + 2), u16(at + 4), u16(at + 6)}),
              std::vector<int>({rect.x, rect.y, rect.width, rect.height}));
    const int sx = u16(at + 8), sy = u16(at + 10);
    ASSERT_LE(sx + rect.width, atlas.width);
    ASSERT_LE(sy + rect.height, atlas.height);
    for (int y = 0; y < rect.height; ++y)
      for (int x = 0; x < rect.width; ++x) {
        const auto p = static_cast<std::size_t>((sy + y) * atlas.width + sx + x);
        ASSERT_EQ(owner[p], -1) << "rectangles " << owner[p] << " and " << i << " overlap";
        owner[p] = static_cast<int>(i);
        const std::uint8_t* want = &rect.rgba[static_cast<std::size_t>((y * rect.width + x) * 4)];
        ASSERT_EQ(atlas.argb[p], 0xFF000000u | want[0] << 16 | want[1] << 8 | want[2]) << "rectangle " << i;
      }
  }
  // Not much room wasted: these rectangles take 6,209 pixels.
  EXPECT_LT(atlas.width * atlas.height, 2 * 6209);
}

}  // namespace
}  // namespace glidepanel
