#include "render.h"

#include <png.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <optional>
#include <utility>
#include <stdexcept>
#include <string>
#include <vector>

#include "host.h"
#include "output_file.h"

namespace glidepanel {

namespace {

constexpr Rgb kWindowOpening{1, 1, 1};  // sprite mask colour through which the texture shows

std::uint8_t Scale(std::uint8_t channel, double factor) {
  return static_cast<std::uint8_t>(std::clamp(std::lround(channel * factor), 0L, 255L));
}

// pixman keeps transforms in 16.16 fixed point; a transform with an entry
// past this (or not finite) cannot be drawn, and is not.
constexpr double kMaxFixed = 32767.0;

std::optional<pixman_transform_t> ToFixed(const pixman_f_transform& transform) {
  for (const auto& row : transform.m)
    for (const double entry : row)
      if (!std::isfinite(entry) || std::abs(entry) > kMaxFixed) return std::nullopt;
  pixman_transform_t fixed;
  if (pixman_transform_from_pixman_f_transform(&fixed, &transform) == 0) return std::nullopt;
  return fixed;
}

// Source coordinates from destination coordinates: S = m · D + t.
pixman_f_transform Affine(double a, double b, double c, double d, double tx, double ty) {
  pixman_f_transform t{};
  t.m[0][0] = a;
  t.m[0][1] = b;
  t.m[0][2] = tx;
  t.m[1][0] = c;
  t.m[1][1] = d;
  t.m[1][2] = ty;
  t.m[2][2] = 1.0;
  return t;
}

// From how far a picture is shrunk on, bilinear filtering (which reads the
// four nearest source pixels) gives way to averaging every source pixel a
// target pixel covers: for gauges soon, so their fine marks stay clean; for
// whole panel pictures later, since averaging costs several times as much
// and a panel shrunk by 1.5 at most still looks right bilinear.
constexpr double kGaugeAveragingShrink = 1.25;
constexpr double kPictureAveragingShrink = 1.5;

// The averaging kernel grows with the shrink; past this a picture is a pixel
// or two wide, and a wider kernel would cost time and memory for nothing.
constexpr double kMaxFilterShrink = 64.0;

// Sets the filter for drawing `image` shrunk by `shrink_x` and `shrink_y`
// (source pixels per target pixel).
void SetScaleFilter(pixman_image_t* image, double shrink_x, double shrink_y, double averaging_from) {
  shrink_x = std::min(shrink_x, kMaxFilterShrink);
  shrink_y = std::min(shrink_y, kMaxFilterShrink);
  if (shrink_x <= averaging_from && shrink_y <= averaging_from) {
    pixman_image_set_filter(image, PIXMAN_FILTER_BILINEAR, nullptr, 0);
    return;
  }
  int count = 0;
  pixman_fixed_t* params = pixman_filter_create_separable_convolution(
      &count, pixman_double_to_fixed(shrink_x), pixman_double_to_fixed(shrink_y), PIXMAN_KERNEL_BOX, PIXMAN_KERNEL_BOX,
      PIXMAN_KERNEL_LINEAR, PIXMAN_KERNEL_LINEAR, 4, 4);
  pixman_image_set_filter(image, PIXMAN_FILTER_SEPARABLE_CONVOLUTION, params, count);
  std::free(params);
}

// Where the part `part` of a picture lands through a destination-to-source
// transform: the box {x1, y1, x2, y2} of its corners, in doubles; none when
// the transform is degenerate or sends it out of reach.
std::optional<std::array<double, 4>> Bounds(const pixman_f_transform& transform, const pixman_box32_t& part) {
  pixman_f_transform forward;
  if (pixman_f_transform_invert(&forward, &transform) == 0) return std::nullopt;  // degenerate: nothing visible
  double x1 = INFINITY, y1 = INFINITY, x2 = -INFINITY, y2 = -INFINITY;
  for (const auto& [cx, cy] : {std::pair{part.x1, part.y1}, {part.x2, part.y1}, {part.x1, part.y2}, {part.x2, part.y2}}) {
    const double x = forward.m[0][0] * cx + forward.m[0][1] * cy + forward.m[0][2];
    const double y = forward.m[1][0] * cx + forward.m[1][1] * cy + forward.m[1][2];
    x1 = std::min(x1, x), y1 = std::min(y1, y), x2 = std::max(x2, x), y2 = std::max(y2, y);
  }
  if (!std::isfinite(x1) || !std::isfinite(y1) || !std::isfinite(x2) || !std::isfinite(y2)) return std::nullopt;
  return std::array{x1, y1, x2, y2};
}

// The pixels of `out` that the part `part` of a picture covers through a
// destination-to-source transform, `margin` pixels more on every side for
// the filter; none when nothing of it lands on `out`. Worked out in doubles
// and clipped before anything becomes an integer.
std::optional<pixman_box32_t> Covered(const pixman_f_transform& transform, const pixman_box32_t& part, const Canvas& out,
                                      double margin = 1.0) {
  const auto bounds = Bounds(transform, part);
  if (!bounds) return std::nullopt;
  const auto [x1, y1, x2, y2] = *bounds;
  const double left = std::max(0.0, std::floor(x1) - margin);
  const double top = std::max(0.0, std::floor(y1) - margin);
  const double right = std::min<double>(out.Width(), std::ceil(x2) + margin);
  const double bottom = std::min<double>(out.Height(), std::ceil(y2) + margin);
  if (right <= left || bottom <= top) return std::nullopt;
  return pixman_box32_t{static_cast<int>(left), static_cast<int>(top), static_cast<int>(right), static_cast<int>(bottom)};
}

// Composites `source` onto `out` through a destination-to-source transform,
// over the box the transformed picture covers, filtered for its shrink.
void CompositeTransformed(pixman_image_t* source, const pixman_f_transform& transform, Canvas& out) {
  const auto box = Covered(transform, {0, 0, pixman_image_get_width(source), pixman_image_get_height(source)}, out);
  const auto fixed = ToFixed(transform);
  if (!box || !fixed) return;
  pixman_image_set_transform(source, &*fixed);
  SetScaleFilter(source, std::hypot(transform.m[0][0], transform.m[1][0]),
                 std::hypot(transform.m[0][1], transform.m[1][1]), kGaugeAveragingShrink);
  pixman_image_composite32(PIXMAN_OP_OVER, source, nullptr, out.Image(), box->x1, box->y1, 0, 0, box->x1, box->y1,
                           box->x2 - box->x1, box->y2 - box->y1);
  pixman_image_set_transform(source, nullptr);
  pixman_image_set_filter(source, PIXMAN_FILTER_NEAREST, nullptr, 0);
}

// The destination-to-face transform of a view, then `element` after it.
pixman_f_transform Through(const View& view, const pixman_f_transform& element) {
  const pixman_f_transform to_face = Affine(1.0 / view.scale_x, 0, 0, 1.0 / view.scale_y, -view.x / view.scale_x,
                                            -view.y / view.scale_y);
  pixman_f_transform combined;
  pixman_f_transform_multiply(&combined, &element, &to_face);
  return combined;
}

// The same transform onto a picture `zoom` times as large as the one it was
// made for: pixel (x, y) of that picture is (x / zoom, y / zoom) of this one.
pixman_f_transform Enlarged(pixman_f_transform transform, double zoom) {
  for (int row = 0; row < 2; ++row)
    for (double& entry : transform.m[row]) entry *= zoom;
  return transform;
}

// A needle's face-to-image transform: the image pivot `ox, oy` onto the face
// pivot `px, py`, turned clockwise by `degrees`.
pixman_f_transform NeedleTransform(double degrees, double px, double py, double ox, double oy) {
  const double theta = degrees * std::numbers::pi / 180.0;
  const double c = std::cos(theta);
  const double s = std::sin(theta);
  return Affine(c, s, -s, c, ox - (c * px + s * py), oy - (-s * px + c * py));
}

// The same scale both ways, within what rounding a view's sides to whole
// pixels leaves (a tablet's 1100 x 640 tile at 1536 x 894 is 0.04 % off):
// only then may a picture be shrunk ahead of turning it. It is then placed
// at each way's own scale and shrunk by the one across, so that a needle a
// few hundred pixels long is off its shape by less than half a pixel.
constexpr double kUniformWithin = 1e-3;
bool Uniform(const View& view) { return std::abs(view.scale_x - view.scale_y) <= kUniformWithin * view.scale_x; }

// A still picture filtered once is kept unless it would be larger than this
// (a bitmap blown up hundreds of times); that one is filtered each time.
constexpr double kMaxStillPixels = 4096.0 * 4096.0;

// An 8-bit bitmap through a colour table of ARGB values.
pixman_image_t* Convert(const IndexedImage& image, const std::uint32_t (&palette)[256]) {
  pixman_image_t* picture = pixman_image_create_bits(PIXMAN_a8r8g8b8, image.width, image.height, nullptr, 0);
  if (picture == nullptr) throw std::runtime_error("cannot allocate a picture");
  auto* data = pixman_image_get_data(picture);
  const auto stride = static_cast<std::size_t>(pixman_image_get_stride(picture) / 4);
  const auto width = static_cast<std::size_t>(image.width);
  for (std::size_t y = 0; y < static_cast<std::size_t>(image.height); ++y)
    for (std::size_t x = 0; x < width; ++x) data[y * stride + x] = palette[image.indices[y * width + x]];
  return picture;
}

std::uint32_t Opaque(Rgb c, Tint tint) {
  return 0xFF000000u | std::uint32_t{Scale(c.r, tint.r)} << 16 | std::uint32_t{Scale(c.g, tint.g)} << 8 |
         Scale(c.b, tint.b);
}

bool Moves(std::uint32_t kind) { return kind != kStaticImage; }

}  // namespace

Tint LightingTint(Lighting light, bool panel_lights) {
  // The panel lights are warm lamps: at dusk and at night they bring the
  // instruments back to nearly full brightness in a yellowish light.
  constexpr Tint kDay{1.0, 1.0, 1.0};
  constexpr Tint kLamps{1.0, 0.9, 0.72};
  constexpr Tint kDusk{0.55, 0.5, 0.56};
  constexpr Tint kNight{0.13, 0.13, 0.19};
  switch (light) {
    case Lighting::kDay: return kDay;
    case Lighting::kDusk: return panel_lights ? kLamps : kDusk;
    case Lighting::kNight: return panel_lights ? kLamps : kNight;
  }
  return kDay;
}

// ---------------------------------------------------------------------------

namespace {
std::atomic<std::uint64_t> canvases_made{0};
}  // namespace

Canvas::Canvas(int width, int height)
    : width_(width),
      height_(height),
      image_(pixman_image_create_bits(PIXMAN_a8r8g8b8, width, height, nullptr, 0)),
      serial_(++canvases_made) {
  if (image_ == nullptr) throw std::runtime_error("cannot allocate a " + std::to_string(width) + " x " + std::to_string(height) + " picture");
}

Canvas::Canvas(Canvas&& other) noexcept
    : width_(other.width_), height_(other.height_), image_(other.image_), serial_(other.serial_) {
  other.image_ = nullptr;
}

Canvas& Canvas::operator=(Canvas&& other) noexcept {
  std::swap(width_, other.width_);
  std::swap(height_, other.height_);
  std::swap(image_, other.image_);
  std::swap(serial_, other.serial_);
  return *this;
}

Canvas::~Canvas() {
  if (image_ != nullptr) pixman_image_unref(image_);
}

std::uint32_t Canvas::At(int x, int y) const {
  const auto* data = pixman_image_get_data(image_);
  const int stride = pixman_image_get_stride(image_) / 4;
  return Unpremultiplied(data[static_cast<std::size_t>(y) * static_cast<std::size_t>(stride) + static_cast<std::size_t>(x)]);
}

std::uint32_t Unpremultiplied(std::uint32_t p) {
  const std::uint32_t a = p >> 24;
  if (a == 0) return 0;
  const auto unpremultiply = [a](std::uint32_t c) { return std::min<std::uint32_t>(255, (c * 255 + a / 2) / a); };
  return a << 24 | unpremultiply(p >> 16 & 0xFF) << 16 | unpremultiply(p >> 8 & 0xFF) << 8 | unpremultiply(p & 0xFF);
}

void Canvas::Clear(std::uint32_t argb) {
  const pixman_color_t colour{static_cast<std::uint16_t>((argb >> 16 & 0xFF) * 257),
                              static_cast<std::uint16_t>((argb >> 8 & 0xFF) * 257),
                              static_cast<std::uint16_t>((argb & 0xFF) * 257),
                              static_cast<std::uint16_t>((argb >> 24) * 257)};
  const pixman_box32_t box{0, 0, width_, height_};
  pixman_image_fill_boxes(PIXMAN_OP_SRC, image_, &colour, 1, &box);
}

void Canvas::CopyFrom(const Canvas& other) {
  pixman_image_composite32(PIXMAN_OP_SRC, other.image_, nullptr, image_, 0, 0, 0, 0, 0, 0, width_, height_);
}

namespace {

// A canvas's pixels as straight RGBA, row after row.
std::vector<std::uint8_t> RgbaPixels(const Canvas& canvas) {
  const auto w = static_cast<std::size_t>(canvas.Width());
  std::vector<std::uint8_t> pixels(w * 4 * static_cast<std::size_t>(canvas.Height()));
  for (int y = 0; y < canvas.Height(); ++y) {
    for (int x = 0; x < canvas.Width(); ++x) {
      const std::uint32_t p = canvas.At(x, y);
      std::uint8_t* out = &pixels[(static_cast<std::size_t>(y) * w + static_cast<std::size_t>(x)) * 4];
      out[0] = static_cast<std::uint8_t>(p >> 16);
      out[1] = static_cast<std::uint8_t>(p >> 8);
      out[2] = static_cast<std::uint8_t>(p);
      out[3] = static_cast<std::uint8_t>(p >> 24);
    }
  }
  return pixels;
}

}  // namespace

std::vector<std::uint8_t> EncodePng(int width, int height, std::span<const std::uint8_t> rgba) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  if (png_image_write_get_memory_size(image, size, 0, rgba.data(), 0, nullptr) == 0)
    throw std::runtime_error(std::string("cannot encode the PNG: ") + image.message);
  std::vector<std::uint8_t> bytes(size);
  if (png_image_write_to_memory(&image, bytes.data(), &size, 0, rgba.data(), 0, nullptr) == 0)
    throw std::runtime_error(std::string("cannot encode the PNG: ") + image.message);
  bytes.resize(size);
  return bytes;
}

