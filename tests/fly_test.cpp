// The main job end to end: a short flight writes every file of its folder,
// a bad recording is refused before anything is written, and a flight's own
// CSV replays to the same host variables.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "flight_csv.h"
#include "fly.h"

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
