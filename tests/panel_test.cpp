// The real gauges drawn, alone and on panels: pixel probes that would catch a
// wrong drawing rule, clicks routed through a scaled panel, and golden
// pictures of every gauge at a telling state.
//
// The goldens live in tests/golden/. After a deliberate change of the artwork
// or the renderer, rewrite them with
//   GLIDEPANEL_UPDATE_GOLDEN=1 build/tests/panel_test --gtest_filter='Golden*'
// and look at every picture before committing it.
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "gauge_list.h"
#include "gauge_run.h"
#include "panel.h"
#include "render.h"
#include "script.h"
#include "stderr_capture.h"

namespace glidepanel {
namespace {

namespace fs = std::filesystem;

// A gauge drawn at its face size, with nothing behind it.
Canvas DrawFace(const Gauge& gauge, Tint tint = {}) {
  const PixelSize face = gauge.FaceSize();
  Canvas canvas(face.width, face.height);
  GaugeRenderer renderer;
  renderer.Draw(gauge, tint, canvas);
  return canvas;
}

// The centre of the pixels of one colour, give or take the filters' rounding.
bool Near(std::uint32_t a, std::uint32_t b, int tolerance) {
  for (int shift = 0; shift < 32; shift += 8)
    if (std::abs(static_cast<int>(a >> shift & 0xFF) - static_cast<int>(b >> shift & 0xFF)) > tolerance) return false;
  return true;
}

struct Centroid {
  double x = 0, y = 0;
  int count = 0;
};
Centroid CentroidOf(const Canvas& canvas, std::uint32_t argb) {
  Centroid c;
  for (int y = 0; y < canvas.Height(); ++y)
    for (int x = 0; x < canvas.Width(); ++x)
      if (Near(canvas.At(x, y), argb, 3)) {
        c.x += x;
        c.y += y;
        ++c.count;
      }
  if (c.count > 0) {
    c.x /= c.count;
    c.y /= c.count;
  }
  return c;
}

TEST(GaugePicture, SlipBallMovesRightAndClimbsTheTube) {
  GaugeRun run;
  run.host.Load("Quorin");
  constexpr std::uint32_t kBall = 0xFF181818;
  run.host.Frame();
  const Centroid centre = CentroidOf(DrawFace(run.host.GaugeOf("Quorin")), kBall);
  run.host.SetVariable(69, 50);
  run.host.Frame();
  const Centroid right = CentroidOf(DrawFace(run.host.GaugeOf("Quorin")), kBall);
  // The ball is drawn whole at both places (its edges blend into the glass at
  // a fractional offset), 29.3 px right and 4 px up.
  ASSERT_GT(centre.count, 600);
  EXPECT_NEAR(right.count, centre.count, centre.count / 10);
  EXPECT_NEAR(right.x - centre.x, 29.2969, 0.5);
  EXPECT_NEAR(right.y - centre.y, -4.0, 0.5);
}

TEST(GaugePicture, MillibarRingShowsOnlyThroughItsWindow) {
  GaugeRun run;
  run.host.Load("Pellum");
  const auto draw = [&](double millibars) {
    run.host.SetVariable(75, millibars);
    run.host.Frame();
    return DrawFace(run.host.GaugeOf("Pellum"));
  };
  const Canvas low = draw(960);
  const Canvas high = draw(1045);
  // The ring turns behind the window: pixels change where the mask is open,
  // (1, 1, 1), or next to it where the filter blends, and nowhere else.
  const ElementInfo& ring = run.host.GaugeOf("Pellum").Elements()[1];
  ASSERT_EQ(ring.element->kind, kSprite);
  const IndexedImage& mask = *ring.images.at(1);
  const int left = ring.element->position.x, top = ring.element->position.y;
  const auto open_near = [&](int x, int y) {
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) {
        const int mx = x - left + dx, my = y - top + dy;
        if (mx >= 0 && my >= 0 && mx < mask.width && my < mask.height && mask.At(mx, my) == Rgb{1, 1, 1}) return true;
      }
    return false;
  };
  int inside = 0;
  for (int y = 0; y < low.Height(); ++y)
    for (int x = 0; x < low.Width(); ++x) {
      if (low.At(x, y) == high.At(x, y)) continue;
      ASSERT_TRUE(open_near(x, y)) << "face pixel (" << x << ", " << y << ") changed with the ring";
      ++inside;
    }
  EXPECT_GT(inside, 100);
}

constexpr int kRangeLever = 2;  // the variometer's chain: face, reset switch, range lever, ...

// A panel of one variometer drawn at half its size: a click at the range
// lever's place on the panel reaches the lever's mouse area.
TEST(PanelLayout, ClickOnAScaledGaugeReachesItsArea) {
  const fs::path dir = fs::temp_directory_path() / ("glidepanel_panel_test." + std::to_string(getpid()));
  fs::create_directories(dir);
  std::ofstream(dir / "panel.cfg") << "[Window00]\nsize_mm=300,200\ngauge00=Orkelo!Variometer Halvard, 40, 20, 132\n";
  GaugeRun run;
  Panel panel(dir / "panel.cfg", run.host);
  const struct {
    double face_x, face_y;
    double lever;  // RangeLeverValue after the click
  } cases[] = {
      {199, 71, 0.0},   // upper half: lever up
      {199, 91, 1.0},   // lower half: lever down
      {199, 71, 0.0},
  };
  const double scale = 132.0 / 265.0;
  for (const auto& c : cases) {
    const auto hit = panel.GaugeAt(40 + (c.face_x + 0.5) * scale, 20 + (c.face_y + 0.5) * scale);
    ASSERT_TRUE(hit.has_value());
    EXPECT_EQ(hit->module, "Orkelo");
    run.host.Click(hit->module, hit->x, hit->y);
    run.host.Frame();
    EXPECT_EQ(run.LastValue("Orkelo", kRangeLever).Number("value"), c.lever) << c.face_x << "," << c.face_y;
  }
  EXPECT_FALSE(panel.GaugeAt(20, 20).has_value());  // the panel beside the gauge
  fs::remove_all(dir);
}

TEST(PanelLayout, DefaultPanelHoldsAllEightGauges) {
  GaugeRun run;
  Panel panel(DefaultPanel(), run.host);
  EXPECT_TRUE(panel.Warnings().empty()) << panel.Warnings().front();
  EXPECT_EQ(run.host.Gauges().size(), 8u);
  run.host.Frame(3);
  GaugeRenderer renderer;
  Canvas day(panel.Width(), panel.Height());
  panel.Draw(renderer, Lighting::kDay, false, day);
  Canvas night(panel.Width(), panel.Height());
  panel.Draw(renderer, Lighting::kNight, false, night);
  Canvas lamps(panel.Width(), panel.Height());
  panel.Draw(renderer, Lighting::kNight, true, lamps);
  const auto luma = [](std::uint32_t p) { return (p >> 16 & 0xFF) + (p >> 8 & 0xFF) + (p & 0xFF); };
  // Night darkens every corner of the picture, the gap beside the windows
  // too, and the panel lights leave the panel and the sky dark...
  for (const auto& [x, y] : {std::pair{5, 300}, std::pair{panel.Width() - 5, panel.Height() - 5}, std::pair{300, 60}}) {
    EXPECT_LT(luma(night.At(x, y)), luma(day.At(x, y))) << x << "," << y;
    EXPECT_EQ(lamps.At(x, y), night.At(x, y)) << x << "," << y;
  }
  // ...but light the instruments: the "150" on the front airspeed face.
  EXPECT_GT(luma(lamps.At(162, 285)), 2 * luma(night.At(162, 285)));
}

// How many pixels of `picture` are off (beyond rounding) from what a fresh
// panel on the same gauges draws whole.
int OffFromWholeDrawing(Host& host, const Canvas& picture, Lighting light) {
  Panel fresh(DefaultPanel(), host);
  GaugeRenderer fresh_renderer;
  Canvas whole(fresh.Width(), fresh.Height());
  fresh.Draw(fresh_renderer, light, host.PanelLights(), whole);
  int off = 0;
  for (int y = 0; y < whole.Height(); ++y)
    for (int x = 0; x < whole.Width(); ++x) off += !Near(picture.At(x, y), whole.At(x, y), 2);
  return off;
}

// Drawing only what changed must give the picture a fresh panel draws whole.
TEST(PanelLayout, RedrawingWhatChangedMatchesAWholeDrawing) {
  GaugeRun run;
  Panel panel(DefaultPanel(), run.host);
  GaugeRenderer renderer;
  Canvas picture(panel.Width(), panel.Height());
  const struct {
    std::uint32_t id;
    double value;
  } steps[] = {{61, 60}, {69, 45}, {351, 1500}, {61, 61.5}, {75, 990}, {65, 500}, {74, 3000}, {69, -80}};
  for (const auto& step : steps) {
    run.host.SetVariable(step.id, step.value);
    run.host.Frame(2);
    panel.Draw(renderer, Lighting::kDay, false, picture);
  }
  EXPECT_EQ(OffFromWholeDrawing(run.host, picture, Lighting::kDay), 0);
}

// The picture scaled to the animation's width whole: what the animation's
// frame kept up to date with the boxes Panel::Draw returns must equal.
int OffFromWholeMovie(const Canvas& picture, const Canvas& movie) {
  Canvas whole(movie.Width(), movie.Height());
  GaugeRenderer::Place(picture, whole, 0, 0, movie.Width(), movie.Height());
  int off = 0;
  for (int y = 0; y < whole.Height(); ++y)
    for (int x = 0; x < whole.Width(); ++x) off += whole.At(x, y) != movie.At(x, y);
  return off;
}

// A long random sequence of moves, clicks on the knobs and the light switch,
// and changes of light, every frame drawn into the same canvas: after every
// stretch of it the picture is still the one a fresh panel draws whole, and
// an animation frame updated from the boxes each drawing returned is the
// picture scaled whole.
TEST(PanelLayout, LongRandomSequenceMatchesAWholeDrawing) {
  GaugeRun run;
  Panel panel(DefaultPanel(), run.host);
  GaugeRenderer renderer;
  Canvas picture(panel.Width(), panel.Height());
  Canvas movie(1120, 501);  // as fly's animation
  std::mt19937 random(20261212);
  const auto uniform = [&](double low, double high) { return std::uniform_real_distribution(low, high)(random); };
  const struct {
    std::uint32_t id;
    double low, high;
  } variables[] = {{61, 0, 160}, {65, -2000, 2000}, {69, -300, 300}, {74, -500, 20000}, {75, 950, 1050}, {351, -1000, 3500}};
  // Knobs, levers and the light switch on the panel, and a point anywhere.
  const std::pair<int, int> knobs[] = {{825, 457}, {125, 620}, {620, 305}, {463, 318}, {620, 390}, {620, 425}, {966, 556}};
  const Lighting lights[] = {Lighting::kDay, Lighting::kDusk, Lighting::kNight};
  Lighting light = Lighting::kDay;
  for (int step = 1; step <= 400; ++step) {
    const auto roll = random() % 10;
    if (roll == 0) {
      light = lights[random() % 3];
    } else if (roll <= 2) {
      const auto [x, y] = roll == 1 ? knobs[random() % std::size(knobs)]
                                    : std::pair{static_cast<int>(random() % 1432), static_cast<int>(random() % 640)};
      if (const auto hit = panel.GaugeAtPixel(x, y)) run.host.Click(hit->module, hit->x, hit->y);
    } else {
      const auto& v = variables[random() % std::size(variables)];
      run.host.SetVariable(v.id, uniform(v.low, v.high));
    }
    run.host.Frame(1 + static_cast<int>(random() % 3));
    GaugeRenderer::Place(picture, movie, 0, 0, movie.Width(), movie.Height(),
                         panel.Draw(renderer, light, run.host.PanelLights(), picture));
    if (step % 50 == 0) {
      EXPECT_EQ(OffFromWholeDrawing(run.host, picture, light), 0) << "after step " << step;
      EXPECT_EQ(OffFromWholeMovie(picture, movie), 0) << "after step " << step;
    }
  }
}

// Every host variable at the ends of a double, through every gauge, as
// `render` and `fly` draw them (the panel) and as `snapshot` does (a gauge
// alone, every gauge side by side): nothing printed by pixman, no fault.
TEST(PanelLayout, ExtremeValuesThroughEveryGaugeDrawCleanly) {
  const fs::path dir = fs::temp_directory_path() / ("glidepanel_extremes." + std::to_string(getpid()));
  fs::create_directories(dir);
  const std::string panel = "panel " + DefaultPanel().string() + "\n";
  for (const std::string value : {"nan", "inf", "-inf", "1e308", "-1e308", "1e300", "-1e300", "-0.0", "4.9e-324"}) {
    std::string sets;
    for (const auto id : HostVariables::KnownIds()) sets += "set " + std::to_string(id) + " " + value + "\n";
    const std::string pictures = "frame 3\nlight dusk\nsnapshot " + (dir / "panel.png").string() + "\nsnapshot " +
                                 (dir / "pellum.png").string() + " Pellum\n";
    std::string every_gauge;
    for (const std::string_view module : kGaugeModules) every_gauge += "load " + std::string(module) + "\n";
    for (const std::string& script : {panel + sets + pictures, every_gauge + sets + pictures}) {
      GaugeRun run;
      StderrCapture printed;
      EXPECT_NO_THROW(RunScript(ParseScript(script, "extremes"), "extremes", run.host)) << value;
      EXPECT_EQ(printed.Text(), "") << value;
    }
  }
  EXPECT_TRUE(fs::exists(dir / "panel.png"));
  fs::remove_all(dir);
}

// The list of gauge modules against the modules themselves: each gauge's
// header holds the name and default width the list gives (the Windows check
// holds the .gau files to them), and the variables it reads, through its
// elements and its own lookups, are exactly the listed ones (the 32-bit
// comparisons sweep those).
TEST(GaugeList, SaysWhatEachModuleHolds) {
  for (const GaugeListing& listed : kGaugeListings) {
    const std::string module(listed.module);
    GaugeRun run;
    const Gauge& gauge = run.host.Load(module);
    run.host.Frame(3);
    EXPECT_EQ(gauge.Name(), listed.gauge) << module;
    EXPECT_EQ(gauge.Header().default_width_mm, static_cast<std::uint32_t>(listed.width_mm)) << module;
    const std::set<std::uint32_t> listed_variables(listed.variables.begin(), listed.variables.end());
    EXPECT_EQ(run.host.ReadVariables(), listed_variables) << module;
  }
}

// Golden pictures: each gauge at a state that shows what it does.

std::vector<std::uint32_t> ReadPng(const fs::path& path, int& width, int& height) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&image, path.c_str()) == 0) return {};
  image.format = PNG_FORMAT_BGRA;
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(image.width) * image.height);
  if (png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) == 0) return {};
  width = static_cast<int>(image.width);
  height = static_cast<int>(image.height);
  return pixels;
}