void WritePng(const Canvas& canvas, const std::filesystem::path& path) {
  std::vector<std::uint8_t> bytes;
  try {
    bytes = EncodePng(canvas.Width(), canvas.Height(), RgbaPixels(canvas));
  } catch (const std::runtime_error& error) {
    throw std::runtime_error(path.string() + ": " + error.what());
  }
  WriteOutputFile(path, bytes);
}

// ---------------------------------------------------------------------------

GaugeRenderer::GaugeRenderer() = default;

GaugeRenderer::~GaugeRenderer() {
  for (auto& [key, image] : pictures_) pixman_image_unref(image);
  for (auto& [key, image] : window_masks_) pixman_image_unref(image);
  for (auto& [key, image] : bezels_) pixman_image_unref(image);
  for (auto& [key, image] : shrunk_) pixman_image_unref(image);
}

pixman_image_t* GaugeRenderer::Picture(const IndexedImage& image, bool transparent, Tint tint) {
  const PictureKey key{&image, transparent, tint};
  if (const auto found = pictures_.find(key); found != pictures_.end()) return found->second;
  // The tint applies to the 256 palette entries, not to every pixel.
  std::uint32_t palette[256];
  for (std::size_t i = 0; i < 256; ++i) {
    const Rgb c = image.palette[i];
    palette[i] = transparent && c == kTransparentBlack ? 0u : Opaque(c, tint);
  }
  pixman_image_t* picture = Convert(image, palette);
  pictures_.emplace(key, picture);
  return picture;
}

