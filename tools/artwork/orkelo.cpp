// Variometer (Orkelo): the round face with its glass climb tube, the restart
// switch, the range lever, the two setting-knob marks and the climb pointer.
// The pointer slides in the tube with its top row on the zero line at rest;
// the icons and knob marks sit on sockets painted on the face.
#include <cmath>

#include "artwork.h"
#include "paint.h"

namespace artwork {
namespace {

constexpr Point kDialCentre{132.5, 132.5};
// The tube's window, inclusive pixel columns and rows.
constexpr int kWindowLeft = 81, kWindowRight = 126, kWindowTop = 44, kWindowBottom = 225;
constexpr int kZeroRow = 134;
constexpr int kGraduationRows[] = {69, 90, 157, 179, 200};
constexpr Point kResetSocket = PixelCentre(49, 90);
constexpr Point kRangeSocket = PixelCentre(199, 80);
constexpr Point kSKnob = PixelCentre(199, 161);
constexpr Point kVKnob = PixelCentre(199, 193);
constexpr Point kDummyKnob = PixelCentre(207, 124);

constexpr Rgb kWhite{246, 246, 242};
constexpr Rgb kDialBlack{28, 29, 32};
constexpr Font kLabel{"DejaVu Sans", 13, Weight::kBold};
constexpr Font kSmall{"DejaVu Sans Condensed", 9, Weight::kBold};

void Circle(cairo_t* cr, Point c, double r) {
  cairo_new_path(cr);
  cairo_arc(cr, c.x, c.y, r, 0, 2 * M_PI);
}

void RoundedRect(cairo_t* cr, double x0, double y0, double x1, double y1, double r) {
  cairo_new_path(cr);
  cairo_arc(cr, x0 + r, y0 + r, r, M_PI, 1.5 * M_PI);
  cairo_arc(cr, x1 - r, y0 + r, r, 1.5 * M_PI, 2 * M_PI);
  cairo_arc(cr, x1 - r, y1 - r, r, 0, 0.5 * M_PI);
  cairo_arc(cr, x0 + r, y1 - r, r, 0.5 * M_PI, M_PI);
  cairo_close_path(cr);
}

// A chrome bush with a dark bore, the socket a lever or switch stands in.
void Socket(cairo_t* cr, Point c, double r) {
  Circle(cr, {c.x + 1, c.y + 1.5}, r + 0.5);
  SetColour(cr, {8, 8, 8}, 0.7);
  cairo_fill(cr);
  cairo_pattern_t* nut = cairo_pattern_create_linear(c.x - r, c.y - r, c.x + r, c.y + r);
  AddStop(nut, 0.0, {232, 232, 228});
  AddStop(nut, 0.5, {138, 138, 138});
  AddStop(nut, 1.0, {58, 58, 60});
  // A hexagonal nut.
  cairo_new_path(cr);
  for (int i = 0; i < 6; ++i) {
    const Point p = Polar(c, r, 30 + 60 * i);
    cairo_line_to(cr, p.x, p.y);
  }
  cairo_close_path(cr);
  cairo_set_source(cr, nut);
  cairo_fill(cr);
  cairo_pattern_destroy(nut);
  Circle(cr, c, r * 0.62);
  cairo_pattern_t* bore = cairo_pattern_create_radial(c.x + 1, c.y + 1, 0.5, c.x, c.y, r * 0.62);
  AddStop(bore, 0.0, {20, 20, 22});
  AddStop(bore, 1.0, {70, 70, 72});
  cairo_set_source(cr, bore);
  cairo_fill(cr);
  cairo_pattern_destroy(bore);
}

void PaintTube(cairo_t* cr) {
  // Chrome frame round the glass.
  RoundedRect(cr, kWindowLeft - 4.5, kWindowTop - 4.5, kWindowRight + 5.5, kWindowBottom + 5.5, 9);
  cairo_pattern_t* frame = cairo_pattern_create_linear(kWindowLeft - 5, 0, kWindowRight + 6, 0);
  AddStop(frame, 0.0, {200, 200, 198});
  AddStop(frame, 0.5, {96, 96, 98});
  AddStop(frame, 1.0, {46, 46, 48});
  cairo_set_source(cr, frame);
  cairo_fill(cr);
  cairo_pattern_destroy(frame);

  // The bore behind the glass: dark, rounder light on the left like a cylinder.
  RoundedRect(cr, kWindowLeft, kWindowTop, kWindowRight + 1, kWindowBottom + 1, 6);
  cairo_pattern_t* bore = cairo_pattern_create_linear(kWindowLeft, 0, kWindowRight + 1, 0);
  AddStop(bore, 0.0, {40, 44, 50});
  AddStop(bore, 0.18, {58, 63, 70});
  AddStop(bore, 0.55, {26, 28, 32});
  AddStop(bore, 1.0, {16, 17, 20});
  cairo_set_source(cr, bore);
  cairo_fill(cr);
  cairo_pattern_destroy(bore);

  // The scale: a full-width zero line, graduation ticks from both walls.
  FillPixels(cr, kWindowLeft, kZeroRow, kWindowRight, kZeroRow, kWhite);
  for (const int row : kGraduationRows) {
    FillPixels(cr, kWindowLeft, row, kWindowLeft + 11, row, kWhite);
    FillPixels(cr, kWindowRight - 11, row, kWindowRight, row, kWhite);
  }
  SetColour(cr, kWhite);
  CentredText(cr, "m/sec", {(kWindowLeft + kWindowRight + 1) / 2.0, 112.5}, {"DejaVu Sans", 10, Weight::kBold});

  // A long reflection down the glass.
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_width(cr, 2.5);
  cairo_move_to(cr, kWindowLeft + 5, kWindowTop + 9);
  cairo_line_to(cr, kWindowLeft + 5, kWindowBottom - 8);
  SetColour(cr, {255, 255, 255}, 0.22);
  cairo_stroke(cr);
}

void PaintFace(cairo_t* cr) {
  // Bezel and dial.
  MetalRing(cr, kDialCentre, 123, 132.4);
  Circle(cr, kDialCentre, 123.2);
  cairo_pattern_t* dial = cairo_pattern_create_radial(kDialCentre.x - 30, kDialCentre.y - 40, 10, kDialCentre.x, kDialCentre.y, 124);
  AddStop(dial, 0.0, {44, 45, 48});
  AddStop(dial, 1.0, kDialBlack);
  cairo_set_source(cr, dial);
  cairo_fill(cr);
  cairo_pattern_destroy(dial);
  // Four small mounting screws just inside the bezel.
  for (const double a : {135.0, 225.0, 315.0}) Screw(cr, Polar(kDialCentre, 115, a), 4, a + 20);

  PaintTube(cr);
  SetColour(cr, kWhite);
  CentredText(cr, "0", {69, kZeroRow + 0.5}, kLabel);
  CentredText(cr, "+", {69, 58}, kLabel);
  CentredText(cr, "\xe2\x88\x92", {69, 210}, kLabel);  // minus sign

  // Restart switch: O-I above its socket.
  SetColour(cr, kWhite);
  CentredText(cr, "O-I", {kResetSocket.x, 69}, kLabel);
  Socket(cr, kResetSocket, 9);

  // Range lever: 10 beside the upper position, 5 beside the lower one.
  SetColour(cr, kWhite);
  CentredText(cr, "10", {225, 66}, kLabel);
  CentredText(cr, "m/sec", {226, 80.5}, kSmall);
  CentredText(cr, "5", {225, 95}, kLabel);
  Socket(cr, kRangeSocket, 8);

  // A knob without a function, and the two setting knobs S and V.
  RibbedKnob(cr, kDummyKnob, 8);
  for (const auto& [centre, name] : {std::pair{kSKnob, "S"}, std::pair{kVKnob, "V"}}) {
    RibbedKnob(cr, centre, 9.5);
    SetColour(cr, kWhite);
    CentredText(cr, name, {centre.x + 22, centre.y}, kLabel);
  }

  SetColour(cr, {200, 200, 196});
  CentredText(cr, "VARIO", {190, 232}, {"DejaVu Sans", 9, Weight::kBold});
}

// Restart switch seen end-on (state 0) or tilted (state 1); the disc sits on
// the socket at (12, 17) of the image.
void PaintResetSwitch(cairo_t* cr, bool tilted) {
  const Point disc = PixelCentre(12, 17);
  if (tilted) {
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_pattern_t* shaft = cairo_pattern_create_linear(disc.x - 3, disc.y + 3, disc.x + 3, disc.y - 3);
    AddStop(shaft, 0.0, {150, 150, 150});
    AddStop(shaft, 0.5, {255, 255, 255});
    AddStop(shaft, 1.0, {170, 170, 170});
    // A grey edge first, so the white shaft reads against the white disc.
    cairo_set_line_width(cr, 5.5);
    cairo_move_to(cr, disc.x, disc.y);
    cairo_line_to(cr, 19, 25.3);
    SetColour(cr, {96, 96, 98});
    cairo_stroke(cr);
    cairo_set_line_width(cr, 3.6);
    cairo_move_to(cr, disc.x, disc.y);
    cairo_line_to(cr, 19, 25.3);
    cairo_set_source(cr, shaft);
    cairo_stroke(cr);
    cairo_pattern_destroy(shaft);
  }
  cairo_pattern_t* face = cairo_pattern_create_radial(disc.x - 2, disc.y - 2, 0.5, disc.x, disc.y, 6.5);
  AddStop(face, 0.0, {255, 255, 255});
  AddStop(face, 0.7, {236, 236, 234});
  AddStop(face, 1.0, {176, 176, 174});
  Circle(cr, disc, 6.5);
  cairo_set_source(cr, face);
  cairo_fill(cr);
  Circle(cr, disc, 5.9);
  SetColour(cr, {150, 150, 150});
  cairo_set_line_width(cr, 0.9);
  cairo_stroke(cr);
  cairo_pattern_destroy(face);
}

// Range lever standing up from its base at (10, 17).
void PaintRangeLeverUp(cairo_t* cr) {
  const double x = 10.5;
  // Collar round the base.
  cairo_pattern_t* collar = cairo_pattern_create_linear(x - 6, 0, x + 6, 0);
  AddStop(collar, 0.0, {210, 210, 206});
  AddStop(collar, 0.6, {120, 120, 120});
  AddStop(collar, 1.0, {60, 60, 62});
  RoundedRect(cr, x - 5.5, 13.5, x + 5.5, 19, 1.5);
  cairo_set_source(cr, collar);
  cairo_fill(cr);
  cairo_pattern_destroy(collar);
  // Tapered chrome shaft.
  cairo_pattern_t* shaft = cairo_pattern_create_linear(x - 2.5, 0, x + 2.5, 0);
  AddStop(shaft, 0.0, {120, 120, 118});
  AddStop(shaft, 0.4, {250, 250, 246});
  AddStop(shaft, 1.0, {90, 90, 92});
  cairo_move_to(cr, x - 2.4, 15);
  cairo_line_to(cr, x + 2.4, 15);
  cairo_line_to(cr, x + 1.5, 4);
  cairo_line_to(cr, x - 1.5, 4);
  cairo_close_path(cr);
  cairo_set_source(cr, shaft);
  cairo_fill(cr);
  cairo_pattern_destroy(shaft);
  // Round knob on top, rows 0-6.
  cairo_pattern_t* knob = cairo_pattern_create_radial(x - 1.2, 2.2, 0.3, x, 3.5, 3.6);
  AddStop(knob, 0.0, {255, 255, 255});
  AddStop(knob, 0.6, {180, 180, 178});
  AddStop(knob, 1.0, {90, 90, 92});
  Circle(cr, {x, 3.5}, 3.5);
  cairo_set_source(cr, knob);
  cairo_fill(cr);
  cairo_pattern_destroy(knob);
}

// Lever down: the up picture mirrored top to bottom, pixel for pixel.
void PaintRangeLeverDown(cairo_t* cr) {
  const int zoom = Zoom(cr);
  cairo_surface_t* up = ZoomedSurface(CAIRO_FORMAT_ARGB32, 24, 34, zoom);
  cairo_t* up_cr = ZoomedContext(up);
  PaintRangeLeverUp(up_cr);
  cairo_destroy(up_cr);
  cairo_translate(cr, 0, 34);
  cairo_scale(cr, 1, -1);
  if (zoom != 1) cairo_scale(cr, 1.0 / zoom, 1.0 / zoom);  // the up picture's own pixels
  cairo_set_source_surface(cr, up, 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
  cairo_paint(cr);
  cairo_surface_destroy(up);
}

// The setting knobs' index: a bar in columns 8-10 from row 5 to row 13, red at
// the top three rows, white below.
constexpr Rgb kIndexRed{224, 36, 28};
void PaintKnobMark(cairo_t* cr) {
  FillPixels(cr, 8, 5, 10, 7, kIndexRed);
  FillPixels(cr, 8, 8, 10, 13, kWhite);
}

// Climb pointer: a blue-grey tail block and an orange bar, shaded like a
// round rod so that row 3 is the brightest; every pixel opaque.
void PaintClimbPointer(cairo_t* cr) {
  constexpr double kShade[7] = {0.52, 0.72, 0.9, 1.0, 0.88, 0.68, 0.48};
  constexpr Rgb kTail{96, 112, 134}, kBar{255, 150, 28};
  auto scaled = [](Rgb c, double f) {
    return Rgb{static_cast<std::uint8_t>(std::lround(c.r * f)), static_cast<std::uint8_t>(std::lround(c.g * f)),
               static_cast<std::uint8_t>(std::lround(c.b * f))};
  };
  for (int row = 0; row < 7; ++row) {
    FillPixels(cr, 0, row, 7, row, scaled(kTail, kShade[row]));
    FillPixels(cr, 8, row, 31, row, scaled(kBar, kShade[row]));
  }
  // A thin dark seam where tail and bar meet.
  for (int row = 0; row < 7; ++row) PutPixel(cr, 8, row, scaled(kBar, kShade[row] * 0.6));
}

}  // namespace

void AddOrkelo(Registry& registry) {
  registry.Add({"Orkelo", 0x1000, 265, 265, {kWhite}, PaintFace});
  registry.Add({"Orkelo", 0x2000, 24, 34, {}, PaintRangeLeverUp});
  registry.Add({"Orkelo", 0x2003, 24, 34, {}, PaintRangeLeverDown});
  registry.Add({"Orkelo", 0x3000, 24, 34, {}, [](cairo_t* cr) { PaintResetSwitch(cr, false); }});
  registry.Add({"Orkelo", 0x3003, 24, 34, {}, [](cairo_t* cr) { PaintResetSwitch(cr, true); }});
  registry.Add({"Orkelo", 0x4000, 32, 7, {}, PaintClimbPointer});
  registry.Add({"Orkelo", 0x5000, 19, 19, {kIndexRed, kWhite}, PaintKnobMark});
}

const PictureSource kOrkeloPictures(AddOrkelo);

}  // namespace artwork
