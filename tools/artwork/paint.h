// Small painting helpers shared by the gauges' pictures. Angles are degrees
// clockwise from +x on screen, as the needles turn; coordinates are cairo's,
// so the centre of pixel (x, y) is (x + 0.5, y + 0.5). A picture is always
// painted in the pixels of its 1x bitmap; for a sharper set the surface is
// `zoom` times larger and cairo's matrix scaled by it, so every drawing lands
// on the same spot of the face, only finer.
#pragma once

#include <cairo.h>

#include <string_view>

#include "palette.h"

namespace artwork {

struct Point {
  double x = 0, y = 0;
};

// The centre of a pixel, where the host's pixel coordinates point.
constexpr Point PixelCentre(double x, double y) { return {x + 0.5, y + 0.5}; }

Point Polar(Point centre, double radius, double degrees);
// Direction from `from` to `to`, degrees clockwise from +x in [0, 360).
double Direction(Point from, Point to);

void SetColour(cairo_t* cr, Rgb colour, double alpha = 1.0);
void AddStop(cairo_pattern_t* pattern, double offset, Rgb colour, double alpha = 1.0);
Rgb Mix(Rgb a, Rgb b, double t);

// A straight bar along the ray from `centre` at `degrees`, from radius r0 to r1.
void RadialBar(cairo_t* cr, Point centre, double degrees, double r0, double r1, double width);
// A ring sector between two radii from angle a0 clockwise to a1.
void ArcBand(cairo_t* cr, Point centre, double a0, double a1, double r_inner, double r_outer);

enum class Weight { kNormal, kBold };
struct Font {
  const char* family = "DejaVu Sans";
  double size = 12;
  Weight weight = Weight::kBold;
  double stretch = 1.0;  // horizontal scale of the glyphs: below 1 narrows them
};

// Text whose inked box is centred on `centre`, upright, or turned by
// `rotation` degrees clockwise about its own centre.
void CentredText(cairo_t* cr, std::string_view text, Point centre, const Font& font, double rotation = 0);

// A round bezel: a shaded metal ring between two radii, lit from the upper left.
void MetalRing(cairo_t* cr, Point centre, double r_inner, double r_outer);
// A slotted screw head.
void Screw(cairo_t* cr, Point centre, double radius, double slot_degrees);
// A ribbed round knob seen from the front.
void RibbedKnob(cairo_t* cr, Point centre, double radius);

// A surface for a picture of width x height 1x pixels painted `zoom` times
// larger, and a context on it whose matrix is scaled to match. The zoom is
// kept with the surface for the pixel-exact helpers below.
cairo_surface_t* ZoomedSurface(cairo_format_t format, int width, int height, int zoom);
cairo_t* ZoomedContext(cairo_surface_t* surface);
// How many surface pixels a 1x pixel is on the target of `cr` (1 unless it
// was made by ZoomedSurface).
int Zoom(cairo_t* cr);

// Pixel-exact painting on the cairo target, for pictures whose rows and
// columns the gauges rely on: 1x pixel (x, y) is a zoom x zoom block of the
// target. Flushes and marks the surface dirty itself.
void PutPixel(cairo_t* cr, int x, int y, Rgb colour);
void FillPixels(cairo_t* cr, int x0, int y0, int x1, int y1, Rgb colour);  // inclusive corners

}  // namespace artwork
