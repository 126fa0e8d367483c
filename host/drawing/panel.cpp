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

Panel::Panel(const std::filesystem::path& file, Host& host) : config_(ReadPanelConfig(file)), host_(host) {
  warnings_ = config_.warnings;
  GaugeRenderer loader;
  int left = 0;
  for (const PanelWindow& layout : config_.windows) {
    Window window{&layout, left, nullptr, {}, nullptr, nullptr, std::nullopt, std::nullopt, {}};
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

void Panel::Draw(GaugeRenderer& renderer, Lighting light, bool panel_lights, Canvas& out) {
  const Tint ambient = LightingTint(light, false);
  const Tint instruments = LightingTint(light, panel_lights);
  out.Clear(kBackdrop);
  Dim(out, ambient);
  for (auto& window : windows_) {
    if (!window.layout->visible) continue;
    DrawWindow(window, renderer, ambient, instruments);
    pixman_image_composite32(PIXMAN_OP_SRC, window.drawn->Image(), nullptr, out.Image(), 0, 0, 0, 0, window.left, 0,
                             window.drawn->Width(), window.drawn->Height());
  }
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

void Panel::DrawWindow(Window& window, GaugeRenderer& renderer, Tint ambient, Tint instruments) {
  const int width = window.layout->width;
  const int height = window.layout->height;
  if (window.ambient != ambient || window.instruments != instruments) {
    window.dimmed = std::make_shared<Canvas>(width, height);
    if (window.background != nullptr)
      window.dimmed->CopyFrom(*window.background);
    else
      window.dimmed->Clear(kPlainPanel);
    Dim(*window.dimmed, ambient);
    window.drawn = std::make_shared<Canvas>(width, height);
    window.drawn->CopyFrom(*window.dimmed);
    window.pictures.assign(window.gauges.size(), {});
    window.ambient = ambient;
    window.instruments = instruments;
  }
  // The gauges whose pictures changed since the last drawing; the first
  // drawing under a lighting finds them all changed.
  std::vector<std::vector<ElementPicture>> now(window.gauges.size());
  pixman_region32_t dirty;
  pixman_region32_init(&dirty);
  for (std::size_t i = 0; i < window.gauges.size(); ++i) {
    for (const auto& info : host_.GaugeOf(window.gauges[i].module).Elements()) now[i].push_back(info.picture);
    const bool same = now[i].size() == window.pictures[i].size() && !window.pictures[i].empty() &&
                      std::equal(now[i].begin(), now[i].end(), window.pictures[i].begin(), [](const auto& a, const auto& b) {
                        return a.angle == b.angle && a.offset_x == b.offset_x && a.offset_y == b.offset_y &&
                               a.state == b.state && a.rotation == b.rotation;
                      });
    if (same) continue;
    const PixelBox box = Cover(window, window.gauges[i]);
    pixman_region32_union_rect(&dirty, &dirty, box.x, box.y, static_cast<unsigned>(box.width),
                               static_cast<unsigned>(box.height));
  }
  pixman_region32_intersect_rect(&dirty, &dirty, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height));
  if (pixman_region32_not_empty(&dirty)) {
    // Erase: the background back over everything that may have moved, then
    // every gauge that reaches into it, in panel order, clipped to it.
    Canvas& area = *window.drawn;
    pixman_image_set_clip_region32(area.Image(), &dirty);
    pixman_image_composite32(PIXMAN_OP_SRC, window.dimmed->Image(), nullptr, area.Image(), 0, 0, 0, 0, 0, 0, width,
                             height);
    for (std::size_t i = 0; i < window.gauges.size(); ++i) {
      const PixelBox box = Cover(window, window.gauges[i]);
      pixman_box32_t rect{box.x, box.y, box.x + box.width, box.y + box.height};
      if (pixman_region32_contains_rectangle(&dirty, &rect) == PIXMAN_REGION_OUT) continue;
      // Straight onto the window, so that what reaches beyond a face (the
      // yaw string's thread) is drawn on the panel around it.
      const Placement& placed = window.gauges[i];
      const View view{placed.width / placed.face_width, placed.height / placed.face_height, placed.x - window.left,
                      placed.y};
      renderer.Draw(host_.GaugeOf(placed.module), instruments, area, view);
    }
    pixman_image_set_clip_region32(area.Image(), nullptr);
  }
  pixman_region32_fini(&dirty);
  window.pictures = std::move(now);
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
