// The gauges' bitmaps: uncompressed 8-bit palettised Windows BMP files, as the
// resource compiler takes them. Anything else is refused with a clear message.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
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

// Sharper sets: the same pictures painted two and three times as large from
// the same drawings, in the folders 2x/ and 3x/ beside the 1x ones (for
// example resources/Orkelo/2x/2003.bmp, panels/glider/3x/main.png). Pixel
// (x, y) of a set `zoom` times as large covers 1x pixel (x / zoom, y / zoom):
// positions and pivots stay in 1x pixels whichever set is drawn.
inline constexpr int kSharperZooms[] = {2, 3};

// The file of the set `zoom` times as large beside the 1x `file`.
std::filesystem::path SharperFile(const std::filesystem::path& file, int zoom);

struct SharperPicture {
  int zoom = 1;
  std::filesystem::path file;
};
// The sharper sets of the 1x `file` that are there, smallest first.
std::vector<SharperPicture> SharperFiles(const std::filesystem::path& file);

// Which set to draw a picture from when it is shown `scale` times its 1x size
// (the larger of its two ways): the 1x one up to 1:1; beyond, the smallest of
// the sets there (`zooms`, smallest first) that is at least as large, else
// the largest of them; 1 when there are none.
int ChooseZoom(double scale, std::span<const int> zooms);

}  // namespace glidepanel
