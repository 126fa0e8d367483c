// Panel backgrounds in PNG: any colour type libpng reads, decoded to the
// premultiplied a8r8g8b8 pixels a Canvas holds. Sizes are capped before
// anything is decoded, so a small file declaring a huge picture is refused
// at once instead of taking gigabytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace glidepanel {

// Largest width or height of a background; panels are drawn a few thousand
// pixels wide at most.
inline constexpr std::uint32_t kMaxBackgroundSide = 4096;
// Largest file read: the largest picture stored without compression (four
// bytes a pixel) and a megabyte for chunks around it. Checked while reading.
inline constexpr std::size_t kMaxBackgroundFileBytes =
    std::size_t{4} * kMaxBackgroundSide * kMaxBackgroundSide + (std::size_t{1} << 20);

struct BackgroundPixels {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> argb;  // premultiplied 0xAARRGGBB, row-major, top row first
};

// Decodes a PNG held in memory; `name` names it in messages. Throws
// PanelError "NAME: fault" for a damaged file or a picture over the caps.
BackgroundPixels DecodePng(const std::vector<std::uint8_t>& bytes, const std::string& name);
// Reads and decodes a PNG file; a folder or a file over kMaxBackgroundFileBytes
// is refused with PanelError naming it.
BackgroundPixels ReadPng(const std::filesystem::path& path);

}  // namespace glidepanel
