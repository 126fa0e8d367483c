// Reloading a gauge's plug-in in the live panel: when a changed file is
// taken (times passed in), the folder's reports, and a real server on
// loopback whose plug-in folder gets new builds, broken files and a held
// knob, while everything else on the panel runs on.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "folder_watch.h"
#include "live_client.h"
#include "reload.h"
#include "server.h"
#include "session.h"
#include "temporary_folder.h"
#include "views.h"

#ifndef GLIDEPANEL_FIXTURE_DIR
#error "the build names the folder of the broken plug-ins"
#endif

namespace glidepanel {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// ---- When a file is taken ------------------------------------------------------

TEST(QuietFiles, AFileIsTakenOnceItHasBeenQuietLongEnough) {
  struct Step {
    std::uint64_t now_ms;
    const char* written;  // null: only asks what is due
    std::vector<std::string> due;
  };
  const Step steps[] = {
      {1000, "Belvan.so", {}},
      {1250, "Belvan.so", {}},  // written again: the quiet starts over
      {1300, nullptr, {}},
      {1549, nullptr, {}},
      {1550, nullptr, {"Belvan.so"}},
      {1551, nullptr, {}},  // taken once
      {2000, "Pellum.so", {}},
      {2100, "Orkelo.so", {}},
      {2350, "Pellum.so", {}},
      {2400, nullptr, {"Orkelo.so"}},
      {2649, nullptr, {}},
      {9000, nullptr, {"Pellum.so"}},
      {9000, "a.so", {}},
      {9000, "b.so", {}},
      {9300, nullptr, {"a.so", "b.so"}},
  };
  QuietFiles files;
  for (const Step& step : steps) {
    if (step.written != nullptr) files.Written(step.written, step.now_ms);
    EXPECT_EQ(files.Due(step.now_ms), step.due) << "at " << step.now_ms << " ms";
  }
}

TEST(QuietFiles, OnlyAPlainNameWithThePluginEndingIsAModule) {
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"Orkelo.so", "Orkelo"}, {"Orkelo.so.tmp", std::nullopt}, {"Orkelo", std::nullopt},
      {".so", std::nullopt},   {".hidden.so", std::nullopt},    {"TQ-417.DAT", std::nullopt},
      {"gauges.json", std::nullopt}};
  for (const auto& [file, module] : cases) EXPECT_EQ(PluginModule(file), module) << file;
}

// The kernel reports a file once it is closed after writing or moved in, not
// while it is still being written, and nothing for a folder.
TEST(FolderWatch, ReportsFilesClosedAfterWritingOrMovedIn) {
  const TemporaryFolder folder(fs::temp_directory_path(), "watch-test.");
  const TemporaryFolder elsewhere(fs::temp_directory_path(), "watch-test.");
  FolderWatch watch(folder.Path());
  EXPECT_TRUE(watch.Take().empty());
  std::ofstream open_file(folder.Path() / "open.so");
  open_file << "half";
  open_file.flush();
  std::ofstream(folder.Path() / "written.so") << "whole";
  std::ofstream(elsewhere.Path() / "moved.so") << "whole";
  fs::rename(elsewhere.Path() / "moved.so", folder.Path() / "moved.so");
  fs::create_directory(folder.Path() / "sub");
  EXPECT_EQ(watch.Take(), (std::vector<std::string>{"written.so", "moved.so"}));
  open_file.close();
  EXPECT_EQ(watch.Take(), std::vector<std::string>{"open.so"});
  EXPECT_THROW(FolderWatch(folder.Path() / "none"), std::runtime_error);
}

// ---- The live panel --------------------------------------------------------------

// A plug-in folder of the run's own, holding every built plug-in.
struct PluginFolder {
  TemporaryFolder folder{fs::temp_directory_path(), "reload-test."};
  PluginFolder() {
    for (const auto& entry : fs::directory_iterator(DefaultPluginDir()))
      if (entry.path().extension() == ".so") fs::copy_file(entry.path(), folder.Path() / entry.path().filename());
  }
  fs::path operator/(const std::string& file) const { return folder.Path() / file; }

  // Puts `bytes` in place of `file` as a build's last step does: written
  // beside it, then renamed over it.
  void Replace(const std::string& file, const std::string& bytes) const {
    const fs::path written = folder.Path() / (file + ".part");
    std::ofstream(written, std::ios::binary) << bytes;
    fs::rename(written, folder.Path() / file);
  }
};

std::string Bytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

SessionOptions InFolder(const PluginFolder& plugins) {
  SessionOptions options;
  options.host.plugin_dir = plugins.folder.Path();
  options.host.private_copies = true;
  return options;
}

