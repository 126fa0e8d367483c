// Acceleration gauge (Tarsen): the g dial from -6 g to +10 g in one turn, the
// main needle and the two drag needles that keep the extremes. The scale is
// laid out from the two calibration directions the needles' tables use: 0 g
// towards (28, 154) and the stop, where +10 g meets -6 g, towards (203, 170).
#include <cmath>
#include <string>

#include "artwork.h"
#include "paint.h"

namespace artwork {
namespace {

constexpr int kFaceSize = 235;
constexpr Point kPivot = PixelCentre(118, 118);
constexpr Point kStopPoint = PixelCentre(203, 170);
constexpr Point kZeroPoint = PixelCentre(28, 154);
constexpr double kDialRadius = 107, kBezelRadius = 115;
constexpr Rgb kWhite{244, 244, 240};
constexpr Rgb kCaution{250, 204, 20}, kLimit{224, 30, 26};

// Needle direction for a load factor, as the tables interpolate it: -6 g to
// 0 g over the sweep from the stop to the zero point, 0 g to +10 g over the rest.
double Degrees(double g) {
  const double stop = Direction(kPivot, kStopPoint);
  const double zero = Direction(kPivot, kZeroPoint);
  const double negative_sweep = std::fmod(zero - stop + 360.0, 360.0);
  const double positive_sweep = 360.0 - negative_sweep;
  return g < 0 ? stop + (g + 6) / 6 * negative_sweep : zero + g / 10 * positive_sweep;
}

void PaintFace(cairo_t* cr) {
  MetalRing(cr, kPivot, kDialRadius, kBezelRadius);
  cairo_new_path(cr);
  cairo_arc(cr, kPivot.x, kPivot.y, kDialRadius + 0.5, 0, 2 * M_PI);
  cairo_pattern_t* dial = cairo_pattern_create_radial(kPivot.x - 30, kPivot.y - 40, 8, kPivot.x, kPivot.y, kDialRadius);
  AddStop(dial, 0.0, {46, 47, 50});
  AddStop(dial, 1.0, {26, 27, 30});
  cairo_set_source(cr, dial);
  cairo_fill(cr);
  cairo_pattern_destroy(dial);

  // Caution arcs on the rim, under the ticks.
  SetColour(cr, kCaution);
  ArcBand(cr, kPivot, Degrees(5), Degrees(6), 97, 104);
  ArcBand(cr, kPivot, Degrees(-3.5), Degrees(-2.5), 97, 104);

  // Ticks every half g, longer every g, longest at the labelled even values.
  SetColour(cr, kWhite);
  for (int half = -11; half <= 19; ++half) {
    const double g = half / 2.0;
    const double degrees = Degrees(g);
    if (half % 4 == 0) {
      RadialBar(cr, kPivot, degrees, 84, 104, 3.6);
    } else if (half % 2 == 0) {
      RadialBar(cr, kPivot, degrees, 90, 104, 2.4);
    } else {
      RadialBar(cr, kPivot, degrees, 96, 104, 1.6);
    }
  }
  // The stop, where +10 g meets -6 g.
  RadialBar(cr, kPivot, Degrees(-6), 80, 104, 5);
  // Limit marks just past +6 g and at -4 g.
  SetColour(cr, kLimit);
  RadialBar(cr, kPivot, Degrees(6.2), 84, 106, 3.6);
  RadialBar(cr, kPivot, Degrees(-4), 90, 106, 3.6);

  SetColour(cr, kWhite);
  constexpr Font kNumeral{"DejaVu Sans", 17, Weight::kBold};
  for (const int g : {-4, -2, 0, 2, 4, 6, 8, 10}) {
    const std::string text = g < 0 ? "\xe2\x88\x92" + std::to_string(-g) : std::to_string(g);  // with a minus sign
    // The 10 stands just before the stop, which its tick shares with -6 g.
    CentredText(cr, text, Polar(kPivot, 68, Degrees(g) - (g == 10 ? 9 : 0)), kNumeral);
  }
  CentredText(cr, "g", {kPivot.x, kPivot.y + 36}, {"DejaVu Serif", 22, Weight::kBold});

  // Reset push knob in the lower-left corner.
  RibbedKnob(cr, PixelCentre(22, 213), 16);
  cairo_new_path(cr);
  cairo_arc(cr, 22.5, 213.5, 6, 0, 2 * M_PI);
  SetColour(cr, {196, 40, 34});
  cairo_fill(cr);
}

// Main needle along +x from (12, 12): a dark hub and a pale blade with dark edges.
void PaintMainNeedle(cairo_t* cr) {
  const Point pivot = PixelCentre(12, 12);
  // The dark edge is a slightly larger blade under the pale one; both end
  // blunt so that the tip's column, 100, stays solid.
  auto blade = [&](double inset) {
    cairo_new_path(cr);
    cairo_move_to(cr, 20 + inset, pivot.y - 3.4 + inset);
    cairo_line_to(cr, 88, pivot.y - 2.6 + inset);
    cairo_line_to(cr, 101 - inset, pivot.y - 0.9);
    cairo_line_to(cr, 101 - inset, pivot.y + 0.9);
    cairo_line_to(cr, 88, pivot.y + 2.6 - inset);
    cairo_line_to(cr, 20 + inset, pivot.y + 3.4 - inset);
    cairo_close_path(cr);
    cairo_fill(cr);
  };
  SetColour(cr, {40, 40, 44});
  blade(0);
  SetColour(cr, {246, 244, 232});
  blade(1.1);
  cairo_new_path(cr);
  cairo_arc(cr, pivot.x, pivot.y, 10, 0, 2 * M_PI);
  cairo_pattern_t* hub = cairo_pattern_create_radial(pivot.x - 3, pivot.y - 3, 1, pivot.x, pivot.y, 10);
  AddStop(hub, 0.0, {92, 92, 98});
  AddStop(hub, 1.0, {24, 24, 28});
  cairo_set_source(cr, hub);
  cairo_fill(cr);
  cairo_pattern_destroy(hub);
}

// Drag needle along +x from (12, 12): no hub, a grey shaft to x 33 and a pale
// lozenge blade to its tip at x 78, between rows 7 and 17.
void PaintDragNeedle(cairo_t* cr) {
  const double y = 12.5;
  cairo_new_path(cr);
  cairo_move_to(cr, 0, y - 3.4);
  cairo_line_to(cr, 20, y - 3.4);
  cairo_line_to(cr, 34, y - 2);
  cairo_line_to(cr, 34, y + 2);
  cairo_line_to(cr, 20, y + 3.4);
  cairo_line_to(cr, 0, y + 3.4);
  cairo_close_path(cr);
  SetColour(cr, {128, 130, 134});
  cairo_fill(cr);
  cairo_new_path(cr);
  cairo_move_to(cr, 34, y - 5.4);
  cairo_line_to(cr, 46, y - 5.4);
  cairo_line_to(cr, 79, y);
  cairo_line_to(cr, 46, y + 5.4);
  cairo_line_to(cr, 34, y + 5.4);
  cairo_close_path(cr);
  SetColour(cr, {246, 220, 184});
  cairo_fill_preserve(cr);
  SetColour(cr, {120, 84, 56});
  cairo_set_line_width(cr, 1.0);
  cairo_stroke(cr);
}

}  // namespace

void AddTarsen(Registry& registry) {
  registry.Add({"Tarsen", 0x1000, kFaceSize, kFaceSize, {kWhite}, PaintFace});
  registry.Add({"Tarsen", 0x2000, 102, 25, {}, PaintMainNeedle});
  registry.Add({"Tarsen", 0x3000, 79, 25, {}, PaintDragNeedle});
  registry.Add({"Tarsen", 0x4000, 79, 25, {}, PaintDragNeedle});
}

const PictureSource kTarsenPictures(AddTarsen);

}  // namespace artwork
