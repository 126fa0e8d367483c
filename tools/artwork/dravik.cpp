// Yaw string (Dravik): a see-through patch on the canopy with the knot that
// holds the thread, and the thread itself, drawn along +x from its fixed end.
// Both are drawn pixel by pixel: the patch is a checkerboard the host shows
// every other pixel of, and the thread is only two or three pixels thick.
#include <cmath>

#include "artwork.h"
#include "paint.h"

namespace artwork {
namespace {

constexpr int kPatchWidth = 41, kPatchHeight = 15;
constexpr Rgb kPatchGrey{235, 235, 235};
// Three blues of the knot and the thread: shadow, body and sheen.
constexpr Rgb kBlueDark{22, 44, 138}, kBlueMid{40, 86, 204}, kBlueLight{104, 150, 240};

void PaintPatch(cairo_t* cr) {
  // Light grey wherever x + y is even; the odd pixels stay transparent black.
  for (int y = 0; y < kPatchHeight; ++y) {
    for (int x = 0; x < kPatchWidth; ++x) {
      if ((x + y) % 2 == 0) PutPixel(cr, x, y, kPatchGrey);
    }
  }
  // The knot: columns 19-21 over rows 4-11, with the thread's end hanging at (20, 12).
  for (int y = 4; y <= 11; ++y) {
    PutPixel(cr, 19, y, kBlueLight);
    PutPixel(cr, 20, y, (y % 3 == 0) ? kBlueDark : kBlueMid);
    PutPixel(cr, 21, y, kBlueDark);
  }
  PutPixel(cr, 20, 12, kBlueMid);
}

// The thread along +x from its fixed end at (0, 3): a slow wave that grows
// from nothing at the knot, twisted strands shown as diagonal bands of shade,
// three pixels thick and thinning to two over its last stretch.
void PaintString(cairo_t* cr) {
  constexpr int kTip = 98;
  for (int x = 0; x <= kTip; ++x) {
    const double grow = std::min(1.0, x / 14.0);
    const double wave = std::sin(x * 2 * M_PI / 31.0) * 0.6 + std::sin(x * 2 * M_PI / 13.0 + 1.0) * 0.4;
    const int centre = 3 + static_cast<int>(std::lround(grow * wave));
    const int top = centre - 1;
    const int bottom = x < 78 ? centre + 1 : centre;
    for (int y = top; y <= bottom; ++y) {
      const int band = ((x + 2 * (y - top)) / 2) % 3;
      PutPixel(cr, x, y, band == 0 ? kBlueDark : band == 1 ? kBlueMid : kBlueLight);
    }
  }
}

}  // namespace

void AddDravik(Registry& registry) {
  registry.Add({"Dravik", 0x1000, kPatchWidth, kPatchHeight, {kPatchGrey, kBlueDark, kBlueMid, kBlueLight}, PaintPatch});
  registry.Add({"Dravik", 0x3000, 101, 7, {kBlueDark, kBlueMid, kBlueLight}, PaintString});
}

const PictureSource kDravikPictures(AddDravik);

}  // namespace artwork