pixman_image_t* GaugeRenderer::WindowMask(const IndexedImage& mask) {
  if (const auto found = window_masks_.find(&mask); found != window_masks_.end()) return found->second;
  pixman_image_t* window = pixman_image_create_bits(PIXMAN_a8, mask.width, mask.height, nullptr, 0);
  auto* data = reinterpret_cast<std::uint8_t*>(pixman_image_get_data(window));
  const auto stride = static_cast<std::size_t>(pixman_image_get_stride(window));
  for (int y = 0; y < mask.height; ++y)
    for (int x = 0; x < mask.width; ++x)
      data[static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x)] = mask.At(x, y) == kWindowOpening ? 0xFF : 0;
  window_masks_.emplace(&mask, window);
  return window;
}

pixman_image_t* GaugeRenderer::Bezel(const IndexedImage& mask, Tint tint) {
  const auto key = std::make_pair(&mask, tint);
  if (const auto found = bezels_.find(key); found != bezels_.end()) return found->second;
  // The mask's painted pixels, neither transparent nor the opening.
  std::uint32_t palette[256];
  for (std::size_t i = 0; i < 256; ++i) {
    const Rgb c = mask.palette[i];
    palette[i] = c == kTransparentBlack || c == kWindowOpening ? 0u : Opaque(c, tint);
  }
  pixman_image_t* source = Convert(mask, palette);
  bezels_.emplace(key, source);
  return source;
}