class ReloadTest : public ::testing::Test {
 protected:
  using Clock = std::chrono::steady_clock;

  PluginFolder plugins_;
  LiveSession session_{InFolder(plugins_), 0};
  LiveServer server_{session_, ServerOptions{}, 0};
  FolderWatch watch_{plugins_.folder.Path()};
  QuietFiles written_;
  Clock::time_point start_ = Clock::now();

  std::uint64_t Now() const {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start_).count());
  }
  // The serve loop for a while: the folder's reports, the reloads due, a tick.
  void Serve(std::uint64_t ms) {
    for (const std::uint64_t end = Now() + ms; Now() < end; usleep(10000)) Loop();
  }
  void Loop() {
    for (const std::string& file : watch_.Take()) written_.Written(file, Now());
    server_.ReloadPlugins(written_.Due(Now()), 1'700'000'000'000);
    server_.Tick(Now());
  }
  // Serves until `done` holds of the state, at most `ms`; the time it took, or none.
  template <typename Done>
  std::optional<std::uint64_t> ServeUntil(std::uint64_t ms, Done done) {
    for (const std::uint64_t begin = Now(); Now() < begin + ms; usleep(10000)) {
      Loop();
      if (done(State())) return Now() - begin;
    }
    return std::nullopt;
  }
  json State() { return json::parse(Http(server_.Port(), "GET", "/api/state").body); }
  void Post(const std::string& path, const json& body) {
    ASSERT_EQ(Http(server_.Port(), "POST", "/api/" + path, body.dump()).status, 200) << path << " " << body;
  }
  static double Angle(const json& state, const std::string& module) {
    for (const json& record : state["gauges"][module])
      if (record.contains("angle")) return record["angle"];
    return -1000.0;
  }
  // Every gauge's records but those of `module` and of the yaw string, whose
  // thread flutters by itself.
  static json Others(const json& state, const std::string& module) {
    json others = state["gauges"];
    others.erase(module);
    others.erase("Dravik");
    return others;
  }
  static json Reloads(const json& state) { return state["reloads"]; }
  // The reloads in the event log.
  static std::size_t LoggedReloads(const json& state) {
    return static_cast<std::size_t>(std::count_if(state["events"].begin(), state["events"].end(),
                                                   [](const json& event) { return event.contains("reload"); }));
  }

  // The panel set by hand to a state only its gauges remember: the
  // acceleration gauge's drag needle at +3 g, the variometer's range lever
  // up; then steady inputs at 80 kt.
  void SetUpPanel() {
    Post("variables", {{"351", 3 * 625}});
    Serve(200);
    Post("variables", {{"351", 625}, {"61", 80}});
    const auto [x, y] = PanelPixelOf(session_, "Orkelo", 199, 71);  // range lever
    Post("mouse", {{"x", x}, {"y", y}, {"action", "click"}});
    Serve(300);
  }
};

// A new build of the airspeed module (its twin's eight-point table in place
// of its three points), renamed into place or written in two steps: the
// needle shows the new table within 2 s, and nothing else on the panel has
// noticed: not the variables, not the other gauges' remembered state, not
// the viewer, which keeps its view and gets only what changed.
TEST_F(ReloadTest, ANewBuildTakesTheGaugesPlaceAndNothingElseMoves) {
  SetUpPanel();
  Watcher viewer;
  viewer.Connect(server_.Port());
  Serve(300);
  const std::string other_build = Bytes(plugins_ / "Belvix.so");
  const std::string own_build = Bytes(plugins_ / "Belvan.so");
  const struct {
    const char* how;
    std::function<void()> write;
    std::string bytes;
  } cases[] = {
      {"renamed into place", [&] { plugins_.Replace("Belvan.so", other_build); }, other_build},
      // A build writing its output in steps, closing it between them: the
      // first close leaves a file cut short, which is never loaded.
      {"written in two steps", [&] {
         std::ofstream(plugins_ / "Belvan.so", std::ios::binary) << own_build.substr(0, own_build.size() / 2);
         usleep(100000);
         std::ofstream(plugins_ / "Belvan.so", std::ios::binary) << own_build;
       }, own_build},
  };
  for (const auto& c : cases) {
    const json before = State();
    const double angle = Angle(before, "Belvan");
    const int frames = viewer.frames;
    c.write();
    const auto took = ServeUntil(2000, [&](const json& state) {
      return Angle(state, "Belvan") != -1000.0 && std::abs(Angle(state, "Belvan") - angle) > 1.0;
    });
    ASSERT_TRUE(took) << c.how << ": the needle still shows " << angle;
    RecordProperty(std::string("ms to the new needle, ") + c.how, static_cast<int>(*took));
    Serve(400);  // nothing more comes of the steps
    const json after = State();
    EXPECT_EQ(LoggedReloads(after), LoggedReloads(before) + 1) << c.how << ": once, of the whole file";
    const json logged = Reloads(after).back();
    EXPECT_EQ(logged["module"], "Belvan");
    EXPECT_EQ(logged["text"], "reloaded") << c.how << ": " << logged;
    EXPECT_EQ(logged["reload"]["time"], 1'700'000'000'000);
    EXPECT_EQ(after["variables"], before["variables"]) << c.how;
    EXPECT_EQ(Others(after, "Belvan"), Others(before, "Belvan")) << c.how;
    EXPECT_GT(viewer.frames, frames) << c.how;
  }
  EXPECT_FALSE(viewer.Heard("\"view\"")) << "the viewer was not told of a new view";
  EXPECT_EQ(viewer.full_pictures, 1) << "only the first picture came whole";
  mg_close_connection(viewer.conn);
}

