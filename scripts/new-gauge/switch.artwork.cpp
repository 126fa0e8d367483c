// @GAUGE@ (@MODULE@): a switch plate seen from the front, a chrome lever
// standing up from a round bush. One picture only: the switch does not move.
#include <cmath>

#include "artwork.h"
#include "paint.h"

namespace artwork {
namespace {

constexpr int kPlateWidth = 40, kPlateHeight = 60;

void PaintSwitch(cairo_t* cr) {
  cairo_rectangle(cr, 0.5, 0.5, kPlateWidth - 1, kPlateHeight - 1);
  SetColour(cr, {44, 44, 48});
  cairo_fill(cr);
  const Point bush{20, 38};
  MetalRing(cr, bush, 4, 9);
  // The lever from the bush up to its rounded end.
  cairo_move_to(cr, bush.x - 3, bush.y);
  cairo_line_to(cr, bush.x + 3, bush.y);
  cairo_line_to(cr, bush.x + 2, 12);
  cairo_line_to(cr, bush.x - 2, 12);
  cairo_close_path(cr);
  SetColour(cr, {200, 196, 188});
  cairo_fill(cr);
  cairo_arc(cr, bush.x, 11, 4, 0, 2 * M_PI);
  SetColour(cr, {230, 226, 218});
  cairo_fill(cr);
}

}  // namespace

void Add@MODULE@(Registry& registry) { registry.Add({"@MODULE@", 0x1000, kPlateWidth, kPlateHeight, {}, PaintSwitch}); }

const PictureSource k@MODULE@Pictures(Add@MODULE@);

}  // namespace artwork