GaugeRenderer::Chosen GaugeRenderer::Choose(const ElementInfo& info, std::size_t index, const View& view) {
  const IndexedImage& base = *info.images.at(index);
  if (index >= info.sharper.size() || info.sharper[index].empty()) return {&base, 1.0};
  const auto& sets = info.sharper[index];
  std::vector<int> zooms;
  for (const SharperPicture& set : sets) zooms.push_back(set.zoom);
  const int zoom = ChooseZoom(std::max(std::abs(view.scale_x), std::abs(view.scale_y)), zooms);
  if (zoom == 1) return {&base, 1.0};
  const auto& file = std::find_if(sets.begin(), sets.end(), [zoom](const auto& set) { return set.zoom == zoom; })->file;
  auto found = sharper_.find(file);
  if (found == sharper_.end()) {
    auto image = std::make_unique<const IndexedImage>(ReadBmp(file));
    // A set painted from another drawing than the 1x bitmap would put every
    // part of the gauge in the wrong place.
    if (image->width != base.width * zoom || image->height != base.height * zoom)
      throw BmpError(file.string() + ": " + std::to_string(image->width) + " x " + std::to_string(image->height) +
                     " pixels, not " + std::to_string(zoom) + " times the " + std::to_string(base.width) + " x " +
                     std::to_string(base.height) + " of its 1x bitmap");
    found = sharper_.emplace(file, std::move(image)).first;
  }
  return {found->second.get(), static_cast<double>(zoom)};
}

