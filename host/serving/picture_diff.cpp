#include "picture_diff.h"

#include <algorithm>
#include <cstring>

namespace glidepanel {

DirtyRect Cut(const std::vector<std::uint8_t>& rgba, int width, int x, int y, int w, int h) {
  DirtyRect rect{x, y, w, h, std::vector<std::uint8_t>(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4)};
  const auto row_bytes = static_cast<std::size_t>(w) * 4;
  for (int row = 0; row < h; ++row) {
    const auto from = (static_cast<std::size_t>(y + row) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 4;
    std::memcpy(rect.rgba.data() + static_cast<std::size_t>(row) * row_bytes, rgba.data() + from, row_bytes);
  }
  return rect;
}

bool PictureDiff::TileDiffers(const std::vector<std::uint8_t>& now, int width, int x0, int y0, int x1, int y1) const {
  const auto row_bytes = static_cast<std::size_t>(x1 - x0) * 4;
  for (int y = y0; y < y1; ++y) {
    const auto at = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x0)) * 4;
    if (std::memcmp(now.data() + at, previous_.data() + at, row_bytes) != 0) return true;
  }
  return false;
}

std::vector<PictureDiff::Box> PictureDiff::ChangedBoxes(const std::vector<std::uint8_t>& now, int width,
                                                        int height) const {
  const int columns = (width + kTile - 1) / kTile, rows = (height + kTile - 1) / kTile;
  std::vector<Box> done, open;  // open: boxes that reach the row above
  for (int row = 0; row < rows; ++row) {
    // This row's runs of changed tiles.
    std::vector<Box> runs;
    for (int column = 0; column < columns; ++column) {
      const bool changed = TileDiffers(now, width, column * kTile, row * kTile, std::min(width, (column + 1) * kTile),
                                       std::min(height, (row + 1) * kTile));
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

std::vector<DirtyRect> PictureDiff::Changes(const Canvas& picture) {
  std::vector<std::uint8_t> now = RgbaPixels(picture);
  const int width = picture.Width(), height = picture.Height();
  std::vector<DirtyRect> rects;
  if (previous_.empty() || width != width_ || height != height_) {
    rects.push_back(DirtyRect{0, 0, width, height, now});
  } else {
    for (const Box& box : ChangedBoxes(now, width, height)) {
      const int x = box.x0 * kTile, y = box.y0 * kTile;
      rects.push_back(Cut(now, width, x, y, std::min(width, box.x1 * kTile) - x, std::min(height, box.y1 * kTile) - y));
    }
  }
  previous_ = std::move(now);
  width_ = width;
  height_ = height;
  return rects;
}

}  // namespace glidepanel
