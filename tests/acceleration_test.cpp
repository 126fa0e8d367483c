// The acceleration gauge through the bench host: the main needle's stops and
// angles, and the drag needles' memory through readings, clicks on the reset
// knob, generate, and a kill with a new install.
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <limits>
#include <vector>

#include "gauge_run.h"

namespace glidepanel {
namespace {

constexpr auto kModule = "Tarsen";
constexpr int kMinNeedle = 1;
constexpr int kMaxNeedle = 2;
constexpr int kMainNeedle = 3;
constexpr std::uint32_t kLoad = 351;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr int kKnobX = 20, kKnobY = 215;

struct MainCase {
  double reading;
  double value;
  double angle;  // NaN: not checked
};

TEST(AccelerationGauge, MainNeedleTruncatesAndStopsAtTheEndsOfTheDial) {
  const MainCase cases[] = {
      {625.0, 625.0, 181.52},    // 1 g, just above nine o'clock
      {625.9, 625.0, 181.52},    //
      {0.0, 0.0, 158.20},        // 0 g
      {-0.9, 0.0, 158.20},       //
      {-625.9, -625.0, 137.07},  // -1 g: 21.12 deg per g below 0
      {6250.0, 6250.0, 31.46},   // +10 g, on the stop
      {6251.0, 6250.0, 31.46},   //
      {-3750.0, -3750.0, 31.46}, // -6 g, the same stop
      {-3751.0, -3750.0, 31.46}, //
      {1e12, 6250.0, 31.46},     // far past the 32-bit range
      {-1e12, -3750.0, 31.46},   //
      {kNaN, 0.0, 158.20},       // no reading counts as 0 g
  };
  GaugeRun run;
  run.host.Load(kModule);
  for (const auto& c : cases) {
    run.host.SetVariable(kLoad, c.reading);
    run.host.Frame();
    const TraceEvent main = run.LastValue(kModule, kMainNeedle);
    EXPECT_EQ(main.Number("value"), c.value) << "reading " << c.reading;
    EXPECT_NEAR(main.Number("angle"), c.angle, 0.01) << "reading " << c.reading;
  }
}

// What happens before the reading is set and the frame runs.
enum class Action { kNone, kClick, kHold, kGenerate, kReinstall };

struct Step {
  Action action;
  double reading;
  double min;  // the drag needles' values at the next update
  double max;
};

struct DragCase {
  const char* name;
  std::vector<Step> steps;
};

void PrintTo(const DragCase& c, std::ostream* os) { *os << c.name; }

class DragNeedles : public testing::TestWithParam<DragCase> {};

TEST_P(DragNeedles, RememberTheExtremesUntilReset) {
  GaugeRun run;
  run.host.Load(kModule);
  int step_number = 0;
  std::size_t presses = 0;
  for (const Step& step : GetParam().steps) {
    switch (step.action) {
      case Action::kNone: break;
      case Action::kClick:
        run.host.Click(kModule, kKnobX, kKnobY);
        ++presses;
        break;
      case Action::kHold:  // the knob does not repeat: one reset per press
        run.host.Hold(kModule, kKnobX, kKnobY, 5);
        ++presses;
        break;
      case Action::kGenerate: run.host.Generate(kModule); break;
      case Action::kReinstall:
        run.host.Kill(kModule);
        run.host.Install(kModule);
        run.host.Initialize(kModule);
        break;
    }
    run.host.SetVariable(kLoad, step.reading);
    run.host.Frame();
    SCOPED_TRACE(testing::Message() << "step " << ++step_number << ", reading " << step.reading);
    EXPECT_EQ(run.LastValue(kModule, kMinNeedle).Number("value"), step.min);
    EXPECT_EQ(run.LastValue(kModule, kMaxNeedle).Number("value"), step.max);
  }
  EXPECT_EQ(run.trace.OfType("click", kModule).size(), presses);
}

constexpr Action N = Action::kNone;

INSTANTIATE_TEST_SUITE_P(
    Sequences, DragNeedles,
    testing::Values(
        DragCase{"FromLoad", {{N, 625, 625, 625}, {N, 1250, 625, 1250}, {N, 625, 625, 1250}}},
        DragCase{"FirstPositiveReadingSeedsMinimum", {{N, 1250, 1250, 1250}, {N, 300, 300, 1250}, {N, 900, 300, 1250}}},
        // A seed above +10 g is passed on unclamped; the maximum stops.
        DragCase{"HighSeedUnclamped", {{N, 7000, 7000, 6250}, {N, 625, 625, 6250}, {N, 6251, 625, 6250}}},
        DragCase{"ExtremesKeptPastTheStops", {{N, 7000, 7000, 6250}, {N, -5000, -3750, 6250}, {N, 0, -3750, 6250}}},
        // Readings at or below 0 leave the seed pending: the first positive
        // reading still replaces the minimum, even a lower one.
        DragCase{"SeedPendingThroughNegatives", {{N, -5000, -3750, 0}, {N, 0, -3750, 0}, {N, 625, 625, 625}}},
        DragCase{"EqualReadingsChangeNothing", {{N, 625, 625, 625}, {N, 625, 625, 625}, {N, 0, 0, 625}, {N, 0, 0, 625}}},
        // Click: maximum to 0, minimum to 1 g, the seed left as it was.
        DragCase{"ClickAfterSeed",
                 {{N, 1250, 1250, 1250}, {N, 0, 0, 1250}, {Action::kClick, 1250, 625, 1250}, {N, 2000, 625, 2000}}},
        DragCase{"ClickWithSeedPending", {{N, 0, 0, 0}, {Action::kClick, 1250, 1250, 1250}, {N, 625, 625, 1250}}},
        DragCase{"ClickThenLowReading", {{N, 3000, 3000, 3000}, {Action::kClick, -200, -200, 0}}},
        DragCase{"HoldResetsOnce", {{N, 3000, 3000, 3000}, {N, 0, 0, 3000}, {Action::kHold, 1250, 625, 1250}}},
        // Generate: maximum and minimum to 0 and the seed pending again.
        DragCase{"GenerateThenSeed", {{N, 625, 625, 625}, {Action::kGenerate, 1250, 1250, 1250}}},
        DragCase{"GenerateThenZeros", {{N, 3000, 3000, 3000}, {Action::kGenerate, 0, 0, 0}, {N, 0, 0, 0}, {N, 625, 625, 625}}},
        DragCase{"GenerateThenNegative",
                 {{N, 3000, 3000, 3000}, {Action::kGenerate, -100, -100, 0}, {N, 625, 625, 625}, {N, 300, 300, 625}}},
        DragCase{"GenerateThenHighSeed", {{N, 625, 625, 625}, {Action::kGenerate, 7000, 7000, 6250}}},
        // Kill and a new install and initialize leave the memory alone.
        DragCase{"MemorySurvivesReinstall",
                 {{N, 2000, 2000, 2000}, {N, -300, -300, 2000}, {Action::kReinstall, 625, -300, 2000}}}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// The drag needles stand where their values put them on the shared dial;
// a seed above +10 g is shown on the stop.
TEST(AccelerationGauge, DragNeedlesShareTheMainNeedlesDial) {
  GaugeRun run;
  Gauge& gauge = run.host.Load(kModule);
  run.host.SetVariable(kLoad, 625.0);
  run.host.Frame();
  for (int needle : {kMinNeedle, kMaxNeedle, kMainNeedle})
    EXPECT_NEAR(gauge.Elements()[static_cast<std::size_t>(needle)].picture.angle, 181.52, 0.01) << needle;
  run.host.Generate(kModule);
  run.host.SetVariable(kLoad, 7000.0);
  run.host.Frame();
  EXPECT_NEAR(run.LastValue(kModule, kMinNeedle).Number("angle"), 31.46, 0.01);
}

// Only the knob resets, only with the left button, and the handler hands the
// flags back. The whole gauge carries the tooltip.
TEST(AccelerationGauge, OnlyALeftClickOnTheKnobResets) {
  const struct {
    int x, y;
    MouseButton button;
    bool resets;
  } cases[] = {
      {0, 195, MouseButton::kLeft, true},   {39, 234, MouseButton::kLeft, true},
      {40, 215, MouseButton::kLeft, false}, {20, 194, MouseButton::kLeft, false},
      {118, 118, MouseButton::kLeft, false}, {20, 215, MouseButton::kRight, false},
  };
  for (const auto& c : cases) {
    GaugeRun run;
    run.host.Load(kModule);
    run.host.SetVariable(kLoad, 3000.0);
    run.host.Frame();
    run.host.Click(kModule, c.x, c.y, c.button);
    run.host.Hover(kModule, c.x, c.y);
    run.host.Frame();
    SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
    EXPECT_EQ(run.LastValue(kModule, kMaxNeedle).Number("value"), 3000.0);  // the reading is back at once
    EXPECT_EQ(run.LastValue(kModule, kMinNeedle).Number("value"), c.resets ? 625.0 : 3000.0);
    const auto clicks = run.trace.OfType("click", kModule);
    ASSERT_EQ(clicks.size(), c.resets ? 1u : 0u);
    if (c.resets) {
      EXPECT_EQ(clicks[0].Number("returned"), clicks[0].Number("flags"));
    }
    EXPECT_EQ(run.trace.OfType("tooltip", kModule).back().Number("tooltip"), 0xA51C);
  }
}

TEST(AccelerationGauge, LifecycleCallsTheStandardServices) {
  GaugeRun run;
  Gauge& gauge = run.host.Load(kModule);
  EXPECT_EQ(gauge.Name(), "Lastiko ");
  EXPECT_EQ(gauge.Header().default_width_mm, 60u);
  run.host.Generate(kModule, 7);
  run.host.Kill(kModule);
  EXPECT_EQ(run.Services(kModule),
            (std::vector<std::string>{"QueryElements", "InstallElements", "InstallMouseAreas", "RegisterMouseAreas",
                                      "InitializeVariable 351", "InitializeElements", "GenerateElements",
                                      "UnregisterMouseAreas", "KillElements"}));
  EXPECT_EQ(run.trace.OfType("call", kModule)[6].Number("parameter"), 7);
}

}  // namespace
}  // namespace glidepanel
