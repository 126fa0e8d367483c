// The gauges' bitmaps: uncompressed 8-bit palettised Windows BMP files, as the
// resource compiler takes them. Anything else is refused with a clear message.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace glidepanel {

struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

inline constexpr Rgb kTransparentBlack{0, 0, 0};

struct IndexedImage {
  int width = 0;
  int height = 0;
  std::array<Rgb, 256> palette{};
  std::vector<std::uint8_t> indices;  // row-major, top row first

  Rgb At(int x, int y) const { return palette[indices[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)]]; }
};

// Largest width or height accepted; gauge pictures are a few hundred pixels.
inline constexpr int kMaxBitmapSide = 8192;
// Largest file read: the pixels of the largest bitmap and a megabyte for the
// headers, the palette and any gap before the pixels. Checked while reading.
inline constexpr std::size_t kMaxBitmapFileBytes =
    std::size_t{kMaxBitmapSide} * std::size_t{kMaxBitmapSide} + (std::size_t{1} << 20);

class BmpError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Reads an 8-bit palettised BMP (bottom-up or top-down). Throws BmpError naming
// the file and the fault for any other format, a truncated file, absurd sizes,
// a file over kMaxBitmapFileBytes or a folder.
IndexedImage ReadBmp(const std::filesystem::path& path);
IndexedImage ParseBmp(const std::vector<std::uint8_t>& bytes, const std::string& name);

// The file of resource `number` of a module: <resource_dir>/<module>/<hex>.bmp,
// for example resources/Orkelo/2003.bmp.
std::filesystem::path ResourcePath(const std::filesystem::path& resource_dir, const std::string& module,
                                   std::uint32_t number);

}  // namespace glidepanel
