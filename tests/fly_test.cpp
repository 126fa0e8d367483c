// The main job end to end: a short flight writes every file of its folder,
// a bad recording, option or output folder is refused before anything is
// written, the output folder is replaced whole or not at all, and a flight's
// own CSV replays to the same host variables.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "flight_csv.h"
#include "fly.h"
#include "output_folder.h"

namespace glidepanel {
namespace {

namespace fs = std::filesystem;

class Fly : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("glidepanel_fly_test." + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }

  static std::vector<std::string> Lines(const fs::path& file) {
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  // Every file under `folder` with its content: what a failed run must leave
  // exactly as it was.
  static std::map<std::string, std::string> Contents(const fs::path& folder) {
    std::map<std::string, std::string> contents;
    if (!fs::exists(fs::symlink_status(folder))) return contents;
    if (!fs::is_directory(fs::symlink_status(folder))) {
      std::ifstream in(folder);
      return {{"", std::string(std::istreambuf_iterator<char>(in), {})}};
    }
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
      std::ifstream in(entry.path());
      contents[fs::relative(entry.path(), folder).string()] =
          entry.is_regular_file() ? std::string(std::istreambuf_iterator<char>(in), {}) : "(folder)";
    }
    return contents;
  }

  // The hidden folders runs write in, left in `folder`.
  static std::vector<std::string> Leftovers(const fs::path& folder) {
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(folder))
      if (entry.path().filename().string().find(".writing.") != std::string::npos)
        left.push_back(entry.path().filename().string());
    return left;
  }

  // What an earlier run left: files with a run's names, small stand-ins.
  static void EarlierRun(const fs::path& out) {
    fs::create_directories(out);
    for (const char* file : {"index.html", "flight.csv", "still-12.png"}) std::ofstream(out / file) << "earlier " << file;
  }

  fs::path dir;
};

TEST_F(Fly, ShortFlightWritesEveryFile) {
  FlyOptions options;
  options.out = dir / "out";
  options.seconds = 20;
  const FlySummary summary = glidepanel::Fly(options);
  EXPECT_EQ(summary.host_frames, 364u);  // 20 s of 55 ms frames
  EXPECT_EQ(summary.animation_frames, 41);  // every ninth frame: 5 s of flight per 10 pictures
  for (const char* file : {"index.html", "flight.webp", "trace.jsonl", "flight.csv", "TQ-417.DAT"})
    EXPECT_TRUE(fs::is_regular_file(options.out / file)) << file;
  // Nothing else: no staging folder left behind.
  int entries = 0;
  for (const auto& entry : fs::directory_iterator(options.out)) entries += entry.path().filename().string()[0] == '.';
  EXPECT_EQ(entries, 0);

  const auto csv = Lines(options.out / "flight.csv");
  ASSERT_EQ(csv.size(), 365u);
  EXPECT_EQ(csv[0].rfind("t,61,65,69,74,75,335,351,", 0), 0u);
  const auto trace = Lines(options.out / "trace.jsonl");
  ASSERT_FALSE(trace.empty());
  for (const auto& line : trace) ASSERT_EQ(line.rfind("{\"type\":", 0), 0u) << line;
  // The variometer's state file as the plug-in left it: three lines.
  EXPECT_EQ(Lines(options.out / "TQ-417.DAT").size(), 3u);
  // 20 s on the ground and on tow hold no 36 s of free flight to average.
  EXPECT_EQ(summary.lines[1], "highest: 137 m");
  EXPECT_EQ(summary.lines[2], "best climb: none, no 36 s of free flight");
}

TEST_F(Fly, PageListsEveryFileBesideIt) {
  // A recording: stills at a fifth of the way and after.
  FlyOptions options;
  options.out = dir / "out";
  options.flight = dir / "short.csv";
  std::ofstream(options.flight) << "t,61,65\n0,50,0\n4,60,100\n";
  const FlySummary summary = glidepanel::Fly(options);
  EXPECT_EQ(summary.stills, 4);
  EXPECT_EQ(summary.lines[2], "best climb: none, the flight was shorter than 36 s");

  std::ifstream in(options.out / "index.html");
  const std::string page{std::istreambuf_iterator<char>(in), {}};
  std::vector<std::string> listed;
  const std::string link = "<li><a href=\"";
  for (auto at = page.find(link); at != std::string::npos; at = page.find(link, at + 1))
    listed.push_back(page.substr(at + link.size(), page.find('"', at + link.size()) - at - link.size()));
  std::vector<std::string> written;
  for (const auto& entry : fs::directory_iterator(options.out))
    if (entry.path().filename() != "index.html") written.push_back(entry.path().filename().string());
  std::sort(listed.begin(), listed.end());
  std::sort(written.begin(), written.end());
  EXPECT_EQ(listed, written);
  EXPECT_NE(page.find("the panel at 0:00.8: 20% of the way through"), std::string::npos);
}

