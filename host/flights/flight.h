// The built-in flight: an evening flight of a standard-class glider, flown by
// integrating point-mass equations, that gives the gauges something true to
// show. Aerotow to 600 m, a thermal found off-centre and then centred, a fast
// cruise through sinking air with a pull-up and a push-over, a strong second
// thermal, home with the airbrakes, a circuit and the landing at dusk. About
// ten minutes. No randomness: the same time step flies the same flight.
//
// The glider is a point with an airspeed, a flight path angle, a heading and a
// bank. The pilot chooses a load factor (elevator), a roll rate (ailerons) and
// the airbrakes; lift, drag from the speed polar and gravity do the rest, and
// the air's own vertical motion (thermals and sink) carries the glider up or
// down. The air does not move sideways.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "variables.h"

namespace glidepanel {

// ---- The standard atmosphere ------------------------------------------------

constexpr double kStandardPressureMb = 1013.25;

// Static pressure at `altitude_m` above mean sea level in a standard
// atmosphere whose sea-level pressure is `sea_level_mb`:
// p = p0 (1 - 2.25577e-5 h)^5.25588.
double PressureAtAltitude(double altitude_m, double sea_level_mb);
// Its inverse: the altitude at which that atmosphere has `pressure_mb`.
double AltitudeAtPressure(double pressure_mb, double sea_level_mb);
// What a pressure altimeter set to `setting_mb` reads at `true_altitude_m` on
// a day whose sea-level pressure is `day_sea_level_mb`: the altitude at which
// the setting's standard atmosphere has the static pressure outside. Set to
// the day's pressure (QNH) it reads the true altitude.
double IndicatedAltitude(double true_altitude_m, double day_sea_level_mb, double setting_mb);
// Air density at `altitude_m` over the standard sea-level density, with the
// standard temperature (15 °C at sea level, 6.5 K less per km).
double DensityRatio(double altitude_m, double day_sea_level_mb);

// ---- The glider ---------------------------------------------------------------
// Speeds are equivalent airspeeds, m/s, sinks in m/s (positive down), both at
// sea level.

// Sink of the clean glider in straight flight: the quadratic through three
// points of a standard-class polar, 0.60 m/s at 75 km/h, 1:38 at 95 km/h and
// 2.0 m/s at 180 km/h. Its bottom (0.58 m/s at 62 km/h) lies below the stall.
double PolarSink(double airspeed_mps);
// The same at load factor `load_factor_g`. The induced part of the sink (from
// a 15 m span) grows with the square of the lift, the rest of the drag does
// not; so at the same lift coefficient, the speed scaled by sqrt(n), the sink
// grows about as n^1.5, and a push-over to negative g still costs drag.
double SinkAtLoadFactor(double airspeed_mps, double load_factor_g);
// The airspeed at which the wing stalls at `load_factor_g`; it grows as
// sqrt(n). About 66 km/h at 1 g.
double StallSpeed(double load_factor_g);
// Load factor of a level, coordinated turn at `bank_deg`: 1 / cos(bank).
double TurnLoadFactor(double bank_deg);
// Radius of that turn at true airspeed `airspeed_mps`: v^2 / (g tan(bank)).
double TurnRadius(double airspeed_mps, double bank_deg);

// ---- The day -------------------------------------------------------------------

// A column of rising (core > 0) or sinking (core < 0) air with a Gaussian
// profile, w(r) = core * exp(-(r / radius)^2), r the horizontal distance from
// its centre. Positions in metres east (x) and north (y) of the field.
struct AirColumn {
  double x_m = 0.0, y_m = 0.0;
  double core_mps = 0.0;
  double radius_m = 0.0;
};

struct FlightPlan {
  double field_elevation_m = 120.0;
  // The day's QNH. The altimeter starts at the standard 1013.25 and its knob
  // moves in 1 mbar steps, so the day's pressure is five steps below.
  double sea_level_pressure_mb = 1008.25;
  double release_height_m = 600.0;  // above the field
  AirColumn first_thermal;          // moderate, found off-centre
  AirColumn second_thermal;         // strong: the variometer goes to its 10 m/s range
  std::vector<AirColumn> sink;      // sinking air on the way
};

FlightPlan DefaultFlightPlan();

// The air's vertical speed at a place, m/s, rising positive.
double AirVerticalSpeed(const FlightPlan& plan, double x_m, double y_m);

// ---- What the flight gives ---------------------------------------------------

struct FlightState {
  double t = 0.0;                         // s since the flight began
  std::string phase;                      // "takeoff roll", "aerotow", ..., "landing roll", "stopped"
  double true_airspeed_kt = 0.0;
  double indicated_airspeed_kt = 0.0;     // TAS * sqrt(rho / rho0)
  double vertical_speed_mps = 0.0;        // true, instantaneous, climb positive
  double altitude_m = 0.0;                // true, above mean sea level
  double indicated_altitude_m = 0.0;      // what the altimeter reads at its setting
  double qnh_mb = kStandardPressureMb;    // the altimeter's pressure setting
  double load_factor_g = 1.0;             // normal load factor: what an accelerometer reads
  double bank_deg = 0.0;                  // right wing down positive
  double heading_deg = 90.0;              // clockwise from north
  double slip = 0.0;                      // the ball: lateral / normal specific force, positive = ball right
  double air_vertical_mps = 0.0;          // the air's own vertical motion where the glider is
  double airbrakes = 0.0;                 // 0 closed to 1 fully out
  double x_m = 0.0, y_m = 0.0;            // east and north of the field
  bool metric = true;                     // the altimeter shows metres, else feet
  bool daylight = true;                   // false from dusk on
  bool on_ground = true;
};

// What the pilot does to the panel. One action per step of a knob (the
// pressure knob: one per millibar), so a host can hold a knob for as many
// steps as there are actions in a row.
enum class PilotControl {
  kPressureUp,        // altimeter knob: setting +1 mbar
  kPressureDown,      // altimeter knob: setting -1 mbar
  kUnitsMetric,       // altimeter in metres (host variable 335 = 2)
  kUnitsFeet,         // altimeter in feet (335 = 0)
  kVarioRestart,      // variometer restart switch: the average starts afresh
  kRangeLever10,      // variometer range lever up: 10 m/s
  kRangeLever5,       // variometer range lever down: 5 m/s
  kSKnobUp,           // variometer S knob, one step
  kSKnobDown,
  kVKnobUp,           // variometer V knob, one step
  kVKnobDown,
  kDragNeedleReset,   // acceleration gauge: drag needles back to the g needle
  kDusk,              // no control: it is getting dark
  kPanelLightsOn,     // the panel light switch
};

struct PilotAction {
  double t = 0.0;
  PilotControl control = PilotControl::kDusk;
};

// A moment worth a still picture.
struct Moment {
  double t = 0.0;
  std::string caption;
};

class GliderFlight {
 public:
  // Steps longer than this would let the pilot's controls overshoot.
  static constexpr double kMaxStep = 0.2;  // s

