#include "fly.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>

#include "animation.h"
#include "flight.h"
#include "flight_csv.h"
#include "host.h"
#include "interrupt.h"
#include "output_folder.h"
#include "panel.h"
#include "pilot.h"
#include "render.h"
#include "report.h"
#include "trace.h"

namespace glidepanel {
namespace {

namespace fs = std::filesystem;

// Keeps every event in the trace file and the latest value of each element,
// which is what the gauges show this frame.
class ReadingTrace : public TraceSink {
 public:
  explicit ReadingTrace(std::ostream& out) : file_(out) {}
  void Write(const TraceEvent& event) override {
    file_.Write(event);
    if (event.Type() != "value") return;
    const auto key = std::make_pair(event.Text("module"), static_cast<int>(event.Number("element")));
    last_.insert_or_assign(key, event);
  }
  // The last value event's field, or NaN before the element's first update.
  double Field(const std::string& module, int element, std::string_view field) const {
    const auto found = last_.find({module, element});
    return found == last_.end() ? std::nan("") : found->second.Number(field);
  }

 private:
  StreamTrace file_;
  std::map<std::pair<std::string, int>, TraceEvent> last_;
};

// What each gauge shows, read back from its elements, in the units of the
// flight: the variometer in m/s, the airspeed needles in km/h, the altimeter
// in metres, the acceleration needles in g.
struct Readings {
  double vario_mps, belvan_kmh, belvix_kmh, altimeter_m, load_g, max_g, min_g;
};

constexpr double kKmhPerKnotOnFace = 50.0 / 27.0;  // the airspeed faces' calibration
constexpr double kAltimeterTurnM = 6000.0;        // one turn of the needle, 0 at six o'clock

// The elements read, by their place in each gauge's chain (face 0).
constexpr int kRangeLever = 2, kClimbPointer = 5;      // Orkelo
constexpr int kAirspeedNeedle = 1;                     // Belvan, Belvix
constexpr int kAltitudeNeedle = 2;                     // Pellum
constexpr int kMinNeedle = 1, kMaxNeedle = 2, kLoadNeedle = 3;  // Tarsen

Readings Read(const ReadingTrace& trace) {
  // The range lever's icon: state 0 is the lever up, the 10 m/s range, in
  // which the pointer moves half as far for the same climb.
  const double wide = trace.Field("Orkelo", kRangeLever, "value") == 0.0 ? 2.0 : 1.0;
  const double needle = trace.Field("Pellum", kAltitudeNeedle, "angle");
  return {Convert(trace.Field("Orkelo", kClimbPointer, "value") * wide, Unit::kFeetPerMinute, Unit::kMetresPerSecond),
          trace.Field("Belvan", kAirspeedNeedle, "value") * kKmhPerKnotOnFace,
          trace.Field("Belvix", kAirspeedNeedle, "value") * kKmhPerKnotOnFace,
          std::fmod(needle - 90.0 + 360.0, 360.0) / 360.0 * kAltimeterTurnM,
          Convert(trace.Field("Tarsen", kLoadNeedle, "value"), Unit::kLoadFactorUnits, Unit::kG),
          Convert(trace.Field("Tarsen", kMaxNeedle, "value"), Unit::kLoadFactorUnits, Unit::kG),
          Convert(trace.Field("Tarsen", kMinNeedle, "value"), Unit::kLoadFactorUnits, Unit::kG)};
}

// What an earlier run wrote into its folder, and so all that a new run may
// replace: these files, as regular files, and nothing else.
bool IsFlyOutput(const fs::directory_entry& entry) {
  if (!fs::is_regular_file(entry.symlink_status())) return false;
  const std::string name = entry.path().filename().string();
  for (const char* file : {"index.html", "flight.webp", "trace.jsonl", "flight.csv", "TQ-417.DAT"})
    if (name == file) return true;
  constexpr std::string_view kStill = "still-", kPng = ".png";
  if (!name.starts_with(kStill) || !name.ends_with(kPng)) return false;
  const std::string_view number(name.data() + kStill.size(), name.size() - kStill.size() - kPng.size());
  return !number.empty() && std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The folder the run writes in, put in place of the output folder only when
// the whole run has succeeded. The host's working directory is this folder
// while the flight runs, so the variometer writes its state file here.
class Staging {
 public:
  explicit Staging(const fs::path& out) : previous_(fs::current_path()), folder_(out, IsFlyOutput) {
    fs::current_path(folder_.Dir());
  }
  ~Staging() {
    std::error_code ignored;
    fs::current_path(previous_, ignored);
  }
  Staging(const Staging&) = delete;
  Staging& operator=(const Staging&) = delete;

  const fs::path& Dir() const { return folder_.Dir(); }
  const fs::path& Target() const { return folder_.Target(); }
  void Commit() {
    fs::current_path(previous_);
    folder_.Commit();
  }

 private:
  fs::path previous_;
  StagedFolder folder_;  // removed after the working directory is restored
};

// One instant of the flight as the host gets it, and as it really was.
struct Sample {
  std::vector<std::pair<std::uint32_t, double>> variables;
  std::optional<FlightState> truth;  // the built-in flight only
};

// Fixed decimals; NaN and the infinities by the names the trace gives them,
// so the flight file and the trace read alike.
std::string Format(double value, int decimals) {
  if (!std::isfinite(value)) return NonFiniteName(value);
  std::ostringstream text;
  text.setf(std::ios::fixed);
  text.precision(decimals);
  text << value;
  return text.str();
}

// The shortest text that reads back as the same value, as in the trace but
// without JSON's quotes around the non-finite names.
std::string CsvNumber(double value) { return std::isfinite(value) ? JsonNumber(value) : NonFiniteName(value); }

// The pilot's hand, in the order the flight did things: each action not
// done yet.
void PilotActs(const GliderFlight& flight, std::size_t& done, Host& host, Lighting& light) {
  for (; done < flight.Actions().size(); ++done) PilotPress(flight.Actions()[done].control, host, light);
}

void WriteCsvHeader(std::ostream& csv, bool with_truth) {
  csv << "t,61,65,69,74,75,335,351,vario_reading_mps,asi_reading_kmh,altimeter_reading_m,g_reading,g_max,g_min";
  if (with_truth) csv << ",true_vertical_speed_mps,true_airspeed_kt,true_altitude_m,true_load_factor_g,bank_deg,phase";
  csv << '\n';
}

// One frame of the flight file: time, the host variables, what the gauges
// showed and (built-in flight) the true state.
void WriteCsvRow(std::ostream& csv, double t, const Host& host, const Readings& r,
                 const std::optional<FlightState>& truth) {
  csv << Format(t, 3);
  for (const std::uint32_t id : {61u, 65u, 69u, 74u, 75u, 335u, 351u}) csv << ',' << CsvNumber(host.Variable(id));
  for (const double v : {r.vario_mps, r.belvan_kmh, r.altimeter_m, r.load_g, r.max_g, r.min_g}) csv << ',' << Format(v, 3);
  if (truth)
    csv << ',' << Format(truth->vertical_speed_mps, 3) << ',' << Format(truth->true_airspeed_kt, 2) << ','
        << Format(truth->altitude_m, 2) << ',' << Format(truth->load_factor_g, 3) << ',' << Format(truth->bank_deg, 2)
        << ',' << truth->phase;
  csv << '\n';
}

void CheckOptions(const FlyOptions& options) {
  if (options.frame_ms == 0 || !(options.speedup > 0) || options.animation_fps <= 0 || options.animation_width <= 0)
    throw std::invalid_argument("frame period, speed-up, animation rate and width must be positive");
  if (!std::isfinite(options.speedup) || !std::isfinite(options.seconds) || options.seconds < 0)
    throw std::invalid_argument("speed-up and seconds must be finite numbers, seconds not negative");
  if (options.seconds > kMaxFlightSeconds)
    throw std::invalid_argument("--seconds " + Format(options.seconds, 0) + " is longer than the " +
                                Format(kMaxFlightSeconds, 0) + " s a flight may last");
}

// Seconds to fly: what was asked for, else the recording's span, else the
// built-in flight's longest (it ends when the glider has stopped, a few
// seconds after landing). A recording longer than a day is refused: its
// frames would never end.
double FlightLength(const FlyOptions& options, const std::optional<RecordedFlight>& recorded) {
  constexpr double kBuiltInMaxSeconds = 900.0;
  if (options.seconds > 0) return options.seconds;
  if (!recorded) return kBuiltInMaxSeconds;
  const double span = recorded->EndTime() - recorded->StartTime();
  if (!(span <= kMaxFlightSeconds))
    throw FlightError(recorded->file.string() + ": the flight lasts " + CsvNumber(span) + " s, longer than the " +
                      Format(kMaxFlightSeconds, 0) + " s (24 h) glidepanel flies; --seconds S flies its first S seconds");
  return span;
}

// A whole number of frames from a ratio of durations, checked before it is
// converted: the conversion of a value out of range is undefined.
std::uint64_t FrameCount(double frames, const char* what) {
  constexpr double kMaxFrames = 1e9;
  if (!(frames >= 0 && frames <= kMaxFrames))
    throw std::invalid_argument(std::string(what) + " is out of range: " + Format(frames, 0) + " frames");
  return static_cast<std::uint64_t>(frames);
}

// The plots' data, a point a frame.
struct Series {
  std::vector<PlotPoint> vs, vs_avg, vario, ias, belvan, belvix, alt, altimeter, g, g_main, g_max, g_min;

  std::vector<Plot> Plots() const {
    return {{"Variometer: the pointer shows the climb averaged over 36 s", "time (m:ss)", "vertical speed (m/s)",
             {{"vertical speed", "#8aa4c8", false, vs},
              {"36 s average of it", "#2c7a3f", true, vs_avg},
              {"variometer pointer", "#e0701c", false, vario}}},
            {"Airspeed: both needles against the indicated airspeed", "time (m:ss)", "airspeed (km/h)",
             {{"indicated airspeed", "#555555", true, ias},
              {"front needle (Belvan)", "#1f5fbf", false, belvan},
              {"rear needle (Belvix)", "#bf3f1f", false, belvix}}},
            {"Acceleration: the needle and its drag needles against the load factor", "time (m:ss)", "load factor (g)",
             {{"load factor", "#555555", true, g},
              {"needle", "#1f5fbf", false, g_main},
              {"maximum drag needle", "#bf3f1f", false, g_max},
              {"minimum drag needle", "#2c7a3f", false, g_min}}},
            {"Altimeter: its reading against the altitude", "time (m:ss)", "altitude (m)",
             {{"altitude above sea level", "#555555", true, alt}, {"altimeter", "#1f5fbf", false, altimeter}}}};
  }
};

// The summary's extremes.
struct Extremes {
  BestClimb climb;
  bool knows_tow = false;  // the built-in flight does; a recording does not
  double top = -1e9, most_g = -1e9, least_g = 1e9;

  std::string Climb() const {
    const std::optional<BestClimb::Climb>& best = climb.Best();
    if (!best) return knows_tow ? "none, no 36 s of free flight" : "none, the flight was shorter than 36 s";
    return Format(best->mps, 1) + " m/s over 36 s" + (knows_tow ? " off tow" : "") + ", " + ClockTime(best->from_s, 0) +
           " to " + ClockTime(best->to_s, 0);
  }
};

// Flying on its own: off the ground and off the rope (the flight's phase
// "aerotow" runs from lift-off to the release).
bool FreeFlight(const FlightState& state) { return !state.on_ground && state.phase != "aerotow"; }

// The plots' data and the summary's extremes, a frame at a time.
struct Tally {
  Series series;
  Extremes extremes;
  MovingAverage average;

  void Add(double t, const Host& host, const Readings& r, const std::optional<FlightState>& truth) {
    const double true_vs = truth ? truth->vertical_speed_mps : Convert(host.Variable(kVerticalSpeedVariable), Unit::kFeetPerMinute, Unit::kMetresPerSecond);
    const double ias_kt = host.Variable(kAirspeedVariable);
    const double true_alt = truth ? truth->altitude_m : r.altimeter_m;
    const double true_g = Convert(host.Variable(kLoadFactorVariable), Unit::kLoadFactorUnits, Unit::kG);
    const double avg = average.Add(t, true_vs);
    series.vs.push_back({t, true_vs});
    series.vs_avg.push_back({t, avg});
    series.vario.push_back({t, r.vario_mps});
    series.ias.push_back({t, Convert(ias_kt, Unit::kKnots, Unit::kKilometresPerHour)});
    series.belvan.push_back({t, r.belvan_kmh});
    series.belvix.push_back({t, r.belvix_kmh});
    series.alt.push_back({t, true_alt});
    series.altimeter.push_back({t, r.altimeter_m});
    series.g.push_back({t, true_g});
    series.g_main.push_back({t, r.load_g});
    series.g_max.push_back({t, r.max_g});
    series.g_min.push_back({t, r.min_g});
    extremes.knows_tow = truth.has_value();
    extremes.climb.Add(t, true_vs, !truth || FreeFlight(*truth));
    extremes.top = std::max(extremes.top, true_alt);
    extremes.most_g = std::max(extremes.most_g, true_g);
    extremes.least_g = std::min(extremes.least_g, true_g);
  }
};

std::vector<std::string> SummaryLines(const FlySummary& summary, const Extremes& extremes, const FlyOptions& options) {
  const auto minutes = [](double s) {
    return std::to_string(static_cast<int>(s) / 60) + " min " + std::to_string(static_cast<int>(s) % 60) + " s";
  };
  return {"flight: " + minutes(summary.flight_seconds) + ", " + std::to_string(summary.host_frames) +
              " host frames of " + std::to_string(options.frame_ms) + " ms",
          "highest: " + Format(extremes.top, 0) + " m",
          "best climb: " + extremes.Climb(),
          "load factor: " + Format(extremes.least_g, 2) + " g to " + Format(extremes.most_g, 2) + " g",
          "animation: " + std::to_string(summary.animation_frames) + " frames at " +
              std::to_string(options.animation_fps) + " a second, " + Format(options.speedup, 0) +
              " times as fast as flown",
          "stills: " + std::to_string(summary.stills)};
}

// The smallest box holding both; an empty box holds nothing.
PixelBox Union(const PixelBox& a, const PixelBox& b) {
  if (a.width <= 0 || a.height <= 0) return b;
  if (b.width <= 0 || b.height <= 0) return a;
  const int x = std::min(a.x, b.x), y = std::min(a.y, b.y);
  return {x, y, std::max(a.x + a.width, b.x + b.width) - x, std::max(a.y + a.height, b.y + b.height) - y};
}

// The run's pictures: the animation's frames, and a still when its moment
// has come. The animation is drawn smaller than the stills: encoding is the
// run's main cost and grows with the area.
class Pictures {
 public:
  Pictures(Panel& panel, const FlyOptions& options, const fs::path& dir)
      : panel_(panel),
        dir_(dir),
        picture_(panel.Width(), panel.Height()),
        movie_(std::min(options.animation_width, picture_.Width()),
               static_cast<int>(std::lround(static_cast<double>(picture_.Height()) *
                                            std::min(options.animation_width, picture_.Width()) / picture_.Width()))),
        unplaced_{0, 0, picture_.Width(), picture_.Height()},
        animation_(dir / "flight.webp", movie_.Width(), movie_.Height(), 1000 / options.animation_fps) {}

  // Stills to take: when, and the caption, in order.
  std::vector<std::pair<double, std::string>> pending_stills;

  void Frame(bool animate, double t, bool panel_lights, Lighting light, Report& report) {
    const bool still = !pending_stills.empty() && pending_stills.front().first <= t;
    if (animate || still) unplaced_ = Union(unplaced_, panel_.Draw(renderer_, light, panel_lights, picture_));
    if (animate) AddToAnimation();
    if (still) TakeStill(t, report);
  }
  void Finish() { animation_.Finish(); }
  int AnimationFrames() const { return animation_.Frames(); }

 private:
  void AddToAnimation() {
    if (movie_.Width() == picture_.Width()) {
      animation_.Add(picture_);
    } else {
      GaugeRenderer::Place(picture_, movie_, 0, 0, movie_.Width(), movie_.Height(), unplaced_);
      animation_.Add(movie_);
    }
    unplaced_ = {};
  }

  void TakeStill(double t, Report& report) {
    const std::string file = "still-" + std::to_string(report.stills.size() + 1) + ".png";
    WritePng(picture_, dir_ / file);
    report.stills.push_back({file, pending_stills.front().second, t});
    pending_stills.erase(pending_stills.begin());
  }

  Panel& panel_;
  fs::path dir_;
  GaugeRenderer renderer_;
  Canvas picture_, movie_;
  PixelBox unplaced_;  // changed in the picture since the movie's last frame
  AnimationWriter animation_;
};

}  // namespace

double MovingAverage::Add(double t, double value) {
  samples_.emplace_back(t, value);
  sum_ += value;
  while (samples_.front().first < t - (kWindowSeconds - 0.1)) {
    sum_ -= samples_.front().second;
    samples_.pop_front();
  }
  return sum_ / static_cast<double>(samples_.size());
}

void BestClimb::Add(double t, double vertical_speed_mps, bool free) {
  if (!free) {
    free_since_.reset();
    return;
  }
  if (!free_since_) {
    free_since_ = t;
    average_ = {};
  }
  const double average = average_.Add(t, vertical_speed_mps);
  if (t - *free_since_ >= MovingAverage::kWindowSeconds - 1e-9 && (!best_ || average > best_->mps))
    best_ = Climb{average, t - MovingAverage::kWindowSeconds, t};
}

FlySummary Fly(const FlyOptions& options, const FlyProgress& progress) {
  // Everything that can be refused is read before anything is written.
  CheckOptions(options);
  std::optional<RecordedFlight> recorded;
  if (!options.flight.empty()) {
    recorded = ReadFlightCsv(options.flight);
    for (const std::string& warning : recorded->warnings) std::cerr << "glidepanel: warning: " << warning << '\n';
  }
  const fs::path panel_file = fs::absolute(options.panel.empty() ? DefaultPanel() : options.panel);
  const double dt = options.frame_ms / 1000.0;
  const double length = FlightLength(options, recorded);
  const std::uint64_t total_frames = FrameCount(std::ceil(length / dt), "the flight") + (recorded ? 1 : 0);
  const std::uint64_t frames_per_picture =
      std::max<std::uint64_t>(1, FrameCount(std::round(options.speedup / options.animation_fps / dt), "a picture"));

  Staging staging(options.out);
  std::ofstream trace_file(staging.Dir() / "trace.jsonl", std::ios::binary);
  std::ofstream csv(staging.Dir() / "flight.csv", std::ios::binary);
  if (!trace_file || !csv) throw std::runtime_error(staging.Dir().string() + ": cannot write the flight's files");
  ReadingTrace trace(trace_file);

  HostOptions host_options;
  host_options.frame_period_ms = options.frame_ms;
  Host host(host_options, &trace);
  Panel panel(panel_file, host);
  Pictures pictures(panel, options, staging.Dir());
  GliderFlight flight;
  WriteCsvHeader(csv, !recorded);

  Report report;
  report.title = recorded ? "Replay of " + options.flight.filename().string() : "An evening flight";
  report.animation = "flight.webp";
  Tally tally;
  std::size_t actions_done = 0, moments_done = 0;
  if (recorded)
    for (const double f : {0.2, 0.45, 0.7, 0.95})
      pictures.pending_stills.emplace_back(f * length, Format(f * 100.0, 0) + "% of the way through");
  Lighting light = Lighting::kDay;

  FlySummary summary;
  std::uint64_t frame = 0;
  for (; frame < total_frames; ++frame) {
    ThrowIfInterrupted();
    // Seconds into the flight this frame shows: the built-in flight shows each
    // frame after a step of its model; a recording starts at its first row.
    const double t = recorded ? static_cast<double>(frame) * dt : static_cast<double>(frame + 1) * dt;
    Sample sample;
    if (recorded) {
      sample.variables = recorded->Sample(recorded->StartTime() + t);
    } else {
      const FlightState& state = flight.Step(dt);
      sample.variables = HostVariableValues(state);
      sample.truth = state;
      PilotActs(flight, actions_done, host, light);
      for (; moments_done < flight.Moments().size(); ++moments_done)
        pictures.pending_stills.emplace_back(flight.Moments()[moments_done].t, flight.Moments()[moments_done].caption);
    }
    for (const auto& [id, value] : sample.variables) host.SetVariable(id, value);
    host.Frame();
    const Readings r = Read(trace);

    WriteCsvRow(csv, recorded ? recorded->StartTime() + t : t, host, r, sample.truth);
    tally.Add(t, host, r, sample.truth);
    pictures.Frame(frame % frames_per_picture == 0, t, host.PanelLights(), light, report);
    if (progress) progress(frame + 1, total_frames);
    if (!recorded && options.seconds <= 0 && flight.Finished()) {
      ++frame;
      break;
    }
  }
  pictures.Finish();
  ThrowIfInterrupted();
  trace_file.close();
  csv.close();
  if (!trace_file || !csv) throw std::runtime_error(staging.Dir().string() + ": writing the trace or the flight file failed");

  summary.flight_seconds = static_cast<double>(frame) * dt;
  summary.host_frames = host.FrameNumber();
  summary.animation_frames = pictures.AnimationFrames();
  summary.stills = static_cast<int>(report.stills.size());
  summary.lines = SummaryLines(summary, tally.extremes, options);
  for (const std::string& line : summary.lines) {
    const auto colon = line.find(':');
    report.summary.push_back({line.substr(0, colon), line.substr(colon + 2)});
  }
  report.plots = tally.series.Plots();
  WriteReport(staging.Dir(), report);
  staging.Commit();
  return summary;
}

}  // namespace glidepanel
