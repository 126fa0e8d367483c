// The PNG pictures of the live frames, made for speed: the changed pixels of
// every frame go to every viewer, so they are packed with libdeflate at its
// fastest level, not at libpng's thorough defaults.
// Lossless either way, and any browser decodes them. A picture whose pixels
// are all opaque (the panel's are) is written without its alpha.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace glidepanel {

// PNG's per-row filters that cost next to nothing: none, the pixel to the
// left, the pixel above.
enum class PngFilter : std::uint8_t { kNone = 0, kSub = 1, kUp = 2 };

// The measured choice for the live frames (panel_benchmark's Packing/...):
// at level 1 the filters make the panel's rectangles no smaller (28.1 kB a
// frame unfiltered, 28.2 kB with the left filter, 28.6 kB by libpng at its
// defaults) and unfiltered is the quickest, 2.8 times libpng level 1's speed.
inline constexpr PngFilter kFrameFilter = PngFilter::kNone;
inline constexpr int kFrameLevel = 1;

// Appends the PNG file of `width` x `height` straight RGBA pixels, row after
// row, to `out`.
void AppendFastPng(std::string& out, int width, int height, std::span<const std::uint8_t> rgba,
                   PngFilter filter = kFrameFilter, int level = kFrameLevel);

}  // namespace glidepanel