// The built-in flight tows at 2.5 m/s for four minutes; its thermals average
// less over 36 s. The climb named is a thermal's, after the release at 4:13.
TEST_F(Fly, BestClimbOfTheBuiltInFlightIsAfterTheRelease) {
  FlyOptions options;
  options.out = dir / "out";
  options.speedup = 1000;  // few pictures: the flight is what is tested
  options.animation_width = 64;
  const FlySummary summary = glidepanel::Fly(options);
  double climb = 0;
  int from_min = 0, from_s = 0, to_min = 0, to_s = 0;
  ASSERT_EQ(std::sscanf(summary.lines[2].c_str(), "best climb: %lf m/s over 36 s off tow, %d:%d to %d:%d", &climb, &from_min,
                        &from_s, &to_min, &to_s),
            5)
      << summary.lines[2];
  EXPECT_GT(climb, 1.0);
  EXPECT_LT(climb, 2.45);
  EXPECT_GE(from_min * 60 + from_s, 4 * 60 + 13);
}

// The climb the summary names is the glider's own: a window of 36 s wholly in
// free flight, never the tug's climb nor a window reaching back into the tow.
TEST(BestClimb, CountsOnlyWholeWindowsOfFreeFlight) {
  struct Stretch {
    double seconds, climb_mps;
    bool free;
  };
  struct Case {
    const char* name;
    std::vector<Stretch> flight;
    std::optional<double> best_mps, from_s;
  };
  const Case cases[] = {
      {"the tow climbs faster than the thermal", {{10, 0, false}, {240, 2.5, false}, {100, 1.5, true}, {60, -1.0, true}}, 1.5, 250},
      {"windows reaching into the tow do not count", {{100, 2.5, false}, {20, 3.0, true}, {30, -1.0, true}}, (20 * 3.0 - 16 * 1.0) / 36, 100},
      {"a landing breaks free flight", {{30, 2.0, true}, {5, 0, false}, {30, 2.0, true}}, std::nullopt, std::nullopt},
      {"a recording counts whole", {{60, 2.5, true}}, 2.5, 0},
      {"shorter than a window", {{35.8, 2.5, true}}, std::nullopt, std::nullopt},
  };
  constexpr double kStep = 0.1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BestClimb best;
    double t = 0;
    for (const Stretch& stretch : c.flight) {
      const double end = t + stretch.seconds;
      for (; t < end - kStep / 2; t += kStep) best.Add(t, stretch.climb_mps, stretch.free);
    }
    ASSERT_EQ(best.Best().has_value(), c.best_mps.has_value());
    if (!c.best_mps) continue;
    EXPECT_NEAR(best.Best()->mps, *c.best_mps, 0.02);  // 359 or 360 samples a window
    EXPECT_NEAR(best.Best()->from_s, *c.from_s, 0.2);
    EXPECT_NEAR(best.Best()->to_s - best.Best()->from_s, 36.0, 1e-9);
  }
}

