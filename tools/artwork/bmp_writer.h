// Writes an indexed picture as the kind of bitmap the gauges are built from:
// an uncompressed 8-bit Windows BMP with a 256-entry colour table.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "palette.h"

namespace artwork {

// BITMAPFILEHEADER, 40-byte BITMAPINFOHEADER (BI_RGB, 8 bits), 256 palette
// entries as blue, green, red, 0, then the rows bottom-up, each padded to a
// multiple of 4 bytes.
std::vector<std::uint8_t> EncodeBmp(const IndexedPicture& picture);

// Writes through a temporary file beside `path` and renames it into place, so
// a failed run never leaves a half-written bitmap. Throws std::runtime_error
// naming the file on failure.
void WriteBmp(const IndexedPicture& picture, const std::filesystem::path& path);

}  // namespace artwork
