// The default panel's backgrounds: the front panel of a single-seat glider,
// seen from the pilot's seat with the evening sky through the canopy above the
// glare shield, and the rear seat's small panel. They are full-colour PNG
// files, not gauge bitmaps: the host scales them to each window and never
// looks for transparent black in them.
#include <cairo.h>

#include <cmath>
#include <numbers>
#include <stdexcept>
#include <string>

#include "artwork.h"
#include "paint.h"

namespace artwork {
namespace {

// Where panels/glider/panel.cfg puts the round instruments: the centre and
// the radius of the bezel, in window units. The panel is cut out under each.
struct Cutout {
  Point centre;
  double radius;
};
constexpr Cutout kFrontCutouts[] = {
    {{177, 361}, 125},  // airspeed
    {{550, 362}, 140},  // variometer
    {{923, 361}, 125},  // altimeter
    {{182, 564}, 70},   // acceleration
};
constexpr Cutout kRearCutouts[] = {{{160, 160}, 130}};

constexpr Rgb kPanelTop{60, 62, 66};
constexpr Rgb kPanelBottom{34, 35, 38};
constexpr Rgb kPlacard{228, 226, 216};

// The glare shield's upper edge: a shallow arch, highest in the middle.
double ShieldTop(double x, double width) {
  const double u = (x - width / 2) / (width / 2);
  return 204 + 22 * u * u;
}

void Sky(cairo_t* cr, double width, double height) {
  cairo_pattern_t* sky = cairo_pattern_create_linear(0, 0, 0, height);
  AddStop(sky, 0.0, {38, 62, 112});
  AddStop(sky, 0.55, {120, 138, 172});
  AddStop(sky, 0.85, {232, 186, 142});
  AddStop(sky, 1.0, {246, 214, 170});
  cairo_set_source(cr, sky);
  cairo_rectangle(cr, 0, 0, width, height);
  cairo_fill(cr);
  cairo_pattern_destroy(sky);
  // Distant hills along the horizon, hazy blue-grey.
  cairo_new_path(cr);
  cairo_move_to(cr, 0, height);
  for (double x = 0; x <= width; x += 10) {
    const double ridge = height - 28 - 12 * std::sin(x / 97.0) - 7 * std::sin(x / 31.0 + 1.3);
    cairo_line_to(cr, x, ridge);
  }
  cairo_line_to(cr, width, height);
  cairo_close_path(cr);
  SetColour(cr, {92, 100, 118});
  cairo_fill(cr);
  // The canopy's frame bows in from the upper corners.
  for (const double side : {0.0, width}) {
    cairo_new_path(cr);
    const double inward = side == 0 ? 1 : -1;
    cairo_move_to(cr, side, 0);
    cairo_curve_to(cr, side + inward * 70, 0, side + inward * 40, height * 0.6, side + inward * 12, height + 20);
    cairo_line_to(cr, side, height + 20);
    cairo_close_path(cr);
    SetColour(cr, {22, 23, 26});
    cairo_fill(cr);
  }
}

void PanelBody(cairo_t* cr, double width, double height, double top) {
  cairo_pattern_t* body = cairo_pattern_create_linear(0, top, 0, height);
  AddStop(body, 0.0, kPanelTop);
  AddStop(body, 1.0, kPanelBottom);
  cairo_set_source(cr, body);
  cairo_paint(cr);
  cairo_pattern_destroy(body);
  // A soft sheen across the matte surface, lit from above.
  cairo_pattern_t* sheen = cairo_pattern_create_radial(width * 0.4, top, 10, width * 0.4, top, width * 0.7);
  AddStop(sheen, 0.0, {255, 255, 255}, 0.07);
  AddStop(sheen, 1.0, {255, 255, 255}, 0.0);
  cairo_set_source(cr, sheen);
  cairo_paint(cr);
  cairo_pattern_destroy(sheen);
}

// A round hole the instrument sits in: a dark shadowed rim and four screws.
void Cutouts(cairo_t* cr, const Cutout* begin, const Cutout* end) {
  for (const Cutout* c = begin; c != end; ++c) {
    cairo_pattern_t* shadow =
        cairo_pattern_create_radial(c->centre.x + 3, c->centre.y + 4, c->radius - 4, c->centre.x + 3, c->centre.y + 4,
                                    c->radius + 12);
    AddStop(shadow, 0.0, {0, 0, 0}, 0.85);
    AddStop(shadow, 1.0, {0, 0, 0}, 0.0);
    cairo_set_source(cr, shadow);
    cairo_arc(cr, c->centre.x + 3, c->centre.y + 4, c->radius + 12, 0, 2 * std::numbers::pi);
    cairo_fill(cr);
    cairo_pattern_destroy(shadow);
    SetColour(cr, {12, 12, 14});
    cairo_arc(cr, c->centre.x, c->centre.y, c->radius + 1, 0, 2 * std::numbers::pi);
    cairo_fill(cr);
    const double d = c->radius * 0.86;
    for (const double degrees : {45.0, 135.0, 225.0, 315.0})
      Screw(cr, Polar(c->centre, d * std::numbers::sqrt2 * 0.98, degrees), std::max(4.0, c->radius * 0.055),
            degrees * 0.7 + 20);
  }
}

void RoundedSlot(cairo_t* cr, double x, double y, double w, double h, double r) {
  cairo_new_path(cr);
  cairo_arc(cr, x + w - r, y + r, r, -std::numbers::pi / 2, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, std::numbers::pi / 2);
  cairo_arc(cr, x + r, y + h - r, r, std::numbers::pi / 2, std::numbers::pi);
  cairo_arc(cr, x + r, y + r, r, std::numbers::pi, 3 * std::numbers::pi / 2);
  cairo_close_path(cr);
  SetColour(cr, {14, 14, 16});
  cairo_fill_preserve(cr);
  SetColour(cr, {84, 86, 90});
  cairo_set_line_width(cr, 1.5);
  cairo_stroke(cr);
}

void Placard(cairo_t* cr, Point centre, double width, const char* line, double size = 11) {
  cairo_rectangle(cr, centre.x - width / 2, centre.y - size, width, 2 * size);
  SetColour(cr, {16, 16, 18});
  cairo_fill_preserve(cr);
  SetColour(cr, {120, 120, 120});
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
  SetColour(cr, kPlacard);
  CentredText(cr, line, centre, {"DejaVu Sans Condensed", size * 0.95, Weight::kBold});
}

void PaintFront(cairo_t* cr, int w, int h) {
  const double width = w;
  const double height = h;
  Sky(cr, width, ShieldTop(0, width));
  // The panel below the glare shield.
  cairo_save(cr);
  cairo_new_path(cr);
  cairo_move_to(cr, 0, height);
  for (double x = 0; x <= width; x += 5) cairo_line_to(cr, x, ShieldTop(x, width));
  cairo_line_to(cr, width, height);
  cairo_close_path(cr);
  cairo_clip(cr);
  PanelBody(cr, width, height, 200);
  Cutouts(cr, std::begin(kFrontCutouts), std::end(kFrontCutouts));
  // The slip ball's tube sits in a slot under the variometer.
  RoundedSlot(cr, 444, 516, 212, 80, 14);
  Placard(cr, {967, 602}, 96, "PANEL LIGHTS", 9);
  Placard(cr, {550, 620}, 250, "VNE 250 km/h   VA 180 km/h", 10);
  Placard(cr, {350, 600}, 110, "MAX +5.3 g / -2.65 g", 8);
  cairo_restore(cr);
  // The glare shield's rubber lip along the top of the panel.
  cairo_new_path(cr);
  for (double x = 0; x <= width; x += 5) cairo_line_to(cr, x, ShieldTop(x, width));
  cairo_set_line_width(cr, 9);
  SetColour(cr, {16, 16, 18});
  cairo_stroke_preserve(cr);
  cairo_set_line_width(cr, 1.5);
  SetColour(cr, {96, 98, 104});
  cairo_translate(cr, 0, -4);
  cairo_stroke(cr);
}

void PaintRear(cairo_t* cr, int w, int h) {
  PanelBody(cr, w, h, 0);
  Cutouts(cr, std::begin(kRearCutouts), std::end(kRearCutouts));
  Placard(cr, {160.0, h - 12.0}, 96, "REAR SEAT", 8);
}

void WritePng(const std::filesystem::path& path, int width, int height, int zoom, void (*paint)(cairo_t*, int, int)) {
  cairo_surface_t* surface = ZoomedSurface(CAIRO_FORMAT_RGB24, width, height, zoom);
  cairo_t* cr = ZoomedContext(surface);
  paint(cr, width, height);
  const cairo_status_t painted = cairo_status(cr);
  cairo_destroy(cr);
  // Written beside its name and renamed, so a failed run leaves the old one.
  const std::filesystem::path partial = path.string() + ".partial";
  const cairo_status_t written =
      painted == CAIRO_STATUS_SUCCESS ? cairo_surface_write_to_png(surface, partial.c_str()) : painted;
  cairo_surface_destroy(surface);
  if (written != CAIRO_STATUS_SUCCESS) {
    std::filesystem::remove(partial);
    throw std::runtime_error(path.string() + ": " + cairo_status_to_string(written));
  }
  std::filesystem::rename(partial, path);
}

}  // namespace

int WritePanelBackgrounds(const std::filesystem::path& folder) {
  int written = 0;
  for (const int zoom : kZooms) {
    const std::filesystem::path set = folder / SetFolder(zoom);
    std::filesystem::create_directories(set);
    WritePng(set / "main.png", 1100, 640, zoom, PaintFront);
    WritePng(set / "rear.png", 320, 320, zoom, PaintRear);
    written += 2;
  }
  return written;
}

}  // namespace artwork
