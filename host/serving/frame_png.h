// The PNG pictures of the live frames, made for speed: the changed pixels of
// every frame go to every viewer, so they are packed with libdeflate at its
// fastest level after one cheap filter, not at libpng's thorough defaults.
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

// The measured choice for the live frames (panel_benchmark's PngChoices).
inline constexpr PngFilter kFrameFilter = PngFilter::kSub;
inline constexpr int kFrameLevel = 1;

// Appends the PNG file of `width` x `height` straight RGBA pixels, row after
// row, to `out`.
void AppendFastPng(std::string& out, int width, int height, std::span<const std::uint8_t> rgba,
                   PngFilter filter = kFrameFilter, int level = kFrameLevel);

}  // namespace glidepanel
