#include "picture_diff.h"

#include <algorithm>
#include <cstring>

namespace glidepanel {

namespace {

const std::uint32_t* Row(const Canvas& picture, int y) {
  const auto* data = reinterpret_cast<const std::uint8_t*>(pixman_image_get_data(picture.Image()));
  const auto stride = static_cast<std::size_t>(pixman_image_get_stride(picture.Image()));
  return reinterpret_cast<const std::uint32_t*>(data + static_cast<std::size_t>(y) * stride);
}

}  // namespace

DirtyRect Cut(const Canvas& picture, int x, int y, int w, int h) {
  DirtyRect rect{x, y, w, h, std::vector<std::uint8_t>(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4)};
  std::uint8_t* out = rect.rgba.data();
  for (int row = y; row < y + h; ++row) {
    const std::uint32_t* from = Row(picture, row) + x;
    for (int column = 0; column < w; ++column, out += 4) {
      std::uint32_t p = from[column];
      if (p >> 24 != 0xFF) p = Unpremultiplied(p);
      out[0] = static_cast<std::uint8_t>(p >> 16);
      out[1] = static_cast<std::uint8_t>(p >> 8);
      out[2] = static_cast<std::uint8_t>(p);
      out[3] = static_cast<std::uint8_t>(p >> 24);
    }
  }
  return rect;
}

bool PictureDiff::TileChanged(const Canvas& picture, int x0, int y0, int x1, int y1) {
  const auto row_bytes = static_cast<std::size_t>(x1 - x0) * sizeof(std::uint32_t);
  const auto at = [&](int y) { return previous_.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + x0; };
  int y = y0;
  while (y < y1 && std::memcmp(Row(picture, y) + x0, at(y), row_bytes) == 0) ++y;
  if (y == y1) return false;
  for (; y < y1; ++y) std::memcpy(at(y), Row(picture, y) + x0, row_bytes);
  return true;
}

std::vector<PictureDiff::Box> PictureDiff::ChangedBoxes(const Canvas& picture, const Box& tiles) {
  std::vector<Box> done, open;  // open: boxes that reach the row above
  for (int row = tiles.y0; row < tiles.y1; ++row) {
    // This row's runs of changed tiles.
    std::vector<Box> runs;
    for (int column = tiles.x0; column < tiles.x1; ++column) {
      const bool changed = TileChanged(picture, column * kTile, row * kTile, std::min(width_, (column + 1) * kTile),
                                       std::min(height_, (row + 1) * kTile));
      if (!changed) continue;
      if (!runs.empty() && runs.back().x1 == column)
        ++runs.back().x1;
      else
        runs.push_back({column, row, column + 1, row + 1});
    }
    // A run under an open box with the same columns makes that box taller.
    std::vector<Box> next;
    for (Box run : runs) {
      const auto above = std::find_if(open.begin(), open.end(), [&](const Box& b) { return b.x0 == run.x0 && b.x1 == run.x1; });
      if (above != open.end()) {
        run.y0 = above->y0;
        open.erase(above);
      }
      next.push_back(run);
    }
    done.insert(done.end(), open.begin(), open.end());
    open = std::move(next);
  }
  done.insert(done.end(), open.begin(), open.end());
  return done;
}

std::vector<DirtyRect> PictureDiff::Changes(const Canvas& picture, PixelBox written) {
  const int width = picture.Width(), height = picture.Height();
  std::vector<DirtyRect> rects;
  if (previous_.empty() || width != width_ || height != height_) {
    width_ = width;
    height_ = height;
    previous_.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y)
      std::memcpy(&previous_[static_cast<std::size_t>(y) * static_cast<std::size_t>(width)], Row(picture, y),
                  static_cast<std::size_t>(width) * sizeof(std::uint32_t));
    rects.push_back(Cut(picture, 0, 0, width, height));
    return rects;
  }
  const int x0 = std::clamp(written.x, 0, width), y0 = std::clamp(written.y, 0, height);
  const int x1 = std::clamp(written.x + written.width, x0, width), y1 = std::clamp(written.y + written.height, y0, height);
  if (x1 == x0 || y1 == y0) return rects;
  const Box tiles{x0 / kTile, y0 / kTile, (x1 + kTile - 1) / kTile, (y1 + kTile - 1) / kTile};
  for (const Box& box : ChangedBoxes(picture, tiles)) {
    const int x = box.x0 * kTile, y = box.y0 * kTile;
    rects.push_back(Cut(picture, x, y, std::min(width, box.x1 * kTile) - x, std::min(height, box.y1 * kTile) - y));
  }
  return rects;
}

}  // namespace glidepanel
