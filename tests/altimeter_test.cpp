// The altimeter through the bench host: the needle in feet and metres, the
// millibar ring, and the pressure knob's key events, single and held.
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <vector>

#include "gauge_run.h"

namespace glidepanel {
namespace {

constexpr auto kModule = "Pellum";
constexpr int kRing = 1;
constexpr int kNeedle = 2;
constexpr std::uint32_t kAltitude = 74;
constexpr std::uint32_t kPressure = 75;
constexpr std::uint32_t kUnits = 335;

// The calibration as the dial is laid out: 0.036 then 1.66667 deg per metre,
// applied in that order, 90 deg at 0 m. The needle must match these doubles
// bit for bit, not merely the rounded figures.
double DialDegrees(double metres) { return metres * 0.036 * 1.66667 + 90.0; }

struct AltitudeCase {
  double altitude;
  double units;
  double metres;  // what the altitude comes to
  double figure;  // the calibration figure, as printed
};

// One host for the whole table, so each row also switches units or altitude
// from the row before and shows the needle following at the next update.
TEST(Altimeter, NeedleReadsFeetOrMetresBySelection) {
  const AltitudeCase cases[] = {
      {0.0, 0.0, 0.0, 90.0},
      {0.0, 2.0, 0.0, 90.0},
      {1000.0, 2.0, 1000.0, 150.00012},
      {1000.0, 1.0, 1000.0 * 0.3048, 108.288036576},
      {1000.0, 2.0000001, 1000.0 * 0.3048, 108.288036576},  // only exactly 2 means metres
      {1000.0, 2.5, 1000.0 * 0.3048, 108.288036576},
      {10000.0, 0.0, 10000.0 * 0.3048, 272.88036576},
      {3000.0, 2.0, 3000.0, 270.00036},  // 3 km: straight up
      {6000.0, 2.0, 6000.0, 450.00072},  // no clamp: on round the dial
      {7000.0, 2.0, 7000.0, 510.00084},
      {-100.0, 2.0, -100.0, 83.999988},
  };
  GaugeRun run;
  run.host.Load(kModule);
  for (const auto& c : cases) {
    run.host.SetVariable(kAltitude, c.altitude);
    run.host.SetVariable(kUnits, c.units);
    run.host.Frame();
    const TraceEvent needle = run.LastValue(kModule, kNeedle);
    SCOPED_TRACE(testing::Message() << "altitude " << c.altitude << ", units " << c.units);
    EXPECT_EQ(needle.Number("value"), DialDegrees(c.metres));
    EXPECT_NEAR(needle.Number("value"), c.figure, 1e-9);
    EXPECT_NEAR(needle.Number("angle"), std::fmod(c.figure, 360.0), 1e-9);
  }
}

// The ring turns 3.022 deg per millibar, counter-clockwise on screen.
TEST(Altimeter, RingTurnsWithThePressureSetting) {
  const struct {
    double pressure;
    double figure;
  } cases[] = {{1013.25, 3062.0415}, {1000.0, 3022.0}, {0.0, 0.0}, {960.0, 2901.12}, {1070.0, 3233.54}};
  GaugeRun run;
  Gauge& gauge = run.host.Load(kModule);
  for (const auto& c : cases) {
    run.host.SetVariable(kPressure, c.pressure);
    run.host.Frame();
    const TraceEvent ring = run.LastValue(kModule, kRing);
    SCOPED_TRACE(testing::Message() << "pressure " << c.pressure);
    EXPECT_EQ(ring.Text("axis"), "rotation");
    EXPECT_EQ(ring.Number("value"), c.pressure * 3.022);
    EXPECT_NEAR(ring.Number("value"), c.figure, 1e-9);
    EXPECT_EQ(ring.Number("rotation"), ring.Number("value"));  // scale 1
  }
  // The ring only turns: its empty shift axes are never called.
  for (const auto& event : run.trace.OfType("value", kModule))
    if (event.Number("element") == kRing) {
      EXPECT_EQ(event.Text("axis"), "rotation");
    }
  EXPECT_EQ(gauge.Elements()[kRing].picture.offset_x, 0.0);
  EXPECT_EQ(gauge.Elements()[kRing].picture.offset_y, 0.0);
}

struct KnobCase {
  const char* name;
  int x, y;
  int presses;           // Hold's count: 1 is a plain press
  std::uint32_t event;   // 0: no event expected
  double pressure_step;  // per event
};

void PrintTo(const KnobCase& c, std::ostream* os) { *os << c.name << " at " << c.x << ", " << c.y; }

class AltimeterKnob : public testing::TestWithParam<KnobCase> {};

// Each half of the knob sends its own event with value 1, once per call while
// the button is held; the host steps variable 75 and the ring follows at the
// next update. Points off the knob send nothing.
TEST_P(AltimeterKnob, SendsPressureEventsAndTheRingFollows) {
  const KnobCase& c = GetParam();
  GaugeRun run;
  run.host.Load(kModule);
  const double before = run.host.Variable(kPressure);
  const auto start = run.host.Clock().Elapsed();
  run.host.Hold(kModule, c.x, c.y, c.presses);

  const auto keys = run.trace.OfType("key", kModule);
  const auto clicks = run.trace.OfType("click", kModule);
  const int expected = c.event != 0 ? c.presses : 0;
  ASSERT_EQ(keys.size(), static_cast<std::size_t>(expected));
  ASSERT_EQ(clicks.size(), static_cast<std::size_t>(expected));
  for (int i = 0; i < expected; ++i) {
    const auto at = static_cast<std::size_t>(i);
    EXPECT_EQ(keys[at].Number("event"), c.event);
    EXPECT_EQ(keys[at].Number("value"), 1);
    EXPECT_EQ(clicks[at].Number("flags"), i == 0 ? 0x20000000 : 0x20200000);
    EXPECT_EQ(clicks[at].Number("returned"), clicks[at].Number("flags"));
  }
  if (expected > 1) {
    EXPECT_EQ(run.host.Clock().Elapsed() - start, 400u + 100u * static_cast<unsigned>(expected - 2));
  }

  const double after = before + c.pressure_step * expected;
  EXPECT_EQ(run.host.Variable(kPressure), after);
  run.host.Frame();
  EXPECT_EQ(run.LastValue(kModule, kRing).Number("value"), after * 3.022);
}

INSTANTIATE_TEST_SUITE_P(
    Points, AltimeterKnob,
    testing::Values(KnobCase{"LeftHalfLowers", 10, 280, 1, 0x1015C, -1.0},
                    KnobCase{"RightHalfRaises", 50, 280, 1, 0x1015B, 1.0},
                    KnobCase{"LeftHalfLastColumn", 34, 254, 1, 0x1015C, -1.0},
                    KnobCase{"SharedColumnIsTheRightHalfs", 35, 305, 1, 0x1015B, 1.0},
                    KnobCase{"LeftHalfHeldRepeats", 10, 280, 5, 0x1015C, -1.0},
                    KnobCase{"RightHalfHeldRepeats", 60, 260, 3, 0x1015B, 1.0},
                    KnobCase{"PastTheRightEdge", 70, 280, 1, 0, 0.0},
                    KnobCase{"AboveTheKnob", 10, 253, 1, 0, 0.0},
                    KnobCase{"BelowTheKnob", 10, 306, 1, 0, 0.0},
                    KnobCase{"DialHeld", 157, 157, 4, 0, 0.0},
                    KnobCase{"Window", 150, 90, 1, 0, 0.0}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(Altimeter, RightButtonOnTheKnobDoesNothing) {
  GaugeRun run;
  run.host.Load(kModule);
  run.host.Click(kModule, 10, 280, MouseButton::kRight);
  run.host.Click(kModule, 50, 280, MouseButton::kRight);
  EXPECT_TRUE(run.trace.OfType("key", kModule).empty());
  EXPECT_EQ(run.host.Variable(kPressure), 1013.25);
}

TEST(Altimeter, TooltipsOfTheGaugeAndTheKnob) {
  const struct {
    int x, y;
    double tooltip;
  } cases[] = {{157, 157, 0xA001}, {0, 0, 0xA001}, {10, 280, 0xA034}, {69, 305, 0xA034}, {70, 280, 0xA001}};
  GaugeRun run;
  run.host.Load(kModule);
  for (const auto& c : cases) {
    run.host.Hover(kModule, c.x, c.y);
    EXPECT_EQ(run.trace.OfType("tooltip", kModule).back().Number("tooltip"), c.tooltip) << c.x << ", " << c.y;
  }
}

// Standard lifecycle: mouse areas at install, the units variable prepared at
// every initialize before the element tree.
TEST(Altimeter, LifecycleCallsTheStandardServices) {
  GaugeRun run;
  Gauge& gauge = run.host.Load(kModule);
  EXPECT_EQ(gauge.Name(), "Hoogtemeter");
  EXPECT_EQ(gauge.Header().default_width_mm, 80u);
  run.host.Kill(kModule);
  EXPECT_EQ(run.Services(kModule),
            (std::vector<std::string>{"QueryElements", "InstallElements", "InstallMouseAreas", "RegisterMouseAreas",
                                      "InitializeVariable 335", "InitializeElements", "UnregisterMouseAreas",
                                      "KillElements"}));
}

}  // namespace
}  // namespace glidepanel
