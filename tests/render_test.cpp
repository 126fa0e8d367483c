// Pixel probes of the renderer on a gauge made for it: each rule, drawn wrong,
// would move or recolour a pixel these tests look at.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <numbers>

#include "gauge_run.h"
#include "render.h"
#include "stderr_capture.h"

namespace glidepanel {
namespace {

namespace fs = std::filesystem;

// Writes an 8-bit BMP whose palette entry i is `palette(i)` and pixel (x, y)
// is `pixel(x, y)`.
void WriteBmp(const fs::path& path, int width, int height, const std::vector<Rgb>& palette,
              const std::function<std::uint8_t(int, int)>& pixel) {
  const std::size_t stride = (static_cast<std::size_t>(width) + 3) / 4 * 4;
  const std::size_t offset = 14 + 40 + 1024;
  std::vector<std::uint8_t> bytes(offset + stride * static_cast<std::size_t>(height), 0);
  const auto put32 = [&](std::size_t at, std::uint32_t v) {
    for (std::size_t i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  bytes[0] = 'B';
  bytes[1] = 'M';
  put32(2, static_cast<std::uint32_t>(bytes.size()));
  put32(10, offset);
  put32(14, 40);
  put32(18, static_cast<std::uint32_t>(width));
  put32(22, static_cast<std::uint32_t>(height));
  bytes[26] = 1;
  bytes[28] = 8;
  for (std::size_t i = 0; i < palette.size(); ++i) {
    bytes[54 + 4 * i] = palette[i].b;
    bytes[54 + 4 * i + 1] = palette[i].g;
    bytes[54 + 4 * i + 2] = palette[i].r;
  }
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      bytes[offset + static_cast<std::size_t>(height - 1 - y) * stride + static_cast<std::size_t>(x)] = pixel(x, y);
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

constexpr Rgb kBlack{0, 0, 0};
constexpr Rgb kFace{100, 100, 100};
constexpr Rgb kWhite{255, 255, 255};
constexpr Rgb kRed{255, 0, 0};
constexpr Rgb kGreen{0, 200, 0};
constexpr Rgb kBlue{0, 0, 200};
constexpr Rgb kYellow{250, 250, 0};
constexpr Rgb kTexture{40, 40, 90};
constexpr Rgb kOpening{1, 1, 1};
constexpr Rgb kBezel{160, 120, 60};

std::uint32_t Argb(Rgb c) { return 0xFF000000u | std::uint32_t{c.r} << 16 | std::uint32_t{c.g} << 8 | c.b; }

// A box of the face, in 1x pixels, where the face's sharper sets have a fine
// checker of white and grey that its 1x bitmap, plain grey there, cannot show.
constexpr int kDetailLeft = 80, kDetailTop = 95, kDetailSize = 10;
bool InDetail(double fx, double fy) {
  return fx >= kDetailLeft && fx < kDetailLeft + kDetailSize && fy >= kDetailTop && fy < kDetailTop + kDetailSize;
}

// Writes the probe's bitmaps into `dir`, `zoom` times as large: each 1x
// pixel a zoom x zoom block, so that a set lands exactly where the 1x bitmap
// does; the face's sets (zoom > 1) have the checker in the detail box.
void WriteProbe(const fs::path& dir, int zoom) {
  const auto at = [zoom](auto pixel) { return [zoom, pixel](int x, int y) { return pixel(x / zoom, y / zoom); }; };
  // Face: grey with a black, transparent 10 x 10 corner.
  WriteBmp(dir / "1000.bmp", 120 * zoom, 120 * zoom, {kBlack, kFace, kWhite}, [zoom](int x, int y) -> std::uint8_t {
    if (x < 10 * zoom && y < 10 * zoom) return 0;
    return zoom > 1 && InDetail(x / zoom, y / zoom) && (x + y) % 2 == 0 ? 2 : 1;
  });
  // Needle: a 50 x 5 bar, white on rows 1 to 3, pivot at its left end.
  WriteBmp(dir / "2000.bmp", 50 * zoom, 5 * zoom, {kBlack, kWhite}, at([](int, int y) { return y >= 1 && y <= 3 ? 1 : 0; }));
  // Marker: one red pixel in the middle of 3 x 3.
  WriteBmp(dir / "3000.bmp", 3 * zoom, 3 * zoom, {kBlack, kRed}, at([](int x, int y) { return x == 1 && y == 1 ? 1 : 0; }));
  WriteBmp(dir / "4000.bmp", 10 * zoom, 10 * zoom, {kBlack, kGreen}, [](int, int) { return 1; });
  WriteBmp(dir / "4003.bmp", 10 * zoom, 10 * zoom, {kBlack, kBlue}, [](int, int) { return 1; });
  // Disc texture: dark blue with a yellow 4 x 4 mark near its top, centre (20, 20).
  WriteBmp(dir / "5000.bmp", 40 * zoom, 40 * zoom, {kBlack, kTexture, kYellow},
           at([](int x, int y) { return x >= 18 && x < 22 && y >= 6 && y < 10 ? 2 : 1; }));
  // Window mask: an opening of radius 15 about (20, 20), a painted ring to radius 18, black outside.
  WriteBmp(dir / "5003.bmp", 40 * zoom, 40 * zoom, {kBlack, kOpening, kBezel}, at([](int x, int y) {
             const double r = std::hypot(x + 0.5 - 20, y + 0.5 - 20);
             return r < 15 ? 1 : r < 18 ? 2 : 0;
           }));
}

class Render : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { WriteProbe(Resources() / "Probe", 1); }
  static void TearDownTestSuite() { fs::remove_all(Resources()); }
  // One folder per test process: CTest runs the cases side by side, and a
  // case must never read a bitmap another process is still writing.
  static fs::path Resources() {
    return fs::temp_directory_path() / ("glidepanel_render_probe." + std::to_string(getpid()));
  }

  void SetUp() override {
    HostOptions options;
    options.resource_dir = Resources();
    host = std::make_unique<Host>(options, &trace);
    host->Load("Probe", fs::path(GLIDEPANEL_FIXTURE_DIR) / "probe.so");
  }

  Canvas Draw(Tint tint = {}) {
    host->Frame();
    Canvas canvas(120, 120);
    renderer.Draw(host->GaugeOf("Probe"), tint, canvas);
    return canvas;
  }

  MemoryTrace trace;
  std::unique_ptr<Host> host;
  GaugeRenderer renderer;
};

TEST_F(Render, NeedleTipLiesWhereTrigonometrySays) {
  for (const double angle : {0.0, 30.0, 90.0, 250.5, 333.0}) {  // clear of the disc
    host->SetVariable(74, angle);
    const Canvas canvas = Draw();
    const double rad = angle * std::numbers::pi / 180.0;
    // 45 px along the needle from the pivot (60.5, 60.5 as pixel centres).
    const int x = static_cast<int>(std::floor(60.5 + 45 * std::cos(rad)));
    const int y = static_cast<int>(std::floor(60.5 + 45 * std::sin(rad)));
    EXPECT_EQ(canvas.At(x, y), Argb(kWhite)) << angle;
    // The needle does not reach back past its pivot.
    const int bx = static_cast<int>(std::floor(60.5 - 10 * std::cos(rad)));
    const int by = static_cast<int>(std::floor(60.5 - 10 * std::sin(rad)));
    EXPECT_EQ(canvas.At(bx, by), Argb(kFace)) << angle;
  }
}

// Drawn smaller than its bitmap, a needle is shrunk once and then turned
// (the same scale both ways) or turned and shrunk together (a scale of its
// own each way): either way its middle lies along its angle, scaled.
TEST_F(Render, ShrunkNeedleLiesWhereTrigonometrySays) {
  const Gauge& probe = host->GaugeOf("Probe");
  for (const View view : {View{0.5, 0.5, 10, 10}, View{0.7, 0.7, 0.25, 0.5}, View{0.5, 0.35, 10, 10}})
    for (const double angle : {30.0, 250.5}) {
      host->SetVariable(74, angle);
      host->Frame();
      Canvas canvas(100, 100);
      renderer.Draw(probe, {}, canvas, view);
      const double rad = angle * std::numbers::pi / 180.0;
      const auto at = [&](double along, double across) {
        const double fx = 60.5 + along * std::cos(rad) - across * std::sin(rad);
        const double fy = 60.5 + along * std::sin(rad) + across * std::cos(rad);
        return canvas.At(static_cast<int>(std::floor(view.x + fx * view.scale_x)),
                         static_cast<int>(std::floor(view.y + fy * view.scale_y)));
      };
      const auto red = [](std::uint32_t p) { return static_cast<int>(p >> 16 & 0xFF); };
      EXPECT_GT(red(at(40, 0)), 170) << angle << " at " << view.scale_x << " x " << view.scale_y;
      EXPECT_EQ(at(40, 8), Argb(kFace)) << angle << " at " << view.scale_x << " x " << view.scale_y;
    }
}

TEST_F(Render, NeedleTurnsSmoothlyNotInWholeDegrees) {
  host->SetVariable(74, 10.0);
  const Canvas a = Draw();
  host->SetVariable(74, 10.4);
  const Canvas b = Draw();
  int differing = 0;
  for (int y = 0; y < 120; ++y)
    for (int x = 0; x < 120; ++x) differing += a.At(x, y) != b.At(x, y);
  EXPECT_GT(differing, 0);
}

// How red the pixels within 3 of (cx, cy) are, in all, and where the centre
// of that red lies: the probe's slider marker is red on a grey face.
struct RedWeight {
  double weight = 0, x = 0, y = 0;
};
RedWeight RedAround(const Canvas& canvas, double cx, double cy) {
  RedWeight red;
  for (int y = static_cast<int>(cy) - 3; y <= static_cast<int>(cy) + 3; ++y)
    for (int x = static_cast<int>(cx) - 3; x <= static_cast<int>(cx) + 3; ++x) {
      const std::uint32_t p = canvas.At(x, y);
      const double weight = std::max(0.0, static_cast<double>(p >> 16 & 0xFF) - static_cast<double>(p >> 8 & 0xFF));
      red.weight += weight;
      red.x += weight * (x + 0.5);
      red.y += weight * (y + 0.5);
    }
  if (red.weight > 0) {
    red.x /= red.weight;
    red.y /= red.weight;
  }
  return red;
}

// The marker's red weight, summed over its neighbourhood, is centred on its
// fractional position: the slider is not rounded to whole pixels.
TEST_F(Render, SliderDrawnAtFractionalOffset) {
  for (const double slip : {0.0, 29.3, -12.25}) {
    host->SetVariable(69, slip);
    const Canvas canvas = Draw();
    const double cx = 21.5 + slip;         // marker centre at rest: (20 + 1.5, 90 + 1.5)
    const double cy = 91.5 - 0.5 * slip;
    const RedWeight red = RedAround(canvas, cx, cy);
    ASSERT_GT(red.weight, 0) << slip;
    EXPECT_NEAR(red.x, cx, 0.05) << slip;
    EXPECT_NEAR(red.y, cy, 0.05) << slip;
  }
}

// Drawn smaller than its bitmap, a slider is shrunk once and then moved at
// 1:1, as a needle is turned: its marker's red weight is still centred where
// its offset, scaled, puts it; also in a view whose sides were rounded to
// whole pixels apart, its scales a little unequal.
TEST_F(Render, ShrunkSliderLiesWhereItsOffsetSays) {
  const Gauge& probe = host->GaugeOf("Probe");
  for (const View view : {View{0.5, 0.5, 10, 10}, View{0.7, 0.7, 0.25, 0.6}, View{0.7, 0.7006, 0.25, 0.6}})
    for (const double slip : {0.0, 29.3, -12.25}) {
      host->SetVariable(69, slip);
      host->Frame();
      Canvas canvas(100, 100);
      canvas.Clear(Argb(kFace));
      renderer.Draw(probe, {}, canvas, view);
      const double cx = view.x + (21.5 + slip) * view.scale_x;  // marker centre at rest: (20 + 1.5, 90 + 1.5)
      const double cy = view.y + (91.5 - 0.5 * slip) * view.scale_y;
      const RedWeight red = RedAround(canvas, cx, cy);
      ASSERT_GT(red.weight, 0) << slip << " at " << view.scale_x;
      EXPECT_NEAR(red.x, cx, 0.1) << slip << " at " << view.scale_x;
      EXPECT_NEAR(red.y, cy, 0.1) << slip << " at " << view.scale_x;
    }
}

// A value routine may return anything. Infinity, an endless turn or shift,
// leaves the picture as it was; shifts beyond any face stop at
// kMaxPictureShift; a huge finite turn still has a direction. Drawing never
// meets a position it cannot place.
TEST_F(Render, ValuesBeyondAnyFaceStayDrawable) {
  constexpr double kInfinity = std::numeric_limits<double>::infinity();
  const struct {
    std::uint32_t variable;
    double value;
    const char* kind;   // the element's last value event
    const char* field;
    double expected;
  } cases[] = {
      {74, 30.0, "needle", "angle", 30.0},
      {74, kInfinity, "needle", "angle", 30.0},
      {74, -kInfinity, "needle", "angle", 30.0},
      {69, kInfinity, "slider", "offset", 0.0},  // the y axis, -0.5 px a unit, at rest
      {69, -1e300, "slider", "offset", kMaxPictureShift},
      {69, -kInfinity, "slider", "offset", kMaxPictureShift},
      {75, 1e300, "sprite", "rotation", 1e300},
      {75, kInfinity, "sprite", "rotation", 1e300},
      {75, -kInfinity, "sprite", "rotation", 1e300},
  };
  for (const auto& c : cases) {
    host->SetVariable(c.variable, c.value);
    Draw();
    const auto events = trace.OfType("value", "Probe");
    const auto last = std::find_if(events.rbegin(), events.rend(), [&](const TraceEvent& e) { return e.Text("kind") == c.kind; });
    ASSERT_NE(last, events.rend()) << c.kind;
    EXPECT_EQ(last->Number(c.field), c.expected) << c.variable << " = " << c.value;
  }
}

TEST_F(Render, IconShowsTheImageOfItsState) {
  const struct {
    double value;
    Rgb colour;
  } cases[] = {{0.0, kGreen}, {1.0, kBlue}, {0.0, kGreen}};
  for (const auto& c : cases) {
    host->SetVariable(335, c.value);
    EXPECT_EQ(Draw().At(105, 10), Argb(c.colour)) << c.value;
  }
}

TEST_F(Render, SpriteTurnsCounterClockwiseInsideItsWindow) {
  // The disc's centre is (25, 60) on the face; the mark sits 12 px above it.
  const struct {
    double rotation;
    int x, y;  // where the mark must be
  } cases[] = {{0.0, 25, 48}, {90.0, 13, 60}, {-90.0, 37, 60}, {180.0, 25, 72}};
  for (const auto& c : cases) {
    host->SetVariable(75, c.rotation);
    const Canvas canvas = Draw();
    EXPECT_EQ(canvas.At(c.x, c.y), Argb(kYellow)) << c.rotation;
    EXPECT_EQ(canvas.At(25, 60), Argb(kTexture)) << c.rotation;
    EXPECT_EQ(canvas.At(25, 60 - 17), Argb(kBezel)) << "the ring is drawn as painted";
    EXPECT_EQ(canvas.At(6, 41), Argb(kFace)) << "black in the mask leaves the face";
  }
}

TEST_F(Render, TransparentBlackLeavesTheBackground) {
  const Canvas canvas = Draw();
  EXPECT_EQ(canvas.At(5, 5), 0u);  // the face's black corner is not drawn
  EXPECT_EQ(canvas.At(70, 58), Argb(kFace));  // the needle image's black rows are not drawn
}

TEST_F(Render, BrightElementKeepsItsColourAtNight) {
  const Canvas night = Draw(LightingTint(Lighting::kNight, false));
  EXPECT_EQ(night.At(21, 91), Argb(kRed));
  const std::uint32_t face = night.At(60, 100);
  EXPECT_LT(face >> 16 & 0xFF, kFace.r / 2);
  // With the panel lights on, the face is lit again.
  const Canvas lit = Draw(LightingTint(Lighting::kNight, true));
  EXPECT_GT(lit.At(60, 100) >> 16 & 0xFF, kFace.r * 9 / 10);
}

TEST_F(Render, PlaceScalesSmoothly) {
  const Canvas face = Draw();
  Canvas panel(300, 300);
  panel.Clear(0xFF000020);
  GaugeRenderer::Place(face, panel, 10, 20, 240, 240);  // twice the size
  EXPECT_EQ(panel.At(10 + 2 * 60, 20 + 2 * 100), Argb(kFace));
  EXPECT_EQ(panel.At(12, 22), 0xFF000020u);  // the transparent corner, scaled
  Canvas small(60, 60);
  GaugeRenderer::Place(face, small, 0, 0, 30, 30);  // a quarter
  EXPECT_EQ(small.At(15, 25), Argb(kFace));
}

// An opaque source scaled onto a whole target, as the animation's frames
// are: after a change within a box of the source, placing that box alone
// leaves the target's opaque pixels as placing the whole source does. Shrunk
// bilinear (by 1.29) and averaged (by 2.14), the change in the middle and at
// an edge.
TEST(Place, PartAfterAChangeMatchesTheWhole) {
  const auto fill = [](Canvas& canvas, PixelBox box, std::uint16_t grey) {
    const pixman_color_t colour{grey, static_cast<std::uint16_t>(0xFFFF - grey), grey, 0xFFFF};
    const pixman_box32_t rect{box.x, box.y, box.x + box.width, box.y + box.height};
    pixman_image_fill_boxes(PIXMAN_OP_SRC, canvas.Image(), &colour, 1, &rect);
  };
  for (const int width : {233, 140})
    for (const PixelBox change : {PixelBox{100, 50, 20, 30}, PixelBox{0, 170, 7, 30}}) {
      Canvas source(300, 200);
      for (int i = 0; i < 30; ++i) fill(source, {i * 10, 0, 10, 200}, static_cast<std::uint16_t>(i * 2000));
      const int height = static_cast<int>(std::lround(200.0 * width / 300));
      Canvas whole(width, height), part(width, height);
      GaugeRenderer::Place(source, whole, 0, 0, width, height);
      GaugeRenderer::Place(source, part, 0, 0, width, height);
      fill(source, change, 0xFFFF);
      fill(source, {change.x + 2, change.y + 3, 1, 4}, 0);
      GaugeRenderer::Place(source, whole, 0, 0, width, height);
      GaugeRenderer::Place(source, part, 0, 0, width, height, change);
      // Averaging reads past the source's edge for the outermost pixels,
      // which are not opaque: those take what was there before, both ways.
      int off = 0, compared = 0;
      for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
          if (whole.At(x, y) >> 24 != 0xFF) continue;
          ++compared;
          off += whole.At(x, y) != part.At(x, y);
        }
      EXPECT_EQ(off, 0) << width << " wide, change at " << change.x << "," << change.y;
      EXPECT_GT(compared, (width - 4) * (height - 4)) << width;
    }
}

// Values at and past the ends of a double, through one element of each
// kind, drawn at several scales: a non-finite result leaves the picture as
// it was, a huge one is clamped, and nothing reaches pixman that it would
// refuse (it says so on standard error) or an int could not hold.
TEST_F(Render, ExtremeValuesKeepOrClampThePicture) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  const double values[] = {std::nan(""), kInf, -kInf, 1e308, -1e308, 1e300, -1e300, -0.0, 4.9e-324, -4.9e-324, 12.5};
  const Gauge& probe = host->GaugeOf("Probe");
  const auto pictures = [&] {
    std::vector<ElementPicture> all;
    for (const auto& info : probe.Elements()) all.push_back(info.picture);
    return all;
  };
  for (const double value : values) {
    const auto before = pictures();
    for (const std::uint32_t id : {69u, 74u, 75u, 335u}) host->SetVariable(id, value);
    StderrCapture printed;
    host->Frame();
    for (const View view : {View{}, View{0.37, 0.37, 3.5, 2.25}, View{3.1, 2.0, -40, -7}}) {
      Canvas canvas(200, 200);
      renderer.Draw(probe, {}, canvas, view);
    }
    const PixelBox extent = GaugeRenderer::Extent(probe);
    EXPECT_EQ(printed.Text(), "") << value;
    EXPECT_LE(extent.width, 120 + 2 * GaugeRenderer::kMaxReachBeyondFace) << value;
    const auto after = pictures();
    for (std::size_t i = 0; i < after.size(); ++i) {
      const ElementPicture& p = after[i];
      if (!std::isfinite(value)) {
        EXPECT_EQ(p.angle, before[i].angle) << value;
        EXPECT_EQ(p.offset_x, before[i].offset_x) << value;
        EXPECT_EQ(p.rotation, before[i].rotation) << value;
      }
      EXPECT_TRUE(p.angle >= 0.0 && p.angle < 360.0) << value;
      EXPECT_LE(std::abs(p.offset_x), kMaxPictureShift) << value;
      EXPECT_LE(std::abs(p.offset_y), kMaxPictureShift) << value;
      EXPECT_TRUE(std::isfinite(p.rotation)) << value;
    }
  }
}

// --- Sharper sets ------------------------------------------------------------

// The probe drawn larger than 1:1 from its 1x bitmaps only (Resources()) and
// from a resource folder that has sharper sets beside them.
class SharperSets : public Render {
 protected:
  static void SetUpTestSuite() {
    Render::SetUpTestSuite();
    WriteProbe(Sets() / "Probe", 1);
    WriteProbe(Sets() / "Probe" / "2x", 2);
    WriteProbe(Sets() / "Probe" / "3x", 3);
  }
  static void TearDownTestSuite() {
    Render::TearDownTestSuite();
    fs::remove_all(Sets());
  }
  static fs::path Sets() { return fs::temp_directory_path() / ("glidepanel_render_sets." + std::to_string(getpid())); }

