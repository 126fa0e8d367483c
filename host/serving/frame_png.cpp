/*
 * Builds a PNG in memory in one pass. The RGBA pixels are checked for any non-opaque alpha and
 * turned into filtered scanlines of three or four bytes a pixel. Those are packed as one zlib
 * stream by a libdeflate compressor reused per thread and level, and written as the signature
 * followed by IHDR, one IDAT and IEND chunks. Each chunk is length, type, data and CRC, every
 * number big-endian.
 */
#include "frame_png.h"

#include <libdeflate.h>

#include <array>
#include <memory>
#include <stdexcept>
#include <vector>

namespace glidepanel {
namespace {

// Big-endian, as PNG stores every number: 0x0000000D goes out as 00 00 00 0D.
void Put32(std::string& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

// A chunk: length, type, data, and the CRC of type and data.
void Chunk(std::string& out, const char (&type)[5], const std::uint8_t* data, std::size_t size) {
  Put32(out, static_cast<std::uint32_t>(size));
  // The CRC covers the four type bytes and the data, starting at `start`, so the length just
  // written stays outside it.
  const std::size_t start = out.size();
  out.append(type, 4);
  out.append(reinterpret_cast<const char*>(data), size);
  Put32(out, libdeflate_crc32(0, out.data() + start, size + 4));
}

struct CompressorDeleter {
  void operator()(libdeflate_compressor* compressor) const { libdeflate_free_compressor(compressor); }
};

// One compressor per thread and level: making one costs more than a frame.
libdeflate_compressor* Compressor(int level) {
  // One slot for each level 0 to 12, thread_local so threads never share a compressor; each is
  // made on the first call for its level and freed by the deleter when its thread ends.
  thread_local std::array<std::unique_ptr<libdeflate_compressor, CompressorDeleter>, 13> compressors;
  if (level < 0 || level >= static_cast<int>(compressors.size())) throw std::invalid_argument("no such deflate level");
  auto& kept = compressors[static_cast<std::size_t>(level)];
  if (kept == nullptr) kept.reset(libdeflate_alloc_compressor(level));
  if (kept == nullptr) throw std::runtime_error("libdeflate cannot make a compressor");
  return kept.get();
}

bool Opaque(std::span<const std::uint8_t> rgba) {
  // Starting at 3 and stepping by 4 visits only the alpha bytes; a single one below 0xFF is enough
  // to keep the alpha channel.
  for (std::size_t i = 3; i < rgba.size(); i += 4)
    if (rgba[i] != 0xFF) return false;
  return true;
}

// One row's bytes, `channels` a pixel (3 leaves the alpha out), less
// `before`'s: the pixel to the left, the one above, or nothing.
template <std::size_t channels>
void FilterRow(const std::uint8_t* row, const std::uint8_t* above, std::size_t width, PngFilter filter,
               std::uint8_t* to) {
  for (std::size_t x = 0; x < width; ++x, to += channels) {
    const std::uint8_t* pixel = row + x * 4;
    // The first pixel of a row under kSub, and every pixel of the top row under kUp, has no
    // neighbour and is written unchanged, as PNG counts a missing neighbour as zero.
    const std::uint8_t* before = filter == PngFilter::kSub && x > 0 ? pixel - 4
                                 : filter == PngFilter::kUp && above != nullptr ? above + x * 4
                                                                                : nullptr;
    for (std::size_t c = 0; c < channels; ++c)
      to[c] = static_cast<std::uint8_t>(pixel[c] - (before != nullptr ? before[c] : 0));
  }
}

// The rows as PNG's filtered scanlines, each behind its filter's byte.
std::vector<std::uint8_t> Scanlines(int width, int height, std::span<const std::uint8_t> rgba, bool opaque,
                                    PngFilter filter) {
  const auto w = static_cast<std::size_t>(width);
  // One filter-type byte leads each row: 100 opaque pixels make a 301-byte line, 100 translucent
  // ones 401.
  const std::size_t line = w * (opaque ? 3 : 4) + 1;
  std::vector<std::uint8_t> out(line * static_cast<std::size_t>(height));
  for (std::size_t y = 0; y < static_cast<std::size_t>(height); ++y) {
    std::uint8_t* to = &out[y * line];
    *to++ = static_cast<std::uint8_t>(filter);
    const std::uint8_t* row = &rgba[y * w * 4];
    const std::uint8_t* above = y > 0 ? row - w * 4 : nullptr;
    if (opaque)
      FilterRow<3>(row, above, w, filter, to);
    else
      FilterRow<4>(row, above, w, filter, to);
  }
  return out;
}

}  // namespace

void AppendFastPng(std::string& out, int width, int height, std::span<const std::uint8_t> rgba, PngFilter filter,
                   int level) {
  if (width <= 0 || height <= 0 || rgba.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4)
    throw std::invalid_argument("a PNG needs width x height RGBA pixels");
  const bool opaque = Opaque(rgba);
  const std::vector<std::uint8_t> lines = Scanlines(width, height, rgba, opaque, filter);
  libdeflate_compressor* compressor = Compressor(level);
  std::vector<std::uint8_t> packed(libdeflate_zlib_compress_bound(compressor, lines.size()));
  const std::size_t size = libdeflate_zlib_compress(compressor, lines.data(), lines.size(), packed.data(), packed.size());
  if (size == 0) throw std::runtime_error("libdeflate cannot pack a picture");

  static constexpr char kSignature[] = "\x89PNG\r\n\x1a\n";
  out.append(kSignature, 8);
  // Bytes 10 to 12 stay zero from the value-initialisation: compression 0, filter method 0, no
  // interlace.
  std::array<std::uint8_t, 13> header{};
  for (int i = 0; i < 4; ++i) {
    header[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(width) >> (24 - 8 * i));
    header[static_cast<std::size_t>(4 + i)] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(height) >> (24 - 8 * i));
  }
  header[8] = 8;                // bits a channel
  header[9] = opaque ? 2 : 6;   // RGB or RGBA
  Chunk(out, "IHDR", header.data(), header.size());
  Chunk(out, "IDAT", packed.data(), size);
  Chunk(out, "IEND", header.data(), 0);
}

}  // namespace glidepanel
