// The main job: a flight flown through a whole panel. Each frame the flight
// sets the host variables, the pilot's hand works the controls on the faces,
// the gauges update, and every so often the panel is drawn into the
// animation. What comes out is a folder a person opens in a browser: the
// animation, stills at telling moments, plots of what the gauges showed
// against what the flight was, the trace, the flight as CSV and the
// variometer's state file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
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

// Progress while frames are drawn: done out of total host frames.
using FlyProgress = std::function<void(std::uint64_t done, std::uint64_t total)>;

// Flies and writes the folder. The folder's new files appear all at once when
// the run has succeeded (see StagedFolder); a bad flight file, panel or
// output folder is refused before anything is written. Checks for an
// interrupt every frame. Throws std::runtime_error (FlightError, PanelError,
// HostError, OutputFolderError, Interrupted) naming the fault.
FlySummary Fly(const FlyOptions& options, const FlyProgress& progress = {});

}  // namespace glidepanel