  // The probe loaded from `resources`, its needle at `angle` and every other
  // element away from rest, drawn by a renderer of its own through `view`.
  Canvas DrawFrom(const fs::path& resources, View view, double angle = 30.0) {
    host.reset();
    HostOptions options;
    options.resource_dir = resources;
    host = std::make_unique<Host>(options, &trace);
    host->Load("Probe", fs::path(GLIDEPANEL_FIXTURE_DIR) / "probe.so");
    for (const auto& [id, value] : {std::pair{74u, angle}, {69u, 12.25}, {75u, 90.0}, {335u, 1.0}})
      host->SetVariable(id, value);
    host->Frame();
    GaugeRenderer fresh;
    Canvas canvas(370, 370);
    fresh.Draw(host->GaugeOf("Probe"), {}, canvas, view);
    return canvas;
  }
};

// Each set is the 1x bitmap blown up block for block, so wherever the 1x
// bitmaps scaled up give a flat colour (a pixel whose neighbours all agree),
// the sets give the same: a set drawn at the wrong size or place (a needle
// turned about a pivot not scaled with it, a sprite's window not scaled with
// its texture) would not. At 2 and 3 a set is drawn at 1:1, at 1.5 and 2.5
// it is shrunk, and one way larger than the other the larger decides.
TEST_F(SharperSets, LandWhereThe1xBitmapsDo) {
  for (const View view : {View{2, 2, 0, 0}, View{2, 2, 3.25, 1.5}, View{3, 3, 0, 0}, View{1.5, 1.5, 0.5, 0},
                          View{2.5, 2.5, 0, 0.75}, View{1.7, 2.6, 0.3, 0.7}}) {
    const Canvas scaled = DrawFrom(Resources(), view);
    const Canvas sharp = DrawFrom(Sets(), view);
    int compared = 0, off = 0;
    for (int y = 1; y < 369; ++y)
      for (int x = 1; x < 369; ++x) {
        // The checker, and a face pixel around it that the filters blend in.
        const double fx = (x + 0.5 - view.x) / view.scale_x, fy = (y + 0.5 - view.y) / view.scale_y;
        if (InDetail(fx - 1, fy - 1) || InDetail(fx + 1, fy + 1) || InDetail(fx - 1, fy + 1) || InDetail(fx + 1, fy - 1))
          continue;
        bool flat = true;
        for (int j = -1; j <= 1; ++j)
          for (int i = -1; i <= 1; ++i) flat = flat && scaled.At(x + i, y + j) == scaled.At(x, y);
        if (!flat || scaled.At(x, y) == 0) continue;
        ++compared;
        const std::uint32_t a = scaled.At(x, y), b = sharp.At(x, y);
        bool near = true;
        for (const int shift : {0, 8, 16, 24}) near = near && std::abs(int(a >> shift & 0xFF) - int(b >> shift & 0xFF)) <= 2;
        off += !near;
      }
    EXPECT_EQ(off, 0) << view.scale_x << " x " << view.scale_y;
    EXPECT_GT(compared, 100 * 100 * view.scale_x * view.scale_y) << view.scale_x << " x " << view.scale_y;
  }
}

// At twice the size the 2x set is drawn pixel for pixel: the face's checker
// is there as painted, and the needle's edges are sharp where the 1x needle
// blown up blends two rows into the face on each side.
TEST_F(SharperSets, ShowWhatThe1xBitmapsCannot) {
  const View twice{2, 2, 0, 0};
  const auto blended_rows = [](const Canvas& canvas) {
    int rows = 0;
    for (int y = 100; y < 140; ++y) rows += canvas.At(180, y) != Argb(kFace) && canvas.At(180, y) != Argb(kWhite);
    return rows;
  };
  const Canvas scaled = DrawFrom(Resources(), twice, 0.0);
  const Canvas sharp = DrawFrom(Sets(), twice, 0.0);
  for (int y = 2 * kDetailTop; y < 2 * (kDetailTop + kDetailSize); ++y)
    for (int x = 2 * kDetailLeft; x < 2 * (kDetailLeft + kDetailSize); ++x) {
      ASSERT_EQ(sharp.At(x, y), Argb((x + y) % 2 == 0 ? kWhite : kFace)) << x << ", " << y;
      ASSERT_EQ(scaled.At(x, y), Argb(kFace)) << x << ", " << y;
    }
  EXPECT_EQ(blended_rows(sharp), 0);
  EXPECT_EQ(blended_rows(scaled), 4);
  for (int y = 118; y < 124; ++y) EXPECT_EQ(sharp.At(180, y), Argb(kWhite)) << y;  // face rows 59 to 61
}

// Up to 1:1 the sets are not used: the picture is the one drawn without them,
// pixel for pixel.
TEST_F(SharperSets, AtOrBelowOneToOneChangeNothing) {
  for (const View view : {View{}, View{1, 1, 0.5, 0.25}, View{0.5, 0.5, 3, 3}, View{0.8, 1.0, 0, 0}}) {
    const Canvas scaled = DrawFrom(Resources(), view);
    const Canvas sharp = DrawFrom(Sets(), view);
    int off = 0;
    for (int y = 0; y < 370; ++y)
      for (int x = 0; x < 370; ++x) off += scaled.At(x, y) != sharp.At(x, y);
    EXPECT_EQ(off, 0) << view.scale_x << " x " << view.scale_y;
  }
}

// A bitmap without a set is drawn from its 1x bitmap scaled, beside one
// that has a set: here the face has its 2x set and the needle none.
TEST_F(SharperSets, BitmapWithoutASetIsThe1xScaled) {
  const fs::path partial = Sets() / "partial";
  WriteProbe(partial / "Probe", 1);
  fs::create_directories(partial / "Probe" / "2x");
  fs::copy_file(Sets() / "Probe" / "2x" / "1000.bmp", partial / "Probe" / "2x" / "1000.bmp");
  const View twice{2, 2, 0, 0};
  const Canvas scaled = DrawFrom(Resources(), twice, 0.0);
  const Canvas mixed = DrawFrom(partial, twice, 0.0);
  EXPECT_EQ(mixed.At(2 * kDetailLeft, 2 * kDetailTop), Argb(kWhite));  // the face's set
  for (int y = 100; y < 140; ++y) EXPECT_EQ(mixed.At(180, y), scaled.At(180, y)) << y;  // the needle's 1x, scaled
  fs::remove_all(partial);
}

// A set that is not the 1x picture that many times over, or not a bitmap,
// is refused when first drawn, naming its file and the fault.
TEST_F(SharperSets, BrokenSetIsRefusedNamingItsFile) {
  const struct {
    const char* what;
    std::function<void(const fs::path&)> write;
    const char* says;
  } cases[] = {
      {"wrong size", [](const fs::path& file) { WriteBmp(file, 238, 240, {kBlack, kFace}, [](int, int) { return 1; }); },
       "238 x 240 pixels, not 2 times the 120 x 120"},
      {"not a bitmap", [](const fs::path& file) { std::ofstream(file) << "GIF89a" << std::string(100, '\0'); }, "not a BMP file"},
  };
  for (const auto& c : cases) {
    const fs::path broken = Sets() / "broken";
    WriteProbe(broken / "Probe", 1);
    fs::create_directories(broken / "Probe" / "2x");
    c.write(broken / "Probe" / "2x" / "1000.bmp");
    try {
      DrawFrom(broken, View{2, 2, 0, 0});
      ADD_FAILURE() << c.what << ": drawn";
    } catch (const BmpError& error) {
      EXPECT_NE(std::string(error.what()).find((broken / "Probe" / "2x" / "1000.bmp").string()), std::string::npos) << error.what();
      EXPECT_NE(std::string(error.what()).find(c.says), std::string::npos) << error.what();
    }
    fs::remove_all(broken);
  }
}

TEST(WritePng, LeavesNoFileWhenItCannotWrite) {
  Canvas canvas(4, 4);
  EXPECT_THROW(WritePng(canvas, "/nonexistent/folder/out.png"), std::runtime_error);
  EXPECT_FALSE(fs::exists("/nonexistent/folder/out.png"));
}

}  // namespace
}  // namespace glidepanel