TEST_F(Fly, ReplacesAnEarlierRunWhole) {
  // Straight into the folder, and through a symlink to it, which stays a
  // symlink: the folder it names is the one replaced.
  for (const bool through_link : {false, true}) {
    const fs::path real = dir / "real";
    fs::remove_all(real);
    EarlierRun(real);
    fs::permissions(real, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    const fs::path link = dir / "link";
    fs::remove(link);
    if (through_link) fs::create_directory_symlink(real, link);
    FlyOptions options;
    options.out = through_link ? link : real;
    options.seconds = 1;
    glidepanel::Fly(options);

    EXPECT_EQ(fs::is_symlink(link), through_link);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(real)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    // The earlier still-12.png went with the rest of the old files.
    EXPECT_EQ(names, (std::vector<std::string>{"TQ-417.DAT", "flight.csv", "flight.webp", "index.html", "trace.jsonl"}));
    EXPECT_NE(Contents(real)["flight.csv"].rfind("t,61,", 0), std::string::npos);
    EXPECT_EQ(fs::status(real).permissions() & fs::perms::all,
              fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    EXPECT_TRUE(Leftovers(dir).empty());
  }
}

TEST_F(Fly, RefusedOrFailedOutputLeavesTheOldOneUntouched) {
  const fs::path out = dir / "out";
  const struct {
    const char* name;
    std::function<fs::path()> setup;  // makes the scene, returns the folder to write into
    std::function<void()> during;     // done while the flight runs; empty: nothing
    const char* message;
  } cases[] = {
      {"a file that is not ours", [&] { EarlierRun(out); std::ofstream(out / "notes.txt") << "mine"; return out; }, {},
       "holds 'notes.txt'"},
      {"a folder inside", [&] { EarlierRun(out); fs::create_directories(out / "src"); return out; }, {}, "holds 'src'"},
      {"a symlink with a run's file name",
       [&] { EarlierRun(out); fs::create_symlink(dir / "elsewhere", out / "trace.jsonl"); return out; }, {},
       "holds 'trace.jsonl'"},
      {"not a folder", [&] { std::ofstream(out) << "a file"; return out; }, {}, "is not a folder"},
      {"a symlink to nothing", [&] { fs::create_symlink(dir / "missing", out); return out; }, {}, "a symlink to nothing"},
      {"the current folder", [&] { EarlierRun(out); fs::current_path(out); return fs::path("."); }, {},
       "is the current folder"},
      {"a parent no folder can be made in", [&] { return fs::path("/proc/glidepanel-out"); }, {},
       "cannot create a folder to write in"},
      {"a parent that is a file", [&] { std::ofstream(dir / "plain") << "x"; return dir / "plain" / "out"; }, {},
       "cannot make the folder it goes in"},
      {"a file not ours appears while flying", [&] { EarlierRun(out); return out; },
       [&] { std::ofstream(out / "notes.txt") << "mine"; }, "holds 'notes.txt'"},
      {"the folder turns into a file while flying", [&] { EarlierRun(out); return out; },
       [&] { fs::remove_all(out); std::ofstream(out) << "a file"; }, "is not a folder"},
      {"a folder not ours appears where there was none", [&] { return out; },
       [&] { fs::create_directories(out / "src"); }, "holds 'src'"},
  };
  const fs::path here = fs::current_path();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir);
    fs::create_directories(dir);
    FlyOptions options;
    options.out = c.setup();
    options.seconds = 1;
    // Untouched: as the scene was made, or as it was changed while flying.
    auto before = Contents(out);
    bool done = false;
    const FlyProgress during = [&](std::uint64_t, std::uint64_t) {
      if (!c.during || std::exchange(done, true)) return;
      c.during();
      before = Contents(out);
    };
    try {
      glidepanel::Fly(options, during);
      ADD_FAILURE() << "accepted";
    } catch (const std::runtime_error& error) {
      EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
    }
    fs::current_path(here);
    EXPECT_EQ(Contents(out), before);
    EXPECT_EQ(Leftovers(dir), std::vector<std::string>());
  }
}

