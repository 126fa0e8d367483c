// Panel layouts: the panel.cfg form panel designers use to place gauges on a
// panel picture. `[Window Titles]` names the windows; each `[WindowNN]` gives
// its background bitmap, its coordinate space (size_mm) and its gaugeNN lines,
// `Module!Gauge Name, x, y[, width[, height]]`. See the README for the form.
#pragma once

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace glidepanel {

// A fault of a layout, on one line: "FILE:LINE: fault", or "FILE: fault" where
// no line applies.
class PanelError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Caps that keep a panel's pictures in bounded memory: a window of the
// largest size takes 256 MiB a picture, and a panel keeps three of each.
inline constexpr int kMaxWindowSide = 8192;  // size_mm width and height
inline constexpr int kMaxWindows = 64;
inline constexpr int kMaxPanelWidth = 16384;  // the visible windows side by side
inline constexpr int kMaxGaugeSide = 8192;    // a gauge's drawn width and height

// Windows after the first are drawn to its right, this far apart.
inline constexpr int kWindowGap = 12;

struct PanelGauge {
  std::string module;
  std::string gauge_name;  // as written up to the comma, trailing blanks kept: match it with MatchGaugeName
  int x = 0, y = 0;        // top left corner in the window's size_mm space; may be negative
  std::optional<int> width, height;  // none: the gauge's bitmap size; width only: keep the aspect ratio
  int line = 0;                      // of the gaugeNN entry
};

struct PanelWindow {
  int number = 0;  // the NN of [WindowNN]
  std::string title;
  std::filesystem::path background;  // empty: none, a plain dark panel
  int width = 0, height = 0;         // size_mm: the space gauges are placed in; the background is scaled to it
  std::string position;
  bool visible = true;
  std::string ident;
  std::vector<PanelGauge> gauges;  // by gaugeNN
};

struct PanelConfig {
  std::filesystem::path file;
  std::vector<PanelWindow> windows;   // Window00, Window01, ... up to the first gap
  std::vector<std::string> warnings;  // "FILE:LINE: what was ignored"
};

// Reads a layout; `file` names it in messages and is the folder backgrounds
// are found relative to. Throws PanelError for the first bad line.
PanelConfig ParsePanelConfig(std::string_view text, const std::filesystem::path& file);
PanelConfig ReadPanelConfig(const std::filesystem::path& file);

struct GaugeNameMatch {
  std::string name;                    // one of the available names
  std::optional<std::string> warning;  // set when the match was not exact
};

// Finds `wanted`, a gauge name from a layout, among the gauge names `module`
// offers: an exact match first, else the one name equal to it once case and
// trailing blanks are ignored (with a warning naming both). No match, or more
// than one, throws PanelError naming module and gauge; the caller puts the
// layout's "FILE:LINE: " in front of the message and of the warning.
GaugeNameMatch MatchGaugeName(std::string_view module, std::string_view wanted,
                              const std::vector<std::string>& available);

}  // namespace glidepanel
