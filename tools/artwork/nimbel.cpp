// Panel switch (Nimbel): a toggle switch seen from the front, a chrome ring with
// the lever hanging down from its centre to a rounded knob. One picture only.
#include <cmath>

#include "artwork.h"
#include "paint.h"

namespace artwork {
namespace {

void PaintSwitch(cairo_t* cr) {
  const Point centre{17, 14};
  // Chrome mounting ring with a warm reflection at the top left.
  cairo_pattern_t* chrome = cairo_pattern_create_linear(4, 1, 30, 27);
  AddStop(chrome, 0.0, {250, 238, 214});
  AddStop(chrome, 0.3, {176, 170, 160});
  AddStop(chrome, 0.55, {96, 94, 92});
  AddStop(chrome, 0.8, {168, 160, 150});
  AddStop(chrome, 1.0, {70, 68, 66});
  cairo_arc(cr, centre.x, centre.y, 13.3, 0, 2 * M_PI);
  cairo_set_source(cr, chrome);
  cairo_fill(cr);
  cairo_pattern_destroy(chrome);
  // The ring's dark bore and the threaded bush inside it.
  cairo_arc(cr, centre.x, centre.y, 8.6, 0, 2 * M_PI);
  SetColour(cr, {34, 32, 30});
  cairo_fill(cr);
  cairo_pattern_t* bush = cairo_pattern_create_radial(centre.x - 2, centre.y - 2, 0.5, centre.x, centre.y, 6.5);
  AddStop(bush, 0.0, {214, 206, 190});
  AddStop(bush, 1.0, {84, 80, 76});
  cairo_arc(cr, centre.x, centre.y, 6.2, 0, 2 * M_PI);
  cairo_set_source(cr, bush);
  cairo_fill(cr);
  cairo_pattern_destroy(bush);

  // The lever: a tapered chrome shaft from the centre down to the knob.
  cairo_pattern_t* shaft = cairo_pattern_create_linear(13.5, 0, 20.5, 0);
  AddStop(shaft, 0.0, {90, 88, 86});
  AddStop(shaft, 0.35, {246, 236, 214});
  AddStop(shaft, 0.7, {150, 144, 136});
  AddStop(shaft, 1.0, {70, 68, 66});
  cairo_move_to(cr, centre.x - 3.2, centre.y);
  cairo_line_to(cr, centre.x + 3.2, centre.y);
  cairo_line_to(cr, centre.x + 2.3, 33);
  cairo_line_to(cr, centre.x - 2.3, 33);
  cairo_close_path(cr);
  cairo_set_source(cr, shaft);
  cairo_fill(cr);
  cairo_pattern_destroy(shaft);

  // The rounded knob at the lever's end.
  const Point knob{17, 34.5};
  cairo_pattern_t* ball = cairo_pattern_create_radial(knob.x - 1.8, knob.y - 2, 0.4, knob.x, knob.y, 5.6);
  AddStop(ball, 0.0, {255, 246, 226});
  AddStop(ball, 0.45, {176, 168, 156});
  AddStop(ball, 1.0, {64, 62, 60});
  cairo_arc(cr, knob.x, knob.y, 5.5, 0, 2 * M_PI);
  cairo_set_source(cr, ball);
  cairo_fill(cr);
  cairo_pattern_destroy(ball);
}

}  // namespace

void AddNimbel(Registry& registry) { registry.Add({"Nimbel", 0x1000, 34, 41, {}, PaintSwitch}); }

const PictureSource kNimbelPictures(AddNimbel);

}  // namespace artwork
