// @GAUGE@ (@MODULE@): a round 0 to 200 kt face with its marks where the
// gauge's table puts them, and the needle, drawn along +x from its hub.
#include <cmath>
#include <string>

#include "artwork.h"
#include "paint.h"

namespace artwork {
namespace {

constexpr int kFaceSize = 160;
const Point kPivot = PixelCentre(80, 80);
constexpr Rgb kWhite{255, 255, 255};

// 0 kt at 135 deg clockwise from +x, 100 kt at 270, 200 kt at 405: 1.35 deg a knot.
double KnotDegrees(double knots) { return 135.0 + knots * 1.35; }

void PaintFace(cairo_t* cr) {
  cairo_arc(cr, kPivot.x, kPivot.y, 74, 0, 2 * M_PI);
  SetColour(cr, {28, 28, 30});
  cairo_fill(cr);
  MetalRing(cr, kPivot, 74, 79.5);
  for (int knots = 0; knots <= 200; knots += 10) {
    const bool major = knots % 50 == 0;
    SetColour(cr, kWhite);
    RadialBar(cr, kPivot, KnotDegrees(knots), major ? 56 : 63, 71, major ? 3.0 : 1.6);
  }
  for (const int knots : {0, 50, 100, 150, 200}) {
    SetColour(cr, kWhite);
    CentredText(cr, std::to_string(knots), Polar(kPivot, 44, KnotDegrees(knots)), {"DejaVu Sans", 13, Weight::kBold});
  }
  SetColour(cr, kWhite);
  CentredText(cr, "kt", {kPivot.x, kPivot.y + 34}, {"DejaVu Sans", 12, Weight::kBold});
}

// Along +x from the hub at (6, 6): a white blade to its tip at column 69.
void PaintNeedle(cairo_t* cr) {
  const Point hub = PixelCentre(6, 6);
  cairo_move_to(cr, hub.x, hub.y - 2.6);
  cairo_line_to(cr, 70, hub.y - 0.8);
  cairo_line_to(cr, 70, hub.y + 0.8);
  cairo_line_to(cr, hub.x, hub.y + 2.6);
  cairo_close_path(cr);
  SetColour(cr, {246, 244, 236});
  cairo_fill(cr);
  cairo_arc(cr, hub.x, hub.y, 6, 0, 2 * M_PI);
  SetColour(cr, {70, 70, 76});
  cairo_fill(cr);
}

}  // namespace

void Add@MODULE@(Registry& registry) {
  registry.Add({"@MODULE@", 0x1000, kFaceSize, kFaceSize, {kWhite}, PaintFace});
  registry.Add({"@MODULE@", 0x2000, 71, 13, {}, PaintNeedle});
}

const PictureSource k@MODULE@Pictures(Add@MODULE@);

}  // namespace artwork