// How many pixels of `canvas` differ from `expected` (straight ARGB, row
// after row) by more than `tolerance` in some channel.
int PixelsOff(const Canvas& canvas, const std::vector<std::uint32_t>& expected, int tolerance) {
  int off = 0;
  for (int y = 0; y < canvas.Height(); ++y)
    for (int x = 0; x < canvas.Width(); ++x)
      off += !Near(canvas.At(x, y), expected[static_cast<std::size_t>(y) * canvas.Width() + x], tolerance);
  return off;
}

// The state each gauge's golden picture shows; a module not named here is
// drawn after 3 frames with every variable at 0.
struct GoldenState {
  std::vector<std::pair<std::uint32_t, double>> variables;
  int frames = 3;
};

GoldenState GoldenStateOf(std::string_view module) {
  static const std::map<std::string_view, GoldenState> kStates{
      {"Orkelo", {{{65, 400}}, 200}},           // 11 s of climb
      {"Dravik", {{{69, 40}}, 5}},              // slipping right
      {"Pellum", {{{74, 4200}, {75, 1003}}}},  // 1280 m, 1003 mbar
      {"Tarsen", {{{351, 1900}}}},              // about 3 g, drag needle up
      {"Quorin", {{{69, -60}}}},                // ball left
      {"Belvan", {{{61, 54}}}},                 // 100 km/h
      {"Belvix", {{{61, 54}}}},
  };
  const auto found = kStates.find(module);
  return found == kStates.end() ? GoldenState{} : found->second;
}

