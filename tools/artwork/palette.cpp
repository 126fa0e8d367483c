/*
 * Reduces a premultiplied ARGB picture to an indexed one. Entry 0 is kept for pixels under the
 * alpha threshold, and the exact colours take entries 1 to n in order. Every other opaque colour
 * is unpremultiplied and counted in a histogram. AdaptivePalette fills the remaining slots from
 * that histogram. The resulting entries are then nudged off black and off the exact colours.
 * Finally each pixel gets its exact entry or, through a per-colour cache, its nearest adaptive
 * entry. Key's 24-bit packing is shared by the histogram, the exact map and the sort tie-break.
 */
#include "palette.h"

#include <algorithm>
#include <map>
#include <stdexcept>
#include <unordered_map>

namespace artwork {
namespace {

constexpr int kAlphaThreshold = 128;  // at least half covered: opaque

// One distinct opaque colour and the number of pixels that have it; the count weights every mean,
// median and error.
struct Sample {
  std::array<int, 3> rgb;
  std::int64_t count;
};

// Squared distance weighted roughly by the eye's sensitivity (green most, blue least).
constexpr std::array<std::int64_t, 3> kWeight{3, 4, 2};

// Compared only, so the root is never taken: (10,0,0) against (0,10,0) gives 3*100 + 4*100 = 700.
std::int64_t Distance(const std::array<int, 3>& a, const std::array<int, 3>& b) {
  std::int64_t sum = 0;
  for (int c = 0; c < 3; ++c) {
    const std::int64_t d = a[c] - b[c];
    sum += kWeight[c] * d * d;
  }
  return sum;
}

// Channels must lie in 0-255; for example (1,2,3) packs to 0x010203.
std::uint32_t Key(const std::array<int, 3>& rgb) {
  return static_cast<std::uint32_t>(rgb[0] << 16 | rgb[1] << 8 | rgb[2]);
}

// One box of median cut: a range of the sample array.
struct Box {
  std::size_t begin;
  std::size_t end;
  std::int64_t count = 0;
  double error = 0;  // weighted sum of squared deviations from the box's mean
  int axis = 0;      // channel of largest spread
};

// Fills count, error and axis for the box's range. Per channel, sum2 - sum*sum/n is count times
// variance, weighted by kWeight. For example, red values 0 and 10 with one pixel each give (100 -
// 100/2) * 3 = 150.
void Measure(const std::vector<Sample>& samples, Box& box) {
  std::array<double, 3> sum{}, sum2{};
  box.count = 0;
  for (std::size_t i = box.begin; i < box.end; ++i) {
    const auto& s = samples[i];
    box.count += s.count;
    for (int c = 0; c < 3; ++c) {
      const double v = s.rgb[c];
      sum[c] += v * static_cast<double>(s.count);
      sum2[c] += v * v * static_cast<double>(s.count);
    }
  }
  box.error = 0;
  double widest = -1;
  for (int c = 0; c < 3; ++c) {
    const double n = static_cast<double>(box.count);
    const double spread = (sum2[c] - sum[c] * sum[c] / n) * static_cast<double>(kWeight[c]);
    box.error += spread;
    if (spread > widest) {
      widest = spread;
      box.axis = c;
    }
  }
  // A single colour has no spread, so any rounding residue is dropped and the box is never chosen
  // for a split.
  if (box.end - box.begin < 2) box.error = 0;
}

// Count-weighted mean rounded to nearest. The range must hold pixels, or the division is by zero.
std::array<int, 3> Mean(const std::vector<Sample>& samples, std::size_t begin, std::size_t end) {
  std::array<std::int64_t, 3> sum{};
  std::int64_t count = 0;
  for (std::size_t i = begin; i < end; ++i) {
    for (int c = 0; c < 3; ++c) sum[c] += samples[i].rgb[c] * samples[i].count;
    count += samples[i].count;
  }
  std::array<int, 3> mean{};
  for (int c = 0; c < 3; ++c) mean[c] = static_cast<int>((sum[c] + count / 2) / count);
  return mean;
}

// Median cut: keep splitting the box with the largest error at the weighted
// median of its widest channel, then refine the box means by k-means.
std::vector<std::array<int, 3>> AdaptivePalette(std::vector<Sample> samples, std::size_t slots) {
  std::vector<std::array<int, 3>> palette;
  // With no more distinct colours than slots, each colour becomes its own entry and no k-means
  // pass runs.
  if (samples.size() <= slots) {
    for (const auto& s : samples) palette.push_back(s.rgb);
    return palette;
  }
  std::vector<Box> boxes{{0, samples.size()}};
  Measure(samples, boxes[0]);
  while (boxes.size() < slots) {
    auto worst = std::max_element(boxes.begin(), boxes.end(),
                                  [](const Box& a, const Box& b) { return a.error < b.error; });
    // Stops early once every box has zero error, so the palette may hold fewer entries than slots.
    if (worst->error <= 0) break;
    // Copied because *worst is overwritten with the low half below.
    Box box = *worst;
    const int axis = box.axis;
    // Only this box's range is reordered, so the other boxes' ranges stay valid. Distinct keys
    // make the order total.
    std::sort(samples.begin() + static_cast<std::ptrdiff_t>(box.begin), samples.begin() + static_cast<std::ptrdiff_t>(box.end),
              [axis](const Sample& a, const Sample& b) {
                if (a.rgb[axis] != b.rgb[axis]) return a.rgb[axis] < b.rgb[axis];
                return Key(a.rgb) < Key(b.rgb);
              });
    std::int64_t seen = 0;
    // The cut lands where the running count first reaches half. It is never at begin or end, so
    // both halves hold at least one colour. With counts 5, 1, 1 the cut falls after the first
    // colour.
    std::size_t cut = box.begin + 1;
    for (std::size_t i = box.begin; i < box.end - 1; ++i) {
      seen += samples[i].count;
      cut = i + 1;
      if (seen * 2 >= box.count) break;
    }
    Box low{box.begin, cut}, high{cut, box.end};
    Measure(samples, low);
    Measure(samples, high);
    *worst = low;
    boxes.push_back(high);
  }
  for (const auto& box : boxes) palette.push_back(Mean(samples, box.begin, box.end));

  // A few k-means passes pull the entries onto the picture's real colour clusters.
  for (int pass = 0; pass < 4; ++pass) {
    // Per entry: weighted r, g and b sums, then the pixel count.
    std::vector<std::array<std::int64_t, 4>> sums(palette.size(), {0, 0, 0, 0});
    for (const auto& s : samples) {
      std::size_t best = 0;
      // Ties go to the lowest index.
      std::int64_t best_distance = Distance(s.rgb, palette[0]);
      for (std::size_t e = 1; e < palette.size(); ++e) {
        const std::int64_t d = Distance(s.rgb, palette[e]);
        if (d < best_distance) {
          best_distance = d;
          best = e;
        }
      }
      for (int c = 0; c < 3; ++c) sums[best][c] += s.rgb[c] * s.count;
      sums[best][3] += s.count;
    }
    for (std::size_t e = 0; e < palette.size(); ++e) {
      // An entry that no colour chose keeps its previous value.
      if (sums[e][3] == 0) continue;
      for (int c = 0; c < 3; ++c) palette[e][c] = static_cast<int>((sums[e][c] + sums[e][3] / 2) / sums[e][3]);
    }
  }
  return palette;
}

}  // namespace

IndexedPicture Quantise(int width, int height, std::span<const std::uint32_t> argb, std::span<const Rgb> exact_colours) {
  const std::size_t pixel_count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  // The product is taken in size_t, so it cannot overflow int.
  if (width <= 0 || height <= 0 || argb.size() != pixel_count) throw std::invalid_argument("picture size does not match its pixels");
  // 254 keeps entry 0 for transparency and at least entry 255 for an adaptive colour.
  if (exact_colours.size() > 254) throw std::invalid_argument("too many exact colours");

  IndexedPicture out;
  out.width = width;
  out.height = height;
  out.palette[0] = kTransparent;
  std::map<std::uint32_t, std::uint8_t> exact;  // colour key -> palette index
  for (const Rgb& colour : exact_colours) {
    if (colour == kTransparent) throw std::invalid_argument("pure black is reserved for transparency");
    const std::uint32_t key = Key({colour.r, colour.g, colour.b});
    // A repeated colour keeps its first index, so later entries stay consecutive.
    if (exact.contains(key)) continue;
    const auto index = static_cast<std::uint8_t>(exact.size() + 1);
    exact[key] = index;
    out.palette[index] = colour;
  }

  // Unpremultiplied colours of the opaque pixels; -1 marks a transparent one.
  std::vector<std::int64_t> keys(pixel_count, -1);
  std::map<std::uint32_t, std::int64_t> histogram;
  for (std::size_t i = 0; i < pixel_count; ++i) {
    const std::uint32_t p = argb[i];
    const int a = static_cast<int>(p >> 24);
    // A pixel under the threshold keeps key -1 and index 0.
    if (a < kAlphaThreshold) continue;
    std::array<int, 3> rgb{};
    for (int c = 0; c < 3; ++c) {
      const int v = static_cast<int>((p >> (16 - 8 * c)) & 0xFF);
      // Unpremultiplies with rounding and clamps to 255; for example v 64 at alpha 128 gives
      // (16320 + 64) / 128 = 128.
      rgb[c] = std::min(255, (v * 255 + a / 2) / a);
    }
    const std::uint32_t key = Key(rgb);
    keys[i] = key;
    // Exact colours stay out of the samples, so they never pull an adaptive entry toward
    // themselves.
    if (!exact.contains(key)) ++histogram[key];
  }

  std::vector<Sample> samples;
  samples.reserve(histogram.size());
  for (const auto& [key, count] : histogram) {
    samples.push_back({{static_cast<int>(key >> 16), static_cast<int>((key >> 8) & 0xFF), static_cast<int>(key & 0xFF)}, count});
  }
  const std::size_t first_adaptive = exact.size() + 1;
  // The adaptive slots are whatever entries remain after the exact ones.
  auto adaptive = AdaptivePalette(samples, 256 - first_adaptive);

  // An adaptive entry may never read as transparent, nor as one of the exact
  // colours (a dark bezel pixel must not turn into a mask's opening).
  for (auto& entry : adaptive) {
    // Raises all three channels by one until the entry is neither black nor exact. Black becomes
    // (1,1,1), and if that is exact, (2,2,2).
    while (true) {
      const bool black = entry[0] == 0 && entry[1] == 0 && entry[2] == 0;
      if (!black && !exact.contains(Key(entry))) break;
      for (int c = 0; c < 3; ++c) entry[c] = std::min(255, entry[c] + 1);
    }
  }
  for (std::size_t e = 0; e < adaptive.size(); ++e) {
    out.palette[first_adaptive + e] = {static_cast<std::uint8_t>(adaptive[e][0]), static_cast<std::uint8_t>(adaptive[e][1]),
                                       static_cast<std::uint8_t>(adaptive[e][2])};
  }
  // Unused entries repeat the last colour in use, so the table holds no stray black.
  const std::size_t used = first_adaptive + adaptive.size();
  // White is the filler only when no entry beyond 0 is in use.
  const Rgb filler = used > 1 ? out.palette[used - 1] : Rgb{255, 255, 255};
  for (std::size_t e = used; e < 256; ++e) out.palette[e] = filler;

  // Caches each distinct colour's nearest entry, so the search runs once per colour rather than
  // once per pixel.
  std::unordered_map<std::uint32_t, std::uint8_t> nearest;
  out.indices.assign(pixel_count, 0);
  for (std::size_t i = 0; i < pixel_count; ++i) {
    if (keys[i] < 0) continue;
    const auto key = static_cast<std::uint32_t>(keys[i]);
    if (auto it = exact.find(key); it != exact.end()) {
      out.indices[i] = it->second;
      continue;
    }
    auto [it, inserted] = nearest.try_emplace(key, std::uint8_t{0});
    if (inserted) {
      const std::array<int, 3> rgb{static_cast<int>(key >> 16), static_cast<int>((key >> 8) & 0xFF), static_cast<int>(key & 0xFF)};
      std::size_t best = 0;
      // -1 means no entry has been compared yet.
      std::int64_t best_distance = -1;
      for (std::size_t e = 0; e < adaptive.size(); ++e) {
        const std::int64_t d = Distance(rgb, adaptive[e]);
        if (best_distance < 0 || d < best_distance) {
          best_distance = d;
          best = e;
        }
      }
      // Shifts past entry 0 and the exact entries.
      it->second = static_cast<std::uint8_t>(first_adaptive + best);
    }
    out.indices[i] = it->second;
  }
  return out;
}

}  // namespace artwork