void GaugeRenderer::DrawSprite(const ElementInfo& info, Tint tint, const View& view, Canvas& out) {
  const ElementHeader& element = *info.element;
  const Chosen texture = Choose(info, 0, view);
  const Chosen chosen_mask = Choose(info, 1, view);
  const IndexedImage& mask = *chosen_mask.image;
  const bool transparent = (element.image_flags & kImageTransparent) != 0;
  // The texture turns counter-clockwise on screen by the rotation about the
  // face point `offset`, and shifts by the x and y values; the window mask
  // stays where it is.
  const double phi = info.picture.rotation * std::numbers::pi / 180.0;
  const double c = std::cos(phi);
  const double s = std::sin(phi);
  const double ox = element.offset.x;
  const double oy = element.offset.y;
  const double px = element.position.x + info.picture.offset_x;
  const double py = element.position.y + info.picture.offset_y;
  // S = O - P + R(D - O), with R the clockwise-on-screen turn that undoes it.
  const pixman_f_transform to_texture = Through(
      view, Enlarged(Affine(c, -s, s, c, ox - px - (c * ox - s * oy), oy - py - (s * ox + c * oy)), texture.zoom));
  const pixman_f_transform to_mask =
      Through(view, Enlarged(Affine(1, 0, 0, 1, -static_cast<double>(element.position.x),
                                    -static_cast<double>(element.position.y)),
                             chosen_mask.zoom));

  // The texture shows through the opening only, and is drawn there alone.
  const auto box = Covered(to_mask, Opening(mask), out);
  const auto source_fixed = ToFixed(to_texture);
  const auto mask_fixed = ToFixed(to_mask);
  if (box && source_fixed && mask_fixed) {
    pixman_image_t* source = Picture(*texture.image, transparent, tint);
    pixman_image_t* window = WindowMask(mask);
    pixman_image_set_transform(source, &*source_fixed);
    pixman_image_set_filter(source, PIXMAN_FILTER_BILINEAR, nullptr, 0);
    pixman_image_set_transform(window, &*mask_fixed);
    pixman_image_set_filter(window, PIXMAN_FILTER_BILINEAR, nullptr, 0);
    pixman_image_composite32(PIXMAN_OP_OVER, source, window, out.Image(), box->x1, box->y1, box->x1, box->y1, box->x1,
                             box->y1, box->x2 - box->x1, box->y2 - box->y1);
    pixman_image_set_transform(source, nullptr);
    pixman_image_set_filter(source, PIXMAN_FILTER_NEAREST, nullptr, 0);
    pixman_image_set_transform(window, nullptr);
    pixman_image_set_filter(window, PIXMAN_FILTER_NEAREST, nullptr, 0);
  }
  DrawStill(Bezel(mask, tint), element.position.x, element.position.y, chosen_mask.zoom, view, out);
}

void GaugeRenderer::DrawElement(const ElementInfo& info, Tint tint, const View& view, Canvas& out) {
  const ElementHeader& element = *info.element;
  if ((element.image_flags & kImageBright) != 0) tint = Tint{};
  const bool transparent = (element.image_flags & kImageTransparent) != 0;
  const ElementPicture& picture = info.picture;
  if (element.kind == kSprite) return DrawSprite(info, tint, view, out);
  const auto state = static_cast<std::size_t>(
      std::clamp<std::int32_t>(picture.state, 0, static_cast<std::int32_t>(info.images.size()) - 1));
  const Chosen chosen = Choose(info, element.kind == kIcon ? state : 0, view);
  pixman_image_t* source = Picture(*chosen.image, transparent, tint);
  switch (element.kind) {
    case kNeedle: DrawNeedle(info, source, chosen.zoom, view, out); break;
    case kSlider: DrawSlider(info, source, chosen.zoom, view, out); break;
    default: DrawStill(source, element.position.x, element.position.y, chosen.zoom, view, out);
  }
}

// A static image of the static layer, filtered from its bitmap straight onto
// the layer, which is itself kept.
void GaugeRenderer::DrawLayered(const ElementInfo& info, Tint tint, const View& view, Canvas& out) {
  const ElementHeader& element = *info.element;
  if ((element.image_flags & kImageBright) != 0) tint = Tint{};
  const Chosen chosen = Choose(info, 0, view);
  CompositeTransformed(Picture(*chosen.image, (element.image_flags & kImageTransparent) != 0, tint),
                       Through(view, Enlarged(Affine(1, 0, 0, 1, -element.position.x, -element.position.y), chosen.zoom)),
                       out);
}

