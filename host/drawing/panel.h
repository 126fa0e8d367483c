// A whole panel: a layout read from a panel.cfg, its plug-ins loaded into the
// host, drawn window by window over their backgrounds, and the mouse routed
// from panel coordinates to the gauge under the point.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "panel_config.h"
#include "picture.h"
#include "render.h"

namespace glidepanel {

class Host;

struct PanelHit {
  std::string module;
  int x = 0, y = 0;  // face pixels of that gauge
};

// A gauge as placed on the picture: its box and the size of its face, so a
// face pixel (fx, fy) lies at x + fx * width / face_width, and so on.
struct PlacedGauge {
  std::string module;
  double x = 0, y = 0, width = 0, height = 0;
  int face_width = 0, face_height = 0;
};

class Panel {
 public:
  // Reads the layout, loads every plug-in it names that is not loaded yet, and
  // places the gauges. Throws PanelError naming the file, line and fault.
  Panel(const std::filesystem::path& file, Host& host);
  // The same from a layout already read (an edited one).
  Panel(PanelConfig config, Host& host);
  ~Panel();

  const PanelConfig& Config() const { return config_; }
  // Warnings of the layout and of the name matching, "FILE:LINE: ...".
  const std::vector<std::string>& Warnings() const { return warnings_; }

  // The size of the whole picture: the visible windows side by side.
  int Width() const;
  int Height() const;

  // Draws the visible windows under the light of day, dusk or night. The
  // panel lights light the instruments, not the panel around them nor the
  // sky outside: backgrounds take the light alone, gauges the light and the
  // lamps, bright elements keep their colours. The panel keeps what it drew
  // last: only the boxes that moved elements left and entered are drawn
  // again. `out` is written whole the first time and whenever it is another
  // canvas or the light changed; given the canvas it drew into last time,
  // which must still hold that picture, only those boxes are written.
  // Returns the box of `out` that holds every pixel written (empty: none).
  PixelBox Draw(GaugeRenderer& renderer, Lighting light, bool panel_lights, Canvas& out);

  // The gauge under a point of the picture, topmost first, and the point in
  // its face pixels (the gauge's mouse boxes scale with its size on the panel).
  std::optional<PanelHit> GaugeAt(double x, double y) const;
  // The same for a whole pixel of the picture, taken at its centre: where a
  // click, hold or hover at that pixel lands.
  std::optional<PanelHit> GaugeAtPixel(int x, int y) const { return GaugeAt(x + 0.5, y + 0.5); }
  // The gauges of the visible windows, in drawing order (topmost last).
  std::vector<PlacedGauge> Layout() const;

 private:
  struct Placement {
    std::string module;
    double x, y, width, height;  // on the whole picture
    int face_width, face_height;
  };
  struct Window {
    const PanelWindow* layout;
    int left;  // on the whole picture
    std::shared_ptr<Canvas> background;  // at the window's size, undimmed; null: plain
    std::vector<Placement> gauges;
    // What was drawn last, for redrawing only what changed.
    std::shared_ptr<Canvas> drawn;
    std::shared_ptr<Canvas> dimmed;  // the background under the last tint
    std::optional<Tint> ambient, instruments;
    std::vector<std::vector<ElementPicture>> pictures;  // per gauge and element, as drawn
    std::vector<std::vector<pixman_box32_t>> boxes;      // where each was drawn on the window
  };
  // Brings the window up to date; `changed` gets the pixels that changed, in
  // the window's coordinates.
  void DrawWindow(Window& window, GaugeRenderer& renderer, Tint ambient, Tint instruments, pixman_region32_t* changed);
  void Relight(Window& window, Tint ambient, Tint instruments) const;
  void MarkMoved(Window& window, GaugeRenderer& renderer, pixman_region32_t* changed) const;
  void Repaint(Window& window, GaugeRenderer& renderer, Tint instruments, pixman_region32_t* changed) const;
  static View ViewOf(const Window& window, const Placement& placed);
  // The box of the window a placed gauge may cover, with its needles' sweeps.
  PixelBox Cover(const Window& window, const Placement& placed) const;

  PanelConfig config_;
  Host& host_;
  std::vector<std::string> warnings_;
  std::vector<Window> windows_;
  // The canvas drawn into last, and the light around the windows then.
  std::uint64_t kept_ = 0;
  std::optional<Tint> kept_ambient_;
};

// The panel `glidepanel render` draws when given none.
std::filesystem::path DefaultPanel();

}  // namespace glidepanel
