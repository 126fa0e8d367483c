// The yaw string through the bench host: the flutter added to the truncated
// slip, the clamp at +-127, the angles of the string, and the lifecycle with
// its mouse areas installed at initialize.
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <limits>
#include <vector>

#include "gauge_run.h"

namespace glidepanel {
namespace {

constexpr auto kModule = "Dravik";
constexpr int kString = 1;
constexpr std::uint32_t kSlip = 69;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct FlutterCase {
  const char* name;
  double slip;
  std::vector<double> values;  // thirteen updates from load: one flutter period and the next step
  double other = 0.0;          // host variable 1, which the string names but must not follow
};

void PrintTo(const FlutterCase& c, std::ostream* os) { *os << c.name << " (slip " << c.slip << ")"; }

class YawStringFlutter : public testing::TestWithParam<FlutterCase> {};

TEST_P(YawStringFlutter, ReturnsTruncatedSlipPlusFlutterWithinTheStops) {
  const FlutterCase& c = GetParam();
  GaugeRun run;
  run.host.Load(kModule);
  run.host.SetVariable(kSlip, c.slip);
  run.host.SetVariable(1, c.other);
  run.host.Frame(static_cast<int>(c.values.size()));
  EXPECT_EQ(run.Values(kModule, kString), c.values);
}

INSTANTIATE_TEST_SUITE_P(
    Slip, YawStringFlutter,
    testing::Values(
        FlutterCase{"Zero", 0.0, {4, 8, 12, 8, 4, 0, -4, -8, -12, -8, -4, 0, 4}},
        FlutterCase{"VariableOneIgnored", 0.0, {4, 8, 12, 8, 4, 0, -4, -8, -12, -8, -4, 0, 4}, 500.0},
        FlutterCase{"PositiveFractionTruncates", 0.9, {4, 8, 12, 8, 4, 0, -4, -8, -12, -8, -4, 0, 4}},
        FlutterCase{"NegativeFractionTruncates", -0.9, {4, 8, 12, 8, 4, 0, -4, -8, -12, -8, -4, 0, 4}},
        FlutterCase{"TruncatesTowardZeroUp", 5.99, {9, 13, 17, 13, 9, 5, 1, -3, -7, -3, 1, 5, 9}},
        FlutterCase{"TruncatesTowardZeroDown", -5.99, {-1, 3, 7, 3, -1, -5, -9, -13, -17, -13, -9, -5, -1}},
        FlutterCase{"SumOfExactly127Kept", 115.0, {119, 123, 127, 123, 119, 115, 111, 107, 103, 107, 111, 115, 119}},
        FlutterCase{"SumOfExactlyMinus127Kept", -115.0,
                    {-111, -107, -103, -107, -111, -115, -119, -123, -127, -123, -119, -115, -111}},
        FlutterCase{"ClampedAbove", 120.0, {124, 127, 127, 127, 124, 120, 116, 112, 108, 112, 116, 120, 124}},
        FlutterCase{"ClampedBelow", -120.0,
                    {-116, -112, -108, -112, -116, -120, -124, -127, -127, -127, -124, -120, -116}},
        FlutterCase{"FarRightRestsOnStop", 200.0,
                    {127, 127, 127, 127, 127, 127, 127, 127, 127, 127, 127, 127, 127}},
        FlutterCase{"FarLeftRestsOnStop", -200.0,
                    {-127, -127, -127, -127, -127, -127, -127, -127, -127, -127, -127, -127, -127}},
        // Slip values at the top and bottom of the 32-bit range, and beyond
        // it, hold the string on the stop of their own side: the flutter
        // must not carry the sum round to the other stop.
        FlutterCase{"TopOfIntegerRange", 2147483645.0,
                    {127, 127, 127, 127, 127, 127, 127, 127, 127, 127, 127, 127, 127}},
        FlutterCase{"BottomOfIntegerRange", -2147483647.0,
                    {-127, -127, -127, -127, -127, -127, -127, -127, -127, -127, -127, -127, -127}},
        FlutterCase{"BeyondIntegerRange", 1e12, {127, 127, 127, 127, 127, 127, 127, 127, 127, 127, 127, 127, 127}},
        FlutterCase{"NotANumberCountsAsZero", kNaN, {4, 8, 12, 8, 4, 0, -4, -8, -12, -8, -4, 0, 4}}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// The flutter keeps advancing while the string rests on a stop, so it comes
// off the stop in step with the wave, and a new slip value is read at once.
TEST(YawString, FlutterAdvancesUnderneathTheClampAndFollowsSlipChanges) {
  GaugeRun run;
  run.host.Load(kModule);
  run.host.SetVariable(kSlip, 200.0);
  run.host.Frame(3);  // offsets 4, 8, 12
  run.host.SetVariable(kSlip, 0.0);
  run.host.Frame(2);  // offsets 8, 4
  run.host.SetVariable(kSlip, -30.0);
  run.host.Frame(2);  // offsets 0, -4
  EXPECT_EQ(run.Values(kModule, kString), (std::vector<double>{127, 127, 127, 8, 4, -30, -34}));
}

// Angles the string takes through its table: straight up at 0, leaning left
// for positive values, 73.3 deg from vertical at 384 units.
TEST(YawString, TableTurnsTheStringAboutItsKnot) {
  GaugeRun run;
  Gauge& gauge = run.host.Load(kModule);
  const auto& string = reinterpret_cast<const Needle&>(*gauge.Elements()[kString].element);
  const std::span<const NonlinearityPoint> table{string.table, string.table_entries};
  struct {
    double value;
    double angle;
  } const cases[] = {
      {384.0, 196.70}, {0.0, 270.00}, {-384.0, 343.30}, {127.0, 245.76}, {-127.0, 294.24}, {4.0, 269.24},
  };
  for (const auto& c : cases)
    EXPECT_NEAR(TableAngle(table, string.header.position, c.value), c.angle, 0.01) << "value " << c.value;
}

TEST(YawString, TraceShowsTheAngleOfEachReturnedValue) {
  GaugeRun run;
  run.host.Load(kModule);
  run.host.SetVariable(kSlip, 200.0);
  run.host.Frame();
  EXPECT_NEAR(run.LastValue(kModule, kString).Number("angle"), 245.76, 0.01);  // 24.2 deg left of vertical
  run.host.SetVariable(kSlip, -200.0);
  run.host.Frame();
  EXPECT_NEAR(run.LastValue(kModule, kString).Number("angle"), 294.24, 0.01);  // 24.2 deg right
  run.host.SetVariable(kSlip, -12.0);
  run.host.Frame();  // offset 12: upright
  EXPECT_NEAR(run.LastValue(kModule, kString).Number("angle"), 270.00, 0.01);
}

// The mouse areas come in at the end of initialize, after the element tree,
// against the face size that install recorded; kill is the standard one.
TEST(YawString, InstallsItsMouseAreasAtInitialize) {
  GaugeRun run;
  Gauge& gauge = run.host.Load(kModule);
  EXPECT_EQ(gauge.Name(), "Flirrel");
  EXPECT_EQ(gauge.Header().default_width_mm, 40u);
  EXPECT_EQ(run.Services(kModule),
            (std::vector<std::string>{"QueryElements", "InstallElements", "InitializeVariable 69", "InitializeElements",
                                      "InstallMouseAreas", "RegisterMouseAreas"}));
  const auto installed = run.trace.OfType("call", kModule)[4];
  EXPECT_EQ(installed.Number("width"), gauge.FaceSize().width);
  EXPECT_EQ(installed.Number("height"), gauge.FaceSize().height);

  run.trace.Clear();
  run.host.Kill(kModule);
  run.host.Install(kModule);
  EXPECT_EQ(run.Services(kModule),
            (std::vector<std::string>{"UnregisterMouseAreas", "KillElements", "InstallElements"}));
  EXPECT_FALSE(gauge.Mouse().Registered());
  run.host.Initialize(kModule);
  EXPECT_TRUE(gauge.Mouse().Registered());
}

// Nothing resets the flutter: after kill, install and initialize the wave
// goes on where it stood.
TEST(YawString, FlutterSurvivesKillAndReinstall) {
  GaugeRun run;
  run.host.Load(kModule);
  run.host.Frame(3);  // 4, 8, 12
  run.host.Kill(kModule);
  run.host.Install(kModule);
  run.host.Initialize(kModule);
  run.host.Frame(2);
  EXPECT_EQ(run.Values(kModule, kString), (std::vector<double>{4, 8, 12, 8, 4}));
}

// The gauge only carries a tooltip: clicks anywhere call nothing and leave the
// flutter alone.
TEST(YawString, ClicksDoNothingAndTheGaugeShowsItsTooltip) {
  GaugeRun run;
  run.host.Load(kModule);
  const struct {
    int x, y;
  } points[] = {{0, 0}, {20, 6}, {40, 14}};
  for (const auto& p : points) {
    run.host.Click(kModule, p.x, p.y);
    run.host.Click(kModule, p.x, p.y, MouseButton::kRight);
    run.host.Hover(kModule, p.x, p.y);
  }
  EXPECT_TRUE(run.trace.OfType("click", kModule).empty());
  EXPECT_TRUE(run.trace.OfType("key", kModule).empty());
  for (const auto& tooltip : run.trace.OfType("tooltip", kModule)) EXPECT_EQ(tooltip.Number("tooltip"), 0xA01A);
  run.host.Frame();
  EXPECT_EQ(run.Values(kModule, kString), std::vector<double>{4});
}

}  // namespace
}  // namespace glidepanel
