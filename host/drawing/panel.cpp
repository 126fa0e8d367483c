#include "panel.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "background.h"
#include "host.h"

#ifndef GLIDEPANEL_DEFAULT_PANEL
#error "the build names the default panel layout"
#endif

namespace glidepanel {

std::filesystem::path DefaultPanel() { return GLIDEPANEL_DEFAULT_PANEL; }

namespace {

constexpr std::uint32_t kBackdrop = 0xFF101214;     // between and around windows
constexpr std::uint32_t kPlainPanel = 0xFF2A2D30;   // a window without a background

// A background picture at its own size: PNG (any colour type) or an 8-bit BMP.
Canvas ReadBackground(const std::filesystem::path& path, GaugeRenderer& renderer) {
  if (path.extension() == ".bmp" || path.extension() == ".BMP") {
    const IndexedImage image = ReadBmp(path);
    Canvas canvas(image.width, image.height);
    pixman_image_composite32(PIXMAN_OP_SRC, renderer.Picture(image, false, Tint{}), nullptr, canvas.Image(), 0, 0, 0,
                             0, 0, 0, image.width, image.height);
    return canvas;
  }
  BackgroundPixels image = ReadPng(path);
  Canvas canvas(image.width, image.height);
  pixman_image_t* source = pixman_image_create_bits(PIXMAN_a8r8g8b8, canvas.Width(), canvas.Height(), image.argb.data(),
                                                    canvas.Width() * 4);
  pixman_image_composite32(PIXMAN_OP_SRC, source, nullptr, canvas.Image(), 0, 0, 0, 0, 0, 0, canvas.Width(),
                           canvas.Height());
  pixman_image_unref(source);
  return canvas;
}

// An opaque colour under the tint.
std::uint32_t Dimmed(std::uint32_t argb, Tint tint) {
  const auto channel = [argb](int shift, double f) {
    return static_cast<std::uint32_t>(std::lround((argb >> shift & 0xFF) * std::clamp(f, 0.0, 1.0))) << shift;
  };
  return 0xFF000000u | channel(16, tint.r) | channel(8, tint.g) | channel(0, tint.b);
}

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
  if (tint == Tint{}) return;
  const auto channel = [](double f) { return static_cast<std::uint16_t>(std::lround(std::clamp(f, 0.0, 1.0) * 65535)); };
  const pixman_color_t colour{channel(tint.r), channel(tint.g), channel(tint.b), 0xFFFF};
  pixman_image_t* solid = pixman_image_create_solid_fill(&colour);
  pixman_image_composite32(PIXMAN_OP_MULTIPLY, solid, nullptr, canvas.Image(), 0, 0, 0, 0, 0, 0, canvas.Width(),
                           canvas.Height());
  pixman_image_unref(solid);
}

}  // namespace

Panel::Panel(const std::filesystem::path& file, Host& host) : Panel(ReadPanelConfig(file), host) {}

Panel::Panel(PanelConfig config, Host& host) : config_(std::move(config)), host_(host) {
  warnings_ = config_.warnings;
  GaugeRenderer loader;
  int left = 0;
  for (const PanelWindow& layout : config_.windows) {
    Window window{&layout, left, nullptr, {}, nullptr, nullptr, std::nullopt, std::nullopt, {}, {}};
    if (!layout.background.empty()) {
      Canvas picture = ReadBackground(layout.background, loader);
      auto scaled = std::make_shared<Canvas>(layout.width, layout.height);
      scaled->Clear(kPlainPanel);
      GaugeRenderer::Place(picture, *scaled, 0, 0, layout.width, layout.height);
      window.background = std::move(scaled);
    }
    for (const PanelGauge& entry : layout.gauges) {
      const std::string where = config_.file.string() + ":" + std::to_string(entry.line) + ": ";
      const Gauge* gauge = nullptr;
      for (const auto& loaded : host.Gauges())
        if (loaded->Module() == entry.module) gauge = loaded.get();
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
      const double width = entry.width ? *entry.width : face.width;
      const double height = entry.height ? *entry.height
                            : entry.width ? *entry.width * static_cast<double>(face.height) / face.width
                                          : face.height;
      if (width > kMaxGaugeSide || height > kMaxGaugeSide)
        throw PanelError(where + entry.module + " would be drawn " + std::to_string(std::lround(width)) + " x " +
                         std::to_string(std::lround(height)) + " pixels, more than " + std::to_string(kMaxGaugeSide) +
                         " either way");
      window.gauges.push_back({entry.module, static_cast<double>(left + entry.x), static_cast<double>(entry.y), width,
                               height, face.width, face.height});
    }
    if (layout.visible) left += layout.width + kWindowGap;
    windows_.push_back(std::move(window));
  }
}

