// Airspeed gauges (Belvan, Belvix): two km/h dials for 30 to 300 km/h, each
// graduated along its own calibration table, and their needles. The needle
// reads knots through the table (27 kt for every 50 km/h), so every mark is
// placed where the table puts the needle for that speed: the table's points
// fall on the rest tick and on the 50 km/h marks of the face.
#include <cmath>
#include <span>
#include <string>
#include <vector>

#include "artwork.h"
#include "paint.h"

namespace artwork {
namespace {

constexpr int kFaceSize = 315;
constexpr Point kPivot = PixelCentre(153, 154);
constexpr double kDialRadius = 145, kBezelRadius = 152;
constexpr double kKnotsPerKmh = 27.0 / 50.0;
constexpr Rgb kWhite{246, 246, 242};
constexpr Rgb kAmber{255, 178, 0}, kYellow{255, 226, 0}, kGreen{40, 176, 64};

struct TablePoint {
  int x, y;
  double knots;
};

constexpr TablePoint kBelvanTable[] = {{153, 289, 0.0}, {135, 30, 81.0}, {209, 272, 162.0}};
constexpr TablePoint kBelvixTable[] = {{155, 291, 0.0},  {95, 272, 27.0},   {42, 98, 54.0},   {160, 26, 81.0},
                                       {261, 73, 108.0}, {290, 175, 135.0}, {239, 262, 162.0}, {155, 291, 189.0}};

struct Dial {
  std::span<const TablePoint> table;
  Rgb limit_bar;
  bool green_arc;
};

// The needle's direction for a speed, as the host interpolates the table:
// linear in angle between neighbouring points, always sweeping clockwise.
double Degrees(std::span<const TablePoint> table, double knots) {
  for (std::size_t i = 1; i < table.size(); ++i) {
    if (knots <= table[i].knots || i + 1 == table.size()) {
      const double from = Direction(kPivot, PixelCentre(table[i - 1].x, table[i - 1].y));
      const double to = Direction(kPivot, PixelCentre(table[i].x, table[i].y));
      double sweep = std::fmod(to - from + 360.0, 360.0);
      if (sweep == 0) sweep = 360.0;
      return from + (knots - table[i - 1].knots) / (table[i].knots - table[i - 1].knots) * sweep;
    }
  }
  return 90;
}

double KmhDegrees(const Dial& dial, double kmh) { return Degrees(dial.table, kmh * kKnotsPerKmh); }

void Band(cairo_t* cr, const Dial& dial, double from_kmh, double to_kmh, double r0, double r1) {
  const double a0 = KmhDegrees(dial, from_kmh);
  double a1 = KmhDegrees(dial, to_kmh);
  while (a1 < a0) a1 += 360;
  ArcBand(cr, kPivot, a0, a1, r0, r1);
}

void PaintFace(cairo_t* cr, const Dial& dial) {
  MetalRing(cr, kPivot, kDialRadius, kBezelRadius);
  cairo_new_path(cr);
  cairo_arc(cr, kPivot.x, kPivot.y, kDialRadius + 0.5, 0, 2 * M_PI);
  cairo_pattern_t* face = cairo_pattern_create_radial(kPivot.x - 40, kPivot.y - 50, 10, kPivot.x, kPivot.y, kDialRadius);
  AddStop(face, 0.0, {46, 47, 50});
  AddStop(face, 1.0, {25, 26, 29});
  cairo_set_source(cr, face);
  cairo_fill(cr);
  cairo_pattern_destroy(face);

  // Coloured ranges along the rim, outside the ticks.
  if (dial.green_arc) {
    SetColour(cr, kGreen);
    Band(cr, dial, 75, 127, 139, 145);
  }
  SetColour(cr, kAmber);
  Band(cr, dial, 190, 280, 139, 145);
  // The yellow triangle near 88 km/h, pointing at the scale.
  {
    const double a = KmhDegrees(dial, 88);
    const Point tip = Polar(kPivot, 131, a);
    const Point left = Polar(kPivot, 145, a - 3.2), right = Polar(kPivot, 145, a + 3.2);
    cairo_new_path(cr);
    cairo_move_to(cr, tip.x, tip.y);
    cairo_line_to(cr, left.x, left.y);
    cairo_line_to(cr, right.x, right.y);
    cairo_close_path(cr);
    SetColour(cr, kYellow);
    cairo_fill(cr);
  }

  // White ticks: the long rest tick at 0, every 10 km/h from 30 to 300,
  // longer every 50 km/h.
  SetColour(cr, kWhite);
  RadialBar(cr, kPivot, KmhDegrees(dial, 0), 104, 141, 4.4);
  for (int kmh = 30; kmh <= 300; kmh += 10) {
    const double a = KmhDegrees(dial, kmh);
    if (kmh % 50 == 0) {
      RadialBar(cr, kPivot, a, 114, 141, 4.0);
    } else {
      RadialBar(cr, kPivot, a, 128, 141, 2.2);
    }
  }
  // Half ticks where the scale is wide enough for them.
  for (int kmh = 35; kmh < 300; kmh += 10) {
    const double spacing = KmhDegrees(dial, kmh + 5) - KmhDegrees(dial, kmh - 5);
    if (std::fmod(spacing + 360, 360) > 6.5) RadialBar(cr, kPivot, KmhDegrees(dial, kmh), 134, 141, 1.6);
  }

  // The never-exceed bar, over the ticks.
  SetColour(cr, dial.limit_bar);
  RadialBar(cr, kPivot, KmhDegrees(dial, 280), 110, 145, 4.5);

  SetColour(cr, kWhite);
  constexpr Font kNumeral{"DejaVu Sans", 20, Weight::kBold};
  for (int kmh = 50; kmh <= 300; kmh += 50) CentredText(cr, std::to_string(kmh), Polar(kPivot, 94, KmhDegrees(dial, kmh)), kNumeral);
  CentredText(cr, "30", Polar(kPivot, 110, KmhDegrees(dial, 30)), {"DejaVu Sans", 12, Weight::kBold});
  CentredText(cr, "km/h", {kPivot.x, kPivot.y + 44}, {"DejaVu Sans", 15, Weight::kBold});
}

// Needle along +x from (13, 13): a dark hub 25 px across, a dark shank in rows
// 8-16 out to column 62, then a cream blade tapering to its tip at column 131.
void PaintNeedle(cairo_t* cr, bool slender) {
  const Point pivot = PixelCentre(13, 13);
  constexpr Rgb kDark{62, 62, 68};
  SetColour(cr, kDark);
  cairo_rectangle(cr, 20, 8, 43, 9);  // the shank: columns 20-62, rows 8-16
  cairo_fill(cr);
  cairo_new_path(cr);
  if (slender) {
    cairo_move_to(cr, 62, pivot.y - 3.6);
    cairo_line_to(cr, 120, pivot.y - 1.6);
    cairo_line_to(cr, 132, pivot.y - 0.8);
    cairo_line_to(cr, 132, pivot.y + 0.8);
    cairo_line_to(cr, 120, pivot.y + 1.6);
    cairo_line_to(cr, 62, pivot.y + 3.6);
  } else {
    cairo_move_to(cr, 62, pivot.y - 4.3);
    cairo_line_to(cr, 132, pivot.y - 0.8);  // blunt, so column 131 stays solid
    cairo_line_to(cr, 132, pivot.y + 0.8);
    cairo_line_to(cr, 62, pivot.y + 4.3);
  }
  cairo_close_path(cr);
  cairo_pattern_t* blade = cairo_pattern_create_linear(0, pivot.y - 4, 0, pivot.y + 4);
  AddStop(blade, 0.0, {255, 250, 232});
  AddStop(blade, 1.0, {222, 212, 184});
  cairo_set_source(cr, blade);
  cairo_fill(cr);
  cairo_pattern_destroy(blade);

  cairo_new_path(cr);
  cairo_arc(cr, pivot.x, pivot.y, 12.5, 0, 2 * M_PI);
  cairo_pattern_t* hub = cairo_pattern_create_radial(pivot.x - 4, pivot.y - 4, 1, pivot.x, pivot.y, 12.5);
  AddStop(hub, 0.0, {112, 112, 118});
  AddStop(hub, 1.0, {36, 36, 40});
  cairo_set_source(cr, hub);
  cairo_fill(cr);
  cairo_pattern_destroy(hub);
  if (slender) {
    // A bright ring round the cap.
    cairo_new_path(cr);
    cairo_arc(cr, pivot.x, pivot.y, 6.5, 0, 2 * M_PI);
    SetColour(cr, {150, 150, 156});
    cairo_set_line_width(cr, 1.4);
    cairo_stroke(cr);
  } else {
    Screw(cr, pivot, 4.5, 45);
  }
}

constexpr Dial kBelvan{kBelvanTable, {222, 28, 24}, false};
constexpr Dial kBelvix{kBelvixTable, {255, 120, 0}, true};

}  // namespace

void AddAirspeed(Registry& registry) {
  registry.Add({"Belvan", 0x1000, kFaceSize, kFaceSize, {kWhite}, [](cairo_t* cr) { PaintFace(cr, kBelvan); }});
  registry.Add({"Belvan", 0x2000, 132, 25, {}, [](cairo_t* cr) { PaintNeedle(cr, false); }});
  registry.Add({"Belvix", 0x1000, kFaceSize, kFaceSize, {kWhite}, [](cairo_t* cr) { PaintFace(cr, kBelvix); }});
  registry.Add({"Belvix", 0x2000, 132, 25, {}, [](cairo_t* cr) { PaintNeedle(cr, true); }});
}

const PictureSource kAirspeedPictures(AddAirspeed);

}  // namespace artwork
