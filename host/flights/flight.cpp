#include "flight.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <numbers>
#include <stdexcept>
#include <string>

namespace glidepanel {

namespace {

constexpr double kGravity = 9.80665;                   // m/s^2
constexpr double kSeaLevelDensity = 1.225;             // kg/m^3, standard
constexpr double kStandardTemperature = 288.15;        // K at sea level
constexpr double kLapseRate = 0.0065;                  // K per metre
constexpr double kPressureLapse = 2.25577e-5;          // 1/m: the 1 - c h of the standard atmosphere
constexpr double kPressureExponent = 5.25588;
constexpr double kKmh = Factor(Unit::kKilometresPerHour, Unit::kMetresPerSecond);
constexpr double kKnot = Factor(Unit::kKnots, Unit::kMetresPerSecond);
constexpr double kDegree = std::numbers::pi / 180.0;

double Clamp(double value, double low, double high) { return std::min(std::max(value, low), high); }

// Degrees into [-180, 180).
double Wrap180(double degrees) { return degrees - 360.0 * std::floor((degrees + 180.0) / 360.0); }

// ---- The glider: 15 m span, 10.5 m^2, 350 kg ----------------------------------

constexpr double kWingLoading = 350.0 * kGravity / 10.5;  // N/m^2
constexpr double kAspectRatio = 15.0 * 15.0 / 10.5;
constexpr double kSpanEfficiency = 0.9;
constexpr double kMaxLiftCoefficient = 1.6;
// Induced drag power over weight is kInducedSink * n^2 / v (v in m/s, sea level).
constexpr double kInducedSink =
    2.0 * kWingLoading / (kSeaLevelDensity * std::numbers::pi * kSpanEfficiency * kAspectRatio);
// The square of the speed at which the dynamic pressure equals the wing
// loading: a force coefficient times v^2 over it is that force per weight.
constexpr double kLoadingSpeedSquared = 2.0 * kWingLoading / kSeaLevelDensity;
// Side force per radian of sideslip, as a coefficient on the wing area
// (fuselage and fin of a slender glider).
constexpr double kSideForceSlope = 0.35;
// Fully open airbrakes add a drag whose sink grows with v^3: 3.3 m/s at 100 km/h.
constexpr double kAirbrakeSink = 3.3 / (100.0 * kKmh * 100.0 * kKmh * 100.0 * kKmh);
double AirbrakeSink(double airspeed_mps, double airbrakes) {
  return airbrakes * kAirbrakeSink * airspeed_mps * airspeed_mps * airspeed_mps;
}

// The quadratic sink(v) = a v^2 + b v + c through three points of the polar.
struct Quadratic {
  double a, b, c;
};
constexpr Quadratic ThroughThreePoints(double x0, double y0, double x1, double y1, double x2, double y2) {
  const double d0 = y0 / ((x0 - x1) * (x0 - x2));
  const double d1 = y1 / ((x1 - x0) * (x1 - x2));
  const double d2 = y2 / ((x2 - x0) * (x2 - x1));
  return {d0 + d1 + d2, -(d0 * (x1 + x2) + d1 * (x0 + x2) + d2 * (x0 + x1)),
          d0 * x1 * x2 + d1 * x0 * x2 + d2 * x0 * x1};
}
constexpr Quadratic kPolar = ThroughThreePoints(75.0 * kKmh, 0.60, 95.0 * kKmh, 95.0 * kKmh / 38.0, 180.0 * kKmh, 2.0);

// ---- How the pilot flies ------------------------------------------------------

constexpr double kMaxRollRate = 20.0;       // deg/s
constexpr double kRollTimeConstant = 0.8;   // s: the roll rate eases off near the wanted bank
constexpr double kPathTimeConstant = 1.0;   // s: how quickly the pilot brings the flight path round
constexpr double kSpeedGain = 1.3;          // rad of path angle per unit of relative speed error
constexpr double kSpeedChangeRate = 5.0 * kKmh;  // m/s per s: the pilot changes speed smoothly
constexpr double kMaxOnset = 3.0;           // g/s, load factor change
constexpr double kMaxPathAngle = 35.0 * kDegree;  // the steepest climb or dive the pilot asks for
constexpr double kAdverseYaw = 0.35;        // rad of sideslip per rad/s of roll rate, rudder late
constexpr double kSlipTimeConstant = 1.2;   // s: the pilot's feet catch up with the ailerons
constexpr double kAirbrakeTime = 1.0;       // s to move the airbrake lever
constexpr double kVarioLag = 3.0;           // s: the pilot's feel for the air, through the variometer
constexpr double kSteerGain = 1.5;          // deg of bank per deg off the heading wanted
constexpr double kKnobStepInterval = 0.5;   // s between knob steps
constexpr double kTimeRounding = 1e-9;      // s

// The launch.
constexpr double kTowRollAcceleration = 2.2;  // m/s^2 behind the tug on the grass
constexpr double kLiftOffSpeed = 75.0 * kKmh;
constexpr double kTowSpeed = 120.0 * kKmh;
constexpr double kTowClimb = 2.5;             // m/s
constexpr double kTowMaxBank = 20.0;
struct Waypoint {
  double x_m, y_m;
};
// The tug climbs out east, turns north, then west, back towards the field.
constexpr Waypoint kTowRoute[] = {{2500.0, 0.0}, {2500.0, 3000.0}, {-3000.0, 3000.0}};
constexpr double kWaypointReached = 400.0;  // m: the tug turns for the next one

// Thermals and the way between them.
constexpr double kSearchSpeed = 100.0 * kKmh;
constexpr double kSlowForThermal = 300.0;      // m from a core: down to circling speed
constexpr double kThermalEntry = 140.0;        // m from the first core: the pilot turns too early
constexpr double kFirstThermalBank = 40.0;
constexpr double kFirstThermalSpeed = 85.0 * kKmh;
constexpr double kOffCentreTurns = 360.0;      // deg of turn before the pilot starts centring
constexpr double kCentred = 25.0;              // m: the circle's centre this close to the core
constexpr double kCentringLead = 30.0;         // deg: the pilot rolls out this much before the heading
constexpr double kCentredClimbTime = 40.0;     // s
constexpr double kSecondThermalEntry = 80.0;   // m
constexpr double kSecondThermalBank = -45.0;   // left turns
constexpr double kSecondThermalSpeed = 90.0 * kKmh;
constexpr double kSecondThermalTime = 20.0;    // s
constexpr double kRangeLeverDistance = 450.0;  // m before the second thermal
constexpr double kCruiseMaxBank = 30.0;
constexpr double kMacCready = 1.0;             // m/s, the climb the pilot expects in the next thermal
constexpr double kMinCruiseSpeed = 100.0 * kKmh;
constexpr double kMaxCruiseSpeed = 170.0 * kKmh;

// The pull-up and push-over.
constexpr double kDiveStart = 12.0;            // s into the cruise
constexpr double kDiveSpeed = 180.0 * kKmh;
constexpr double kPullUpLoad = 3.6;
constexpr double kPullUpPathAngle = 30.0;      // deg: the push-over begins here
constexpr double kPushOverLoad = -0.6;
constexpr double kPushOverPathAngle = 5.0;     // deg: recovery begins here
constexpr double kRecoverySpeed = 150.0 * kKmh;
constexpr double kRecoveryTime = 4.0;

// Home and the landing.
constexpr double kFinalGlideSpeed = 140.0 * kKmh;
constexpr double kLeaveThermalTime = 10.0;     // s of final glide before the airbrakes
constexpr double kHomeGlideRatio = 10.0;       // the glide path home
constexpr double kHeightTime = 10.0;           // s: height above the path is lost over about this
constexpr double kMaxDescent = 8.0;            // m/s: the most the pilot wants to see on the variometer
constexpr double kCircuitHeight = 140.0;       // m above the field, over the field
constexpr double kCircuitEntry = 200.0;        // m from the field
constexpr double kSlowDownDistance = 1000.0;   // m from the field: down to the approach speed
constexpr double kDownwindTime = 25.0;         // s
constexpr double kCircuitBank = -30.0;
constexpr double kTurnToFinal = 150.0;         // deg of turn; steering to the field does the rest
constexpr double kFinalMaxBank = 15.0;
constexpr double kFinalShortest = 100.0;       // m: the glide path ends here at the latest
constexpr double kApproachSpeed = 90.0 * kKmh;
constexpr double kDownwindDescent = -2.5;      // m/s
constexpr double kFlareHeight = 10.0;          // m
constexpr double kFlareAirbrakes = 0.8;
constexpr double kWheelBrake = 1.2;            // m/s^2

double BallRatio(double sideslip_rad, double eas_mps, double load_factor) {
  // The ball hangs along the apparent gravity: the side force pushes the
  // glider one way and the ball goes the other. A slip with the wind from the
  // right (positive sideslip) pushes the glider left, the ball right. Near zero
  // g the ratio means nothing; the ball is held at the lift of a third of a g.
  const double side_force_per_weight = kSideForceSlope * sideslip_rad * eas_mps * eas_mps / kLoadingSpeedSquared;
  return side_force_per_weight / std::max(load_factor, 1.0 / 3.0);
}

// The speed that makes the best average cross-country speed when the next
// thermal gives `mac_cready` m/s and the air here moves `air_mps`: the tangent
// from (0, mac_cready - air) to the polar, v^2 = (c + mac_cready - air) / a.
double SpeedToFly(double mac_cready, double air_mps) {
  return std::sqrt(std::max(kPolar.c + mac_cready - air_mps, 0.0) / kPolar.a);
}

}  // namespace

// ---- The standard atmosphere ------------------------------------------------

double PressureAtAltitude(double altitude_m, double sea_level_mb) {
  return sea_level_mb * std::pow(1.0 - kPressureLapse * altitude_m, kPressureExponent);
}

double AltitudeAtPressure(double pressure_mb, double sea_level_mb) {
  return (1.0 - std::pow(pressure_mb / sea_level_mb, 1.0 / kPressureExponent)) / kPressureLapse;
}

double IndicatedAltitude(double true_altitude_m, double day_sea_level_mb, double setting_mb) {
  return AltitudeAtPressure(PressureAtAltitude(true_altitude_m, day_sea_level_mb), setting_mb);
}

double DensityRatio(double altitude_m, double day_sea_level_mb) {
  const double temperature = kStandardTemperature - kLapseRate * altitude_m;
  return PressureAtAltitude(altitude_m, day_sea_level_mb) / kStandardPressureMb * kStandardTemperature / temperature;
}

// ---- The glider ---------------------------------------------------------------

double PolarSink(double airspeed_mps) {
  return (kPolar.a * airspeed_mps + kPolar.b) * airspeed_mps + kPolar.c;
}

double SinkAtLoadFactor(double airspeed_mps, double load_factor_g) {
  return PolarSink(airspeed_mps) + (load_factor_g * load_factor_g - 1.0) * kInducedSink / airspeed_mps;
}

double StallSpeed(double load_factor_g) {
  return std::sqrt(kLoadingSpeedSquared * std::abs(load_factor_g) / kMaxLiftCoefficient);
}

double TurnLoadFactor(double bank_deg) { return 1.0 / std::cos(bank_deg * kDegree); }

double TurnRadius(double airspeed_mps, double bank_deg) {
  return airspeed_mps * airspeed_mps / (kGravity * std::tan(std::abs(bank_deg) * kDegree));
}

// ---- The day -------------------------------------------------------------------

FlightPlan DefaultFlightPlan() {
  FlightPlan plan;
  plan.first_thermal = {.x_m = -1400.0, .y_m = 2700.0, .core_mps = 3.5, .radius_m = 90.0};
  plan.second_thermal = {.x_m = -2700.0, .y_m = 1100.0, .core_mps = 6.0, .radius_m = 150.0};
  plan.sink = {{.x_m = -2700.0, .y_m = 1900.0, .core_mps = -2.5, .radius_m = 450.0},
               {.x_m = -1350.0, .y_m = 550.0, .core_mps = -2.0, .radius_m = 500.0}};
  return plan;
}

double AirVerticalSpeed(const FlightPlan& plan, double x_m, double y_m) {
  const auto column = [&](const AirColumn& air) {
    const double r = std::hypot(x_m - air.x_m, y_m - air.y_m) / air.radius_m;
    return air.core_mps * std::exp(-r * r);
  };
  double w = column(plan.first_thermal) + column(plan.second_thermal);
  for (const auto& sink : plan.sink) w += column(sink);
  return w;
}

// ---- The flight ----------------------------------------------------------------

enum class GliderFlight::Phase {
  kTakeoffRoll,
  kAerotow,
  kRelease,
  kCruiseToThermal,
  kThermalOffCentre,
  kCentring,
  kThermalCentred,
  kCruise,
  kDive,
  kPullUp,
  kPushOver,
  kRecovery,
  kCruiseToSecondThermal,
  kSecondThermal,
  kFinalGlide,
  kDownwind,
  kTurnToFinal,
  kFinalApproach,
  kFlare,
  kLandingRoll,
  kStopped,
};

const char* GliderFlight::Name(Phase phase) {
  switch (phase) {
    case Phase::kTakeoffRoll: return "takeoff roll";
    case Phase::kAerotow: return "aerotow";
    case Phase::kRelease: return "release";
    case Phase::kCruiseToThermal: return "cruise to thermal";
    case Phase::kThermalOffCentre: return "thermalling off-centre";
    case Phase::kCentring: return "centring";
    case Phase::kThermalCentred: return "thermalling centred";
    case Phase::kCruise: return "cruise";
    case Phase::kDive: return "dive";
    case Phase::kPullUp: return "pull-up";
    case Phase::kPushOver: return "push-over";
    case Phase::kRecovery: return "recovery";
    case Phase::kCruiseToSecondThermal: return "cruise to second thermal";
    case Phase::kSecondThermal: return "second thermal";
    case Phase::kFinalGlide: return "final glide";
    case Phase::kDownwind: return "downwind";
    case Phase::kTurnToFinal: return "turn to final";
    case Phase::kFinalApproach: return "final approach";
    case Phase::kFlare: return "flare";
    case Phase::kLandingRoll: return "landing roll";
    case Phase::kStopped: return "stopped";
  }
  return "";
}

GliderFlight::GliderFlight(FlightPlan plan) : plan_(std::move(plan)), phase_(Phase::kTakeoffRoll) {
  state_.altitude_m = plan_.field_elevation_m;
  state_.heading_deg = 90.0;
  state_.phase = Name(phase_);
  Report();
}

bool GliderFlight::Finished() const { return phase_ == Phase::kStopped; }

const FlightState& GliderFlight::Step(double dt_s) {
  if (!(dt_s > 0.0 && dt_s <= kMaxStep))
    throw std::invalid_argument("flight step " + std::to_string(dt_s) + " s is not in (0, 0.2]");
  if (!Finished()) Fly(dt_s);
  state_.t += dt_s;
  Steer();
  // What the pilot meant to do by now, give or take the rounding of summed steps.
  while (!scheduled_.empty() && scheduled_.begin()->first <= state_.t + kTimeRounding) {
    Act(scheduled_.begin()->second);
    scheduled_.erase(scheduled_.begin());
  }
  while (!pending_moments_.empty() && pending_moments_.begin()->first <= state_.t + kTimeRounding) {
    moments_.push_back({state_.t, pending_moments_.begin()->second});
    pending_moments_.erase(pending_moments_.begin());
  }
  state_.phase = Name(phase_);
  return state_;
}

void GliderFlight::Enter(Phase phase) {
  phase_ = phase;
  phase_start_s_ = state_.t;
}

double GliderFlight::InPhase() const { return state_.t - phase_start_s_; }

void GliderFlight::Schedule(double delay_s, PilotControl control, int steps) {
  for (int step = 0; step < steps; ++step) scheduled_.emplace(state_.t + delay_s + step * kKnobStepInterval, control);
}

void GliderFlight::Mark(double delay_s, std::string caption) {
  pending_moments_.emplace(state_.t + delay_s, std::move(caption));
}

void GliderFlight::Act(PilotControl control) {
  actions_.push_back({state_.t, control});
  switch (control) {
    case PilotControl::kPressureUp: state_.qnh_mb += 1.0; break;
    case PilotControl::kPressureDown: state_.qnh_mb -= 1.0; break;
    case PilotControl::kUnitsMetric: state_.metric = true; break;
    case PilotControl::kUnitsFeet: state_.metric = false; break;
    case PilotControl::kDusk: state_.daylight = false; break;
    default: break;  // the variometer's and the acceleration gauge's own business
  }
  state_.indicated_altitude_m = IndicatedAltitude(state_.altitude_m, plan_.sea_level_pressure_mb, state_.qnh_mb);
}

// Steering towards a point: bank in proportion to the heading error.
double GliderFlight::BankTowards(double x_m, double y_m, double max_bank_deg) const {
  const double bearing = std::atan2(x_m - state_.x_m, y_m - state_.y_m) / kDegree;
  return Clamp(kSteerGain * Wrap180(bearing - state_.heading_deg), -max_bank_deg, max_bank_deg);
}

double GliderFlight::DistanceTo(double x_m, double y_m) const { return std::hypot(x_m - state_.x_m, y_m - state_.y_m); }

// The pilot: looks at where the glider is and decides what to do next.
void GliderFlight::Steer() {
  const double height = state_.altitude_m - plan_.field_elevation_m;
  const double sigma = DensityRatio(state_.altitude_m, plan_.sea_level_pressure_mb);
  const double eas = airspeed_mps_ * std::sqrt(sigma);
  switch (phase_) {
    case Phase::kTakeoffRoll:
    case Phase::kAerotow:
    case Phase::kRelease:
      return SteerLaunch(height, eas);
    case Phase::kCruiseToThermal:
    case Phase::kThermalOffCentre:
    case Phase::kCentring:
    case Phase::kThermalCentred:
      return SteerFirstThermal();
    case Phase::kCruise:
    case Phase::kCruiseToSecondThermal:
    case Phase::kDive:
    case Phase::kPullUp:
    case Phase::kPushOver:
    case Phase::kRecovery:
    case Phase::kSecondThermal:
      return SteerCrossCountry(eas);
    case Phase::kFinalGlide:
    case Phase::kDownwind:
    case Phase::kTurnToFinal:
    case Phase::kFinalApproach:
    case Phase::kFlare:
    case Phase::kLandingRoll:
    case Phase::kStopped:
      return SteerHome(height);
  }
}

// On the ground and on tow, up to the release.
void GliderFlight::SteerLaunch(double height, double eas) {
  switch (phase_) {
    case Phase::kTakeoffRoll:
      if (eas >= kLiftOffSpeed) {
        // Rotation: the glider leaves the ground already climbing gently.
        Enter(Phase::kAerotow);
        state_.on_ground = false;
        climb_mode_ = true;
        target_climb_mps_ = 0.5;
        path_angle_rad_ = std::asin(target_climb_mps_ / airspeed_mps_);
      }
      break;
    case Phase::kAerotow: {
      // Off the ground at once, then into the tug's climb over ten seconds.
      target_climb_mps_ = std::min(kTowClimb, 0.5 + kTowClimb * InPhase() / 10.0);
      while (tow_waypoint_ + 1 < std::size(kTowRoute) &&
             DistanceTo(kTowRoute[tow_waypoint_].x_m, kTowRoute[tow_waypoint_].y_m) < kWaypointReached)
        ++tow_waypoint_;
      target_bank_deg_ = BankTowards(kTowRoute[tow_waypoint_].x_m, kTowRoute[tow_waypoint_].y_m, kTowMaxBank);
      if (height >= plan_.release_height_m) {
        Enter(Phase::kRelease);
        climb_mode_ = false;
        ias_goal_mps_ = eas;
        Mark(0.0, "release from tow");
        // The altimeter to the day's pressure: one click too many, and back.
        const int steps = static_cast<int>(std::lround(kStandardPressureMb - plan_.sea_level_pressure_mb));
        Schedule(10.0, PilotControl::kPressureDown, steps + 1);
        Schedule(10.0 + (steps + 2) * kKnobStepInterval, PilotControl::kPressureUp);
      }
      break;
    }
    case Phase::kRelease:
      // Away from the rope with a climbing turn to the right.
      target_bank_deg_ = 30.0;
      target_ias_mps_ = kSearchSpeed;
      if (InPhase() >= 5.0) Enter(Phase::kCruiseToThermal);
      break;
    default: break;
  }
}

// To the first thermal, into it and its core.
void GliderFlight::SteerFirstThermal() {
  const AirColumn& first = plan_.first_thermal;
  switch (phase_) {
    case Phase::kCruiseToThermal:
      // Slowing down to circling speed as the lift begins.
      target_ias_mps_ = DistanceTo(first.x_m, first.y_m) < kSlowForThermal ? kFirstThermalSpeed : kSearchSpeed;
      target_bank_deg_ = BankTowards(first.x_m, first.y_m, kCruiseMaxBank);
      if (DistanceTo(first.x_m, first.y_m) < kThermalEntry) {
        Enter(Phase::kThermalOffCentre);
        turned_deg_ = 0.0;
      }
      break;
    case Phase::kThermalOffCentre:
      target_ias_mps_ = kFirstThermalSpeed;
      target_bank_deg_ = kFirstThermalBank;
      if (turned_deg_ >= kOffCentreTurns) Enter(Phase::kCentring);
      break;
    case Phase::kCentring: {
      // Where the circle would be if the glider circled on from here, and how
      // far its centre lies from the core. The pilot levels the wings when the
      // glider heads the way the circle must move, flies straight for that
      // distance, and circles again.
      const double radius = TurnRadius(airspeed_mps_, kFirstThermalBank);
      const double side = (state_.heading_deg + 90.0) * kDegree;
      const double centre_x = state_.x_m + radius * std::sin(side);
      const double centre_y = state_.y_m + radius * std::cos(side);
      const double off_centre = std::hypot(first.x_m - centre_x, first.y_m - centre_y);
      const double shift_bearing = std::atan2(first.x_m - centre_x, first.y_m - centre_y) / kDegree;
      if (straight_until_s_ > state_.t) break;
      target_bank_deg_ = kFirstThermalBank;
      if (off_centre <= kCentred) {
        if (state_.bank_deg >= kFirstThermalBank - 1.0) {
          Enter(Phase::kThermalCentred);
          Schedule(0.0, PilotControl::kVarioRestart);
          Mark(0.0, "centring a thermal: the circle over the core, the variometer restarted");
        }
      } else if (std::abs(Wrap180(shift_bearing - kCentringLead - state_.heading_deg)) < 5.0) {
        target_bank_deg_ = 0.0;
        straight_until_s_ = state_.t + off_centre / airspeed_mps_;
      }
      break;
    }
    case Phase::kThermalCentred:
      target_bank_deg_ = kFirstThermalBank;
      if (InPhase() >= kCentredClimbTime) {
        Enter(Phase::kCruise);
        Schedule(3.0, PilotControl::kUnitsFeet);
        Schedule(5.0, PilotControl::kSKnobUp, 3);
        Schedule(7.0, PilotControl::kVKnobDown, 2);
        Schedule(kDiveStart - 2.0, PilotControl::kDragNeedleReset);
      }
      break;
    default: break;
  }
}

// On across country: the dive and pull-up on the way, the second thermal.
void GliderFlight::SteerCrossCountry(double eas) {
  const AirColumn& second = plan_.second_thermal;
  switch (phase_) {
    case Phase::kCruise:
    case Phase::kCruiseToSecondThermal:
      target_ias_mps_ = Clamp(SpeedToFly(kMacCready, felt_air_mps_), kMinCruiseSpeed, kMaxCruiseSpeed);
      target_bank_deg_ = BankTowards(second.x_m, second.y_m, kCruiseMaxBank);
      if (phase_ == Phase::kCruise && InPhase() >= kDiveStart) Enter(Phase::kDive);
      if (phase_ == Phase::kCruiseToSecondThermal) {
        // Into the strong lift the speed goes into height.
        const double distance = DistanceTo(second.x_m, second.y_m);
        if (distance < kSlowForThermal) target_ias_mps_ = kSecondThermalSpeed;
        if (!range_lever_up_ && distance < kRangeLeverDistance) {
          range_lever_up_ = true;
          Schedule(0.0, PilotControl::kRangeLever10);
          Mark(0.0, "the range lever switched to 10 m/s before the strong thermal");
        }
        if (distance < kSecondThermalEntry) Enter(Phase::kSecondThermal);
      }
      break;
    case Phase::kDive:
      target_ias_mps_ = kDiveSpeed;
      target_bank_deg_ = 0.0;
      if (eas >= kDiveSpeed - 3.0 * kKmh) {
        Enter(Phase::kPullUp);
        load_factor_mode_ = true;
        commanded_g_ = kPullUpLoad;
      }
      break;
    case Phase::kPullUp:
      if (path_angle_rad_ >= kPullUpPathAngle * kDegree) {
        Enter(Phase::kPushOver);
        commanded_g_ = kPushOverLoad;
      }
      break;
    case Phase::kPushOver:
      if (path_angle_rad_ <= kPushOverPathAngle * kDegree) {
        Enter(Phase::kRecovery);
        load_factor_mode_ = false;
        ias_goal_mps_ = eas;
      }
      break;
    case Phase::kRecovery:
      target_ias_mps_ = kRecoverySpeed;
      if (InPhase() >= kRecoveryTime) {
        Enter(Phase::kCruiseToSecondThermal);
        Mark(0.0, "the drag needles after the pull-up and the push-over");
      }
      break;
    case Phase::kSecondThermal:
      target_ias_mps_ = kSecondThermalSpeed;
      target_bank_deg_ = kSecondThermalBank;
      if (InPhase() >= kSecondThermalTime) {
        Enter(Phase::kFinalGlide);
        Schedule(8.0, PilotControl::kRangeLever5);
        Schedule(5.0, PilotControl::kUnitsMetric);
        Schedule(15.0, PilotControl::kDusk);
        Schedule(19.0, PilotControl::kPanelLightsOn);
        Mark(21.0, "the panel lights at dusk");
      }
      break;
    default: break;
  }
}

// Home: the final glide, the circuit and the landing.
void GliderFlight::SteerHome(double height) {
  switch (phase_) {
    case Phase::kFinalGlide: {
      target_bank_deg_ = BankTowards(0.0, 0.0, kCruiseMaxBank);
      // Out of the thermal first; then down a glide path that reaches circuit
      // height over the field, with the airbrakes to come down to it.
      const double distance = DistanceTo(0.0, 0.0);
      target_ias_mps_ = distance > kSlowDownDistance ? kFinalGlideSpeed : kApproachSpeed;
      const double path_height = kCircuitHeight + (distance - kCircuitEntry) / kHomeGlideRatio;
      if (InPhase() >= kLeaveThermalTime)
        HoldDescent(std::max(-kMaxDescent, -airspeed_mps_ / kHomeGlideRatio - (height - path_height) / kHeightTime));
      if (distance < kCircuitEntry) Enter(Phase::kDownwind);
      break;
    }
    case Phase::kDownwind:
      target_ias_mps_ = kApproachSpeed;
      target_bank_deg_ = 0.0;
      HoldDescent(kDownwindDescent);
      if (InPhase() >= kDownwindTime) {
        Enter(Phase::kTurnToFinal);
        turned_deg_ = 0.0;
      }
      break;
    case Phase::kTurnToFinal:
      target_bank_deg_ = kCircuitBank;
      HoldDescent(kDownwindDescent);
      if (turned_deg_ >= kTurnToFinal) Enter(Phase::kFinalApproach);
      break;
    case Phase::kFinalApproach:
      // Down the glide path to the middle of the field.
      target_bank_deg_ = BankTowards(0.0, 0.0, kFinalMaxBank);
      HoldDescent(-height * airspeed_mps_ / std::max(DistanceTo(0.0, 0.0), kFinalShortest));
      if (height <= kFlareHeight) {
        Enter(Phase::kFlare);
        climb_mode_ = true;
        airbrake_target_ = kFlareAirbrakes;
        target_bank_deg_ = 0.0;
      }
      break;
    case Phase::kFlare:
      // Hold off: the descent eases as the wheel nears the ground, the speed goes.
      target_climb_mps_ = -std::max(0.5, 0.25 * height);
      if (state_.on_ground) {
        Enter(Phase::kLandingRoll);
        climb_mode_ = false;
        airbrake_target_ = 0.0;
      }
      break;
    case Phase::kLandingRoll:
      if (airspeed_mps_ <= 0.0) Enter(Phase::kStopped);
      break;
    case Phase::kStopped: break;
    default: break;
  }
}

// Airbrakes for a vertical speed of `descent_mps` (negative down) through the
// air the glider is in, from what the pilot knows of clean and braked sink.
void GliderFlight::HoldDescent(double descent_mps) {
  const double sigma = DensityRatio(state_.altitude_m, plan_.sea_level_pressure_mb);
  const double eas = airspeed_mps_ * std::sqrt(sigma);
  const double clean = SinkAtLoadFactor(eas, state_.load_factor_g) / std::sqrt(sigma);
  const double full = AirbrakeSink(eas, 1.0) / std::sqrt(sigma);
  airbrake_target_ = Clamp((state_.air_vertical_mps - descent_mps - clean) / full, 0.0, 1.0);
}

// The physics of one step.
void GliderFlight::Fly(double dt) {
  const double sigma = DensityRatio(state_.altitude_m, plan_.sea_level_pressure_mb);
  const double root_sigma = std::sqrt(sigma);
  double v = airspeed_mps_;
  state_.airbrakes += (airbrake_target_ - state_.airbrakes) * std::min(1.0, dt / kAirbrakeTime);

  if (state_.on_ground) {
    if (phase_ == Phase::kTakeoffRoll) {
      v += kTowRollAcceleration * dt;
    } else {
      const double eas = v * root_sigma;
      const double drag = eas > 1.0 ? kGravity * SinkAtLoadFactor(eas, 1.0) / (root_sigma * v) : 0.0;
      v = std::max(0.0, v - (kWheelBrake + drag) * dt);
    }
    airspeed_mps_ = v;
    state_.x_m += v * std::sin(state_.heading_deg * kDegree) * dt;
    state_.y_m += v * std::cos(state_.heading_deg * kDegree) * dt;
    state_.vertical_speed_mps = 0.0;
    state_.load_factor_g = 1.0;
    state_.slip = 0.0;
    state_.air_vertical_mps = 0.0;
    Report();
    return;
  }

  const double eas = v * root_sigma;
  double gamma = path_angle_rad_;
  const double phi = state_.bank_deg * kDegree;

  // Ailerons: the roll rate eases towards the wanted bank.
  roll_rate_dps_ = Clamp((target_bank_deg_ - state_.bank_deg) / kRollTimeConstant, -kMaxRollRate, kMaxRollRate);
  state_.bank_deg += roll_rate_dps_ * dt;

  // Elevator: a load factor, directly, or one that brings the flight path to
  // what the wanted climb or speed needs.
  double wanted_g = commanded_g_;
  if (!load_factor_mode_) {
    double wanted_path;
    if (climb_mode_) {
      wanted_path = std::asin(Clamp(target_climb_mps_ / v, -0.5, 0.5));
    } else {
      ias_goal_mps_ += Clamp(target_ias_mps_ - ias_goal_mps_, -kSpeedChangeRate * dt, kSpeedChangeRate * dt);
      // The glide angle at that speed, and steeper or flatter to get there.
      const double trim_sink =
          SinkAtLoadFactor(ias_goal_mps_, 1.0 / std::cos(phi)) + AirbrakeSink(ias_goal_mps_, state_.airbrakes);
      const double trim_path = -std::asin(Clamp(trim_sink / ias_goal_mps_, 0.0, 0.5));
      wanted_path =
          Clamp(trim_path + kSpeedGain * (eas - ias_goal_mps_) / ias_goal_mps_, -kMaxPathAngle, kMaxPathAngle);
    }
    wanted_g = (std::cos(gamma) + v / (kGravity * kPathTimeConstant) * (wanted_path - gamma)) / std::cos(phi);
  }
  double n = state_.load_factor_g + Clamp(wanted_g - state_.load_factor_g, -kMaxOnset * dt, kMaxOnset * dt);
  // The wing gives no more than its maximum lift; less upside down.
  const double max_g = (eas / StallSpeed(1.0)) * (eas / StallSpeed(1.0));
  n = Clamp(n, -0.6 * max_g, max_g);

  // Drag as the polar's sink: power lost over weight.
  const double sink = (SinkAtLoadFactor(eas, n) + AirbrakeSink(eas, state_.airbrakes)) / root_sigma;
  double dv = -kGravity * sink / v - kGravity * std::sin(gamma);
  if (phase_ == Phase::kAerotow) {
    // The rope: the tug holds the towing speed.
    dv = Clamp((kTowSpeed / root_sigma - v) / 3.0, -1.0, 1.0);
  }
  const double dgamma = kGravity * (n * std::cos(phi) - std::cos(gamma)) / v;
  const double dheading = kGravity * n * std::sin(phi) / (v * std::cos(gamma)) / kDegree;
  v += dv * dt;
  gamma += dgamma * dt;
  state_.heading_deg = std::fmod(state_.heading_deg + dheading * dt + 360.0, 360.0);
  turned_deg_ += std::abs(dheading * dt);

  const double w = AirVerticalSpeed(plan_, state_.x_m, state_.y_m);
  state_.air_vertical_mps = w;
  felt_air_mps_ += (w - felt_air_mps_) * std::min(1.0, dt / kVarioLag);
  const double climb = v * std::sin(gamma) + w;
  state_.x_m += v * std::cos(gamma) * std::sin(state_.heading_deg * kDegree) * dt;
  state_.y_m += v * std::cos(gamma) * std::cos(state_.heading_deg * kDegree) * dt;
  state_.altitude_m += climb * dt;
  state_.vertical_speed_mps = climb;
  state_.load_factor_g = n;

  // Rudder: the pilot's feet lag the roll, and the nose yaws away from the turn.
  sideslip_rad_ += (kAdverseYaw * roll_rate_dps_ * kDegree - sideslip_rad_) * std::min(1.0, dt / kSlipTimeConstant);
  state_.slip = BallRatio(sideslip_rad_, eas, n);

  if (state_.altitude_m < plan_.field_elevation_m) {
    // Touchdown: the wheel takes the weight.
    state_.altitude_m = plan_.field_elevation_m;
    state_.on_ground = true;
    state_.vertical_speed_mps = 0.0;
    state_.load_factor_g = 1.0;
    state_.bank_deg = 0.0;
    state_.slip = 0.0;
    gamma = 0.0;
    sideslip_rad_ = 0.0;
  }
  airspeed_mps_ = v;
  path_angle_rad_ = gamma;
  Report();
}

// The state's derived readings.
void GliderFlight::Report() {
  const double sigma = DensityRatio(state_.altitude_m, plan_.sea_level_pressure_mb);
  state_.true_airspeed_kt = airspeed_mps_ / kKnot;
  state_.indicated_airspeed_kt = airspeed_mps_ * std::sqrt(sigma) / kKnot;
  state_.indicated_altitude_m = IndicatedAltitude(state_.altitude_m, plan_.sea_level_pressure_mb, state_.qnh_mb);
}

// ---- The bench host's variables -----------------------------------------------

std::vector<std::pair<std::uint32_t, double>> HostVariableValues(const FlightState& state) {
  const double units = state.metric ? kMetricUnits : kFeetUnits;
  return {
      {kAirspeedVariable, ToHostUnit(kAirspeedVariable, state.indicated_airspeed_kt, Unit::kKnots)},
      {kVerticalSpeedVariable, ToHostUnit(kVerticalSpeedVariable, state.vertical_speed_mps, Unit::kMetresPerSecond)},
      {kSlipVariable, ToHostUnit(kSlipVariable, state.slip, Unit::kRatio)},
      {kAltitudeVariable, ToHostUnit(kAltitudeVariable, state.indicated_altitude_m, Unit::kMetres, units)},
      {kPressureSettingVariable, ToHostUnit(kPressureSettingVariable, state.qnh_mb, Unit::kMillibars)},
      {kUnitsVariable, units},
      {kLoadFactorVariable, ToHostUnit(kLoadFactorVariable, state.load_factor_g, Unit::kG)},
  };
}

}  // namespace glidepanel