TEST_F(Fly, RefusesOptionsAndFlightsItCannotFly) {
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  constexpr double kInf = std::numeric_limits<double>::infinity();
  const struct {
    const char* name;
    const char* recording;  // empty: the built-in flight
    double seconds, speedup;
    const char* message;
  } cases[] = {
      {"seconds NaN", "", kNaN, 5, "finite"},
      {"seconds infinite", "", kInf, 5, "finite"},
      {"seconds negative", "", -1, 5, "not negative"},
      {"seconds beyond a day", "", 90000, 5, "longer than the 86400 s"},
      {"speed-up NaN", "", 0, kNaN, "positive"},
      {"speed-up infinite", "", 0, kInf, "finite"},
      {"a recording spanning 1e12 s", "t,61\n0,50\n1e12,60\n", 0, 5,
       "lasts 1e+12 s, longer than the 86400 s (24 h) glidepanel flies; --seconds S flies its first S seconds"},
      {"a recording spanning 2e300 s", "t,61\n-1e300,50\n1e300,60\n", 0, 5, "lasts 2e+300 s"},
      {"a recording spanning more than a double holds", "t,61\n-1.7e308,50\n1.7e308,60\n", 0, 5, "lasts Infinity s"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FlyOptions options;
    options.out = dir / "out";
    options.seconds = c.seconds;
    options.speedup = c.speedup;
    if (*c.recording != '\0') {
      options.flight = dir / "long.csv";
      std::ofstream(options.flight) << c.recording;
    }
    try {
      glidepanel::Fly(options);
      ADD_FAILURE() << "accepted";
    } catch (const std::exception& error) {
      EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
    }
    EXPECT_FALSE(fs::exists(options.out));
  }
}

TEST_F(Fly, SecondsFlyPartOfAVeryLongRecording) {
  FlyOptions options;
  options.out = dir / "out";
  options.flight = dir / "long.csv";
  std::ofstream(options.flight) << "t,61\n0,50\n1e12,60\n";
  options.seconds = 2;
  const FlySummary summary = glidepanel::Fly(options);
  EXPECT_EQ(summary.host_frames, 38u);  // ceil(2 / 0.055) frames and the first row's
}

TEST_F(Fly, FlightFileWritesNonFiniteValuesAsTheTraceDoes) {
  // A panel with the slip ball alone: the other gauges' readings are not
  // numbers, and the flight file says so in the trace's words.
  const fs::path panel = dir / "panel.cfg";
  std::ofstream(panel) << "[Window Titles]\nWindow00=Panel\n[Window00]\nsize_mm=220,220\nvisible=1\n"
                          "gauge00=Quorin!Slipaanwijzer, 0, 0, 200\n";
  FlyOptions options;
  options.out = dir / "out";
  options.panel = panel;
  options.seconds = 1;
  glidepanel::Fly(options);
  const auto csv = Lines(options.out / "flight.csv");
  ASSERT_GT(csv.size(), 2u);
  std::vector<std::string> fields;
  std::istringstream row(csv[2]);
  for (std::string field; std::getline(row, field, ',');) fields.push_back(field);
  ASSERT_GE(fields.size(), 14u);
  for (std::size_t column = 8; column < 14; ++column) EXPECT_EQ(fields[column], "NaN") << csv[0] << '\n' << csv[2];
  // And it still replays: the readings are not read back.
  FlyOptions replay;
  replay.out = dir / "replay";
  replay.flight = options.out / "flight.csv";
  EXPECT_NO_THROW(glidepanel::Fly(replay));
}

TEST_F(Fly, RefusesABadRecordingBeforeWritingAnything) {
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"t,61\n0,50\n1,fast\n", ":3: column 61"},
      {"t,61\n0,50\n2,55\n1,60\n", ":4: "},
      {"t,61\n", "no data rows"},
  };
  for (const auto& c : cases) {
    const fs::path csv = dir / "bad.csv";
    std::ofstream(csv) << c.text;
    FlyOptions options;
    options.out = dir / "out";
    options.flight = csv;
    try {
      glidepanel::Fly(options);
      ADD_FAILURE() << "accepted " << c.text;
    } catch (const FlightError& error) {
      EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
      EXPECT_NE(std::string(error.what()).find("bad.csv"), std::string::npos) << error.what();
    }
    EXPECT_FALSE(fs::exists(options.out)) << c.text;
  }
}

TEST_F(Fly, OwnFlightFileReplaysToTheSameVariables) {
  FlyOptions first;
  first.out = dir / "first";
  first.seconds = 8;
  glidepanel::Fly(first);
  FlyOptions replay;
  replay.out = dir / "replay";
  replay.flight = first.out / "flight.csv";
  replay.seconds = 6;
  glidepanel::Fly(replay);

  const auto a = Lines(first.out / "flight.csv");
  const auto b = Lines(replay.out / "flight.csv");
  ASSERT_GT(b.size(), 100u);
  for (std::size_t row = 1; row < b.size(); ++row) {
    std::istringstream x(a[row]), y(b[row]);
    std::string u, v;
    for (int column = 0; column < 8; ++column) {  // t and the seven host variables
      std::getline(x, u, ',');
      std::getline(y, v, ',');
      EXPECT_NEAR(std::stod(u), std::stod(v), 1e-6 * (1 + std::abs(std::stod(u)))) << "row " << row << " column " << column;
    }
  }
}

}  // namespace
}  // namespace glidepanel
