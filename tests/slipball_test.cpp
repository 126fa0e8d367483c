// The slip ball, seen from the host: the ball's offsets for slip values either
// side, the values its routines pass on, and a gauge that takes no mouse.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "gauge_run.h"

namespace glidepanel {
namespace {

constexpr int kBall = 1;

class SlipBall : public ::testing::Test {
 protected:
  void SetUp() override { run.host.Load("Quorin"); }
  // One frame at `slip`; returns the x and y value events of the ball.
  std::pair<TraceEvent, TraceEvent> FrameAt(double slip) {
    run.trace.Clear();
    run.host.SetVariable(69, slip);
    run.host.Frame();
    const auto values = run.trace.OfType("value", "Quorin");
    return {values.at(0), values.at(1)};
  }
  GaugeRun run;
};

TEST_F(SlipBall, BallMovesSidewaysAndRisesEitherSide) {
  const struct {
    double slip;
    double x_offset;
    double y_offset;
  } cases[] = {
      {0.0, 0.0, 0.0},          {10.0, 5.85938, -0.8},       {-10.0, -5.85938, -0.8},
      {50.0, 29.2969, -4.0},    {-50.0, -29.2969, -4.0},     {100.0, 58.5938, -8.0},
      {127.0, 74.414126, -10.16}, {-128.0, -75.000064, -10.24},
  };
  for (const auto& c : cases) {
    const auto [x, y] = FrameAt(c.slip);
    EXPECT_EQ(x.Text("axis"), "x");
    EXPECT_EQ(x.Number("value"), c.slip);
    EXPECT_EQ(y.Number("value"), -std::fabs(c.slip));
    EXPECT_NEAR(x.Number("offset"), c.x_offset, 1e-9) << c.slip;
    EXPECT_NEAR(y.Number("offset"), c.y_offset, 1e-9) << c.slip;
    // The element's picture is what the trace said.
    const auto& picture = run.host.GaugeOf("Quorin").Elements()[kBall].picture;
    EXPECT_EQ(picture.offset_x, x.Number("offset"));
    EXPECT_EQ(picture.offset_y, y.Number("offset"));
  }
}

TEST_F(SlipBall, ScaleIsTheDecimalNotTheBinaryFraction) {
  const auto [x, y] = FrameAt(1.0);
  EXPECT_EQ(x.Number("offset"), 0.585938);
  EXPECT_NE(x.Number("offset"), 0.5859375);
}

TEST_F(SlipBall, NegativeZeroAndNaNPassThrough) {
  const auto [x0, y0] = FrameAt(-0.0);
  EXPECT_TRUE(std::signbit(y0.Number("value")));
  EXPECT_EQ(y0.Number("offset"), 0.0);

  FrameAt(50.0);
  const auto [x, y] = FrameAt(std::numeric_limits<double>::quiet_NaN());
  EXPECT_TRUE(std::isnan(x.Number("value")));
  EXPECT_TRUE(std::isnan(y.Number("value")));
  // The host keeps the ball where it was.
  EXPECT_NEAR(x.Number("offset"), 29.2969, 1e-9);
  EXPECT_NEAR(y.Number("offset"), -4.0, 1e-9);
}

TEST_F(SlipBall, TakesNoMouseAndCallsOnlyElementServices) {
  run.host.Hover("Quorin", 120, 50);
  run.host.Click("Quorin", 120, 50);
  run.host.Kill("Quorin");
  run.host.Install("Quorin");
  run.host.Initialize("Quorin");
  EXPECT_EQ(run.trace.OfType("tooltip").at(0).Number("tooltip"), 0);
  EXPECT_TRUE(run.trace.OfType("click").empty());
  const std::vector<std::string> expected = {"QueryElements", "InstallElements", "InitializeElements", "KillElements",
                                             "InstallElements", "InitializeElements"};
  EXPECT_EQ(run.Services("Quorin"), expected);
  // Killed and set up again, it starts exactly as the first time.
  const auto [x, y] = FrameAt(50.0);
  EXPECT_NEAR(x.Number("offset"), 29.2969, 1e-9);
}

}  // namespace
}  // namespace glidepanel
