// Slip ball (Quorin): a curved glass tube with the centre window, and the ball.
// The slider moves the ball's image sideways and lifts it up the tube; the tube
// rises towards its ends so the ball seems to climb as it leaves the centre.
#include <algorithm>
#include <cmath>

#include "artwork.h"
#include "paint.h"

namespace artwork {
namespace {

constexpr int kFaceWidth = 248, kFaceHeight = 84;
constexpr double kCentre = 124.5;  // middle of the window between the two lines
constexpr double kLeftEnd = 47, kRightEnd = 202;  // outer edges of the caps
constexpr double kLeftShoulder = 62, kRightShoulder = 176;  // where the caps begin
constexpr Rgb kBallGrey{24, 24, 24};

// Upper edge of the glass: flat over the window, rising 4 px to the left
// shoulder and 6 px to the right one.
double Top(double x) {
  if (x <= kCentre) {
    const double t = std::clamp((kCentre - x) / (kCentre - kLeftShoulder), 0.0, 1.0);
    return 28.0 - 4.0 * t * t;
  }
  const double t = std::clamp((x - kCentre) / (kRightShoulder - kCentre), 0.0, 1.0);
  return 28.0 - 6.0 * t * t;
}

// Lower edge: the tube keeps its bore, so the floor rises with the roof but
// only half as much, and over the window it lies on row 68.
double Bottom(double x) { return 69.0 - (28.0 - Top(x)) * 0.5; }

void TubePath(cairo_t* cr, double inset) {
  cairo_new_path(cr);
  constexpr int kSteps = 64;
  // Roof from the left shoulder to the right one.
  for (int i = 0; i <= kSteps; ++i) {
    const double x = kLeftShoulder + (kRightShoulder - kLeftShoulder) * i / kSteps;
    cairo_line_to(cr, x, Top(x) + inset);
  }
  // Right cap: half an ellipse round to the floor.
  {
    const double top = Top(kRightShoulder) + inset, bottom = Bottom(kRightShoulder) - inset;
    const double cy = (top + bottom) / 2, ry = (bottom - top) / 2, rx = kRightEnd - kRightShoulder - inset;
    for (int i = 0; i <= kSteps; ++i) {
      const double a = -M_PI / 2 + M_PI * i / kSteps;
      cairo_line_to(cr, kRightShoulder + rx * std::cos(a), cy + ry * std::sin(a));
    }
  }
  for (int i = 0; i <= kSteps; ++i) {
    const double x = kRightShoulder - (kRightShoulder - kLeftShoulder) * i / kSteps;
    cairo_line_to(cr, x, Bottom(x) - inset);
  }
  {
    const double top = Top(kLeftShoulder) + inset, bottom = Bottom(kLeftShoulder) - inset;
    const double cy = (top + bottom) / 2, ry = (bottom - top) / 2, rx = kLeftShoulder - kLeftEnd - inset;
    for (int i = 0; i <= kSteps; ++i) {
      const double a = M_PI / 2 + M_PI * i / kSteps;
      cairo_line_to(cr, kLeftShoulder + rx * std::cos(a), cy + ry * std::sin(a));
    }
  }
  cairo_close_path(cr);
}

void PaintFace(cairo_t* cr) {
  // The glass rim: a darker green-grey edge all round.
  TubePath(cr, 0);
  SetColour(cr, {92, 110, 98});
  cairo_fill(cr);

  // The liquid-filled glass, lit from above: pale at the roof, deeper along the floor.
  TubePath(cr, 1.4);
  cairo_pattern_t* glass = cairo_pattern_create_linear(0, 22, 0, 69);
  AddStop(glass, 0.00, {214, 226, 214});
  AddStop(glass, 0.18, {236, 244, 236});
  AddStop(glass, 0.40, {200, 214, 200});
  AddStop(glass, 0.80, {170, 188, 172});
  AddStop(glass, 1.00, {138, 158, 142});
  cairo_set_source(cr, glass);
  cairo_fill(cr);
  cairo_pattern_destroy(glass);

  // Reflections of the cockpit along the roof and under the floor.
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_new_path(cr);
  for (double x = kLeftShoulder + 2; x <= kRightShoulder - 2; x += 2) cairo_line_to(cr, x, Top(x) + 5.5);
  SetColour(cr, {255, 255, 250}, 0.75);
  cairo_set_line_width(cr, 2.5);
  cairo_stroke(cr);
  cairo_new_path(cr);
  for (double x = kLeftShoulder + 8; x <= kRightShoulder - 8; x += 2) cairo_line_to(cr, x, Bottom(x) - 5);
  SetColour(cr, {226, 236, 224}, 0.5);
  cairo_set_line_width(cr, 1.5);
  cairo_stroke(cr);

  // The two window lines that bracket the ball at rest.
  constexpr Rgb kLine{38, 44, 40};
  for (const auto& [x0, x1] : {std::pair{108, 109}, std::pair{139, 141}}) {
    const int y0 = static_cast<int>(std::ceil(Top(x0))) + 2;
    const int y1 = static_cast<int>(std::floor(Bottom(x0))) - 3;
    FillPixels(cr, x0, y0, x1, y1, kLine);
  }
}

// The ball: one uniform dark grey, hard-edged so every pixel is exactly that
// grey, and symmetric pixel for pixel: columns 1-28, rows 1-36.
void PaintBall(cairo_t* cr) {
  constexpr double kCx = 15, kCy = 19, kRx = 14, kRy = 18;
  for (int y = 0; y < 38; ++y) {
    for (int x = 0; x < 30; ++x) {
      const double dx = (x + 0.5 - kCx) / kRx, dy = (y + 0.5 - kCy) / kRy;
      if (dx * dx + dy * dy <= 1.0) PutPixel(cr, x, y, kBallGrey);
    }
  }
}

}  // namespace

void AddQuorin(Registry& registry) {
  registry.Add({"Quorin", 0x1000, kFaceWidth, kFaceHeight, {}, PaintFace});
  registry.Add({"Quorin", 0x2000, 30, 38, {kBallGrey}, PaintBall});
}

const PictureSource kQuorinPictures(AddQuorin);

}  // namespace artwork