class Golden : public ::testing::TestWithParam<std::string_view> {};

TEST_P(Golden, GaugeMatchesItsPicture) {
  const std::string module(GetParam());
  const GoldenState state = GoldenStateOf(module);
  GaugeRun run;
  run.host.Load(module);
  for (const auto& [id, value] : state.variables) run.host.SetVariable(id, value);
  run.host.Frame(state.frames);
  const Gauge& gauge = run.host.GaugeOf(module);
  const PixelBox extent = GaugeRenderer::Extent(gauge);
  Canvas canvas(extent.width, extent.height);
  GaugeRenderer renderer;
  renderer.Draw(gauge, {}, canvas, View{1, 1, static_cast<double>(-extent.x), static_cast<double>(-extent.y)});

  const fs::path golden = fs::path(GLIDEPANEL_GOLDEN_DIR) / (module + ".png");
  if (std::getenv("GLIDEPANEL_UPDATE_GOLDEN") != nullptr) {
    WritePng(canvas, golden);
    GTEST_SKIP() << "rewrote " << golden;
  }
  int width = 0, height = 0;
  const auto expected = ReadPng(golden, width, height);
  ASSERT_FALSE(expected.empty()) << "cannot read " << golden << " (GLIDEPANEL_UPDATE_GOLDEN=1 writes it)";
  ASSERT_EQ(width, canvas.Width());
  ASSERT_EQ(height, canvas.Height());
  // A small tolerance for rounding in the filters; a moved needle or a
  // missing element changes far more.
  const int off = PixelsOff(canvas, expected, 8);
  EXPECT_LE(off, width * height / 1000) << off << " pixels differ from " << golden;
}