// A file that is no plug-in, one the loader refuses, one cut short, and a
// build whose routines fail (the variometer's, which finds none of its
// bitmaps among the airspeed's): the old build runs on, and the page is
// told why, naming the file the build wrote.
TEST_F(ReloadTest, ABrokenFileKeepsTheOldBuildAndSaysWhy) {
  SetUpPanel();
  const std::string belvan = Bytes(plugins_ / "Belvan.so");
  const struct {
    std::string bytes;
    const char* reason;
  } cases[] = {
      {"garbage, not a library", "Belvan.so: cannot load: file too short"},
      {Bytes(fs::path(GLIDEPANEL_FIXTURE_DIR) / "wrong_version.so"), "gauge header version is 600, not 610"},
      {belvan.substr(0, belvan.size() * 2 / 3), "cut short"},
      {Bytes(plugins_ / "Orkelo.so"), "the new build failed, the old one runs on: Belvan: bitmap 0x3000 missing"},
  };
  for (const auto& c : cases) {
    const std::size_t before = LoggedReloads(State());
    plugins_.Replace("Belvan.so", c.bytes);
    const auto took = ServeUntil(2000, [&](const json& state) { return LoggedReloads(state) > before; });
    ASSERT_TRUE(took) << c.reason;
    const json state = State();
    const json logged = Reloads(state).back();
    EXPECT_EQ(logged["module"], "Belvan");
    EXPECT_FALSE(logged["reload"]["ok"].get<bool>());
    const std::string reason = logged["reload"]["reason"];
    EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
    EXPECT_EQ(reason.find("glidepanel-plugin."), std::string::npos) << "names the private copy: " << reason;
    EXPECT_EQ(logged["text"], "not reloaded: " + reason);
    EXPECT_EQ(state["events"].back()["text"], "not reloaded: " + reason);  // in the event log too
    // The old build still reads its variable.
    Post("variables", {{"61", 100}});
    Serve(200);
    const double at_100 = Angle(State(), "Belvan");
    Post("variables", {{"61", 80}});
    Serve(200);
    EXPECT_NE(Angle(State(), "Belvan"), at_100) << c.reason;
  }
}

// A knob held when its gauge reloads lets go: no repeat reaches the gauge
// after it, the server holds nothing for the viewer, and a new hold works.
TEST_F(ReloadTest, AHoldOnTheReloadedGaugeEnds) {
  Serve(100);
  Post("variables", {{"75", 1000}});
  const auto [x, y] = PanelPixelOf(session_, "Pellum", 52, 280);  // pressure knob, up
  Watcher viewer;
  viewer.Connect(server_.Port());
  const auto setting = [&] { return State()["variables"]["75"].get<double>(); };
  viewer.Send(json{{"x", x}, {"y", y}, {"action", "hold"}}.dump());
  for (int wait = 0; wait < 100 && setting() == 1000.0; ++wait) usleep(20000);
  ASSERT_EQ(setting(), 1001.0);
  plugins_.Replace("Pellum.so", Bytes(plugins_ / "Pellum.so"));
  ASSERT_TRUE(ServeUntil(2000, [](const json& state) { return !state["reloads"].empty(); }));
  const double at_reload = setting();
  Serve(700);  // repeats would have come every 100 ms
  EXPECT_EQ(setting(), at_reload);
  viewer.Send(json{{"x", x}, {"y", y}, {"action", "release"}}.dump());
  viewer.Send(json{{"x", x}, {"y", y}, {"action", "click"}}.dump());
  for (int wait = 0; wait < 100 && setting() == at_reload; ++wait) usleep(20000);
  EXPECT_EQ(setting(), at_reload + 1.0);  // the new build's knob
  mg_close_connection(viewer.conn);
}

