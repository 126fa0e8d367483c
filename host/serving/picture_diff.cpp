/*
 * Sends only the changed pixels of a panel picture. The first call to Changes, or one after a size
 * change, copies every pixel into previous_ and returns the whole picture. Later calls mark in
 * due_ the tiles that the written boxes touch. ChangedBoxes compares those tiles with previous_
 * and joins the changed ones. CutChanged cuts each box and stores its new pixels. due_ is cleared
 * after each call.
 */
#include "picture_diff.h"

#include <algorithm>
#include <cstring>

namespace glidepanel {

namespace {

// Rows are found through pixman's stride in bytes, which can exceed the width times four.
const std::uint32_t* Row(const Canvas& picture, int y) {
  const auto* data = reinterpret_cast<const std::uint8_t*>(pixman_image_get_data(picture.Image()));
  const auto stride = static_cast<std::size_t>(pixman_image_get_stride(picture.Image()));
  return reinterpret_cast<const std::uint32_t*>(data + static_cast<std::size_t>(y) * stride);
}

// A premultiplied pixel as straight RGBA bytes.
void PutStraight(std::uint32_t p, std::uint8_t* out) {
  // Fully opaque pixels are the same whether premultiplied or not, so only the others are
  // converted.
  if (p >> 24 != 0xFF) p = Unpremultiplied(p);
  out[0] = static_cast<std::uint8_t>(p >> 16);
  out[1] = static_cast<std::uint8_t>(p >> 8);
  out[2] = static_cast<std::uint8_t>(p);
  out[3] = static_cast<std::uint8_t>(p >> 24);
}

}  // namespace

DirtyRect Cut(const Canvas& picture, int x, int y, int w, int h) {
  DirtyRect rect{x, y, w, h, std::vector<std::uint8_t>(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4)};
  std::uint8_t* out = rect.rgba.data();
  for (int row = y; row < y + h; ++row) {
    const std::uint32_t* from = Row(picture, row) + x;
    for (int column = 0; column < w; ++column, out += 4) PutStraight(from[column], out);
  }
  return rect;
}

void PictureDiff::Box::Add(const Box& other) {
  // Emptiness is judged by x alone. An empty box takes the other as it is, so a union started from
  // {0,0,0,0} never grows to cover the origin.
  if (other.x1 <= other.x0) return;
  if (x1 <= x0) {
    *this = other;
    return;
  }
  *this = {std::min(x0, other.x0), std::min(y0, other.y0), std::max(x1, other.x1), std::max(y1, other.y1)};
}

PictureDiff::Box PictureDiff::TileChanges(const Canvas& picture, const Box& tile) const {
  const int width = tile.x1 - tile.x0;
  const auto row_bytes = static_cast<std::size_t>(width) * sizeof(std::uint32_t);
  Box changed{0, 0, 0, 0};
  for (int y = tile.y0; y < tile.y1; ++y) {
    const std::uint32_t* now = Row(picture, y) + tile.x0;
    const std::uint32_t* before = &previous_[static_cast<std::size_t>(y) * static_cast<std::size_t>(width_)] + tile.x0;
    // Equal rows are skipped at once. Past this a difference exists, so both scans below stop
    // inside the row.
    if (std::memcmp(now, before, row_bytes) == 0) continue;
    int first = 0, last = width - 1;
    while (now[first] == before[first]) ++first;
    while (now[last] == before[last]) --last;
    // For example, in a tile starting at x 32, first 3 and last 10 add the span 35 to 43.
    changed.Add({tile.x0 + first, y, tile.x0 + last + 1, y + 1});
  }
  return changed;
}

std::vector<PictureDiff::Box> PictureDiff::ChangedBoxes(const Canvas& picture, const Box& tiles) const {
  struct Joined {
    Box tiles, pixels;
  };
  const int columns = (width_ + kTile - 1) / kTile;
  std::vector<Joined> done, open;  // open: boxes that reach the row above
  for (int row = tiles.y0; row < tiles.y1; ++row) {
    // This row's runs of changed tiles.
    std::vector<Joined> runs;
    for (int column = tiles.x0; column < tiles.x1; ++column) {
      // Tiles inside `tiles` that no written box marked are never compared.
      if (due_[static_cast<std::size_t>(row * columns + column)] == 0) continue;
      const Box pixels = TileChanges(picture, {column * kTile, row * kTile, std::min(width_, (column + 1) * kTile),
                                               std::min(height_, (row + 1) * kTile)});
      if (pixels.x1 <= pixels.x0) continue;
      if (!runs.empty() && runs.back().tiles.x1 == column) {
        ++runs.back().tiles.x1;
        runs.back().pixels.Add(pixels);
      } else {
        runs.push_back({{column, row, column + 1, row + 1}, pixels});
      }
    }
    // A run under an open box with the same columns makes that box taller.
    std::vector<Joined> next;
    for (Joined run : runs) {
      const auto above = std::find_if(open.begin(), open.end(), [&](const Joined& b) {
        return b.tiles.x0 == run.tiles.x0 && b.tiles.x1 == run.tiles.x1;
      });
      // Only an open box with exactly the same columns is joined. Runs of columns 1 to 3 in rows 2
      // and 3 become tiles {1,2,3,4}, while a run of columns 1 to 2 below leaves the upper box to
      // close.
      if (above != open.end()) {
        run.tiles.y0 = above->tiles.y0;
        run.pixels.Add(above->pixels);
        open.erase(above);
      }
      next.push_back(run);
    }
    done.insert(done.end(), open.begin(), open.end());
    open = std::move(next);
  }
  done.insert(done.end(), open.begin(), open.end());
  std::vector<Box> boxes;
  for (const Joined& joined : done) boxes.push_back(joined.pixels);
  return boxes;
}

DirtyRect PictureDiff::CutChanged(const Canvas& picture, const Box& box) {
  const int w = box.x1 - box.x0;
  DirtyRect rect = Cut(picture, box.x0, box.y0, w, box.y1 - box.y0);
  bool opaque = true;
  // A single pixel below full alpha keeps every pixel of the box as it is.
  for (std::size_t i = 3; i < rect.rgba.size() && opaque; i += 4) opaque = rect.rgba[i] == 0xFF;
  std::uint8_t* out = rect.rgba.data();
  for (int y = box.y0; y < box.y1; ++y) {
    const std::uint32_t* now = Row(picture, y) + box.x0;
    std::uint32_t* before = &previous_[static_cast<std::size_t>(y) * static_cast<std::size_t>(width_)] + box.x0;
    for (int x = 0; x < w; ++x, out += 4)
      if (opaque && now[x] == before[x]) std::memset(out, 0, 4);
    std::memcpy(before, now, static_cast<std::size_t>(w) * sizeof(std::uint32_t));
  }
  return rect;
}

std::vector<DirtyRect> PictureDiff::Changes(const Canvas& picture, std::span<const PixelBox> written) {
  const int width = picture.Width(), height = picture.Height();
  const int columns = (width + kTile - 1) / kTile, rows = (height + kTile - 1) / kTile;
  std::vector<DirtyRect> rects;
  // due_ gets one entry per tile: a 100 by 70 picture has 4 columns and 3 rows.
  if (previous_.empty() || width != width_ || height != height_) {
    width_ = width;
    height_ = height;
    previous_.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y)
      std::memcpy(&previous_[static_cast<std::size_t>(y) * static_cast<std::size_t>(width)], Row(picture, y),
                  static_cast<std::size_t>(width) * sizeof(std::uint32_t));
    due_.assign(static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows), 0);
    rects.push_back(Cut(picture, 0, 0, width, height));
    return rects;
  }
  Box tiles{0, 0, 0, 0};  // all the due tiles
  for (const PixelBox& box : written) {
    const int x0 = std::clamp(box.x, 0, width), y0 = std::clamp(box.y, 0, height);
    // Clamping keeps a box inside the picture and its far edge no less than its near one, so empty
    // or outside boxes are skipped.
    const int x1 = std::clamp(box.x + box.width, x0, width), y1 = std::clamp(box.y + box.height, y0, height);
    if (x1 == x0 || y1 == y0) continue;
    // Pixel edges round outward to tiles: x 30 to 40 touches tile columns 0 and 1.
    const Box touched{x0 / kTile, y0 / kTile, (x1 + kTile - 1) / kTile, (y1 + kTile - 1) / kTile};
    for (int row = touched.y0; row < touched.y1; ++row)
      std::fill_n(&due_[static_cast<std::size_t>(row * columns + touched.x0)], touched.x1 - touched.x0, 1);
    tiles.Add(touched);
  }
  if (tiles.x1 <= tiles.x0) return rects;
  for (const Box& box : ChangedBoxes(picture, tiles)) rects.push_back(CutChanged(picture, box));
  std::fill(due_.begin(), due_.end(), 0);
  return rects;
}

}  // namespace glidepanel
