// The live panel: the session driven by passed-in time (pictures, mouse,
// sources) and the server's API and viewers on a free loopback port.
#include <arpa/inet.h>
#include <civetweb.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "api.h"
#include "flight_csv.h"
#include "server.h"
#include "session.h"
#include "settings.h"
#include "source.h"
#include "udp_socket.h"

namespace glidepanel {
namespace {

using nlohmann::json;

// Pastes changed rectangles onto a picture, as a viewer does.
void Paste(std::vector<std::uint8_t>& picture, int width, const DirtyRect& rect) {
  for (int row = 0; row < rect.height; ++row)
    std::memcpy(&picture[(static_cast<std::size_t>(rect.y + row) * width + rect.x) * 4],
                &rect.rgba[static_cast<std::size_t>(row) * rect.width * 4], static_cast<std::size_t>(rect.width) * 4);
}

// The panel pixel where a click lands on `module` at face pixel (x, y).
std::pair<int, int> PanelPixelOf(const LiveSession& session, const std::string& module, int x, int y) {
  const Panel& panel = session.GetPanel();
  for (int py = 0; py < session.Height(); ++py)
    for (int px = 0; px < session.Width(); ++px)
      if (const auto hit = panel.GaugeAtPixel(px, py); hit && hit->module == module && hit->x == x && hit->y == y)
        return {px, py};
  ADD_FAILURE() << "no panel pixel lands on " << module << " (" << x << ", " << y << ")";
  return {0, 0};
}

class SessionTest : public ::testing::Test {
 protected:
  LiveSession session_{SessionOptions{}, 0};

  double Variable(std::uint32_t id) const { return session_.GetHost().Variable(id); }
};

TEST_F(SessionTest, ChangedRectanglesRebuildTheWholePicture) {
  const std::vector<DirtyRect> first = session_.Step(0);
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0].width, session_.Width());
  std::vector<std::uint8_t> viewer = first[0].rgba;
  std::size_t changed = 0;
  // The flight at ten times its speed moves needles every frame.
  const json speed = json{{"speed", 10}};
  ASSERT_EQ(HandleApi(session_, "POST", "source", speed.dump(), 0).status, 200);
  for (std::uint64_t t = 55; t <= 55 * 40; t += 55) {
    if (t == 55 * 30) session_.SetLight(Lighting::kDusk);  // every pixel, to the picture's edges
    for (const DirtyRect& rect : session_.Step(t)) {
      Paste(viewer, session_.Width(), rect);
      changed += rect.rgba.size();
    }
  }
  EXPECT_GT(changed, 0u);
  EXPECT_LT(changed, 40 * first[0].rgba.size());  // not the whole picture every frame
  EXPECT_TRUE(viewer == session_.Picture().rgba);
}

TEST_F(SessionTest, ClickOnTheRangeLeverChangesItsPicture) {
  session_.UseSource("hand");
  session_.Step(0);
  session_.Step(200);
  const auto lever = [&] { return session_.Trace().Values().at({"Orkelo", 2}).Number("value"); };
  EXPECT_EQ(lever(), 1.0);  // down: 5 m/s
  const auto [x, y] = PanelPixelOf(session_, "Orkelo", 199, 71);
  session_.Mouse(MouseAction::kClick, x, y, 210);
  const std::vector<DirtyRect> rects = session_.Step(300);
  EXPECT_EQ(lever(), 0.0);  // up: 10 m/s
  ASSERT_FALSE(rects.empty());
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

// ---- The server --------------------------------------------------------------

struct HttpReply {
  int status = 0;
  std::string body;
};

// One HTTP/1.0 exchange over a plain socket.
HttpReply Http(int port, const std::string& method, const std::string& path, const std::string& body = {}) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  const std::string request = method + " " + path + " HTTP/1.0\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n" +
                              "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  EXPECT_EQ(send(fd, request.data(), request.size(), MSG_NOSIGNAL), static_cast<ssize_t>(request.size()));
  std::string reply;
  char buffer[65536];
  for (ssize_t got = 0; (got = recv(fd, buffer, sizeof buffer, 0)) > 0;) reply.append(buffer, static_cast<std::size_t>(got));
  close(fd);
  HttpReply parsed;
  if (reply.size() > 12) parsed.status = std::stoi(reply.substr(9, 3));
  if (const auto end = reply.find("\r\n\r\n"); end != std::string::npos) parsed.body = reply.substr(end + 4);
  return parsed;
}

