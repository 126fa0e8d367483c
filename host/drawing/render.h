// Drawing a gauge as the simulator would: its element chain root first onto
// its face, with transparency, the night lighting and sub-pixel motion. pixman
// does the pixel work (affine transforms with bilinear filtering, Porter-Duff
// compositing); this unit only decides what goes where.
#pragma once

#include <pixman.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <span>
#include <tuple>
#include <vector>

#include "bmp.h"
#include "gauge_module.h"
#include "lighting.h"

namespace glidepanel {

class Gauge;
struct ElementInfo;

// How the lighting colours a picture: a factor per channel. Bright elements
// are always drawn at full colour.
struct Tint {
  double r = 1.0, g = 1.0, b = 1.0;
  friend auto operator<=>(const Tint&, const Tint&) = default;
};
Tint LightingTint(Lighting light, bool panel_lights);

// An ARGB picture (premultiplied a8r8g8b8), owned.
class Canvas {
 public:
  Canvas(int width, int height);
  ~Canvas();
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;
  Canvas(Canvas&& other) noexcept;
  Canvas& operator=(Canvas&&) = delete;

  int Width() const { return width_; }
  int Height() const { return height_; }
  pixman_image_t* Image() const { return image_; }
  // The pixel as straight (not premultiplied) 0xAARRGGBB.
  std::uint32_t At(int x, int y) const;
  void Clear(std::uint32_t argb = 0);
  void CopyFrom(const Canvas& other);

 private:
  int width_;
  int height_;
  pixman_image_t* image_;
};

// Writes a canvas as an RGBA PNG, as an OutputFile: the file appears only
// when complete. Throws std::runtime_error naming the file.
void WritePng(const Canvas& canvas, const std::filesystem::path& path);
// The PNG file's bytes of straight RGBA pixels, row after row. Throws
// std::runtime_error when libpng refuses them.
std::vector<std::uint8_t> EncodePng(int width, int height, std::span<const std::uint8_t> rgba);

// Where a gauge's face lands on a target: target = face × scale + (x, y).
struct View {
  double scale_x = 1.0, scale_y = 1.0;
  double x = 0.0, y = 0.0;
};

// Draws gauges. Keeps the converted bitmaps and each gauge's static layer (the
// face and the static images before the first moving element), so a frame
// redraws only the moving parts over a copy of that layer.
class GaugeRenderer {
 public:
  GaugeRenderer();
  ~GaugeRenderer();
  GaugeRenderer(const GaugeRenderer&) = delete;
  GaugeRenderer& operator=(const GaugeRenderer&) = delete;

  // Draws the gauge onto `out` through `view`. Elements that reach beyond the
  // face (a long needle) are drawn there too, as far as `out` goes.
  void Draw(const Gauge& gauge, Tint tint, Canvas& out, View view = {});

  // The box, in face pixels, that the gauge may cover: the face, each element
  // where it is, and the whole circle each needle can sweep; at most
  // kMaxReachBeyondFace beyond the face on any side.
  static PixelBox Extent(const Gauge& gauge);
  static constexpr double kMaxReachBeyondFace = 1024.0;

  // Composites `source` into `target` so that it fills the box (x, y, width,
  // height), scaled smoothly; positions and sizes may be fractional.
  static void Place(const Canvas& source, Canvas& target, double x, double y, double width, double height);

  // An 8-bit bitmap as an ARGB picture, tinted; with `transparent`, pure black
  // becomes fully transparent.
  pixman_image_t* Picture(const IndexedImage& image, bool transparent, Tint tint);

 private:
  void DrawElement(const ElementInfo& info, Tint tint, const View& view, Canvas& out);
  void DrawSprite(const ElementInfo& info, Tint tint, const View& view, Canvas& out);
  pixman_image_t* WindowMask(const IndexedImage& mask);
  pixman_image_t* Bezel(const IndexedImage& mask, Tint tint);

  struct PictureKey {
    const IndexedImage* image;
    bool transparent;
    Tint tint;
    friend auto operator<=>(const PictureKey&, const PictureKey&) = default;
  };
  std::map<PictureKey, pixman_image_t*> pictures_;
  std::map<const IndexedImage*, pixman_image_t*> window_masks_;
  std::map<std::pair<const IndexedImage*, Tint>, pixman_image_t*> bezels_;
  struct StaticLayer {
    std::unique_ptr<Canvas> canvas;
    const IndexedImage* face = nullptr;
    std::size_t count = 0;
  };
  using LayerKey = std::tuple<const Gauge*, Tint, double, double, double, double>;
  std::map<LayerKey, StaticLayer> static_layers_;
};

}  // namespace glidepanel
