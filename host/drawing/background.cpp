/*
 * Decodes PNG bytes through libpng's simplified png_image interface into premultiplied 0xAARRGGBB
 * pixels. The header is read first, so the size caps reject a picture before its pixel buffer is
 * allocated. libpng then writes straight-alpha BGRA into the output vector, and a last pass
 * premultiplies each pixel. ReadPng reads the file under the byte cap and passes it to DecodePng.
 */
#include "background.h"

#include <png.h>

#include "binary_file.h"
#include "panel_config.h"

namespace glidepanel {

namespace {

// Frees what libpng holds for a read that stopped before finishing.
class PngRead {
 public:
  PngRead() { image_.version = PNG_IMAGE_VERSION; }
  // Runs on every exit, including a throw between beginning and finishing the read.
  ~PngRead() { png_image_free(&image_); }
  PngRead(const PngRead&) = delete;
  PngRead& operator=(const PngRead&) = delete;
  png_image& Image() { return image_; }

 private:
  png_image image_{};
};

}  // namespace

BackgroundPixels DecodePng(const std::vector<std::uint8_t>& bytes, const std::string& name) {
  PngRead read;
  png_image& image = read.Image();
  if (png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()) == 0)
    throw PanelError(name + ": cannot read the background: " + image.message);
  if (image.width == 0 || image.height == 0 || image.width > kMaxBackgroundSide || image.height > kMaxBackgroundSide)
    throw PanelError(name + ": background of " + std::to_string(image.width) + " x " + std::to_string(image.height) +
                     " pixels; at most " + std::to_string(kMaxBackgroundSide) + " a side");
  // BGRA in memory is pixman's a8r8g8b8 on a little-endian machine; libpng
  // premultiplies when asked for linear alpha, so ask for straight and convert.
  image.format = PNG_FORMAT_BGRA;
  BackgroundPixels out;
  out.width = static_cast<int>(image.width);
  out.height = static_cast<int>(image.height);
  out.argb.resize(std::size_t{image.width} * image.height);
  // Stride 0 lets libpng use the packed row width of width times four bytes, matching the vector's
  // layout.
  if (png_image_finish_read(&image, nullptr, out.argb.data(), 0, nullptr) == 0)
    throw PanelError(name + ": cannot read the background: " + image.message);
  for (auto& p : out.argb) {
    const std::uint32_t a = p >> 24;
    // Rounds to nearest: channel 200 at alpha 128 gives (25600 + 127) / 255 = 100.
    const auto premultiply = [a](std::uint32_t c) { return (c * a + 127) / 255; };
    p = a << 24 | premultiply(p >> 16 & 0xFF) << 16 | premultiply(p >> 8 & 0xFF) << 8 | premultiply(p & 0xFF);
  }
  return out;
}

BackgroundPixels ReadPng(const std::filesystem::path& path) {
  return DecodePng(ReadBinaryFile<PanelError>(path, kMaxBackgroundFileBytes), path.string());
}

}  // namespace glidepanel
