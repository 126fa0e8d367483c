#include "picture_diff.h"

#include <algorithm>
#include <cstring>

namespace glidepanel {

namespace {

std::vector<std::uint32_t> Packed(const Canvas& picture) {
  const auto width = static_cast<std::size_t>(picture.Width());
  std::vector<std::uint32_t> pixels(width * static_cast<std::size_t>(picture.Height()));
  const auto* data = reinterpret_cast<const std::uint8_t*>(pixman_image_get_data(picture.Image()));
  const auto stride = static_cast<std::size_t>(pixman_image_get_stride(picture.Image()));
  for (std::size_t row = 0; row < static_cast<std::size_t>(picture.Height()); ++row)
    std::memcpy(&pixels[row * width], data + row * stride, width * sizeof(std::uint32_t));
  return pixels;
}

}  // namespace

DirtyRect Cut(const Canvas& picture, int x, int y, int w, int h) {
  DirtyRect rect{x, y, w, h, std::vector<std::uint8_t>(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4)};
  std::uint8_t* out = rect.rgba.data();
  for (int row = y; row < y + h; ++row) {
    for (int column = x; column < x + w; ++column, out += 4) {
      const std::uint32_t p = picture.At(column, row);
      out[0] = static_cast<std::uint8_t>(p >> 16);
      out[1] = static_cast<std::uint8_t>(p >> 8);
      out[2] = static_cast<std::uint8_t>(p);
      out[3] = static_cast<std::uint8_t>(p >> 24);
    }
  }
  return rect;
}

bool PictureDiff::TileDiffers(const std::vector<std::uint32_t>& now, int width, int x0, int y0, int x1, int y1) const {
  const auto row_bytes = static_cast<std::size_t>(x1 - x0) * sizeof(std::uint32_t);
  for (int y = y0; y < y1; ++y) {
    const auto at = static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x0);
    if (std::memcmp(now.data() + at, previous_.data() + at, row_bytes) != 0) return true;
  }
  return false;
}

std::vector<PictureDiff::Box> PictureDiff::ChangedBoxes(const std::vector<std::uint32_t>& now, int width,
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
  std::vector<std::uint32_t> now = Packed(picture);
  const int width = picture.Width(), height = picture.Height();
  std::vector<DirtyRect> rects;
  if (previous_.empty() || width != width_ || height != height_) {
    rects.push_back(Cut(picture, 0, 0, width, height));
  } else {
    for (const Box& box : ChangedBoxes(now, width, height)) {
      const int x = box.x0 * kTile, y = box.y0 * kTile;
      rects.push_back(Cut(picture, x, y, std::min(width, box.x1 * kTile) - x, std::min(height, box.y1 * kTile) - y));
    }
  }
  previous_ = std::move(now);
  width_ = width;
  height_ = height;
  return rects;
}

}  // namespace glidepanel
