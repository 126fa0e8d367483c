// Altimeter (Pellum): the 0-6 km dial with its millibar window, the millibar
// ring that turns behind the window, the window mask that lets the ring show
// only through the opening, and the altitude needle.
//
// The window is painted by one routine for both the face and the mask, so the
// mask's bezel lies exactly over the face's when the sprite sits at (30, 30).
#include <cmath>
#include <string>

#include "artwork.h"
#include "paint.h"

namespace artwork {
namespace {

constexpr int kFaceSize = 315;
constexpr Point kPivot = PixelCentre(154, 155);
constexpr double kDialRadius = 139, kBezelRadius = 147;
constexpr Rgb kWhite{244, 244, 240};

// Where the ring texture lies on the face, and the mask's painted block.
constexpr int kSpriteX = 30, kSpriteY = 30;
constexpr int kBlockLeft = 84, kBlockTop = 45, kBlockRight = 162, kBlockBottom = 75;  // texture pixels, inclusive
// The opening is a flat kidney: two arcs about a centre far below, joined by
// round ends. Face pixels: about x 117-189, y 80-101.
constexpr Point kKidneyCentre{153.5, 240};
constexpr double kKidneyMid = 150.5, kKidneyHalfWidth = 9.5, kKidneySpan = 10.24;  // degrees each side of straight up
constexpr Rgb kOpeningInMask{1, 1, 1};
constexpr Rgb kOpeningOnFace{232, 230, 220};
// The reading index over the window: above the ring's centre, face column 158.
constexpr double kIndexX = 158.5;

// The ring texture: centre of the printed ring, its colours.
constexpr Point kRingCentre = PixelCentre(128, 127);
constexpr Rgb kRingGrey{130, 130, 130}, kRingMark{64, 64, 64}, kRingNumber{32, 32, 32};
constexpr int kFirstMillibar = 960;
constexpr double kThousandDegrees = 142;  // clockwise from the ring's top

void KidneyPath(cairo_t* cr, double grow) {
  const double r_out = kKidneyMid + kKidneyHalfWidth + grow, r_in = kKidneyMid - kKidneyHalfWidth - grow;
  const double a0 = (-90 - kKidneySpan) * M_PI / 180, a1 = (-90 + kKidneySpan) * M_PI / 180;
  const Point left = Polar(kKidneyCentre, kKidneyMid, -90 - kKidneySpan);
  const Point right = Polar(kKidneyCentre, kKidneyMid, -90 + kKidneySpan);
  cairo_new_path(cr);
  cairo_arc(cr, kKidneyCentre.x, kKidneyCentre.y, r_out, a0, a1);
  cairo_arc(cr, right.x, right.y, kKidneyHalfWidth + grow, a1, a1 + M_PI);
  cairo_arc_negative(cr, kKidneyCentre.x, kKidneyCentre.y, r_in, a1, a0);
  cairo_arc(cr, left.x, left.y, kKidneyHalfWidth + grow, a0 + M_PI, a0 + 2 * M_PI);
  cairo_close_path(cr);
}

void PaintDial(cairo_t* cr) {
  cairo_new_path(cr);
  cairo_arc(cr, kPivot.x, kPivot.y, kDialRadius + 0.5, 0, 2 * M_PI);
  cairo_pattern_t* dial = cairo_pattern_create_radial(kPivot.x - 40, kPivot.y - 50, 10, kPivot.x, kPivot.y, kDialRadius);
  AddStop(dial, 0.0, {46, 47, 50});
  AddStop(dial, 1.0, {26, 27, 30});
  cairo_set_source(cr, dial);
  cairo_fill(cr);
  cairo_pattern_destroy(dial);
}

// The window's chrome bezel with the reading index; the opening is left to the caller.
void PaintWindowBezel(cairo_t* cr) {
  KidneyPath(cr, 3.2);
  cairo_pattern_t* chrome = cairo_pattern_create_linear(0, 75, 0, 106);
  AddStop(chrome, 0.0, {214, 214, 210});
  AddStop(chrome, 0.45, {120, 120, 122});
  AddStop(chrome, 1.0, {62, 62, 66});
  cairo_set_source(cr, chrome);
  cairo_fill(cr);
  cairo_pattern_destroy(chrome);
  KidneyPath(cr, 1.0);
  SetColour(cr, {52, 52, 56});
  cairo_fill(cr);
}

void PaintOpening(cairo_t* cr, Rgb colour) {
  cairo_save(cr);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  KidneyPath(cr, 0);
  SetColour(cr, colour);
  cairo_fill(cr);
  cairo_restore(cr);
}

// A small white wedge on the bezel pointing down at the ring's top.
void PaintIndex(cairo_t* cr) {
  cairo_new_path(cr);
  cairo_move_to(cr, kIndexX - 3, 76.5);
  cairo_line_to(cr, kIndexX + 3, 76.5);
  cairo_line_to(cr, kIndexX, 82.5);
  cairo_close_path(cr);
  SetColour(cr, {255, 140, 30});
  cairo_fill(cr);
}

void PaintFace(cairo_t* cr) {
  MetalRing(cr, kPivot, kDialRadius, kBezelRadius);
  PaintDial(cr);

  // Altitude scale: one turn for 6 km, 0 at the bottom, clockwise.
  SetColour(cr, kWhite);
  for (int step = 0; step < 60; ++step) {
    const double degrees = 90 + 6.0 * step;
    if (step % 10 == 0) {
      RadialBar(cr, kPivot, degrees, 112, 137, 4);
    } else if (step % 5 == 0) {
      RadialBar(cr, kPivot, degrees, 119, 137, 2.6);
    } else {
      RadialBar(cr, kPivot, degrees, 126, 137, 1.8);
    }
  }
  for (int km = 0; km < 6; ++km) {
    CentredText(cr, std::to_string(km), Polar(kPivot, 96, 90 + 60.0 * km), {"DejaVu Sans", 25, Weight::kBold});
  }
  CentredText(cr, "km", {kPivot.x, kPivot.y + 56}, {"DejaVu Sans", 15, Weight::kBold});
  CentredText(cr, "Millibar", {kPivot.x, 117}, {"DejaVu Sans", 10, Weight::kBold});

  PaintWindowBezel(cr);
  PaintOpening(cr, kOpeningOnFace);
  PaintIndex(cr);

  // Pressure knob in the lower-left corner, screws in the other three.
  RibbedKnob(cr, PixelCentre(34, 279), 21);
  Screw(cr, PixelCentre(20, 20), 9, 30);
  Screw(cr, PixelCentre(294, 20), 9, 75);
  Screw(cr, PixelCentre(294, 294), 9, 110);
}

// The mask: pure black, except the block that repeats the face's bezel, with
// the opening in the near-black (1, 1, 1) through which the ring shows.
void PaintMask(cairo_t* cr) {
  cairo_rectangle(cr, kBlockLeft, kBlockTop, kBlockRight - kBlockLeft + 1, kBlockBottom - kBlockTop + 1);
  cairo_clip(cr);
  cairo_translate(cr, -kSpriteX, -kSpriteY);
  PaintDial(cr);
  PaintWindowBezel(cr);
  PaintOpening(cr, kOpeningInMask);
  PaintIndex(cr);
}

// The millibar ring: 3 degrees per millibar, 1000 at 142 degrees clockwise from
// the top, numbers every 10 millibars with their tops pointing outward.
void PaintRing(cairo_t* cr) {
  SetColour(cr, kRingGrey);
  cairo_paint(cr);
  for (int mb = kFirstMillibar; mb < kFirstMillibar + 120; ++mb) {
    const double from_top = kThousandDegrees + 3.0 * (mb - 1000);
    const double degrees = from_top - 90;
    SetColour(cr, kRingMark);
    if (mb % 10 == 0) {
      RadialBar(cr, kRingCentre, degrees, 69, 82, 2.2);
    } else if (mb % 5 == 0) {
      RadialBar(cr, kRingCentre, degrees, 73, 82, 1.8);
    } else {
      RadialBar(cr, kRingCentre, degrees, 76, 82, 1.4);
    }
    if (mb % 10 == 0 && mb <= 1070) {
      SetColour(cr, kRingNumber);
      CentredText(cr, std::to_string(mb), Polar(kRingCentre, 63.5, degrees),
                  {"DejaVu Sans Condensed", 13, Weight::kBold, 0.86}, from_top);
    }
  }
}

// Altitude needle along +x from its pivot (12, 12): grey hub and shaft, cream
// blade from x 35 to its tip in column 115.
void PaintNeedle(cairo_t* cr) {
  const Point pivot = PixelCentre(12, 12);
  // Shaft from the hub to the blade.
  SetColour(cr, {112, 112, 116});
  cairo_rectangle(cr, pivot.x, pivot.y - 2, 36 - pivot.x, 4);
  cairo_fill(cr);
  // The blade: a long lance from x 35 to its tip at 115.
  cairo_new_path(cr);
  cairo_move_to(cr, 35, pivot.y - 3.2);
  cairo_line_to(cr, 98, pivot.y - 2.8);
  cairo_line_to(cr, 116, pivot.y - 0.8);  // a blunt point, so the tip's own column stays solid
  cairo_line_to(cr, 116, pivot.y + 0.8);
  cairo_line_to(cr, 98, pivot.y + 2.8);
  cairo_line_to(cr, 35, pivot.y + 3.2);
  cairo_close_path(cr);
  cairo_pattern_t* blade = cairo_pattern_create_linear(0, pivot.y - 3, 0, pivot.y + 3);
  AddStop(blade, 0.0, {255, 252, 236});
  AddStop(blade, 1.0, {214, 206, 180});
  cairo_set_source(cr, blade);
  cairo_fill(cr);
  cairo_pattern_destroy(blade);
  // The hub with its darker cap.
  cairo_new_path(cr);
  cairo_arc(cr, pivot.x, pivot.y, 9, 0, 2 * M_PI);
  cairo_pattern_t* hub = cairo_pattern_create_radial(pivot.x - 3, pivot.y - 3, 1, pivot.x, pivot.y, 9);
  AddStop(hub, 0.0, {196, 196, 200});
  AddStop(hub, 1.0, {86, 86, 90});
  cairo_set_source(cr, hub);
  cairo_fill(cr);
  cairo_pattern_destroy(hub);
  cairo_new_path(cr);
  cairo_arc(cr, pivot.x, pivot.y, 3, 0, 2 * M_PI);
  SetColour(cr, {48, 48, 52});
  cairo_fill(cr);
}

}  // namespace

void AddPellum(Registry& registry) {
  registry.Add({"Pellum", 0x1000, kFaceSize, kFaceSize, {kWhite, kOpeningOnFace}, PaintFace});
  registry.Add({"Pellum", 0x2000, 256, 256, {kRingGrey, kRingMark, kRingNumber}, PaintRing});
  registry.Add({"Pellum", 0x2003, 256, 256, {kOpeningInMask}, PaintMask});
  registry.Add({"Pellum", 0x3000, 132, 25, {}, PaintNeedle});
}

const PictureSource kPellumPictures(AddPellum);

}  // namespace artwork
