/*
 * Drawing helpers shared by the modules' paint routines, built on cairo. ZoomedSurface stores a
 * zoom factor on an image surface as user data. ZoomedContext scales a new context's matrix by
 * that factor, and Zoom reads it back from whatever surface a context draws on, so paint routines
 * keep working in 1x coordinates. Most helpers build cairo paths and fills from points, degrees
 * and 0-255 colours. FillPixels and PutPixel instead write opaque pixels straight into the
 * surface's memory, widening each 1x pixel to a zoom by zoom block.
 */
#include "paint.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

namespace artwork {
namespace {

constexpr double Radians(double degrees) { return degrees * std::numbers::pi / 180.0; }

// Maps a 0-255 channel to the 0-1 range cairo's colour calls take; 255 gives 1.0.
double Unit(std::uint8_t v) { return v / 255.0; }

// The surface's zoom, kept as user data: its address is the key.
const cairo_user_data_key_t kZoomKey{};

}  // namespace

cairo_surface_t* ZoomedSurface(cairo_format_t format, int width, int height, int zoom) {
  cairo_surface_t* surface = cairo_image_surface_create(format, width * zoom, height * zoom);
  // The surface owns the int: cairo calls the lambda to delete it when the surface is destroyed.
  cairo_surface_set_user_data(surface, &kZoomKey, new int(zoom), [](void* data) { delete static_cast<int*>(data); });
  return surface;
}

cairo_t* ZoomedContext(cairo_surface_t* surface) {
  cairo_t* cr = cairo_create(surface);
  // At 1x the matrix stays the identity it always was, so the 1x pictures
  // come out bit for bit as before.
  if (const int zoom = Zoom(cr); zoom != 1) cairo_scale(cr, zoom, zoom);
  return cr;
}

int Zoom(cairo_t* cr) {
  // A surface that ZoomedSurface did not make has nothing stored under the key, so it counts as
  // zoom 1.
  const auto* zoom = static_cast<const int*>(cairo_surface_get_user_data(cairo_get_target(cr), &kZoomKey));
  return zoom == nullptr ? 1 : *zoom;
}

// Angles run from +x towards +y; with cairo's y axis pointing down, 90 degrees is straight down,
// so Polar({0, 0}, 10, 90) gives (0, 10).
Point Polar(Point centre, double radius, double degrees) {
  return {centre.x + radius * std::cos(Radians(degrees)), centre.y + radius * std::sin(Radians(degrees))};
}

// atan2 gives (-180, 180]; negative results are shifted into [0, 360), so from (0, 0) to (0, -1)
// gives -90 and then 270, the same convention Polar uses.
double Direction(Point from, Point to) {
  double degrees = std::atan2(to.y - from.y, to.x - from.x) * 180.0 / std::numbers::pi;
  if (degrees < 0) degrees += 360.0;
  return degrees;
}

void SetColour(cairo_t* cr, Rgb colour, double alpha) {
  cairo_set_source_rgba(cr, Unit(colour.r), Unit(colour.g), Unit(colour.b), alpha);
}

void AddStop(cairo_pattern_t* pattern, double offset, Rgb colour, double alpha) {
  cairo_pattern_add_color_stop_rgba(pattern, offset, Unit(colour.r), Unit(colour.g), Unit(colour.b), alpha);
}

// t is clamped to [0, 1] and the arithmetic is done in int, so a falling channel works too: 120 to
// 34 at t = 0.5 gives 120 - 43 = 77.
Rgb Mix(Rgb a, Rgb b, double t) {
  auto mix = [t](std::uint8_t x, std::uint8_t y) {
    return static_cast<std::uint8_t>(std::lround(x + (y - x) * std::clamp(t, 0.0, 1.0)));
  };
  return {mix(a.r, b.r), mix(a.g, b.g), mix(a.b, b.b)};
}

// Translates and rotates so the bar runs along +x from r0 to r1, centred on the ray; save and
// restore keep the transform from leaking. The bar is filled with the caller's current source.
void RadialBar(cairo_t* cr, Point centre, double degrees, double r0, double r1, double width) {
  cairo_save(cr);
  cairo_translate(cr, centre.x, centre.y);
  cairo_rotate(cr, Radians(degrees));
  cairo_rectangle(cr, r0, -width / 2, r1 - r0, width);
  cairo_fill(cr);
  cairo_restore(cr);
}

// The outer arc runs forwards from a0 to a1 and the inner one back from a1 to a0, so the closed
// path outlines only the band between the two radii.
void ArcBand(cairo_t* cr, Point centre, double a0, double a1, double r_inner, double r_outer) {
  cairo_new_path(cr);
  cairo_arc(cr, centre.x, centre.y, r_outer, Radians(a0), Radians(a1));
  cairo_arc_negative(cr, centre.x, centre.y, r_inner, Radians(a1), Radians(a0));
  cairo_close_path(cr);
  cairo_fill(cr);
}

// Extents are measured under the glyph matrix, before the translate and rotate, so subtracting the
// bearings and half the ink size puts the ink box's centre on `centre`: a 20-wide box with
// x_bearing 1 starts at -11.
void CentredText(cairo_t* cr, std::string_view text, Point centre, const Font& font, double rotation) {
  const std::string s(text);
  cairo_save(cr);
  cairo_select_font_face(cr, font.family, CAIRO_FONT_SLANT_NORMAL,
                         font.weight == Weight::kBold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  cairo_matrix_t glyphs;
  cairo_matrix_init_scale(&glyphs, font.size * font.stretch, font.size);
  cairo_set_font_matrix(cr, &glyphs);
  cairo_text_extents_t extents;
  cairo_text_extents(cr, s.c_str(), &extents);
  cairo_translate(cr, centre.x, centre.y);
  cairo_rotate(cr, Radians(rotation));
  cairo_move_to(cr, -extents.x_bearing - extents.width / 2, -extents.y_bearing - extents.height / 2);
  cairo_show_text(cr, s.c_str());
  cairo_restore(cr);
}

void MetalRing(cairo_t* cr, Point centre, double r_inner, double r_outer) {
  cairo_pattern_t* light = cairo_pattern_create_linear(centre.x - r_outer, centre.y - r_outer, centre.x + r_outer, centre.y + r_outer);
  AddStop(light, 0.0, {222, 224, 226});
  AddStop(light, 0.35, {150, 152, 156});
  AddStop(light, 0.65, {78, 80, 84});
  AddStop(light, 1.0, {44, 45, 48});
  cairo_new_path(cr);
  cairo_arc(cr, centre.x, centre.y, r_outer, 0, 2 * std::numbers::pi);
  // Running the inner arc the other way makes the fill leave a hole inside r_inner.
  cairo_arc_negative(cr, centre.x, centre.y, r_inner, 2 * std::numbers::pi, 0);
  cairo_set_source(cr, light);
  cairo_fill(cr);
  cairo_pattern_destroy(light);
  // The inner lip catches the light from the opposite side.
  cairo_pattern_t* lip = cairo_pattern_create_linear(centre.x - r_inner, centre.y - r_inner, centre.x + r_inner, centre.y + r_inner);
  AddStop(lip, 0.0, {40, 41, 44});
  AddStop(lip, 1.0, {190, 192, 196});
  cairo_set_line_width(cr, 1.5);
  cairo_new_path(cr);
  // A 1.5-wide stroke centred 0.75 outside r_inner covers the band from r_inner to r_inner + 1.5.
  cairo_arc(cr, centre.x, centre.y, r_inner + 0.75, 0, 2 * std::numbers::pi);
  cairo_set_source(cr, lip);
  cairo_stroke(cr);
  cairo_pattern_destroy(lip);
}

void Screw(cairo_t* cr, Point centre, double radius, double slot_degrees) {
  cairo_pattern_t* head = cairo_pattern_create_radial(centre.x - radius * 0.35, centre.y - radius * 0.35, radius * 0.1, centre.x, centre.y, radius);
  AddStop(head, 0.0, {236, 236, 232});
  AddStop(head, 0.6, {150, 150, 148});
  AddStop(head, 1.0, {72, 72, 72});
  cairo_new_path(cr);
  cairo_arc(cr, centre.x, centre.y, radius, 0, 2 * std::numbers::pi);
  cairo_set_source(cr, head);
  // The circle's path is kept for the dark outline stroked next.
  cairo_fill_preserve(cr);
  cairo_pattern_destroy(head);
  SetColour(cr, {40, 40, 40});
  cairo_set_line_width(cr, 1.0);
  cairo_stroke(cr);
  SetColour(cr, {36, 36, 38});
  // The slot starts 0.8 radius behind the centre and runs 1.6 radius, so it is centred on the
  // head; radius 4 gives a 6.4-long slot, 1.5 wide.
  RadialBar(cr, Polar(centre, radius * 0.8, slot_degrees + 180), slot_degrees, 0, radius * 1.6, std::max(1.5, radius * 0.28));
}

void RibbedKnob(cairo_t* cr, Point centre, double radius) {
  // Shadow on the panel, then the ribbed skirt, then the domed cap.
  cairo_new_path(cr);
  cairo_arc(cr, centre.x + 1.5, centre.y + 2, radius, 0, 2 * std::numbers::pi);
  SetColour(cr, {12, 12, 12}, 0.6);
  cairo_fill(cr);
  cairo_new_path(cr);
  cairo_arc(cr, centre.x, centre.y, radius, 0, 2 * std::numbers::pi);
  SetColour(cr, {30, 30, 32});
  cairo_fill(cr);
  // At least 12 ribs; radius 9.5 gives 19.
  const int ribs = std::max(12, static_cast<int>(radius * 2));
  for (int i = 0; i < ribs; ++i) {
    const double a = 360.0 * i / ribs;
    // lit is 1 at a = 225 degrees, the upper left with y pointing down, and 0 at 45 degrees, the
    // lower right.
    const double lit = 0.5 + 0.5 * std::cos(Radians(a + 135));
    SetColour(cr, Mix({34, 34, 36}, {120, 120, 124}, lit));
    RadialBar(cr, centre, a, radius * 0.72, radius - 0.6, std::max(1.0, radius * 0.12));
  }
  cairo_pattern_t* cap = cairo_pattern_create_radial(centre.x - radius * 0.25, centre.y - radius * 0.3, radius * 0.05, centre.x, centre.y, radius * 0.72);
  AddStop(cap, 0.0, {128, 128, 132});
  AddStop(cap, 1.0, {34, 34, 36});
  cairo_new_path(cr);
  cairo_arc(cr, centre.x, centre.y, radius * 0.7, 0, 2 * std::numbers::pi);
  cairo_set_source(cr, cap);
  cairo_fill(cr);
  cairo_pattern_destroy(cap);
}

void PutPixel(cairo_t* cr, int x, int y, Rgb colour) { FillPixels(cr, x, y, x, y, colour); }

// The corners are inclusive 1x pixels. The context's matrix is ignored except for the zoom, and so
// are the clip and the operator. The flush lets pending cairo drawing land before memory is
// written, and mark_dirty makes cairo read the new bytes.
void FillPixels(cairo_t* cr, int x0, int y0, int x1, int y1, Rgb colour) {
  cairo_surface_t* surface = cairo_get_target(cr);
  cairo_surface_flush(surface);
  unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  const int width = cairo_image_surface_get_width(surface);
  const int height = cairo_image_surface_get_height(surface);
  const std::uint32_t pixel = 0xFF000000u | static_cast<std::uint32_t>(colour.r) << 16 | static_cast<std::uint32_t>(colour.g) << 8 | colour.b;
  const int zoom = Zoom(cr);
  x0 *= zoom;
  y0 *= zoom;
  // Each 1x pixel becomes a zoom by zoom block: at zoom 3, columns 8-10 become 24-32.
  x1 = (x1 + 1) * zoom - 1;
  y1 = (y1 + 1) * zoom - 1;
  // The range is clamped to the surface, so parts that fall outside it are skipped.
  for (int y = std::max(0, y0); y <= std::min(height - 1, y1); ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
    for (int x = std::max(0, x0); x <= std::min(width - 1, x1); ++x) row[x] = pixel;
  }
  cairo_surface_mark_dirty(surface);
}

}  // namespace artwork