INSTANTIATE_TEST_SUITE_P(EveryGauge, Golden, ::testing::ValuesIn(kGaugeModules),
                         [](const auto& p) { return std::string(p.param); });

// Every real gauge drawn at twice its size from the committed sets: where
// the 2x face bitmap is opaque, the picture is mostly that bitmap pixel for
// pixel (the rest lies under the gauge's other elements). Measured: 87 % of
// those pixels at the least (the slip ball, whose glass and ball cover much
// of its tube) with the sets, at most 72 % from the 1x bitmaps blown up.
TEST(SharperPicture, EveryGaugeAtTwiceItsSizeShowsIts2xFace) {
  for (const std::string_view name : kGaugeModules) {
    const std::string module(name);
    GaugeRun run;
    const Gauge& gauge = run.host.Load(module);
    run.host.Frame(3);
    const IndexedImage sharp = ReadBmp(SharperFile(ResourcePath(DefaultResourceDir(), module, 0x1000), 2));
    ASSERT_EQ(sharp.width, 2 * gauge.FaceSize().width) << module;
    Canvas picture(sharp.width, sharp.height);
    GaugeRenderer renderer;
    renderer.Draw(gauge, {}, picture, View{2, 2, 0, 0});
    int opaque = 0, same = 0;
    for (int y = 0; y < sharp.height; ++y)
      for (int x = 0; x < sharp.width; ++x) {
        const Rgb c = sharp.At(x, y);
        if (c == kTransparentBlack) continue;
        ++opaque;
        same += picture.At(x, y) == (0xFF000000u | std::uint32_t{c.r} << 16 | std::uint32_t{c.g} << 8 | c.b);
      }
    EXPECT_GT(same, opaque * 4 / 5) << module << ": " << same << " of " << opaque;
  }
}

