// Reduction of a painted ARGB picture to the 256-colour palette of an 8-bit
// gauge bitmap. The host draws palette colour (0, 0, 0) as "not there", so the
// rule is strict: entry 0 is pure black and is used for exactly the pixels that
// were left transparent (less than half covered); no other entry is pure black,
// so a dark opaque pixel can never punch a hole in a gauge.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace artwork {

struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

inline constexpr Rgb kTransparent{0, 0, 0};

struct IndexedPicture {
  int width = 0;
  int height = 0;
  std::array<Rgb, 256> palette{};
  std::vector<std::uint8_t> indices;  // row-major, top row first

  Rgb At(int x, int y) const {
    return palette[indices[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)]];
  }
};

// `argb` holds width x height pixels in cairo's ARGB32 layout (premultiplied
// alpha in the top byte), row-major without padding. `exact_colours` are given
// entries 1, 2, ... in order and are matched only by pixels of exactly that
// colour; every other opaque pixel goes to the nearest of up to 255 - n
// adaptive entries found by median cut and a few k-means passes over the
// picture's opaque colours. The result depends only on the input.
IndexedPicture Quantise(int width, int height, std::span<const std::uint32_t> argb, std::span<const Rgb> exact_colours);

}  // namespace artwork
