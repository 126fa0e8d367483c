// The framework's arithmetic helpers and the lifecycle every gauge goes
// through, seen from the host.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "gauge_math.h"
#include "gauge_run.h"

namespace glidepanel {
namespace {

// Each case pins an edge: fractions drop toward zero (-1.9 gives -1), anything at or past 2^31
// clamps to 2147483647, anything at or below -2^31 clamps to the int32 minimum, infinities clamp
// the same way, and NaN gives 0.
TEST(TruncateToInt32, TruncatesTowardZeroAndSaturates) {
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  constexpr double kInf = std::numeric_limits<double>::infinity();
  const struct {
    double value;
    std::int32_t expected;
  } cases[] = {
      {0.0, 0},
      {-0.0, 0},
      {1.9, 1},
      {-1.9, -1},
      {2147483647.0, 2147483647},
      {2147483647.9, 2147483647},
      {2147483648.0, 2147483647},
      {-2147483648.0, -2147483647 - 1},
      {-2147483648.9, -2147483647 - 1},
      {1e300, 2147483647},
      {-1e300, -2147483647 - 1},
      {kInf, 2147483647},
      {-kInf, -2147483647 - 1},
      {kNaN, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(TruncateToInt32(c.value), c.expected) << c.value;
}

TEST(WrappingAdd, WrapsLikeThirtyTwoBitHardware) {
  // Two's complement wrap modulo 2^32: the maximum plus 1 becomes the minimum, and the minimum
  // minus 10 is -2147483658 + 4294967296 = 2147483638.
  EXPECT_EQ(WrappingAdd(2147483647, 1), -2147483647 - 1);
  EXPECT_EQ(WrappingAdd(-2147483647 - 1, -10), 2147483638);
  EXPECT_EQ(WrappingAdd(-40, 10), -30);
  // Subtraction wraps the same way: 5 - 10 stays in range, while the minimum minus 1 wraps to the
  // maximum.
  EXPECT_EQ(WrappingSubtract(5, 10), -5);
  EXPECT_EQ(WrappingSubtract(-2147483647 - 1, 1), 2147483647);
}

TEST(FaceSize, RoundTripsThroughTheElementWord) {
  ElementHeader face{};
  // PackImageSize puts width and height into one word, and FaceSize reads them back out; 265 and
  // 315 must survive the round trip.
  face.image_size = PackImageSize(265, 315);
  EXPECT_EQ(FaceSize(face).width, 265);
  EXPECT_EQ(FaceSize(face).height, 315);
}

// The order of the host's calls and the module's calls into the host: install
// before initialize and before any update, the mouse areas after the element
// tree, kill last, and everything again after a kill.
TEST(Lifecycle, ServicesAreCalledInTheModulesOrder) {
  GaugeRun run;
  // Read against the expected list, Load gives query through initialize, Frame gives update and
  // draw, and Kill unregisters before killing.
  run.host.Load("Nimbel");
  run.host.Frame();
  run.host.Generate("Nimbel", 7);
  run.host.Kill("Nimbel");
  run.host.Install("Nimbel");
  run.host.Initialize("Nimbel");
  const std::vector<std::string> expected = {
      "QueryElements",      "InstallElements",    "InstallMouseAreas", "RegisterMouseAreas",
      "InitializeElements", "UpdateElements",     "DrawElements",      "GenerateElements",
      "UnregisterMouseAreas", "KillElements",     "InstallElements",   "InstallMouseAreas",
      "RegisterMouseAreas", "InitializeElements",
  };
  EXPECT_EQ(run.Services("Nimbel"), expected);
  const auto calls = run.trace.OfType("call", "Nimbel");
  // Index 7 is GenerateElements in the expected list, so its parameter is the 7 given to Generate.
  EXPECT_EQ(calls[7].Number("parameter"), 7);
  // The face size the module passed is the face bitmap's.
  EXPECT_EQ(calls[2].Number("width"), 34);
  EXPECT_EQ(calls[2].Number("height"), 41);
}

TEST(Lifecycle, KilledGaugeTakesNoClicks) {
  GaugeRun run;
  run.host.Load("Nimbel");
  run.host.Kill("Nimbel");
  // After the kill, the click must reach no mouse area, so no key event may appear in the trace.
  run.host.Click("Nimbel", 10, 10);
  EXPECT_TRUE(run.trace.OfType("key").empty());
}

TEST(Lifecycle, FramesRunEveryGaugeInLoadOrderAndAdvanceTheClock) {
  GaugeRun run;
  run.host.Load("Quorin");
  run.host.Load("Nimbel");
  // Clearing drops the calls made while loading, so only the two frames' calls are compared.
  run.trace.Clear();
  run.host.SetFramePeriod(40);
  run.host.Frame(2);
  std::vector<std::string> order;
  for (const auto& event : run.trace.OfType("call")) order.push_back(event.Text("module") + " " + event.Text("service"));
  const std::vector<std::string> expected = {"Quorin UpdateElements", "Quorin DrawElements", "Nimbel UpdateElements",
                                             "Nimbel DrawElements",   "Quorin UpdateElements", "Quorin DrawElements",
                                             "Nimbel UpdateElements", "Nimbel DrawElements"};
  EXPECT_EQ(order, expected);
  // Two frames of 40 ms advance the clock by 80 and the frame number by 2.
  EXPECT_EQ(run.host.Clock().Elapsed(), 80u);
  EXPECT_EQ(run.host.FrameNumber(), 2u);
}

TEST(Lifecycle, UnloadAndLoadAgainStartsFromInitialState) {
  GaugeRun run;
  run.host.Load("Nimbel");
  run.host.Click("Nimbel", 5, 5);  // sends 0, the next would send 1
  run.host.Unload("Nimbel");
  run.host.Load("Nimbel");
  run.host.Click("Nimbel", 5, 5);
  const auto keys = run.trace.OfType("key");
  ASSERT_EQ(keys.size(), 2u);
  // The reloaded gauge starts over, so its first click sends 0 again rather than 1.
  EXPECT_EQ(keys[1].Number("value"), 0);
}

}  // namespace
}  // namespace glidepanel