// The default panel, whose gauges are drawn smaller and larger than their
// bitmaps, against a picture in which every element was filtered from its
// bitmap straight onto the panel each frame: layers kept per size and
// needles shrunk ahead may change the antialiased edges, and nothing else.
TEST(PanelPicture, ScaledGaugesMatchTheirExactDrawing) {
  GaugeRun run;
  Panel panel(DefaultPanel(), run.host);
  for (const auto& [id, value] : {std::pair<std::uint32_t, double>{61, 57}, {65, 350}, {69, 30}, {74, 4321}, {75, 1007},
                                  {351, 1400}})
    run.host.SetVariable(id, value);
  run.host.Frame(40);
  GaugeRenderer renderer;
  Canvas picture(panel.Width(), panel.Height());
  panel.Draw(renderer, Lighting::kDusk, true, picture);
  const fs::path golden = fs::path(GLIDEPANEL_GOLDEN_DIR) / "panel.png";
  if (std::getenv("GLIDEPANEL_UPDATE_GOLDEN") != nullptr) {
    WritePng(picture, golden);
    GTEST_SKIP() << "rewrote " << golden;
  }
  int width = 0, height = 0;
  const auto expected = ReadPng(golden, width, height);
  ASSERT_EQ(width, picture.Width());
  ASSERT_EQ(height, picture.Height());
  // Antialiasing moves a needle's edge pixels by a few levels, rarely by
  // more than a tenth; a needle a pixel off, a missing bezel or a picture
  // filtered at the wrong scale changes a stretch of pixels by far more.
  EXPECT_LE(PixelsOff(picture, expected, 8), picture.Width() * picture.Height() / 1000);
  EXPECT_EQ(PixelsOff(picture, expected, 64), 0);
}

}  // namespace
}  // namespace glidepanel
