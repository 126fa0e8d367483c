// A whole panel: a layout read from a panel.cfg, its plug-ins loaded into the
// host, drawn window by window over their backgrounds, and the mouse routed
// from panel coordinates to the gauge under the point. A view draws any box of
// the picture at a pixel size of its own (a screen's own pixels), the gauges'
// geometry staying in picture pixels and the renderer drawing through the
// view's scale, so a larger view is sharp rather than an enlarged picture.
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
// A visible window as placed on the picture: its number as in panel.cfg
// (the NN of [WindowNN]), its title and its box.
struct PlacedWindow {
  int number = 0;
  std::string title;
  int x = 0, y = 0, width = 0, height = 0;
};

struct PlacedGauge {
  std::string module;
  double x = 0, y = 0, width = 0, height = 0;
  int face_width = 0, face_height = 0;
};

// A box of the whole picture, in its pixels, and the size in pixels it is
// drawn at.
struct ViewBox {
  int x = 0, y = 0, width = 0, height = 0;
  int pixel_width = 0, pixel_height = 0;
  friend auto operator<=>(const ViewBox&, const ViewBox&) = default;
};

// One view of a panel and what it drew last, so that the next drawing redraws
// only what moved. The box must lie inside the picture and have a size.
class PanelView {
 public:
  explicit PanelView(ViewBox box);
  const ViewBox& Box() const { return box_; }
  // The view as last drawn (premultiplied), pixel_width x pixel_height.
  const Canvas& Picture() const { return drawn_; }
  // The boxes of the picture the last drawing wrote, each element's where
  // it was and where it is, joined where they overlap (none: nothing).
  const std::vector<PixelBox>& Written() const { return written_; }

 private:
  friend class Panel;
  ViewBox box_;
  double scale_x_, scale_y_;  // view pixels per picture pixel
  Canvas drawn_;
  Canvas dimmed_;  // the backgrounds under the last light, nothing drawn over them
  std::vector<PixelBox> written_;
  std::optional<Tint> ambient_, instruments_;
  // Per window, gauge and element: the picture drawn and the box it covered.
  std::vector<std::vector<std::vector<ElementPicture>>> pictures_;
  std::vector<std::vector<std::vector<pixman_box32_t>>> boxes_;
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
  // Brings a view up to date the same way; returns the box of the view's
  // picture that holds every pixel written (empty: none). A view keeps one
  // renderer: its caches are made for the view's scale.
  PixelBox Draw(GaugeRenderer& renderer, Lighting light, bool panel_lights, PanelView& view);

  // The gauge under a point of the picture, topmost first, and the point in
  // its face pixels (the gauge's mouse boxes scale with its size on the panel).
  std::optional<PanelHit> GaugeAt(double x, double y) const;
  // The same for a whole pixel of the picture, taken at its centre: where a
  // click, hold or hover at that pixel lands.
  std::optional<PanelHit> GaugeAtPixel(int x, int y) const { return GaugeAt(x + 0.5, y + 0.5); }
  // The gauges of the visible windows, in drawing order (topmost last).
  std::vector<PlacedGauge> Layout() const;
  // The visible windows, left to right.
  std::vector<PlacedWindow> Windows() const;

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
  };
  // Brings the view up to date; `changed` gets every pixel written.
  void Update(GaugeRenderer& renderer, Lighting light, bool panel_lights, PanelView& view,
              pixman_region32_t* changed) const;
  void Relight(PanelView& view, Tint ambient, Tint instruments) const;
  void MarkMoved(PanelView& view, std::size_t index, GaugeRenderer& renderer, pixman_region32_t* changed) const;
  void Repaint(PanelView& view, GaugeRenderer& renderer, Tint instruments, pixman_region32_t* changed) const;
  // A window's box on the view, in view pixels, kept to the view.
  static pixman_box32_t WindowBox(const PanelView& view, const Window& window);
  static View ViewOf(const PanelView& view, const Placement& placed);
  // The box of the view a placed gauge may cover, with its needles' sweeps.
  PixelBox Cover(const PanelView& view, const Window& window, const Placement& placed) const;

  PanelConfig config_;
  Host& host_;
  std::vector<std::string> warnings_;
  std::vector<Window> windows_;
  // The whole picture at its own size, behind the Draw that takes a canvas,
  // and the canvas it last wrote.
  std::unique_ptr<PanelView> whole_;
  std::uint64_t kept_ = 0;
};

// A window's background picture drawn at `width` x `height` pixels, scaled
// smoothly over the plain panel colour: from its sharper set (2x/ or 3x/
// beside it, chosen by ChooseZoom) when drawn larger than 1:1 and there is
// one, else from the picture itself. Throws PanelError naming a damaged
// file or a set that is not that many times the picture's size.
Canvas ReadBackgroundAt(const std::filesystem::path& file, int width, int height);
// The picture, or its set, to be drawn `width` x `height`: as read, unscaled.
Canvas ReadBackgroundFor(const std::filesystem::path& file, double width, double height);

// The panel `glidepanel render` draws when given none.
std::filesystem::path DefaultPanel();

}  // namespace glidepanel
