/*
 * Lays out windows side by side from a panel configuration, each with an optional background and
 * gauges loaded through the Host, and draws them onto pixman canvases by repainting only what
 * changed. A PanelView holds one scale and origin, its dimmed backgrounds, its drawn picture and,
 * for each gauge element, the picture and pixel box it last drew. Update relights the view when
 * the light changes, lets MarkMoved collect the boxes of changed elements, then has Repaint redraw
 * backgrounds and gauges inside those boxes alone. Draw either copies a lazily built full-size
 * view into a caller's canvas or updates a caller's view. GaugeAt, Layout and Windows report the
 * same geometry for input and the page.
 */
#include "panel.h"

#include <algorithm>
#include <cmath>
#include <span>
#include <vector>

#include "background.h"
#include "host.h"

#ifndef GLIDEPANEL_DEFAULT_PANEL
#error "the build names the default panel layout"
#endif

namespace glidepanel {

// The path the build supplies through GLIDEPANEL_DEFAULT_PANEL; compilation stops without it.
std::filesystem::path DefaultPanel() { return GLIDEPANEL_DEFAULT_PANEL; }

namespace {

constexpr std::uint32_t kBackdrop = 0xFF101214;     // between and around windows
constexpr std::uint32_t kPlainPanel = 0xFF2A2D30;   // a window without a background

// A background picture at its own size: PNG (any colour type) or an 8-bit BMP.
Canvas ReadBackground(const std::filesystem::path& path, GaugeRenderer& renderer) {
  // Only these two spellings go to the BMP reader; any other extension, ".Bmp" included, is read
  // as PNG.
  if (path.extension() == ".bmp" || path.extension() == ".BMP") {
    const IndexedImage image = ReadBmp(path);
    Canvas canvas(image.width, image.height);
    // SRC compositing copies the renderer's picture of the indexed image onto the canvas
    // unblended.
    pixman_image_composite32(PIXMAN_OP_SRC, renderer.Picture(image, false, Tint{}), nullptr, canvas.Image(), 0, 0, 0,
                             0, 0, 0, image.width, image.height);
    return canvas;
  }
  BackgroundPixels image = ReadPng(path);
  Canvas canvas(image.width, image.height);
  // pixman wraps image.argb without copying, so the source is released before image goes out of
  // scope; the stride is four bytes a pixel.
  pixman_image_t* source = pixman_image_create_bits(PIXMAN_a8r8g8b8, canvas.Width(), canvas.Height(), image.argb.data(),
                                                    canvas.Width() * 4);
  pixman_image_composite32(PIXMAN_OP_SRC, source, nullptr, canvas.Image(), 0, 0, 0, 0, 0, 0, canvas.Width(),
                           canvas.Height());
  pixman_image_unref(source);
  return canvas;
}

}  // namespace

Canvas ReadBackgroundFor(const std::filesystem::path& file, double width, double height) {
  GaugeRenderer loader;
  Canvas picture = ReadBackground(file, loader);
  std::vector<int> zooms;
  const auto sets = SharperFiles(file);
  for (const SharperPicture& set : sets) zooms.push_back(set.zoom);
  // The wanted factor is the larger of the two stretches: a 400 x 300 picture drawn 800 x 600 asks
  // for 2.0. ChooseZoom picks among the zooms of the sharper sets found for the file.
  const int zoom = ChooseZoom(std::max(width / picture.Width(), height / picture.Height()), zooms);
  // A zoom of 1 means the base picture serves.
  if (zoom == 1) return picture;
  const auto& sharper_file = std::find_if(sets.begin(), sets.end(), [zoom](const auto& set) { return set.zoom == zoom; })->file;
  Canvas sharper = ReadBackground(sharper_file, loader);
  // A set painted from another drawing would shift the gauges' surroundings.
  if (sharper.Width() != picture.Width() * zoom || sharper.Height() != picture.Height() * zoom)
    throw PanelError(sharper_file.string() + ": " + std::to_string(sharper.Width()) + " x " +
                     std::to_string(sharper.Height()) + " pixels, not " + std::to_string(zoom) + " times the " +
                     std::to_string(picture.Width()) + " x " + std::to_string(picture.Height()) + " of " +
                     file.string());
  // Only an exact multiple gets here: at zoom 2, a 400 x 300 base needs an 800 x 600 set.
  return sharper;
}

Canvas ReadBackgroundAt(const std::filesystem::path& file, int width, int height) {
  const Canvas chosen = ReadBackgroundFor(file, width, height);
  Canvas scaled(width, height);
  // Cleared first, so the canvas starts as the plain panel colour under the placed picture.
  scaled.Clear(kPlainPanel);
  GaugeRenderer::Place(chosen, scaled, 0, 0, width, height);
  return scaled;
}

namespace {

// An opaque colour under the tint.
std::uint32_t Dimmed(std::uint32_t argb, Tint tint) {
  // Scales one 8-bit channel by its clamped factor and rounds: 0x80 at 0.5 gives 64.
  const auto channel = [argb](int shift, double f) {
    return static_cast<std::uint32_t>(std::lround((argb >> shift & 0xFF) * std::clamp(f, 0.0, 1.0))) << shift;
  };
  return 0xFF000000u | channel(16, tint.r) | channel(8, tint.g) | channel(0, tint.b);
}

// Two pictures are drawn the same when angle, offsets, state and rotation are all equal; MarkMoved
// skips such elements.
bool Same(const ElementPicture& a, const ElementPicture& b) {
  return a.angle == b.angle && a.offset_x == b.offset_x && a.offset_y == b.offset_y && a.state == b.state &&
         a.rotation == b.rotation;
}

// A pixman region that frees itself.
struct Region {
  Region() { pixman_region32_init(&region); }
  ~Region() { pixman_region32_fini(&region); }
  Region(const Region&) = delete;
  Region& operator=(const Region&) = delete;
  pixman_region32_t region;
};

// Multiplies every colour of `canvas` by the tint.
void Dim(Canvas& canvas, Tint tint) {
  // A default Tint leaves the canvas as it is.
  if (tint == Tint{}) return;
  const auto channel = [](double f) { return static_cast<std::uint16_t>(std::lround(std::clamp(f, 0.0, 1.0) * 65535)); };
  // Factors become 16-bit channels, with 1.0 as 65535. With an opaque source, MULTIPLY leaves each
  // opaque pixel as its channels times the tint.
  const pixman_color_t colour{channel(tint.r), channel(tint.g), channel(tint.b), 0xFFFF};
  pixman_image_t* solid = pixman_image_create_solid_fill(&colour);
  pixman_image_composite32(PIXMAN_OP_MULTIPLY, solid, nullptr, canvas.Image(), 0, 0, 0, 0, 0, 0, canvas.Width(),
                           canvas.Height());
  pixman_image_unref(solid);
}

}  // namespace

Panel::Panel(const std::filesystem::path& file, Host& host) : Panel(ReadPanelConfig(file), host) {}

Panel::Panel(PanelConfig config, Host& host) : config_(std::move(config)), host_(host) {
  // Copied so that gauge-name warnings can be appended without touching the configuration.
  warnings_ = config_.warnings;
  // The panel x where the next visible window begins.
  int left = 0;
  for (const PanelWindow& layout : config_.windows) {
    Window window{&layout, left, nullptr, {}};
    if (!layout.background.empty())
      window.background = std::make_shared<Canvas>(ReadBackgroundAt(layout.background, layout.width, layout.height));
    for (const PanelGauge& entry : layout.gauges) {
      // Prefix "FILE:LINE: " for every message about this entry.
      const std::string where = config_.file.string() + ":" + std::to_string(entry.line) + ": ";
      const Gauge* gauge = nullptr;
      // A module already loaded is reused, the last match in Host order, so a module placed twice
      // shares one Gauge.
      for (const auto& loaded : host.Gauges())
        if (loaded->Module() == entry.module) gauge = loaded.get();
      // A PanelError keeps its message under the prefix; any other exception is reported as a
      // failure to load the module.
      try {
        if (gauge == nullptr) gauge = &host.Load(entry.module);
        const auto match = MatchGaugeName(entry.module, entry.gauge_name, {std::string(gauge->Name())});
        if (match.warning) warnings_.push_back(where + *match.warning);
      } catch (const PanelError& error) {
        throw PanelError(where + error.what());
      } catch (const std::exception& error) {
        throw PanelError(where + "cannot load " + entry.module + ": " + error.what());
      }
      const PixelSize face = gauge->FaceSize();
      // A width alone keeps the face's aspect: face 200 x 100 with width 300 gives height 150.
      // With neither set, the face size is used.
      const double width = entry.width ? *entry.width : face.width;
      const double height = entry.height ? *entry.height
                            : entry.width ? *entry.width * static_cast<double>(face.height) / face.width
                                          : face.height;
      if (width > kMaxGaugeSide || height > kMaxGaugeSide)
        throw PanelError(where + entry.module + " would be drawn " + std::to_string(std::lround(width)) + " x " +
                         std::to_string(std::lround(height)) + " pixels, more than " + std::to_string(kMaxGaugeSide) +
                         " either way");
      // x moves into panel coordinates by the window's left. y needs no shift, since every
      // window's top is panel y 0.
      window.gauges.push_back({entry.module, static_cast<double>(left + entry.x), static_cast<double>(entry.y), width,
                               height, face.width, face.height});
    }
    // A hidden window takes no room, yet stays in windows_ so indices match the configuration's
    // windows.
    if (layout.visible) left += layout.width + kWindowGap;
    windows_.push_back(std::move(window));
  }
}

Panel::~Panel() = default;

int Panel::Width() const {
  int width = 0;
  // Lefts only grow, so the last visible window ends furthest right. The minimum of 1 keeps
  // canvases non-empty.
  for (const auto& window : windows_)
    if (window.layout->visible) width = window.left + window.layout->width;
  return std::max(width, 1);
}

int Panel::Height() const {
  int height = 1;
  for (const auto& window : windows_)
    if (window.layout->visible) height = std::max(height, window.layout->height);
  return height;
}

// Pixels per panel unit: a box 500 units wide shown in 1000 pixels scales by 2.
PanelView::PanelView(ViewBox box)
    : box_(box),
      scale_x_(static_cast<double>(box.pixel_width) / box.width),
      scale_y_(static_cast<double>(box.pixel_height) / box.height),
      drawn_(box.pixel_width, box.pixel_height),
      dimmed_(box.pixel_width, box.pixel_height) {}

PixelBox Panel::Draw(GaugeRenderer& renderer, Lighting light, bool panel_lights, Canvas& out) {
  // The full panel at 1:1, built on the first call.
  if (whole_ == nullptr) whole_ = std::make_unique<PanelView>(ViewBox{0, 0, Width(), Height(), Width(), Height()});
  Region changed;
  Update(renderer, light, panel_lights, *whole_, &changed.region);
  // A canvas whose Serial differs from the one kept gets the whole picture; the same canvas again
  // gets only the changed pixels.
  const bool whole = out.Serial() != kept_;
  kept_ = out.Serial();
  if (whole) {
    out.CopyFrom(whole_->Picture());
    return {0, 0, out.Width(), out.Height()};
  }
  // Nothing changed: an empty box is returned and out is untouched.
  if (!pixman_region32_not_empty(&changed.region)) return {};
  // The changed pixels alone: their bounding box may span the picture (two
  // gauges far apart), the changes themselves are a few small boxes.
  pixman_image_set_clip_region32(out.Image(), &changed.region);
  out.CopyFrom(whole_->Picture());
  pixman_image_set_clip_region32(out.Image(), nullptr);
  const pixman_box32_t* box = pixman_region32_extents(&changed.region);
  return {box->x1, box->y1, box->x2 - box->x1, box->y2 - box->y1};
}

PixelBox Panel::Draw(GaugeRenderer& renderer, Lighting light, bool panel_lights, PanelView& view) {
  Region changed;
  Update(renderer, light, panel_lights, view, &changed.region);
  if (!pixman_region32_not_empty(&changed.region)) return {};
  const pixman_box32_t* box = pixman_region32_extents(&changed.region);
  return {box->x1, box->y1, box->x2 - box->x1, box->y2 - box->y1};
}

void Panel::Update(GaugeRenderer& renderer, Lighting light, bool panel_lights, PanelView& view,
                   pixman_region32_t* changed) const {
  const Tint ambient = LightingTint(light, false);
  // Backgrounds take the ambient tint alone; gauges also follow the panel lights.
  const Tint instruments = LightingTint(light, panel_lights);
  if (view.ambient_ != ambient || view.instruments_ != instruments) {
    // Relight also clears the recorded pictures, so the MarkMoved pass below records every gauge
    // afresh.
    Relight(view, ambient, instruments);
    pixman_region32_union_rect(changed, changed, 0, 0, static_cast<unsigned>(view.box_.pixel_width),
                               static_cast<unsigned>(view.box_.pixel_height));
  }
  for (std::size_t i = 0; i < windows_.size(); ++i) {
    if (!windows_[i].layout->visible) continue;
    MarkMoved(view, i, renderer, changed);
  }
  // written_ lists only this call's repainted rectangles, and is empty when nothing changed.
  view.written_.clear();
  if (!pixman_region32_not_empty(changed)) return;
  Repaint(view, renderer, instruments, changed);
  int count = 0;
  const pixman_box32_t* boxes = pixman_region32_rectangles(changed, &count);
  for (const pixman_box32_t& b : std::span(boxes, static_cast<std::size_t>(count)))
    view.written_.push_back({b.x1, b.y1, b.x2 - b.x1, b.y2 - b.y1});
}

// Clamped to the view: window left 300, width 200, view x 250 and scale 2 give columns 100 to 500.
// The top is -box.y because windows start at panel y 0.
pixman_box32_t Panel::WindowBox(const PanelView& view, const Window& window) {
  const ViewBox& box = view.box_;
  const auto at = [](double value, int side) {
    return static_cast<int>(std::clamp(std::round(value), 0.0, static_cast<double>(side)));
  };
  return {at((window.left - box.x) * view.scale_x_, box.pixel_width), at(-box.y * view.scale_y_, box.pixel_height),
          at((window.left + window.layout->width - box.x) * view.scale_x_, box.pixel_width),
          at((window.layout->height - box.y) * view.scale_y_, box.pixel_height)};
}

// Everything a gauge may draw: the renderer's extent in face pixels mapped through its view, grown
// a pixel each side and clamped to one pixel beyond its window.
PixelBox Panel::Cover(const PanelView& view, const Window& window, const Placement& placed) const {
  const PixelBox extent = GaugeRenderer::Extent(host_.GaugeOf(placed.module));
  const View through = ViewOf(view, placed);
  const double x = through.x + extent.x * through.scale_x;
  const double y = through.y + extent.y * through.scale_y;
  // A pixel more on every side for the filters' blending at the edges; kept
  // to the window in doubles, since a needle far off it could overflow an int.
  const pixman_box32_t area = WindowBox(view, window);
  const auto clip = [](double value, int low, int high) { return static_cast<int>(std::clamp(value, low - 1.0, high + 1.0)); };
  const int left = clip(std::floor(x) - 1, area.x1, area.x2);
  const int top = clip(std::floor(y) - 1, area.y1, area.y2);
  return {left, top, clip(std::ceil(x + extent.width * through.scale_x) + 1, area.x1, area.x2) - left,
          clip(std::ceil(y + extent.height * through.scale_y) + 1, area.y1, area.y2) - top};
}

// Maps face pixels to view pixels: a face 100 wide placed 150 wide in a view of scale 2 gives
// scale 3.
View Panel::ViewOf(const PanelView& view, const Placement& placed) {
  const ViewBox& box = view.box_;
  return {view.scale_x_ * placed.width / placed.face_width, view.scale_y_ * placed.height / placed.face_height,
          (placed.x - box.x) * view.scale_x_, (placed.y - box.y) * view.scale_y_};
}

// The backgrounds under a new light, dimmed once, and nothing drawn over
// them. At the picture's own scale a window takes its background as scaled
// for the picture; at another, the artwork's set for that scale is scaled
// once for the view.
void Panel::Relight(PanelView& view, Tint ambient, Tint instruments) const {
  Canvas& dimmed = view.dimmed_;
  dimmed.Clear(Dimmed(kBackdrop, ambient));
  // Exact comparison: only an unscaled view reuses the stored backgrounds.
  const bool own_scale = view.scale_x_ == 1.0 && view.scale_y_ == 1.0;
  for (const Window& window : windows_) {
    if (!window.layout->visible) continue;
    const pixman_box32_t area = WindowBox(view, window);
    // A window wholly outside the view has nothing to paint.
    if (area.x2 <= area.x1 || area.y2 <= area.y1) continue;
    Region clip;
    pixman_region32_union_rect(&clip.region, &clip.region, area.x1, area.y1, static_cast<unsigned>(area.x2 - area.x1),
                              static_cast<unsigned>(area.y2 - area.y1));
    // The clip keeps Clear and compositing inside this window's box.
    pixman_image_set_clip_region32(dimmed.Image(), &clip.region);
    if (window.background == nullptr) {
      dimmed.Clear(Dimmed(kPlainPanel, ambient));
    } else if (own_scale) {
      // Copies the stored background 1:1 to the window's place in the view.
      pixman_image_composite32(PIXMAN_OP_SRC, window.background->Image(), nullptr, dimmed.Image(), 0, 0, 0, 0,
                               window.left - view.box_.x, -view.box_.y, window.layout->width, window.layout->height);
      Dim(dimmed, ambient);
    } else {
      // The plain colour goes under the placed picture and is dimmed with it.
      dimmed.Clear(kPlainPanel);
      const double width = window.layout->width * view.scale_x_, height = window.layout->height * view.scale_y_;
      // Reads the artwork from file again, picking the sharper set for this size.
      GaugeRenderer::Place(ReadBackgroundFor(window.layout->background, width, height), dimmed,
                           (window.left - view.box_.x) * view.scale_x_, -view.box_.y * view.scale_y_, width, height);
      Dim(dimmed, ambient);
    }
    pixman_image_set_clip_region32(dimmed.Image(), nullptr);
  }
  // An empty record per gauge: any gauge with elements now differs in count, so MarkMoved marks
  // its cover and records it anew.
  view.pictures_.assign(windows_.size(), {});
  view.boxes_.assign(windows_.size(), {});
  for (std::size_t i = 0; i < windows_.size(); ++i) {
    view.pictures_[i].assign(windows_[i].gauges.size(), {});
    view.boxes_[i].assign(windows_[i].gauges.size(), {});
  }
  view.ambient_ = ambient;
  view.instruments_ = instruments;
}

// Adds to `changed` the boxes of every element of window `index` whose
// picture changed since the view last drew it, where it was and where it is;
// a gauge whose chain changed (installed, killed), where its elements were
// and all it may cover. Each box is kept to the window.
void Panel::MarkMoved(PanelView& view, std::size_t index, GaugeRenderer& renderer, pixman_region32_t* changed) const {
  const Window& window = windows_[index];
  const pixman_box32_t area = WindowBox(view, window);
  // Clips a box to the window; a box left empty becomes all zeros.
  const auto within = [&area](pixman_box32_t box) {
    box = {std::max(box.x1, area.x1), std::max(box.y1, area.y1), std::min(box.x2, area.x2), std::min(box.y2, area.y2)};
    return box.x2 > box.x1 && box.y2 > box.y1 ? box : pixman_box32_t{0, 0, 0, 0};
  };
  const auto add = [changed](const pixman_box32_t& box) {
    if (box.x2 <= box.x1 || box.y2 <= box.y1) return;
    pixman_region32_union_rect(changed, changed, box.x1, box.y1, static_cast<unsigned>(box.x2 - box.x1),
                               static_cast<unsigned>(box.y2 - box.y1));
  };
  const int width = view.box_.pixel_width, height = view.box_.pixel_height;
  for (std::size_t i = 0; i < window.gauges.size(); ++i) {
    const View through = ViewOf(view, window.gauges[i]);
    const auto& elements = host_.GaugeOf(window.gauges[i].module).Elements();
    auto& pictures = view.pictures_[index][i];
    auto& boxes = view.boxes_[index][i];
    // A count change (new record, gauge installed or killed) marks the old boxes and everything
    // the gauge may cover, then records each element.
    if (elements.size() != pictures.size()) {
      for (const auto& box : boxes) add(box);
      const PixelBox cover = Cover(view, window, window.gauges[i]);
      add(within({cover.x, cover.y, cover.x + cover.width, cover.y + cover.height}));
      pictures.clear();
      boxes.clear();
      for (const auto& info : elements) {
        pictures.push_back(info.picture);
        boxes.push_back(within(renderer.ElementBox(info, info.picture, through, width, height)));
      }
      continue;
    }
    for (std::size_t j = 0; j < elements.size(); ++j) {
      if (Same(elements[j].picture, pictures[j])) continue;
      // Both old and new boxes are added, because the old place needs its background back.
      add(boxes[j]);
      pictures[j] = elements[j].picture;
      boxes[j] = within(renderer.ElementBox(elements[j], pictures[j], through, width, height));
      add(boxes[j]);
    }
  }
}

// Within `changed` alone: the backgrounds, then, window by window, every
// gauge that reaches into it, in panel order, each straight onto the view so
// that what reaches beyond a face (the yaw string's thread) is drawn on the
// panel around it, but not beyond its window.
void Panel::Repaint(PanelView& view, GaugeRenderer& renderer, Tint instruments, pixman_region32_t* changed) const {
  Canvas& area = view.drawn_;
  // The clip limits the background copy to the changed pixels.
  pixman_image_set_clip_region32(area.Image(), changed);
  pixman_image_composite32(PIXMAN_OP_SRC, view.dimmed_.Image(), nullptr, area.Image(), 0, 0, 0, 0, 0, 0, area.Width(),
                           area.Height());
  for (const Window& window : windows_) {
    if (!window.layout->visible) continue;
    const pixman_box32_t box = WindowBox(view, window);
    Region inside;
    // Only the changed part inside this window; gauges never paint beyond it.
    pixman_region32_intersect_rect(&inside.region, changed, box.x1, box.y1, static_cast<unsigned>(box.x2 - box.x1),
                                   static_cast<unsigned>(box.y2 - box.y1));
    if (!pixman_region32_not_empty(&inside.region)) continue;
    pixman_image_set_clip_region32(area.Image(), &inside.region);
    for (const Placement& placed : window.gauges) {
      const PixelBox cover = Cover(view, window, placed);
      pixman_box32_t rect{cover.x, cover.y, cover.x + cover.width, cover.y + cover.height};
      // A gauge whose cover misses the region is skipped. The rest draw whole, with the clip
      // keeping writes inside the region.
      if (pixman_region32_contains_rectangle(&inside.region, &rect) == PIXMAN_REGION_OUT) continue;
      renderer.Draw(host_.GaugeOf(placed.module), instruments, area, ViewOf(view, placed));
    }
  }
  pixman_image_set_clip_region32(area.Image(), nullptr);
}

std::optional<PanelHit> Panel::GaugeAt(double x, double y) const {
  for (const auto& window : windows_) {
    if (!window.layout->visible) continue;
    // x and y are panel coordinates; a point in no visible window hits nothing.
    if (x < window.left || x >= window.left + window.layout->width || y < 0 || y >= window.layout->height) continue;
    // Last placed is checked first, so the gauge drawn on top takes the click.
    for (auto placed = window.gauges.rbegin(); placed != window.gauges.rend(); ++placed) {
      // Converts to face pixels: for a gauge at x 100, placed 150 wide with a face 100 wide, x 175
      // becomes 50.
      const double fx = (x - placed->x) * placed->face_width / placed->width;
      const double fy = (y - placed->y) * placed->face_height / placed->height;
      if (fx >= 0 && fy >= 0 && fx < placed->face_width && fy < placed->face_height)
        return PanelHit{placed->module, static_cast<int>(std::floor(fx)), static_cast<int>(std::floor(fy))};
    }
  }
  return std::nullopt;
}

// Gauges in hidden windows are left out.
std::vector<PlacedGauge> Panel::Layout() const {
  std::vector<PlacedGauge> layout;
  for (const auto& window : windows_) {
    if (!window.layout->visible) continue;
    for (const Placement& placed : window.gauges)
      layout.push_back({placed.module, placed.x, placed.y, placed.width, placed.height, placed.face_width,
                        placed.face_height});
  }
  return layout;
}

// Visible windows in order, each with top 0.
std::vector<PlacedWindow> Panel::Windows() const {
  std::vector<PlacedWindow> placed;
  for (const auto& window : windows_)
    if (window.layout->visible)
      placed.push_back({window.layout->number, window.layout->title, window.left, 0, window.layout->width,
                        window.layout->height});
  return placed;
}

}  // namespace glidepanel
