// What changed in a picture of the panel since it was last looked at, as
// rectangles of pixels. The renderer says which box it wrote; only the tiles
// of that box are compared with what was sent before (a needle that moved
// back to the same pixels sends nothing), and the changed tiles of a row of
// tiles are joined into runs, runs of neighbouring rows with the same columns
// into one rectangle. Only these travel to a viewer, so a frame in which only
// the needles move costs a few small rectangles, not the whole panel.
#pragma once

#include <cstdint>
#include <vector>

#include "picture.h"
#include "render.h"

namespace glidepanel {

// A box of the picture and its pixels, straight RGBA, row after row.
struct DirtyRect {
  int x = 0, y = 0, width = 0, height = 0;
  std::vector<std::uint8_t> rgba;
};

class PictureDiff {
 public:
  static constexpr int kTile = 32;

  // The rectangles of `picture` within `written` that differ from what this
  // diff saw before; the whole picture the first time.
  std::vector<DirtyRect> Changes(const Canvas& picture, PixelBox written);

 private:
  struct Box {
    int x0, y0, x1, y1;  // in tiles, half-open
  };
  std::vector<Box> ChangedBoxes(const Canvas& picture, const Box& tiles);
  // Compares one tile and, when it changed, keeps its new pixels.
  bool TileChanged(const Canvas& picture, int x0, int y0, int x1, int y1);

  // The pixels last seen, as pixman holds them (premultiplied), packed:
  // compared as they are, converted only where they changed.
  std::vector<std::uint32_t> previous_;
  int width_ = 0, height_ = 0;
};

// The pixels of one box of a canvas.
DirtyRect Cut(const Canvas& picture, int x, int y, int w, int h);

}  // namespace glidepanel