Panel::~Panel() = default;

int Panel::Width() const {
  int width = 0;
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

PixelBox Panel::Draw(GaugeRenderer& renderer, Lighting light, bool panel_lights, Canvas& out) {
  const Tint ambient = LightingTint(light, false);
  const Tint instruments = LightingTint(light, panel_lights);
  const bool whole = out.Serial() != kept_ || kept_ambient_ != ambient;
  if (whole) out.Clear(Dimmed(kBackdrop, ambient));
  Region written;
  for (auto& window : windows_) {
    if (!window.layout->visible) continue;
    Region changed;
    DrawWindow(window, renderer, ambient, instruments, &changed.region);
    pixman_region32_translate(&changed.region, window.left, 0);
    pixman_region32_union(&written.region, &written.region, &changed.region);
    if (!whole) pixman_image_set_clip_region32(out.Image(), &changed.region);
    pixman_image_composite32(PIXMAN_OP_SRC, window.drawn->Image(), nullptr, out.Image(), 0, 0, 0, 0, window.left, 0,
                             window.drawn->Width(), window.drawn->Height());
    pixman_image_set_clip_region32(out.Image(), nullptr);
  }
  kept_ = out.Serial();
  kept_ambient_ = ambient;
  if (whole) return {0, 0, out.Width(), out.Height()};
  const pixman_box32_t* box = pixman_region32_extents(&written.region);
  return {box->x1, box->y1, box->x2 - box->x1, box->y2 - box->y1};
}

PixelBox Panel::Cover(const Window& window, const Placement& placed) const {
  const PixelBox extent = GaugeRenderer::Extent(host_.GaugeOf(placed.module));
  const double sx = placed.width / placed.face_width;
  const double sy = placed.height / placed.face_height;
  const double x = placed.x - window.left + extent.x * sx;
  const double y = placed.y + extent.y * sy;
  // A pixel more on every side for the filters' blending at the edges; kept
  // to the window in doubles, since a needle far off it could overflow an int.
  const auto clip = [](double value, int side) { return static_cast<int>(std::clamp(value, -1.0, side + 1.0)); };
  const int left = clip(std::floor(x) - 1, window.layout->width);
  const int top = clip(std::floor(y) - 1, window.layout->height);
  return {left, top, clip(std::ceil(x + extent.width * sx) + 1, window.layout->width) - left,
          clip(std::ceil(y + extent.height * sy) + 1, window.layout->height) - top};
}

View Panel::ViewOf(const Window& window, const Placement& placed) {
  return {placed.width / placed.face_width, placed.height / placed.face_height, placed.x - window.left, placed.y};
}

void Panel::DrawWindow(Window& window, GaugeRenderer& renderer, Tint ambient, Tint instruments,
                       pixman_region32_t* changed) {
  const auto width = static_cast<unsigned>(window.layout->width);
  const auto height = static_cast<unsigned>(window.layout->height);
  if (window.ambient != ambient || window.instruments != instruments) {
    Relight(window, ambient, instruments);
    pixman_region32_union_rect(changed, changed, 0, 0, width, height);
  }
  MarkMoved(window, renderer, changed);
  pixman_region32_intersect_rect(changed, changed, 0, 0, width, height);
  if (pixman_region32_not_empty(changed)) Repaint(window, renderer, instruments, changed);
}

// The background under a new light, dimmed once, and nothing drawn over it.
void Panel::Relight(Window& window, Tint ambient, Tint instruments) const {
  const int width = window.layout->width;
  const int height = window.layout->height;
  window.dimmed = std::make_shared<Canvas>(width, height);
  if (window.background != nullptr) {
    window.dimmed->CopyFrom(*window.background);
    Dim(*window.dimmed, ambient);
  } else {
    window.dimmed->Clear(Dimmed(kPlainPanel, ambient));
  }
  window.drawn = std::make_shared<Canvas>(width, height);
  window.pictures.assign(window.gauges.size(), {});
  window.boxes.assign(window.gauges.size(), {});
  window.ambient = ambient;
  window.instruments = instruments;
}

// Adds to `changed` the boxes of every element whose picture changed since
// the last drawing, where it was and where it is; a gauge whose chain
// changed (installed, killed), where its elements were and all it may cover.
void Panel::MarkMoved(Window& window, GaugeRenderer& renderer, pixman_region32_t* changed) const {
  const int width = window.layout->width;
  const int height = window.layout->height;
  const auto add = [changed](const pixman_box32_t& box) {
    pixman_region32_union_rect(changed, changed, box.x1, box.y1, static_cast<unsigned>(box.x2 - box.x1),
                               static_cast<unsigned>(box.y2 - box.y1));
  };
  for (std::size_t i = 0; i < window.gauges.size(); ++i) {
    const View view = ViewOf(window, window.gauges[i]);
    const auto& elements = host_.GaugeOf(window.gauges[i].module).Elements();
    auto& pictures = window.pictures[i];
    auto& boxes = window.boxes[i];
    if (elements.size() != pictures.size()) {
      for (const auto& box : boxes) add(box);
      const PixelBox cover = Cover(window, window.gauges[i]);
      add({cover.x, cover.y, cover.x + cover.width, cover.y + cover.height});
      pictures.clear();
      boxes.clear();
      for (const auto& info : elements) {
        pictures.push_back(info.picture);
        boxes.push_back(renderer.ElementBox(info, info.picture, view, width, height));
      }
      continue;
    }
    for (std::size_t j = 0; j < elements.size(); ++j) {
      if (Same(elements[j].picture, pictures[j])) continue;
      add(boxes[j]);
      pictures[j] = elements[j].picture;
      boxes[j] = renderer.ElementBox(elements[j], pictures[j], view, width, height);
      add(boxes[j]);
    }
  }
}

// Within `changed` alone: the background, then every gauge that reaches into
// it, in panel order, each straight onto the window so that what reaches
// beyond a face (the yaw string's thread) is drawn on the panel around it.
void Panel::Repaint(Window& window, GaugeRenderer& renderer, Tint instruments, pixman_region32_t* changed) const {
  Canvas& area = *window.drawn;
  pixman_image_set_clip_region32(area.Image(), changed);
  pixman_image_composite32(PIXMAN_OP_SRC, window.dimmed->Image(), nullptr, area.Image(), 0, 0, 0, 0, 0, 0, area.Width(),
                           area.Height());
  for (const Placement& placed : window.gauges) {
    const PixelBox box = Cover(window, placed);
    pixman_box32_t rect{box.x, box.y, box.x + box.width, box.y + box.height};
    if (pixman_region32_contains_rectangle(changed, &rect) == PIXMAN_REGION_OUT) continue;
    renderer.Draw(host_.GaugeOf(placed.module), instruments, area, ViewOf(window, placed));
  }
  pixman_image_set_clip_region32(area.Image(), nullptr);
}

std::optional<PanelHit> Panel::GaugeAt(double x, double y) const {
  for (const auto& window : windows_) {
    if (!window.layout->visible) continue;
    if (x < window.left || x >= window.left + window.layout->width || y < 0 || y >= window.layout->height) continue;
    for (auto placed = window.gauges.rbegin(); placed != window.gauges.rend(); ++placed) {
      const double fx = (x - placed->x) * placed->face_width / placed->width;
      const double fy = (y - placed->y) * placed->face_height / placed->height;
      if (fx >= 0 && fy >= 0 && fx < placed->face_width && fy < placed->face_height)
        return PanelHit{placed->module, static_cast<int>(std::floor(fx)), static_cast<int>(std::floor(fy))};
    }
  }
  return std::nullopt;
}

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

}  // namespace glidepanel
