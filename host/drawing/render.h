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
struct ElementPicture;

// How the lighting colours a picture: a factor per channel. Bright elements
// are always drawn at full colour.
struct Tint {
  double r = 1.0, g = 1.0, b = 1.0;
  friend auto operator<=>(const Tint&, const Tint&) = default;
};
Tint LightingTint(Lighting light, bool panel_lights);

// A premultiplied 0xAARRGGBB pixel as a straight one.
std::uint32_t Unpremultiplied(std::uint32_t premultiplied);

// An ARGB picture (premultiplied a8r8g8b8), owned.
class Canvas {
 public:
  Canvas(int width, int height);
  ~Canvas();
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;
  Canvas(Canvas&& other) noexcept;
  Canvas& operator=(Canvas&& other) noexcept;

  int Width() const { return width_; }
  int Height() const { return height_; }
  pixman_image_t* Image() const { return image_; }
  // A number no other canvas of this process had: tells canvases apart
  // where a freed one's address may come back.
  std::uint64_t Serial() const { return serial_; }
  // The pixel as straight (not premultiplied) 0xAARRGGBB.
  std::uint32_t At(int x, int y) const;
  void Clear(std::uint32_t argb = 0);
  void CopyFrom(const Canvas& other);

 private:
  int width_;
  int height_;
  pixman_image_t* image_;
  std::uint64_t serial_;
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

// Draws gauges. A gauge shown larger than 1:1 is drawn from the sharper sets
// of its bitmaps where the resource folder has them (the smallest set at
// least as large as the view's scale, else the largest), read on first use;
// positions stay in 1x face pixels, so the sharper picture lands where the
// 1x one would. Keeps the converted bitmaps, each gauge's static layer (the
// face and the static images before the first moving element), the pictures
// fixed on a gauge over its moving parts, and needles and sliders shrunk for
// their view, all filtered once per view and light, so a frame filters only
// the moving parts and copies the rest.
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

  // The pixels of a target of `width` x `height` that one element drawn as
  // `picture` through `view` may change (a sprite: its window); an empty box
  // when none.
  pixman_box32_t ElementBox(const ElementInfo& info, const ElementPicture& picture, const View& view, int width,
                            int height);

  // Composites `source` into `target` so that it fills the box (x, y, width,
  // height), scaled smoothly; positions and sizes may be fractional.
  static void Place(const Canvas& source, Canvas& target, double x, double y, double width, double height);
  // The same for the target pixels that read from the box `part` of the
  // source alone, the rest left as they are: after a change within `part`,
  // an opaque source scaled onto the whole target leaves it as a whole Place
  // would (a target pixel that reads beyond the source's edge is not opaque
  // and takes some of what was there before).
  static void Place(const Canvas& source, Canvas& target, double x, double y, double width, double height,
                    PixelBox part);

  // An 8-bit bitmap as an ARGB picture, tinted; with `transparent`, pure black
  // becomes fully transparent.
  pixman_image_t* Picture(const IndexedImage& image, bool transparent, Tint tint);

  // The bitmap to draw image `index` of an element from through `view`, and
  // how many times its 1x size it is. Throws BmpError naming the file when
  // the sharper set's file is damaged or not that many times the 1x size.
  struct Chosen {
    const IndexedImage* image;
    double zoom;
  };
  Chosen Choose(const ElementInfo& info, std::size_t index, const View& view);

 private:
  void DrawElement(const ElementInfo& info, Tint tint, const View& view, Canvas& out);
  void DrawSprite(const ElementInfo& info, Tint tint, const View& view, Canvas& out);
  void DrawLayered(const ElementInfo& info, Tint tint, const View& view, Canvas& out);
  void DrawNeedle(const ElementInfo& info, pixman_image_t* picture, double zoom, const View& view, Canvas& out);
  void DrawSlider(const ElementInfo& info, pixman_image_t* picture, double zoom, const View& view, Canvas& out);
  void DrawStill(pixman_image_t* picture, double x, double y, double zoom, const View& view, Canvas& out);
  std::map<std::filesystem::path, std::unique_ptr<const IndexedImage>> sharper_;  // read on first use
  pixman_image_t* WindowMask(const IndexedImage& mask);
  pixman_image_t* Bezel(const IndexedImage& mask, Tint tint);
  // The box of a window mask's opening, in mask pixels; empty when it has none.
  pixman_box32_t Opening(const IndexedImage& mask);
  std::map<const IndexedImage*, pixman_box32_t> openings_;

  struct PictureKey {
    const IndexedImage* image;
    bool transparent;
    Tint tint;
    friend auto operator<=>(const PictureKey&, const PictureKey&) = default;
  };
  std::map<PictureKey, pixman_image_t*> pictures_;
  std::map<const IndexedImage*, pixman_image_t*> window_masks_;
  std::map<std::pair<const IndexedImage*, Tint>, pixman_image_t*> bezels_;
  // Needle and slider pictures shrunk once for a view's scale, by picture and
  // scale.
  pixman_image_t* Shrunk(pixman_image_t* picture, double scale);
  std::map<std::pair<pixman_image_t*, double>, pixman_image_t*> shrunk_;
  // Pictures fixed on their gauge (icons, static images over moving ones, a
  // sprite's bezel), filtered once per picture, place on the face, view scale
  // and sub-pixel phase; the canvas's corner from the view's whole-pixel origin.
  struct Still {
    std::unique_ptr<Canvas> canvas;  // none: too large to keep, filtered each time
    int x = 0, y = 0;
  };
  static Still MakeStill(pixman_image_t* picture, double x, double y, double zoom, const View& phase);
  using StillKey = std::tuple<pixman_image_t*, double, double, double, double, double, double>;
  std::map<StillKey, Still> stills_;
  struct StaticLayer {
    std::unique_ptr<Canvas> canvas;
    const IndexedImage* face = nullptr;
    std::size_t count = 0;
  };
  using LayerKey = std::tuple<const Gauge*, Tint, double, double, double, double>;
  std::map<LayerKey, StaticLayer> static_layers_;
};

}  // namespace glidepanel