  explicit GliderFlight(FlightPlan plan = DefaultFlightPlan());

  // Flies `dt_s` seconds on, a fixed step chosen by the caller in (0,
  // kMaxStep] (std::invalid_argument otherwise), and returns the new state.
  // Once Finished the glider stands still and only the clock moves on.
  const FlightState& Step(double dt_s);
  const FlightState& State() const { return state_; }
  // Landed and rolled to a stop.
  bool Finished() const;
  // Actions and moments so far, in time order. Each is recorded at the end of
  // the step that reaches its time, so a caller sees it right after that step.
  const std::vector<PilotAction>& Actions() const { return actions_; }
  const std::vector<Moment>& Moments() const { return moments_; }
  const FlightPlan& Plan() const { return plan_; }

 private:
  enum class Phase;
  static const char* Name(Phase phase);

  void Fly(double dt);
  // The pilot's decisions for the phase the flight is in, by stage:
  // launch, first thermal, across country, home.
  void Steer();
  void SteerLaunch(double height, double eas);
  void SteerFirstThermal();
  void SteerCrossCountry(double eas);
  void SteerHome(double height);
  void Report();
  void Enter(Phase phase);
  double InPhase() const;
  double DistanceTo(double x_m, double y_m) const;
  double BankTowards(double x_m, double y_m, double max_bank_deg) const;
  void HoldDescent(double descent_mps);
  // An action or moment `delay_s` from now; `steps` knob steps one
  // kKnobStepInterval apart.
  void Schedule(double delay_s, PilotControl control, int steps = 1);
  void Mark(double delay_s, std::string caption);
  void Act(PilotControl control);

  FlightPlan plan_;
  FlightState state_;
  std::vector<PilotAction> actions_;
  std::vector<Moment> moments_;
  std::multimap<double, PilotControl> scheduled_;
  std::multimap<double, std::string> pending_moments_;

  // The glider beyond what FlightState shows.
  double airspeed_mps_ = 0.0;    // true
  double path_angle_rad_ = 0.0;  // relative to the air
  double sideslip_rad_ = 0.0;    // wind from the right positive
  double roll_rate_dps_ = 0.0;
  double turned_deg_ = 0.0;      // heading change since last zeroed

  // The pilot: what the controls are to achieve, set by Steer, flown by Fly.
  Phase phase_;
  double phase_start_s_ = 0.0;
  double target_bank_deg_ = 0.0;
  double target_ias_mps_ = 0.0;    // the airspeed wanted...
  double ias_goal_mps_ = 0.0;      // ...and the one aimed at meanwhile, moving smoothly
  bool climb_mode_ = false;        // aerotow and flare: a climb rate instead of a speed
  double target_climb_mps_ = 0.0;
  bool load_factor_mode_ = false;  // pull-up and push-over: a load factor instead
  double commanded_g_ = 1.0;
  double airbrake_target_ = 0.0;
  double felt_air_mps_ = 0.0;      // the air's motion as the pilot has sensed it lately
  std::size_t tow_waypoint_ = 0;
  double straight_until_s_ = 0.0;  // centring: wings level until then
  bool range_lever_up_ = false;
};

// ---- The bench host's variables -----------------------------------------------

// The flight's readings as host variables (variables.h), in the host's units:
// the indicated airspeed, the true vertical speed, the ball, the indicated
// altitude in the units the altimeter shows, its pressure setting, the units
// selection and the load factor.
std::vector<std::pair<std::uint32_t, double>> HostVariableValues(const FlightState& state);

}  // namespace glidepanel