// Shrunk by more than bilinear filtering takes cleanly, a needle is turned
// from its bitmap shrunk once for the view (averaged, as the face is), with
// bilinear filtering at 1:1: its pivot and image scaled alike, the view's
// scale taken out. What counts is how much the bitmap drawn from is shrunk:
// a sharper set is chosen only larger than 1:1, yet is itself shrunk there
// (the 2x set of a gauge shown 1.5 times its size by 1.33), and averaging
// every pixel of it each frame costs several times bilinear filtering.
// Otherwise it is turned from its bitmap.
void GaugeRenderer::DrawNeedle(const ElementInfo& info, pixman_image_t* picture, double zoom, const View& view,
                               Canvas& out) {
  const ElementHeader& element = *info.element;
  const double angle = info.picture.angle;
  const double k = view.scale_x;
  if (!Uniform(view) || zoom / k <= kGaugeAveragingShrink) {
    const pixman_f_transform transform =
        NeedleTransform(angle, element.position.x, element.position.y, element.offset.x, element.offset.y);
    return CompositeTransformed(picture, Through(view, Enlarged(transform, zoom)), out);
  }
  // Pixel (x, y) of the bitmap, x / zoom of the 1x one, is (x, y) × k / zoom
  // of the shrunk picture: the 1x pivot lands at k times itself.
  const pixman_f_transform transform = NeedleTransform(angle, k * element.position.x, view.scale_y * element.position.y,
                                                       k * element.offset.x, k * element.offset.y);
  CompositeTransformed(Shrunk(picture, k / zoom), Through(View{1.0, 1.0, view.x, view.y}, transform), out);
}

// A slider the same way: shrunk by more than bilinear filtering takes, it is
// moved from its bitmap shrunk once for the view, at 1:1; otherwise from its
// bitmap. (A sharper set at 1.06 times the size, the 2x set shrunk by 1.89,
// would else be averaged pixel by pixel each frame it moves.)
void GaugeRenderer::DrawSlider(const ElementInfo& info, pixman_image_t* picture, double zoom, const View& view,
                               Canvas& out) {
  const ElementHeader& element = *info.element;
  const double x = element.position.x + info.picture.offset_x;
  const double y = element.position.y + info.picture.offset_y;
  const double k = view.scale_x;
  if (!Uniform(view) || zoom / k <= kGaugeAveragingShrink)
    return CompositeTransformed(picture, Through(view, Enlarged(Affine(1, 0, 0, 1, -x, -y), zoom)), out);
  const pixman_f_transform at = Affine(1, 0, 0, 1, -k * x, -view.scale_y * y);
  CompositeTransformed(Shrunk(picture, k / zoom), Through(View{1.0, 1.0, view.x, view.y}, at), out);
}

pixman_image_t* GaugeRenderer::Shrunk(pixman_image_t* picture, double scale) {
  const auto key = std::make_pair(picture, scale);
  if (const auto found = shrunk_.find(key); found != shrunk_.end()) return found->second;
  const int width = std::max(1, static_cast<int>(std::ceil(pixman_image_get_width(picture) * scale)));
  const int height = std::max(1, static_cast<int>(std::ceil(pixman_image_get_height(picture) * scale)));
  pixman_image_t* shrunk = pixman_image_create_bits(PIXMAN_a8r8g8b8, width, height, nullptr, 0);
  if (shrunk == nullptr) throw std::runtime_error("cannot allocate a picture");
  const auto fixed = ToFixed(Affine(1.0 / scale, 0, 0, 1.0 / scale, 0, 0));
  pixman_image_set_transform(picture, &*fixed);
  SetScaleFilter(picture, 1.0 / scale, 1.0 / scale, kGaugeAveragingShrink);
  pixman_image_composite32(PIXMAN_OP_SRC, picture, nullptr, shrunk, 0, 0, 0, 0, 0, 0, width, height);
  pixman_image_set_transform(picture, nullptr);
  pixman_image_set_filter(picture, PIXMAN_FILTER_NEAREST, nullptr, 0);
  shrunk_.emplace(key, shrunk);
  return shrunk;
}

// A picture fixed on the face at (x, y): filtered once for the view's scale
// and sub-pixel phase into a canvas of its own, then only copied over.
void GaugeRenderer::DrawStill(pixman_image_t* picture, double x, double y, double zoom, const View& view,
                              Canvas& out) {
  const double left = std::floor(view.x);
  const double top = std::floor(view.y);
  const View phase{view.scale_x, view.scale_y, view.x - left, view.y - top};
  const StillKey key{picture, x, y, phase.scale_x, phase.scale_y, phase.x, phase.y};
  auto found = stills_.find(key);
  if (found == stills_.end()) found = stills_.emplace(key, MakeStill(picture, x, y, zoom, phase)).first;
  const Still& still = found->second;
  if (still.canvas == nullptr)
    return CompositeTransformed(picture, Through(view, Enlarged(Affine(1, 0, 0, 1, -x, -y), zoom)), out);
  pixman_image_composite32(PIXMAN_OP_OVER, still.canvas->Image(), nullptr, out.Image(), 0, 0, 0, 0,
                           static_cast<int>(left) + still.x, static_cast<int>(top) + still.y, still.canvas->Width(),
                           still.canvas->Height());
}

