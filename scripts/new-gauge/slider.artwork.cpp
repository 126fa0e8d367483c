// @GAUGE@ (@MODULE@): a dark scale with a centre line and marks every 10 px,
// and the marker that slides along it.
#include "artwork.h"
#include "paint.h"

namespace artwork {
namespace {

constexpr int kFaceWidth = 120, kFaceHeight = 30;
constexpr Rgb kWhite{255, 255, 255};

void PaintFace(cairo_t* cr) {
  cairo_rectangle(cr, 0, 0, kFaceWidth, kFaceHeight);
  SetColour(cr, {60, 60, 64});
  cairo_fill(cr);
  cairo_rectangle(cr, 2, 2, kFaceWidth - 4, kFaceHeight - 4);
  SetColour(cr, {24, 24, 26});
  cairo_fill(cr);
  // Marks every 10 px from the centre line at column 60, the centre one long.
  for (int x = 10; x <= 110; x += 10) {
    const bool centre = x == 60;
    FillPixels(cr, x, centre ? 4 : 20, x, 25, kWhite);
  }
}

// The marker: a bright amber bar 10 x 20 px, the scale's centre line through its middle.
void PaintMarker(cairo_t* cr) {
  cairo_rectangle(cr, 1, 0, 8, 20);
  SetColour(cr, {255, 176, 32});
  cairo_fill(cr);
}

}  // namespace

void Add@MODULE@(Registry& registry) {
  registry.Add({"@MODULE@", 0x1000, kFaceWidth, kFaceHeight, {kWhite}, PaintFace});
  registry.Add({"@MODULE@", 0x2000, 10, 20, {}, PaintMarker});
}

const PictureSource k@MODULE@Pictures(Add@MODULE@);

}  // namespace artwork
