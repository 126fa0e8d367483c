// The main job: a flight flown through a whole panel. Each frame the flight
// sets the host variables, the pilot's hand works the controls on the faces,
// the gauges update, and every so often the panel is drawn into the
// animation. What comes out is a folder a person opens in a browser: the
// animation, stills at telling moments, plots of what the gauges showed
// against what the flight was, the trace, the flight as CSV and the
// variometer's state file.
#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace glidepanel {

// The longest flight flown: a day. A longer one (a recording whose times
// span years) would run for ever; --seconds flies part of it.
constexpr double kMaxFlightSeconds = 24.0 * 3600.0;

struct FlyOptions {
  std::filesystem::path out = "out";
  std::filesystem::path flight;  // a recorded flight (CSV); empty: the built-in flight
  std::filesystem::path panel;   // empty: the default panel
  std::uint32_t frame_ms = 55;   // the host's frame period
  double speedup = 5.0;          // flight seconds per second of animation
  int animation_fps = 10;
  int animation_width = 1120;    // pixels; the stills keep the panel's full size
  double seconds = 0.0;          // stop after this much flight; 0: the whole flight
};

struct FlySummary {
  double flight_seconds = 0.0;
  std::uint64_t host_frames = 0;
  int animation_frames = 0;
  int stills = 0;
  std::vector<std::string> lines;  // "key: value", for the terminal
};

// The vertical speed averaged over the last 36 s, as the variometer's
// history of 359 samples a tenth of a second apart would hold it.
class MovingAverage {
 public:
  static constexpr double kWindowSeconds = 36.0;
  // Adds the value at `t` (not before the last) and returns the average.
  double Add(double t, double value);

 private:
  std::deque<std::pair<double, double>> samples_;
  double sum_ = 0.0;
};

// The best climb a flight names: the highest vertical speed averaged over a
// whole 36 s window that lies in free flight. On tow the glider climbs at
// the tug's rate, which says nothing of the day's thermals; on the ground it
// does not climb at all. A recording does not say when it was on tow, so
// all of it counts.
class BestClimb {
 public:
  struct Climb {
    double mps;            // the average
    double from_s, to_s;   // the window
  };
  // One sample, in time order; `free` when the glider flies on its own
  // (neither on the ground nor on tow).
  void Add(double t, double vertical_speed_mps, bool free);
  // None until a window of free flight has been filled.
  const std::optional<Climb>& Best() const { return best_; }

 private:
  std::optional<double> free_since_;
  MovingAverage average_;
  std::optional<Climb> best_;
};

// Progress while frames are drawn: done out of total host frames.
using FlyProgress = std::function<void(std::uint64_t done, std::uint64_t total)>;

// Flies and writes the folder. The folder's new files appear all at once when
// the run has succeeded (see StagedFolder); a bad flight file, panel or
// output folder is refused before anything is written. Checks for an
// interrupt every frame. Throws std::runtime_error (FlightError, PanelError,
// HostError, OutputFolderError, Interrupted) naming the fault.
FlySummary Fly(const FlyOptions& options, const FlyProgress& progress = {});

}  // namespace glidepanel
