// The two airspeed gauges through the bench host: one source, two data sets.
// Each is driven through its table's marks, its upper limit, negative and
// missing speeds, and clicks that must do nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <limits>
#include <vector>

#include "gauge_run.h"

namespace glidepanel {
namespace {

constexpr int kNeedle = 1;
constexpr std::uint32_t kAirspeed = 61;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kUnchecked = kNaN;  // the angle of a speed outside the table is the host's

struct SpeedCase {
  const char* module;
  double knots;
  double value;
  double angle;  // degrees clockwise from +x, or kUnchecked
};

void PrintTo(const SpeedCase& c, std::ostream* os) { *os << c.module << " at " << c.knots << " kt"; }

class AirspeedNeedle : public testing::TestWithParam<SpeedCase> {};

TEST_P(AirspeedNeedle, ShowsTheSpeedLimitedFromAbove) {
  const SpeedCase& c = GetParam();
  GaugeRun run;
  run.host.Load(c.module);
  run.host.SetVariable(kAirspeed, c.knots);
  run.host.Frame();
  const TraceEvent needle = run.LastValue(c.module, kNeedle);
  EXPECT_EQ(needle.Number("value"), c.value);
  if (!std::isnan(c.angle)) {
    EXPECT_NEAR(needle.Number("angle"), c.angle, 0.01);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Speeds, AirspeedNeedle,
    testing::Values(
        // The three-point face: near-even spacing.
        SpeedCase{"Belvan", 0.0, 0.0, 90.00},     // rest tick, straight down
        SpeedCase{"Belvan", 16.2, 16.2, 124.35},  // 30 km/h
        SpeedCase{"Belvan", 27.0, 27.0, 147.25},  // 50 km/h
        SpeedCase{"Belvan", 54.0, 54.0, 204.49},  // 100 km/h
        SpeedCase{"Belvan", 81.0, 81.0, 261.74},  // 150 km/h
        SpeedCase{"Belvan", 108.0, 108.0, 316.03},
        SpeedCase{"Belvan", 135.0, 135.0, 10.32},
        SpeedCase{"Belvan", 162.0, 162.0, 64.61},  // 300 km/h
        SpeedCase{"Belvan", 165.0, 165.0, kUnchecked},
        SpeedCase{"Belvan", 170.0, 170.0, kUnchecked},  // the limit, 8 kt past the table
        SpeedCase{"Belvan", 170.5, 170.0, kUnchecked},
        SpeedCase{"Belvan", 300.0, 170.0, kUnchecked},
        SpeedCase{"Belvan", -5.0, -5.0, kUnchecked},  // no lower limit
        // The eight-point face: crowded low range, one full turn.
        SpeedCase{"Belvix", 0.0, 0.0, 89.16},
        SpeedCase{"Belvix", 16.2, 16.2, 105.37},
        SpeedCase{"Belvix", 27.0, 27.0, 116.18},
        SpeedCase{"Belvix", 54.0, 54.0, 206.77},
        SpeedCase{"Belvix", 81.0, 81.0, 273.13},
        SpeedCase{"Belvix", 108.0, 108.0, 323.13},
        SpeedCase{"Belvix", 135.0, 135.0, 8.71},
        SpeedCase{"Belvix", 162.0, 162.0, 51.47},
        SpeedCase{"Belvix", 189.0, 189.0, 89.16},  // the limit: back on the rest tick
        SpeedCase{"Belvix", 250.0, 189.0, 89.16},
        SpeedCase{"Belvix", -5.0, -5.0, kUnchecked}),
    [](const auto& param_info) { return std::string(param_info.param.module) + "_" + std::to_string(param_info.index); });

// A speed that is not a number reaches the host as it is; the needle stays
// where the last speed put it.
TEST(Airspeed, NotANumberPassesThroughAndTheNeedleStays) {
  for (const char* module : {"Belvan", "Belvix"}) {
    GaugeRun run;
    run.host.Load(module);
    run.host.SetVariable(kAirspeed, 81.0);
    run.host.Frame();
    const double before = run.LastValue(module, kNeedle).Number("angle");
    run.host.SetVariable(kAirspeed, kNaN);
    run.host.Frame();
    const TraceEvent needle = run.LastValue(module, kNeedle);
    EXPECT_TRUE(std::isnan(needle.Number("value"))) << module;
    EXPECT_EQ(needle.Number("angle"), before) << module;
  }
}

// The two modules differ only in their data: the same name, size, services
// and tooltip, and clicks anywhere do nothing.
TEST(Airspeed, BothModulesShareEverythingButTheirData) {
  for (const char* module : {"Belvan", "Belvix"}) {
    SCOPED_TRACE(module);
    GaugeRun run;
    Gauge& gauge = run.host.Load(module);
    EXPECT_EQ(gauge.Name(), "Velocor (300 kmh)");
    EXPECT_EQ(gauge.Header().default_width_mm, 80u);
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{153, 154}, std::pair{20, 290}}) {
      run.host.Click(module, x, y);
      run.host.Click(module, x, y, MouseButton::kRight);
      run.host.Hover(module, x, y);
      EXPECT_EQ(run.trace.OfType("tooltip", module).back().Number("tooltip"), 0xA302);
    }
    EXPECT_TRUE(run.trace.OfType("click", module).empty());
    EXPECT_TRUE(run.trace.OfType("key", module).empty());
    run.host.Kill(module);
    EXPECT_EQ(run.Services(module),
              (std::vector<std::string>{"QueryElements", "InstallElements", "InstallMouseAreas", "RegisterMouseAreas",
                                        "InitializeElements", "UnregisterMouseAreas", "KillElements"}));
  }
}

}  // namespace
}  // namespace glidepanel
