// The built-in flight and recorded flights: the standard atmosphere and the
// glider's polar against textbook figures, the physics of the default flight
// (turns, thermals, the pull-up and push-over, the altimeter setting, the
// landing), its host variables, and the CSV reader with good and bad files.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <numbers>
#include <stdexcept>
#include <string>
#include <vector>

#include "flight.h"
#include "flight_csv.h"
#include "variables.h"

namespace glidepanel {
namespace {

namespace fs = std::filesystem;

// Tests the flight model and the recorded-flight reader against fixed figures. The default
// GliderFlight is flown once at the frame period and kept by DefaultFlight. Most tests then search
// its states, pilot actions and moments by phase name or control through FirstTime, AverageClimb
// and ActionTimes, which return NaN when nothing matches, so any comparison against a missing
// phase fails. Recorded-flight tests write CSV text into a ScratchDir, read it with ReadFlightCsv
// and compare interpolated samples or the exact FlightError text. kKmh turns km/h into m/s.
constexpr double kKmh = 1.0 / 3.6;
// One nautical mile of 1852 m per hour, about 0.5144 m/s.
constexpr double kKnot = 1852.0 / 3600.0;
// The step used for the default flight, also used to turn one step's heading change into a rate.
constexpr double kFramePeriod = 0.055;

// ---- The standard atmosphere ------------------------------------------------

TEST(StandardAtmosphere, PressureMatchesTheTextbook) {
  const struct {
    double altitude_m, pressure_mb;
  } cases[] = {{0.0, 1013.25}, {1000.0, 898.7}, {5000.0, 540.2}};
  // At 0 m the expected value is the standard sea-level pressure itself; every point must agree
  // within 0.06 mbar.
  for (const auto& c : cases)
    EXPECT_NEAR(PressureAtAltitude(c.altitude_m, kStandardPressureMb), c.pressure_mb, 0.06) << c.altitude_m;
}

TEST(StandardAtmosphere, AltitudeAtPressureUndoesPressureAtAltitude) {
  // The round trip must hold within 1e-6 m, also below sea level and on high- and low-pressure
  // days.
  for (const double sea_level : {kStandardPressureMb, 1008.25, 1035.0})
    for (const double altitude : {-300.0, 0.0, 120.0, 1000.0, 3000.0, 6000.0})
      EXPECT_NEAR(AltitudeAtPressure(PressureAtAltitude(altitude, sea_level), sea_level), altitude, 1e-6)
          << altitude << " m at " << sea_level << " mbar";
}

TEST(StandardAtmosphere, AltimeterReadsTrueOnlyAtTheDaysPressure) {
  // Set to the day's QNH it reads true; left at standard on a low-pressure day
  // it reads high, by about 8.3 m per millibar near the ground.
  for (const double altitude : {120.0, 720.0, 2500.0})
    EXPECT_NEAR(IndicatedAltitude(altitude, 1008.25, 1008.25), altitude, 1e-6);
  // 1008.25 is 5 mbar below standard, so the reading is about 5 × 8.3 = 41.5 m high, within 1 m.
  EXPECT_NEAR(IndicatedAltitude(120.0, 1008.25, kStandardPressureMb) - 120.0, 5 * 8.3, 1.0);
  // On a day above standard the same setting reads low.
  EXPECT_LT(IndicatedAltitude(120.0, 1018.25, kStandardPressureMb), 120.0);
}

TEST(StandardAtmosphere, DensityFallsWithHeight) {
  // The ratio is exactly 1 at sea level in the standard atmosphere, and about 0.60 at 5000 m.
  EXPECT_DOUBLE_EQ(DensityRatio(0.0, kStandardPressureMb), 1.0);
  EXPECT_NEAR(DensityRatio(1000.0, kStandardPressureMb), 0.9075, 0.0005);
  EXPECT_NEAR(DensityRatio(5000.0, kStandardPressureMb), 0.6012, 0.0005);
}

// ---- The glider ---------------------------------------------------------------

TEST(GliderPolar, SinkAtTheStandardClassPoints) {
  // The first three points are hit exactly. At 95 km/h the sink is the speed over 38, 26.39 / 38 ≈
  // 0.694 m/s, a glide of 1 in 38. The last three are looser.
  const struct {
    double speed_kmh, sink_mps, tolerance;
  } cases[] = {
      {75.0, 0.60, 1e-9}, {95.0, 95.0 * kKmh / 38.0, 1e-9}, {180.0, 2.0, 1e-9},
      {70.0, 0.59, 0.01}, {130.0, 1.05, 0.02},  {150.0, 1.37, 0.02},
  };
  for (const auto& c : cases) EXPECT_NEAR(PolarSink(c.speed_kmh * kKmh), c.sink_mps, c.tolerance) << c.speed_kmh;
}

TEST(GliderPolar, BestGlideAndMinimumSinkWhereTheyBelong) {
  double best_ratio = 0.0, best_speed = 0.0, min_sink = 1e9;
  // Scans from the 1 g stall speed to 200 km/h in 0.5 km/h steps, keeping the best speed-to-sink
  // ratio, its speed and the least sink.
  for (double kmh = StallSpeed(1.0) / kKmh; kmh <= 200.0; kmh += 0.5) {
    const double v = kmh * kKmh;
    // The comma operator updates the best ratio and its speed together.
    if (v / PolarSink(v) > best_ratio) best_ratio = v / PolarSink(v), best_speed = kmh;
    min_sink = std::min(min_sink, PolarSink(v));
  }
  EXPECT_NEAR(best_ratio, 38.0, 0.2);
  EXPECT_NEAR(best_speed, 97.0, 3.0);
  EXPECT_NEAR(min_sink, 0.59, 0.02);
  EXPECT_NEAR(StallSpeed(1.0) / kKmh, 66.0, 2.0);
}

TEST(GliderPolar, TurningSinkGrowsAsLoadFactorToTheOneAndAHalf) {
  // At the same lift coefficient (speed scaled by sqrt(n)) the sink scales
  // with n^1.5, over the banks and speeds a thermalling glider flies.
  for (const double bank : {30.0, 40.0, 45.0}) {
    for (const double kmh : {85.0, 90.0, 100.0}) {
      const double n = TurnLoadFactor(bank);
      const double v = kmh * kKmh;
      // Flying the same lift coefficient at load factor n means flying sqrt(n) times faster, so
      // the 1 g sink at v / sqrt(n) is scaled by n^1.5.
      const double same_lift = std::pow(n, 1.5) * PolarSink(v / std::sqrt(n));
      EXPECT_NEAR(SinkAtLoadFactor(v, n) / same_lift, 1.0, 0.04) << bank << " deg, " << kmh << " km/h";
    }
    // The stall speed must scale by exactly sqrt(n), within 1e-12.
    EXPECT_NEAR(StallSpeed(TurnLoadFactor(bank)) / StallSpeed(1.0), std::sqrt(TurnLoadFactor(bank)), 1e-12);
  }
  // At 1 g the turning sink must equal the plain polar exactly.
  EXPECT_DOUBLE_EQ(SinkAtLoadFactor(30.0, 1.0), PolarSink(30.0));
  // No lift still leaves the profile drag; negative g costs induced drag again.
  EXPECT_GT(SinkAtLoadFactor(35.0, 0.0), 0.0);
  EXPECT_GT(SinkAtLoadFactor(35.0, -0.5), SinkAtLoadFactor(35.0, 0.0));
}

// ---- The default flight ------------------------------------------------------

struct Flown {
  // The first state is the one before any step; each later one comes from a single Step.
  std::vector<FlightState> states;
  std::vector<PilotAction> actions;
  std::vector<Moment> moments;
  FlightPlan plan;
};

Flown Fly(double dt) {
  GliderFlight flight;
  Flown flown;
  flown.states.push_back(flight.State());
  while (!flight.Finished() && flight.State().t < 1200.0) flown.states.push_back(flight.Step(dt));
  flown.actions = flight.Actions();
  flown.moments = flight.Moments();
  flown.plan = flight.Plan();
  return flown;
}

// Flown once at the frame period, for all the tests that look at it.
const Flown& DefaultFlight() {
  // A static local: flown on first use and shared by every DefaultFlight test.
  static const Flown flown = Fly(kFramePeriod);
  return flown;
}

bool Thermalling(const FlightState& s) {
  // The four phase names in which the glider circles in lift.
  return s.phase == "thermalling off-centre" || s.phase == "centring" || s.phase == "thermalling centred" ||
         s.phase == "second thermal";
}

double AverageClimb(const Flown& flown, const std::string& phase) {
  double sum = 0.0;
  int count = 0;
  for (const auto& s : flown.states)
    if (s.phase == phase) sum += s.vertical_speed_mps, ++count;
  // The mean vertical speed over the phase's states; NaN when the phase never occurs.
  return count > 0 ? sum / count : std::numeric_limits<double>::quiet_NaN();
}

double FirstTime(const Flown& flown, const std::string& phase) {
  for (const auto& s : flown.states)
    if (s.phase == phase) return s.t;
  return std::numeric_limits<double>::quiet_NaN();
}

// Times of every action on one control, in the order the flight recorded them.
std::vector<double> ActionTimes(const Flown& flown, PilotControl control) {
  std::vector<double> times;
  for (const auto& a : flown.actions)
    if (a.control == control) times.push_back(a.t);
  return times;
}

TEST(DefaultFlight, TakesOffTowsToReleaseHeightAndLandsToAStop) {
  const Flown& flown = DefaultFlight();
  const FlightState& last = flown.states.back();
  // The whole flight must last between 540 and 660 s and end stopped, with the needles at zero.
  EXPECT_GE(last.t, 540.0);
  EXPECT_LE(last.t, 660.0);
  EXPECT_EQ(last.phase, "stopped");
  EXPECT_TRUE(last.on_ground);
  EXPECT_EQ(last.indicated_airspeed_kt, 0.0);
  EXPECT_EQ(last.vertical_speed_mps, 0.0);
  // Exact equality: after stopping, the altitude is the field elevation itself.
  EXPECT_EQ(last.altitude_m, flown.plan.field_elevation_m);

  // The tow: 120 km/h and 2.5 m/s once established, released 600 m up.
  const double liftoff = FirstTime(flown, "aerotow"), release = FirstTime(flown, "release");
  for (const auto& s : flown.states) {
    // The first 20 s after lift-off let the tow settle; states from the release on are not part of
    // the tow.
    if (s.t < liftoff + 20.0 || s.t >= release) continue;
    // Knots to km/h: multiply by kKnot to get m/s, then divide by kKmh.
    EXPECT_NEAR(s.indicated_airspeed_kt * kKnot / kKmh, 120.0, 3.0) << s.t;
    EXPECT_NEAR(s.vertical_speed_mps, 2.5, 0.1) << s.t;
  }
  const auto at_release = std::find_if(flown.states.begin(), flown.states.end(),
                                       [](const FlightState& s) { return s.phase == "release"; });
  ASSERT_NE(at_release, flown.states.end());
  // The release height is measured above the field and must be within 1 m of the plan.
  EXPECT_NEAR(at_release->altitude_m - flown.plan.field_elevation_m, flown.plan.release_height_m, 1.0);

  // Touchdown at about 75 km/h, then the roll.
  const auto touchdown = std::find_if(flown.states.begin(), flown.states.end(),
                                      [](const FlightState& s) { return s.phase == "landing roll"; });
  ASSERT_NE(touchdown, flown.states.end());
  EXPECT_NEAR(touchdown->indicated_airspeed_kt * kKnot / kKmh, 75.0, 5.0);
  // At least 10 s of ground roll follow the touchdown.
  EXPECT_LT(touchdown->t, last.t - 10.0);
}

TEST(DefaultFlight, SteadyTurnsPullOneOverCosineOfBank) {
  // Wherever bank, speed and glide through the air have settled over a
  // second, the turn is coordinated and steady: the load factor is
  // 1 / cos(bank) and the heading turns at g tan(bank) / v.
  const Flown& flown = DefaultFlight();
  // Vertical speed minus the air's own vertical motion is the glider's sink through the air.
  const auto sink_through_air = [](const FlightState& s) { return s.vertical_speed_mps - s.air_vertical_mps; };
  int checked = 0;
  // Starting at 20 gives each state a partner 20 steps, or 1.1 s, earlier.
  for (std::size_t i = 20; i + 1 < flown.states.size(); ++i) {
    const FlightState& s = flown.states[i];
    const FlightState& before = flown.states[i - 20];
    // Only circling states banked 30° or more whose bank, airspeed and sink through the air have
    // held steady over those 1.1 s are checked.
    if (!Thermalling(s) || std::abs(s.bank_deg) < 30.0 || std::abs(s.bank_deg - before.bank_deg) > 0.01 ||
        std::abs(s.indicated_airspeed_kt - before.indicated_airspeed_kt) > 0.05 ||
        std::abs(sink_through_air(s) - sink_through_air(before)) > 0.05)
      continue;
    EXPECT_NEAR(s.load_factor_g, TurnLoadFactor(s.bank_deg), 0.02) << s.t;
    const double v = s.true_airspeed_kt * kKnot;
    // std::remainder folds the heading change into -180..180, so crossing north does not count as
    // a 360° jump; dividing by the step gives degrees per second.
    const double turn_rate = std::remainder(flown.states[i + 1].heading_deg - s.heading_deg, 360.0) / kFramePeriod;
    // g tan(bank) / v in radians per second, turned into degrees; at 40° and 25 m/s that is
    // 9.80665 × 0.839 / 25 ≈ 0.329 rad/s, about 18.9°/s.
    const double expected = 9.80665 * std::tan(s.bank_deg * std::numbers::pi / 180.0) / v * 180.0 / std::numbers::pi;
    EXPECT_NEAR(turn_rate / expected, 1.0, 0.02) << s.t;
    ++checked;
  }
  // More than 1000 steady states, about 55 s of flight, so the check cannot pass on a handful.
  EXPECT_GT(checked, 1000);
}

TEST(DefaultFlight, ClimbsInThermalsCirclingAtThirtyFiveToFortyFiveDegrees) {
  const Flown& flown = DefaultFlight();
  double climb = 0.0;
  int circling = 0, banked = 0;
  for (const auto& s : flown.states) {
    if (!Thermalling(s)) continue;
    climb += s.vertical_speed_mps;
    ++circling;
    // The 1e-9 allows a bank of 45° that is a hair over after rounding.
    if (std::abs(s.bank_deg) >= 35.0 && std::abs(s.bank_deg) <= 45.0 + 1e-9) ++banked;
  }
  ASSERT_GT(circling, 0);
  EXPECT_GT(climb / circling, 0.0);
  // Integer division: more than three quarters of the circling states, rounded down.
  EXPECT_GT(banked, circling * 3 / 4);
  // Centring pays, and the second thermal is the strong one.
  const double off_centre = AverageClimb(flown, "thermalling off-centre");
  const double centred = AverageClimb(flown, "thermalling centred");
  const double second = AverageClimb(flown, "second thermal");
  EXPECT_GT(centred, off_centre + 0.5);
  EXPECT_GT(centred, 0.5);
  EXPECT_GT(second, centred + 1.0);
  // Between the thermals the air sinks and the pilot flies fast through it.
  double fastest = 0.0, lowest_air = 0.0;
  for (const auto& s : flown.states) {
    if (s.phase != "cruise to second thermal") continue;
    fastest = std::max(fastest, s.indicated_airspeed_kt * kKnot / kKmh);
    lowest_air = std::min(lowest_air, s.air_vertical_mps);
  }
  EXPECT_GT(fastest, 140.0);
  EXPECT_LT(lowest_air, -1.0);
}

TEST(DefaultFlight, PullUpAndPushOverAfterTheDragNeedlesAreReset) {
  const Flown& flown = DefaultFlight();
  const auto reset = ActionTimes(flown, PilotControl::kDragNeedleReset);
  // The needle reset happens exactly once and splits the flight into before and after.
  ASSERT_EQ(reset.size(), 1u);
  double most = 1.0, least = 1.0, most_before = 1.0;
  for (const auto& s : flown.states) {
    if (s.t > reset[0]) {
      most = std::max(most, s.load_factor_g);
      least = std::min(least, s.load_factor_g);
    } else {
      most_before = std::max(most_before, s.load_factor_g);
    }
  }
  EXPECT_GT(most, 2.5);
  // After the reset, g peaks above 2.5 but no higher than 3.6, and dips below 0 but no lower than
  // -0.6; the 1e-9 absorbs rounding at the limits.
  EXPECT_LE(most, 3.6 + 1e-9);
  EXPECT_LT(least, 0.0);
  EXPECT_GE(least, -0.6 - 1e-9);
  EXPECT_LT(most_before, 2.0);  // the needles start the manoeuvre at the g of turns
}

TEST(DefaultFlight, BallSwingsOutRollingIntoTurnsAndCentresInThem) {
  const Flown& flown = DefaultFlight();
  // Rolling right after the release: the nose lags, the ball goes right.
  // Rolling left into the second thermal: the ball goes left.
  const double release = FirstTime(flown, "release"), second = FirstTime(flown, "second thermal");
  const double centred = FirstTime(flown, "thermalling centred");
  double after_release = 0.0, into_second = 0.0;
  for (const auto& s : flown.states) {
    // The most rightward ball in the 3 s after release and the most leftward in the first 5 s of
    // the second thermal.
    if (s.t >= release && s.t < release + 3.0) after_release = std::max(after_release, s.slip);
    if (s.t >= second && s.t < second + 5.0) into_second = std::min(into_second, s.slip);
    // Once centred for more than 5 s, the ball must stay within 0.002 of centre.
    if (s.phase == "thermalling centred" && s.t > centred + 5.0) {
      EXPECT_LT(std::abs(s.slip), 0.002) << s.t;
    }
  }
  EXPECT_GT(after_release, 0.02);
  EXPECT_LT(into_second, -0.02);
}

TEST(DefaultFlight, AltimeterReadsTrueOnceTheDaysPressureIsSet) {
  const Flown& flown = DefaultFlight();
  const auto down = ActionTimes(flown, PilotControl::kPressureDown);
  const auto up = ActionTimes(flown, PilotControl::kPressureUp);
  ASSERT_FALSE(down.empty());
  // The net count of down clicks must equal the millibars from standard down to the plan's
  // pressure, so each click is one millibar.
  EXPECT_EQ(static_cast<double>(down.size()) - static_cast<double>(up.size()),
            kStandardPressureMb - flown.plan.sea_level_pressure_mb);
  const double first = down.front();
  // The setting is complete at the last click in either direction; with no up clicks the last down
  // click decides.
  const double set = std::max(down.back(), up.empty() ? 0.0 : up.back());
  for (const auto& s : flown.states) {
    // Before the first click the altimeter is still at standard and reads more than 30 m high; the
    // states between the first and last click are not checked.
    if (s.t < first) {
      EXPECT_EQ(s.qnh_mb, kStandardPressureMb);
      EXPECT_GT(s.indicated_altitude_m, s.altitude_m + 30.0) << s.t;
    } else if (s.t >= set) {
      EXPECT_EQ(s.qnh_mb, flown.plan.sea_level_pressure_mb);
      EXPECT_NEAR(s.indicated_altitude_m, s.altitude_m, 1e-6) << s.t;
    }
  }
}

TEST(DefaultFlight, PilotWorksThePanelInOrder) {
  const Flown& flown = DefaultFlight();
  ASSERT_FALSE(flown.actions.empty());
  // Actions must be recorded in time order.
  EXPECT_TRUE(std::is_sorted(flown.actions.begin(), flown.actions.end(),
                             [](const PilotAction& a, const PilotAction& b) { return a.t < b.t; }));
  // Expects exactly one action on the control; returns NaN when there is none, so every later
  // comparison with it fails.
  const auto once = [&](PilotControl control) {
    const auto times = ActionTimes(flown, control);
    EXPECT_EQ(times.size(), 1u) << static_cast<int>(control);
    return times.empty() ? std::numeric_limits<double>::quiet_NaN() : times[0];
  };
  // The 10 m/s range for the strong thermal, back to 5 after it.
  const double second = FirstTime(flown, "second thermal"), home = FirstTime(flown, "final glide");
  EXPECT_LT(once(PilotControl::kRangeLever10), second);
  EXPECT_GT(once(PilotControl::kRangeLever5), home);
  EXPECT_GT(once(PilotControl::kVarioRestart), FirstTime(flown, "centring"));
  // The total number of clicks on a knob, up and down together.
  const auto steps = [&](PilotControl up, PilotControl down) {
    return ActionTimes(flown, up).size() + ActionTimes(flown, down).size();
  };
  EXPECT_GE(steps(PilotControl::kSKnobUp, PilotControl::kSKnobDown), 2u);
  EXPECT_GE(steps(PilotControl::kVKnobUp, PilotControl::kVKnobDown), 2u);
  // The altimeter in feet for a part of the flight; the lights on at dusk.
  const double feet = once(PilotControl::kUnitsFeet), metric = once(PilotControl::kUnitsMetric);
  const double dusk = once(PilotControl::kDusk), lights = once(PilotControl::kPanelLightsOn);
  EXPECT_LT(feet, metric);
  EXPECT_LT(dusk, lights);
  // Dusk falls within the last 180 s of the flight.
  EXPECT_GT(dusk, flown.states.back().t - 180.0);
  for (const auto& s : flown.states) {
    // The altimeter is in feet only from the feet switch up to the metric switch, and daylight
    // lasts until dusk.
    EXPECT_EQ(s.metric, s.t < feet || s.t >= metric) << s.t;
    EXPECT_EQ(s.daylight, s.t < dusk) << s.t;
  }
}

TEST(DefaultFlight, MomentsForStillsInFlightOrder) {
  const Flown& flown = DefaultFlight();
  // Each of the five moments must start with its caption and fall in the 5 s from its event on.
  ASSERT_EQ(flown.moments.size(), 5u);
  const struct {
    const char* caption_start;
    double not_before;
  } expected[] = {
      {"release from tow", FirstTime(flown, "release")},
      {"centring a thermal", FirstTime(flown, "thermalling centred")},
      {"the drag needles", FirstTime(flown, "recovery")},
      {"the range lever", ActionTimes(flown, PilotControl::kRangeLever10).at(0)},
      {"the panel lights", ActionTimes(flown, PilotControl::kPanelLightsOn).at(0)},
  };
  for (std::size_t i = 0; i < flown.moments.size(); ++i) {
    EXPECT_TRUE(flown.moments[i].caption.starts_with(expected[i].caption_start)) << flown.moments[i].caption;
    EXPECT_GE(flown.moments[i].t, expected[i].not_before) << flown.moments[i].caption;
    EXPECT_LT(flown.moments[i].t, expected[i].not_before + 5.0) << flown.moments[i].caption;
  }
}

TEST(DefaultFlight, SameStepSameFlightAndOtherStepsStillFly) {
  // The same step must give the same flight: the same number of states and the exact same final
  // time and position.
  const Flown again = Fly(kFramePeriod);
  ASSERT_EQ(again.states.size(), DefaultFlight().states.size());
  EXPECT_EQ(again.states.back().t, DefaultFlight().states.back().t);
  EXPECT_EQ(again.states.back().x_m, DefaultFlight().states.back().x_m);
  // Other steps, up to the largest allowed, must still end stopped within 30 s of the default and
  // keep the pull-up, the push-over and all five moments.
  for (const double dt : {0.02, 0.1, GliderFlight::kMaxStep}) {
    const Flown flown = Fly(dt);
    EXPECT_EQ(flown.states.back().phase, "stopped") << dt;
    EXPECT_NEAR(flown.states.back().t, DefaultFlight().states.back().t, 30.0) << dt;
    double most = 1.0, least = 1.0;
    for (const auto& s : flown.states) most = std::max(most, s.load_factor_g), least = std::min(least, s.load_factor_g);
    EXPECT_GT(most, 2.5) << dt;
    EXPECT_LT(least, 0.0) << dt;
    EXPECT_EQ(flown.moments.size(), 5u) << dt;
  }
}

TEST(GliderFlight, RefusesStepsItCannotFly) {
  GliderFlight flight;
  for (const double dt : {0.0, -0.055, 0.5, std::numeric_limits<double>::quiet_NaN()})
    EXPECT_THROW(flight.Step(dt), std::invalid_argument) << dt;
  // A refused step leaves the flight at t = 0.
  EXPECT_EQ(flight.State().t, 0.0);
}

// ---- Host variables ------------------------------------------------------------

TEST(HostVariableValues, UnitsSwitchTurnsAltitudeBetweenFeetAndMetres) {
  FlightState state;
  state.indicated_airspeed_kt = 52.0;
  state.vertical_speed_mps = 2.0;
  state.slip = -0.04;
  state.indicated_altitude_m = 914.4;
  state.qnh_mb = 1008.25;
  state.load_factor_g = 1.5;
  for (const bool metric : {true, false}) {
    state.metric = metric;
    std::map<std::uint32_t, double> values;
    for (const auto& [id, value] : HostVariableValues(state)) {
      EXPECT_TRUE(HostVariables::Known(id)) << id;
      // Each variable must be known to HostVariables and appear only once.
      EXPECT_TRUE(values.emplace(id, value).second) << id << " twice";
    }
    EXPECT_EQ(values.size(), 7u);
    EXPECT_EQ(values[61], 52.0);
    // 2 m/s is 2 / 0.3048 × 60 ≈ 393.7 ft/min.
    EXPECT_NEAR(values[65], 393.7, 0.01);  // ft/min
    // The slip of -0.04 is scaled by 1000.
    EXPECT_NEAR(values[69], -40.0, 1e-9);  // ball left
    // 914.4 m is exactly 3000 ft, so only the units switch changes this value.
    EXPECT_NEAR(values[74], metric ? 914.4 : 3000.0, 1e-9);
    EXPECT_EQ(values[75], 1008.25);
    EXPECT_EQ(values[335], metric ? 2.0 : 0.0);
    // 1.5 g at 625 units a g.
    EXPECT_NEAR(values[351], 937.5, 1e-9);
  }
}

// ---- Recorded flights ------------------------------------------------------------

// A fresh folder, removed afterwards.
struct ScratchDir {
  ScratchDir() {
    std::string pattern = (fs::temp_directory_path() / "flight-XXXXXX").string();
    // mkdtemp fills in the six X's in the buffer itself, so pattern holds the new folder's name.
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path = pattern;
  }
  // Removes the folder and all it holds when the test ends.
  ~ScratchDir() { fs::remove_all(path); }
  fs::path path;
};

fs::path Write(const fs::path& file, const std::string& text) {
  // The temporary stream closes at the end of the statement, so the file is complete before it is
  // returned.
  std::ofstream(file, std::ios::binary) << text;
  return file;
}

using Sample = std::vector<std::pair<std::uint32_t, double>>;

void ExpectSample(const Sample& actual, const Sample& expected, const std::string& where) {
  // A size mismatch ends only this helper; the caller goes on with its next case.
  ASSERT_EQ(actual.size(), expected.size()) << where;
  for (std::size_t i = 0; i < actual.size(); ++i) {
    EXPECT_EQ(actual[i].first, expected[i].first) << where;
    EXPECT_NEAR(actual[i].second, expected[i].second, 1e-9) << where << ", variable " << expected[i].first;
  }
}

TEST(ReadFlightCsv, ReadsGoodFiles) {
  const ScratchDir scratch;
  // Each case gives a file, the row times it must keep, and samples at chosen times. Before the
  // first row or after the last the sample holds the end value, and between rows it is linear: in
  // the first case, t = 1 lies halfway from 0 to 2 and gives 20 and 200. vertical_speed_mps 1
  // becomes 60 / 0.3048 ≈ 196.85 ft/min, load_factor_g 2 becomes 1250, and slip_ball -0.13 becomes
  // 13.
  const struct {
    const char* name;
    std::string text;
    std::vector<double> times;
    std::vector<std::pair<double, Sample>> samples;
  } cases[] = {
      {"numbers", "t,61,65\n0,10,100\n2,30,300\n", {0, 2},
       {{-1.0, {{61, 10}, {65, 100}}}, {1.0, {{61, 20}, {65, 200}}}, {0.5, {{61, 15}, {65, 150}}},
        {5.0, {{61, 30}, {65, 300}}}}},
      {"names", "time_s,airspeed_kt,vertical_speed_mps,slip,load_factor_g,qnh_mb\n0,50,1,-25,2,1008\n", {0},
       {{0.0, {{61, 50}, {65, 60 / 0.3048}, {69, -25}, {351, 1250}, {75, 1008}}}}},
      {"reference names", "t_s,ias_kt,vsi_fpm,slip_ball,alt_ind_ft,nlf_g\n0,100,-500,-0.13,3000,1.2\n", {0},
       {{0.0, {{61, 100}, {65, -500}, {69, 13}, {74, 3000}, {351, 750}}}}},
      {"metres make the altimeter metric", "t,altitude_m\n0,500\n10,600\n", {0, 10},
       {{5.0, {{74, 550}, {335, 2}}}}},
      // Feet and metres do not mix: the earlier row holds until the switch.
      {"metres follow the units column", "t,altitude_m,units\n0,1000,2\n10,1000,0\n20,1000,0\n", {0, 10, 20},
       {{5.0, {{74, 1000}, {335, 2}}}, {15.0, {{74, 1000 / 0.3048}, {335, 0}}}}},
      {"feet follow the units column", "t,units,alt_ind_ft\n0,0,1000\n10,2,1000\n", {0, 10},
       {{5.0, {{335, 0}, {74, 1000}}}, {10.0, {{335, 2}, {74, 304.8}}}}},
      {"CRLF, comments, blank lines, a byte order mark, the later of equal times",
       "\xEF\xBB\xBF# recorded by hand\r\n\r\nt_s , 61\r\n0,1\r\n0,2\r\n  # halfway\r\n1, 4 \r\n\r\n", {0, 1},
       {{0.0, {{61, 2}}}, {0.5, {{61, 3}}}}},
      {"ignored columns are not read", "t,61,phase,bank_deg\n0,1,cruise,x\n", {0}, {{0.0, {{61, 1}}}}},
  };
  for (const auto& c : cases) {
    // Every case overwrites the same file name.
    const fs::path file = Write(scratch.path / "flight.csv", c.text);
    const RecordedFlight flight = ReadFlightCsv(file);
    EXPECT_EQ(flight.times, c.times) << c.name;
    // EndTime is the last row's time.
    EXPECT_EQ(flight.EndTime(), c.times.back()) << c.name;
    for (const auto& [t, expected] : c.samples)
      ExpectSample(flight.Sample(t), expected, c.name + (" at " + std::to_string(t)));
  }
}

TEST(ReadFlightCsv, WarnsOnceNamingTheColumnsItIgnores) {
  const ScratchDir scratch;
  const fs::path file = Write(scratch.path / "flight.csv", "# a note\nt,foo,61,,bar\n0,1,2,3,4\n");
  const RecordedFlight flight = ReadFlightCsv(file);
  EXPECT_EQ(flight.warnings, std::vector<std::string>{file.string() +
                                                      ":2: columns ignored, no host variable by these names: "
                                                      "foo, (unnamed), bar"});
  // Only the known column becomes a variable; the ignored ones are not read.
  EXPECT_EQ(flight.variables, std::vector<std::uint32_t>{61});
}

TEST(ReadFlightCsv, RefusesBadFilesNamingLineAndColumn) {
  const ScratchDir scratch;
  const struct {
    std::string text;
    std::string fault;
  } cases[] = {
      {"", ": empty, no header row"},
      {"# only a note\n\n", ": empty, no header row"},
      {"time,61\n0,1\n", ":1: column time: the first column must be the time in seconds, named t, t_s or time_s"},
      {"t,foo,bar\n0,1,2\n", ":1: no column names a host variable"},
      {"t,ias_kt,61\n0,1,1\n", ":1: columns ias_kt and 61 both give host variable 61"},
      {"t,altitude_ft,altitude_m\n0,1,1\n", ":1: columns altitude_ft and altitude_m both give host variable 74"},
      {"t,61\n", ": no data rows after the header"},
      {"t,61,65\n0,1,2\n1,2\n", ":3: 2 fields, the header has 3"},
      {"t,61\n0,1,\n", ":2: 3 fields, the header has 2"},
      {"t,ias_kt\n0,abc\n", ":2: column ias_kt: 'abc' is not a number"},
      {"t,61\n0,\n", ":2: column 61: '' is not a number"},
      {"t,61\n0,1.5x\n", ":2: column 61: '1.5x' is not a number"},
      {"t,61\n0,1\n4.0,1\n3.2,1\n", ":4: time 3.2 is before the previous row's 4.0"},
      {"t_s,61\ninf,1\n", ":2: column t_s: 'inf' is not a finite number"},
      {"t,61\n0,nan\n", ":2: column 61: 'nan' is not a finite number"},
      {"# note\n\nt,61\n0,1\n\n1,x\n", ":6: column 61: 'x' is not a number"},
      // Finite as written, infinite once in host units: 625 units a g.
      {"t,load_factor_g\n0,1e308\n", ":2: column load_factor_g: '1e308' is out of range in host units"},
      {"t,vertical_speed_mps\n0,-1.7e308\n", ":2: column vertical_speed_mps: '-1.7e308' is out of range in host units"},
      // A bad field is quoted, not echoed whole.
      {"t,61\n0," + std::string(1'000'000, '7') + "x\n",
       ":2: column 61: '" + std::string(48, '7') + "...' is not a number"},
  };
  // Only FlightError is caught, so any other exception also fails the test.
  for (const auto& c : cases) {
    const fs::path file = Write(scratch.path / "flight.csv", c.text);
    try {
      ReadFlightCsv(file);
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const FlightError& error) {
      EXPECT_EQ(error.what(), file.string() + c.fault) << c.text;
    }
  }
  // A missing file and a folder are refused before any row is read.
  for (const auto& [path, fault] : {std::pair{scratch.path / "missing.csv", ": cannot open"},
                                    std::pair{scratch.path, ": is a folder, not a file"}}) {
    try {
      ReadFlightCsv(path);
      ADD_FAILURE() << path << " was read";
    } catch (const FlightError& error) {
      EXPECT_EQ(error.what(), path.string() + fault);
    }
  }
}

// An excerpt of our reference recording, a FlightGear c172p flight written at
// about 20 Hz: its column names, its start-up rows at t = 0 and its slip sign.
TEST(ReadFlightCsv, ReadsTheFlightGearRecording) {
  // The data file is found next to this source file, through __FILE__.
  const fs::path file = fs::path(__FILE__).parent_path() / "data" / "flightgear_excerpt.csv";
  const RecordedFlight flight = ReadFlightCsv(file);
  EXPECT_EQ(flight.variables, (std::vector<std::uint32_t>{61, 65, 69, 74, 75, 351}));
  EXPECT_EQ(flight.warnings,
            std::vector<std::string>{file.string() +
                                     ":4: columns ignored, no host variable by these names: vs_fps, vs_mps, "
                                     "alt_ind_m, alt_true_ft, pilot_g, bank_deg, pitch_deg, hdg_deg, phase"});
  ASSERT_EQ(flight.times.size(), 61u);  // the start-up rows at t = 0 are one
  EXPECT_EQ(flight.StartTime(), 0.0);
  EXPECT_EQ(flight.times[1], 60.025);
  EXPECT_EQ(flight.EndTime(), 62.975);
  // The un-ruddered right turn: the ball to the right, positive in ours.
  ExpectSample(flight.Sample(60.025),
               {{61, 119.94}, {65, 26.8}, {69, 13.54}, {74, 2984.4}, {75, 1014.99}, {351, 1.1505 * 625}}, "60.025");
  ExpectSample(flight.Sample(60.05),
               {{61, 119.955}, {65, 26.8}, {69, 13.535}, {74, 2984.45}, {75, 1014.99}, {351, 1.1505 * 625}}, "60.05");
  // A time long after the end gives the same values as the last row.
  ExpectSample(flight.Sample(1e9), flight.Sample(62.975), "after the end");
}

}  // namespace
}  // namespace glidepanel