// The still drawn through `phase` onto a canvas two pixels larger on every
// side than where it lands, which holds all that the filter spreads; no
// canvas when it would be too large to keep.
GaugeRenderer::Still GaugeRenderer::MakeStill(pixman_image_t* picture, double x, double y, double zoom,
                                              const View& phase) {
  const pixman_f_transform transform = Enlarged(Affine(1, 0, 0, 1, -x, -y), zoom);
  const auto bounds =
      Bounds(Through(phase, transform), {0, 0, pixman_image_get_width(picture), pixman_image_get_height(picture)});
  if (!bounds) return {};
  const double left = std::floor((*bounds)[0]) - 2, top = std::floor((*bounds)[1]) - 2;
  const double width = std::ceil((*bounds)[2]) + 2 - left, height = std::ceil((*bounds)[3]) + 2 - top;
  if (width * height > kMaxStillPixels || std::abs(left) > kMaxFixed || std::abs(top) > kMaxFixed) return {};
  Still still{std::make_unique<Canvas>(static_cast<int>(width), static_cast<int>(height)), static_cast<int>(left),
              static_cast<int>(top)};
  still.canvas->Clear();
  CompositeTransformed(picture, Through(View{phase.scale_x, phase.scale_y, phase.x - left, phase.y - top}, transform),
                       *still.canvas);
  return still;
}

void GaugeRenderer::Draw(const Gauge& gauge, Tint tint, Canvas& out, View view) {
  const auto& elements = gauge.Elements();
  if (elements.empty()) return;  // not installed: nothing to show
  // The static layer: everything up to the first moving element, drawn once
  // per size, lighting and sub-pixel phase. Every moving element is redrawn
  // over it each time, so what an element covered is always restored, as the
  // erase flag asks.
  std::size_t first_moving = 0;
  while (first_moving < elements.size() && !Moves(elements[first_moving].element->kind)) ++first_moving;
  const PixelSize face = gauge.FaceSize();
  const double left = std::floor(view.x);
  const double top = std::floor(view.y);
  const View phase{view.scale_x, view.scale_y, view.x - left, view.y - top};
  const LayerKey key{&gauge, tint, phase.scale_x, phase.scale_y, phase.x, phase.y};
  StaticLayer& layer = static_layers_[key];
  const IndexedImage* face_image = elements.front().images.front().get();
  if (layer.canvas == nullptr || layer.face != face_image || layer.count != first_moving) {
    layer.canvas = std::make_unique<Canvas>(static_cast<int>(std::ceil(face.width * view.scale_x + phase.x)) + 1,
                                            static_cast<int>(std::ceil(face.height * view.scale_y + phase.y)) + 1);
    layer.canvas->Clear();
    for (std::size_t i = 0; i < first_moving; ++i) DrawLayered(elements[i], tint, phase, *layer.canvas);
    layer.face = face_image;
    layer.count = first_moving;
  }
  pixman_image_composite32(PIXMAN_OP_OVER, layer.canvas->Image(), nullptr, out.Image(), 0, 0, 0, 0,
                           static_cast<int>(left), static_cast<int>(top), layer.canvas->Width(), layer.canvas->Height());
  for (std::size_t i = first_moving; i < elements.size(); ++i) DrawElement(elements[i], tint, view, out);
}

namespace {

// Where an element's picture lies on the face: the face-to-image transform
// and the image (a sprite: its window mask).
struct Placement {
  pixman_f_transform transform;
  const IndexedImage& image;
};

Placement PlacementOf(const ElementInfo& info, const ElementPicture& picture) {
  const ElementHeader& element = *info.element;
  const double x = element.position.x, y = element.position.y;
  const auto state = static_cast<std::size_t>(
      std::clamp<std::int32_t>(picture.state, 0, static_cast<std::int32_t>(info.images.size()) - 1));
  const IndexedImage& image = *info.images.at(element.kind == kIcon ? state : element.kind == kSprite ? 1 : 0);
  switch (element.kind) {
    case kNeedle: return {NeedleTransform(picture.angle, x, y, element.offset.x, element.offset.y), image};
    case kSlider: return {Affine(1, 0, 0, 1, -(x + picture.offset_x), -(y + picture.offset_y)), image};
    default: return {Affine(1, 0, 0, 1, -x, -y), image};
  }
}

}  // namespace

pixman_box32_t GaugeRenderer::Opening(const IndexedImage& mask) {
  if (const auto found = openings_.find(&mask); found != openings_.end()) return found->second;
  pixman_box32_t box{mask.width, mask.height, 0, 0};
  for (int y = 0; y < mask.height; ++y)
    for (int x = 0; x < mask.width; ++x)
      if (mask.At(x, y) == kWindowOpening)
        box = {std::min(box.x1, x), std::min(box.y1, y), std::max(box.x2, x + 1), std::max(box.y2, y + 1)};
  if (box.x2 <= box.x1) box = {0, 0, 0, 0};
  openings_.emplace(&mask, box);
  return box;
}