class ServerTest : public ::testing::Test {
 protected:
  LiveSession session_{SessionOptions{}, 0};
  LiveServer server_{session_, ServerOptions{"127.0.0.1", 0}, 0};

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
      {"POST", "/api/variables", "{\"61\": " + std::string(20000, '1') + "}", 413},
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
  EXPECT_EQ(Http(server_.Port(), "POST", "/api/source", "{\"source\": \"flight\", \"speed\": 2, \"seek\": 30}").status, 200);
  const json flight = json::parse(Http(server_.Port(), "GET", "/api/state").body)["source"];
  EXPECT_EQ(flight["speed"], 2.0);
  EXPECT_NEAR(flight["time"].get<double>(), 30.0, 0.05);
  const HttpReply png = Http(server_.Port(), "GET", "/api/panel.png");
  EXPECT_EQ(png.status, 200);
  EXPECT_EQ(png.body.substr(1, 3), "PNG");
  EXPECT_NE(Http(server_.Port(), "GET", "/").body.find("<canvas"), std::string::npos);
  EXPECT_NE(Http(server_.Port(), "GET", "/cockpit").body.find("/js/cockpit.js"), std::string::npos);
  EXPECT_NE(Http(server_.Port(), "GET", "/js/tone.js").body.find("export function toneFor"), std::string::npos);
  EXPECT_EQ(Http(server_.Port(), "POST", "/cockpit", "{}").status, 405);
}

// A WebSocket viewer that counts what it receives and, when it `answers`,
// says "drawn" to each picture as the page does.
struct Watcher {
  bool answers = true;
  std::atomic<int> frames{0}, full_pictures{0};
  std::atomic<bool> closed{false};
  mg_connection* conn = nullptr;
  std::mutex mutex;
  std::vector<std::string> texts;  // what came as text, in order

  static int Data(mg_connection* conn, int opcode, char* data, std::size_t size, void* self) {
    auto& watcher = *static_cast<Watcher*>(self);
    if ((opcode & 0xF) == MG_WEBSOCKET_OPCODE_TEXT) {
      const std::lock_guard lock(watcher.mutex);
      watcher.texts.emplace_back(data, size);
    }
    if ((opcode & 0xF) != MG_WEBSOCKET_OPCODE_BINARY || size < 4) return 1;
    std::uint32_t count = 0;
    std::memcpy(&count, data, 4);
    ++watcher.frames;
    if (count == 1 && size > 12 && data[4] == 0 && data[5] == 0 && data[6] == 0 && data[7] == 0) ++watcher.full_pictures;
    if (watcher.answers)
      mg_websocket_client_write(conn, MG_WEBSOCKET_OPCODE_TEXT, kDrawnMessage.data(), kDrawnMessage.size());
    return 1;
  }
  static void Closed(const mg_connection*, void* self) { static_cast<Watcher*>(self)->closed = true; }

  void Connect(int port) {
    char error[256] = {};
    conn = mg_connect_websocket_client("127.0.0.1", port, 0, error, sizeof error, "/live", nullptr, Data, Closed, this);
    ASSERT_NE(conn, nullptr) << error;
  }
  void Send(const std::string& text) {
    mg_websocket_client_write(conn, MG_WEBSOCKET_OPCODE_TEXT, text.data(), text.size());
  }
  // Waits for a text reply holding `part`.
  bool Heard(const std::string& part) {
    for (int wait = 0; wait < 100; ++wait, usleep(20000)) {
      const std::lock_guard lock(mutex);
      for (const std::string& text : texts)
        if (text.find(part) != std::string::npos) return true;
    }
    return false;
  }
};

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

// Two viewers that draw what they get, and one that never says it drew: the
// two see every frame, the silent one is let go once it is 16 pictures behind.
TEST_F(ServerTest, ViewersGetTheWholePictureThenTheFramesAndTheSilentOneIsDropped) {
  Watcher watchers[3];
  watchers[2].answers = false;
  server_.Tick(0);  // the first picture, drawn whole
  for (Watcher& w : watchers) ASSERT_NO_FATAL_FAILURE(w.Connect(server_.Port()));
  // A viewer is among those a tick reaches once its whole picture has come.
  for (int wait = 0; wait < 100 && std::any_of(std::begin(watchers), std::end(watchers),
                                               [](const Watcher& w) { return w.full_pictures == 0; });
       ++wait)
    usleep(20000);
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

}  // namespace
}  // namespace glidepanel