int OpenFiles() {
  int count = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd")) ++count;
  return count;
}
// The mappings of plug-ins loaded from their private copies: a library that
// stayed loaded keeps its mappings of a deleted copy.
int PluginMappings() {
  std::ifstream maps("/proc/self/maps");
  int count = 0;
  for (std::string line; std::getline(maps, line);) count += line.find("/glidepanel-plugin.") != std::string::npos;
  return count;
}

// AddressSanitizer holds freed memory back for a while, so the resident size
// grows under it whatever is freed; it finds leaks itself, at the exit.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kFreesAreHeldBack = true;
#else
constexpr bool kFreesAreHeldBack = false;
#endif
long ResidentKb() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with("VmRSS:")) return std::stol(line.substr(6));
  return 0;
}

// The variometer reloaded a hundred times in a row, each build writing its
// state file in its kill, a viewer watching (its view drawn afresh after
// every tenth; a whole panel costs tens of milliseconds): every file it
// opened is closed, every library unmapped, and the memory stays where it was.
TEST_F(ReloadTest, AHundredReloadsLeaveNothingBehind) {
  Watcher viewer;
  viewer.Connect(server_.Port());
  const auto reload = [&](int times) {
    for (int i = 1; i <= times; ++i) {
      const auto logged = server_.ReloadPlugins({"Orkelo.so"}, 0);
      ASSERT_EQ(logged.size(), 1u);
      ASSERT_TRUE(logged.front().reload->ok) << logged.front().text;
      if (i % 10 == 0) server_.Tick(Now());
    }
  };
  reload(10);
  Serve(200);
  const int files = OpenFiles(), mappings = PluginMappings();
  ASSERT_GT(mappings, 0);
  const long resident = ResidentKb();
  const auto begin = Clock::now();
  reload(100);
  RecordProperty("ms for 100 reloads", static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                           Clock::now() - begin).count()));
  Serve(200);
  EXPECT_EQ(OpenFiles(), files);
  EXPECT_EQ(PluginMappings(), mappings);
  if (!kFreesAreHeldBack) {
    EXPECT_LT(ResidentKb() - resident, 8 * 1024) << "kB more resident after 100 reloads";
  }
  mg_close_connection(viewer.conn);
}

// Views kept up to date from their changed rectangles across a reload, at
// the picture's own size and larger, end as views drawn afresh do: the
// renderer keeps pictures by address, which the new build's may take.
TEST(ReloadViews, ChangedRectanglesAcrossAReloadRebuildEveryView) {
  const PluginFolder plugins;
  LiveSession session(InFolder(plugins), 0);
  session.SetVariable(61, 80);
  const int w = session.Width(), h = session.Height();
  const ViewBox boxes[] = {WholePicture(w, h), {0, 0, w, h, 2 * w, 2 * h}, {700, 0, 700, h, 1050, 960}};
  LiveViews views;
  std::map<ViewBox, bool> wanted;
  for (const ViewBox& box : boxes) wanted[box] = false;
  std::map<ViewBox, std::vector<std::uint8_t>> seen;
  session.Step(110);
  for (auto& [box, frame] : views.Draw(session, wanted)) seen[box] = frame.whole->rgba;
  fs::copy_file(plugins / "Belvix.so", plugins / "Belvan.so", fs::copy_options::overwrite_existing);
  ASSERT_TRUE(session.Reload("Belvan", 0));
  EXPECT_THROW(session.Reload("Nowhere", 0), SessionError);
  for (std::uint64_t t = 165; t <= 330; t += 55) {
    session.Step(t);
    for (auto& [box, frame] : views.Draw(session, wanted)) {
      EXPECT_EQ(frame.whole, nullptr);
      for (const DirtyRect& rect : frame.changes) Paste(seen[box], box.pixel_width, rect);
    }
  }
  for (const ViewBox& box : boxes) {
    LiveViews fresh;
    EXPECT_TRUE(seen[box] == fresh.Draw(session, {{box, true}}).at(box).whole->rgba) << box.pixel_width;
  }
  EXPECT_TRUE(seen[WholePicture(w, h)] == session.Picture()->rgba);
}

}  // namespace
}  // namespace glidepanel
