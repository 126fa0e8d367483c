// What changed in a picture of the panel since it was last looked at, as
// rectangles of pixels. The renderer says which boxes it wrote; only the
// tiles they touch are compared with what was sent before (a needle that
// moved back to the same pixels sends nothing), and the changed tiles of a
// row of tiles are joined into runs, runs of neighbouring rows with the same
// columns into one box, cut down to the pixels in it that changed. In such a
// box the pixels that did not change are sent fully transparent, so they
// pack to next to nothing: drawn over the picture sent before, as a canvas
// draws by default, they leave it as it was. Only these travel to a viewer,
// so a frame in which only the needles move costs a few small rectangles,
// not the whole panel.
#pragma once

#include <cstdint>
#include <span>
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

  // The rectangles of `picture` within the boxes `written` that differ from
  // what this diff saw before, to be drawn over it; the whole picture, every
  // pixel, the first time. A box with a pixel not quite opaque is sent whole:
  // it could not be drawn over the old one.
  std::vector<DirtyRect> Changes(const Canvas& picture, std::span<const PixelBox> written);

 private:
  struct Box {
    int x0, y0, x1, y1;  // half-open; empty when x1 <= x0
    void Add(const Box& other);
  };
  // The boxes of changed pixels among the tiles marked in `due_`, joined.
  std::vector<Box> ChangedBoxes(const Canvas& picture, const Box& tiles) const;
  // The box of the pixels of one tile that differ from those seen before
  // (empty: none).
  Box TileChanges(const Canvas& picture, const Box& tile) const;
  // The box's pixels, those that did not change transparent, and keeps them.
  DirtyRect CutChanged(const Canvas& picture, const Box& box);

  // The pixels last seen, as pixman holds them (premultiplied), packed:
  // compared as they are, converted only where they changed.
  std::vector<std::uint32_t> previous_;
  int width_ = 0, height_ = 0;
  std::vector<std::uint8_t> due_;  // per tile, row after row: touched by a written box
};

// The pixels of one box of a canvas.
DirtyRect Cut(const Canvas& picture, int x, int y, int w, int h);

}  // namespace glidepanel