pixman_box32_t GaugeRenderer::ElementBox(const ElementInfo& info, const ElementPicture& picture, const View& view,
                                         int width, int height) {
  const Placement placement = PlacementOf(info, picture);
  // A sprite's texture shows through the opening only; its bezel stays.
  const pixman_box32_t part = info.element->kind == kSprite ? Opening(placement.image)
                                                            : pixman_box32_t{0, 0, placement.image.width, placement.image.height};
  const auto bounds = Bounds(Through(view, placement.transform), part);
  if (!bounds) return {0, 0, 0, 0};
  // Two pixels more on every side for the filters; kept to the target in
  // doubles, since an element far off it could overflow an int.
  const auto clip = [](double value, int side) { return static_cast<int>(std::clamp(value, 0.0, static_cast<double>(side))); };
  const pixman_box32_t box{clip(std::floor((*bounds)[0]) - 2, width), clip(std::floor((*bounds)[1]) - 2, height),
                           clip(std::ceil((*bounds)[2]) + 2, width), clip(std::ceil((*bounds)[3]) + 2, height)};
  return box.x2 > box.x1 && box.y2 > box.y1 ? box : pixman_box32_t{0, 0, 0, 0};
}

PixelBox GaugeRenderer::Extent(const Gauge& gauge) {
  const PixelSize face = gauge.FaceSize();
  double left = 0, top = 0, right = face.width, bottom = face.height;
  for (const auto& info : gauge.Elements()) {
    const ElementHeader& element = *info.element;
    const IndexedImage& image = *info.images.at(0);
    if (element.kind == kNeedle) {
      // Anywhere on the circle its far corners sweep.
      const double reach = std::max(std::hypot(element.offset.x, element.offset.y),
                                    std::hypot(image.width - element.offset.x, image.height - element.offset.y));
      left = std::min(left, element.position.x - reach);
      top = std::min(top, element.position.y - reach);
      right = std::max(right, element.position.x + reach);
      bottom = std::max(bottom, element.position.y + reach);
    } else {
      const double x = element.position.x + info.picture.offset_x;
      const double y = element.position.y + info.picture.offset_y;
      left = std::min(left, x);
      top = std::min(top, y);
      right = std::max(right, x + image.width);
      bottom = std::max(bottom, y + image.height);
    }
  }
  // An element thrown far off its face (a value clamped to the largest
  // shift) is out of the picture: the box stays near the face.
  const auto near = [](double value, double low, double high) {
    return std::clamp(value, low - kMaxReachBeyondFace, high + kMaxReachBeyondFace);
  };
  const int x = static_cast<int>(std::floor(near(left, 0, face.width)));
  const int y = static_cast<int>(std::floor(near(top, 0, face.height)));
  return {x, y, static_cast<int>(std::ceil(near(right, 0, face.width))) - x,
          static_cast<int>(std::ceil(near(bottom, 0, face.height))) - y};
}

void GaugeRenderer::Place(const Canvas& source, Canvas& target, double x, double y, double width, double height) {
  Place(source, target, x, y, width, height, {0, 0, source.Width(), source.Height()});
}

void GaugeRenderer::Place(const Canvas& source, Canvas& target, double x, double y, double width, double height,
                          PixelBox part) {
  const double sx = source.Width() / width;
  const double sy = source.Height() / height;
  const pixman_f_transform transform = Affine(sx, 0, 0, sy, -x * sx, -y * sy);
  const auto box = Covered(transform, {0, 0, source.Width(), source.Height()}, target, 0.0);
  const auto fixed = ToFixed(transform);
  if (!box || !fixed) return;
  // The target pixels that read from `part`: the filter reaches a shrink and
  // a pixel around a target pixel's centre, and a pixel more for rounding.
  const auto from = [](int start, double shrink, double origin, int low) {
    return static_cast<int>(std::max<double>(low, std::floor((start - shrink - 1) / shrink + origin) - 1));
  };
  const auto to = [](int end, double shrink, double origin, int high) {
    return static_cast<int>(std::min<double>(high, std::ceil((end + shrink + 1) / shrink + origin) + 1));
  };
  const int left = from(part.x, sx, x, box->x1), top = from(part.y, sy, y, box->y1);
  const int right = to(part.x + part.width, sx, x, box->x2), bottom = to(part.y + part.height, sy, y, box->y2);
  if (part.width <= 0 || part.height <= 0 || right <= left || bottom <= top) return;
  pixman_image_t* image = source.Image();
  pixman_image_set_transform(image, &*fixed);
  SetScaleFilter(image, sx, sy, kPictureAveragingShrink);
  pixman_image_composite32(PIXMAN_OP_OVER, image, nullptr, target.Image(), left, top, 0, 0, left, top, right - left,
                           bottom - top);
  pixman_image_set_transform(image, nullptr);
  pixman_image_set_filter(image, PIXMAN_FILTER_NEAREST, nullptr, 0);
}

}  // namespace glidepanel
