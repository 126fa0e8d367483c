// What a frame of the default panel costs: host update of all eight gauges
// plus drawing the whole panel picture, and the same scenes drawn by a plain
// cairo program for comparison.
//
//   build/tests/panel_benchmark
//
// FirstFrame: a fresh panel and renderer, so the background is read and
// scaled, the bitmaps are converted and every cached layer is built.
// QuietFrame: steady flight, where the yaw string flutters (as it always
// does) and only the altimeter's needle moves. EverythingMoves: every
// variable changes each frame (needles, ring, slider, yaw string, ball).
// CairoQuietFrame and CairoEverythingMoves: the same host frames drawn as a
// plain cairo program would, everything redrawn every frame with cairo's
// default filter and no caches; the run ends with the ratios of the medians
// (CPU time). These and the live frames draw one frame before the clock
// starts: what a first frame prepares is FirstFrame's to measure.
// LiveEverythingMoves and LiveNeedlesMove: the frames as the live server
// makes them for one view, host frame, drawing, the changed tiles and their
// packed message; LivePngPeer the same with the rectangles packed by libpng
// at its defaults; the counters give the message's bytes a frame and the
// changed pixels' raw RGBA bytes. LiveJoin: a new viewer's whole picture.
// LiveFlight/...: 20 s of the built-in flight as the server makes it for one
// viewer: the whole picture at its own size, or the tablet's two tiles (a
// 768 x 1024 screen at twice its CSS pixels, the windows one above the
// other, drawn from the 2x artwork); bytes_per_frame for all tiles.
// Packing/...: the changed rectangles of 40 frames, every gauge moving,
// packed each way measured for the frames.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <numbers>
#include <string>

#include "host.h"
#include "panel.h"
#include "render.h"
#include "server.h"
#include "session.h"
#include "views.h"
#include "frame_png.h"
#include <png.h>
#include <webp/encode.h>

namespace glidepanel {
namespace {

struct Bench {
  Host host;
  Panel panel{DefaultPanel(), host};
  Canvas picture{panel.Width(), panel.Height()};
  Bench() { host.Frame(3); }
};

void FirstFrame(benchmark::State& state) {
  Bench bench;
  for (auto _ : state) {
    Panel panel(DefaultPanel(), bench.host);
    GaugeRenderer renderer;
    bench.host.Frame();
    panel.Draw(renderer, Lighting::kDay, false, bench.picture);
    benchmark::DoNotOptimize(bench.picture.Image());
  }
}

// What changes from frame to frame.
enum class Scene { kQuiet, kNeedles, kEverything };

// The variables of frame `t` seconds in; the same for every benchmark of a scene.
template <typename Set>
void Move(double t, Scene scene, Set set) {
  set(74, 2000 + 300 * std::sin(t / 3));
  if (scene == Scene::kQuiet) return;
  set(61, 55 + 10 * std::sin(t));
  set(351, 625 + 200 * std::sin(t * 2));
  if (scene == Scene::kNeedles) return;
  set(65, 400 * std::sin(t / 5));
  set(69, 40 * std::sin(t));
  set(75, 1000 + 20 * std::sin(t / 7));
}

// Host frames of a scene, each drawn by `draw`.
template <typename Draw>
void Frames(benchmark::State& state, Scene scene, Host& host, Draw draw) {
  double t = 0;
  for (auto _ : state) {
    t += 0.055;
    Move(t, scene, [&](std::uint32_t id, double value) { host.SetVariable(id, value); });
    host.Frame();
    draw();
  }
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// The first frame is drawn before the clock starts: what it prepares (the
// converted bitmaps, layers, stills and shrunk needles) is FirstFrame's to
// measure, not a steady frame's.
void PanelFrames(benchmark::State& state, Scene scene) {
  Bench bench;
  GaugeRenderer renderer;
  const auto draw = [&] {
    bench.panel.Draw(renderer, Lighting::kDay, false, bench.picture);
    benchmark::DoNotOptimize(bench.picture.Image());
  };
  draw();
  Frames(state, scene, bench.host, draw);
}

// ---------------------------------------------------------------------------
// The cairo peer: the panel's layout, backgrounds and bitmaps, drawn whole.

constexpr Rgb kWindowOpening{1, 1, 1};  // a sprite mask's opening, as the renderer reads it

// One cairo surface of a bitmap's pixels, each given by `colour` (premultiplied ARGB).
template <typename Colour>
cairo_surface_t* Surface(const IndexedImage& image, cairo_format_t format, Colour colour) {
  cairo_surface_t* surface = cairo_image_surface_create(format, image.width, image.height);
  unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) {
      const std::uint32_t argb = colour(image.At(x, y));
      if (format == CAIRO_FORMAT_A8)
        data[y * stride + x] = static_cast<unsigned char>(argb >> 24);
      else
        reinterpret_cast<std::uint32_t*>(data + y * stride)[x] = argb;
    }
  cairo_surface_mark_dirty(surface);
  return surface;
}

std::uint32_t Opaque(Rgb c) { return 0xFF000000u | std::uint32_t{c.r} << 16 | std::uint32_t{c.g} << 8 | c.b; }

class CairoPanel {
 public:
  CairoPanel(const Panel& panel, Host& host);
  ~CairoPanel();
  CairoPanel(const CairoPanel&) = delete;
  CairoPanel& operator=(const CairoPanel&) = delete;
  void Draw();
  cairo_surface_t* Target() const { return target_; }

 private:
  struct Placed {
    const Gauge* gauge;
    double x, y, sx, sy;
  };
  struct Window {
    cairo_surface_t* background = nullptr;
    int left = 0, width = 0, height = 0;
    std::vector<Placed> gauges;
  };
  cairo_surface_t* Picture(const IndexedImage& image, bool transparent);
  cairo_surface_t* Mask(const IndexedImage& image, bool bezel);
  void PaintBackground(const Window& window);
  void DrawGauge(const Placed& placed);
  void DrawElement(const ElementInfo& info);
  void DrawSprite(const ElementInfo& info);
  void Paint(cairo_surface_t* source, const cairo_matrix_t& face_to_source);

  std::vector<Window> windows_;
  std::map<std::pair<const IndexedImage*, bool>, cairo_surface_t*> pictures_, masks_;
  cairo_surface_t* target_;
  cairo_t* cr_;
};

CairoPanel::CairoPanel(const Panel& panel, Host& host)
    : target_(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, panel.Width(), panel.Height())), cr_(cairo_create(target_)) {
  int left = 0;
  for (const PanelWindow& layout : panel.Config().windows) {
    if (!layout.visible) continue;
    Window window{cairo_image_surface_create_from_png(layout.background.c_str()), left, layout.width, layout.height, {}};
    for (const PanelGauge& entry : layout.gauges) {
      const Gauge& gauge = host.GaugeOf(entry.module);
      const PixelSize face = gauge.FaceSize();
      const double width = entry.width.value_or(face.width);
      const double height = entry.height.value_or(width * face.height / face.width);
      window.gauges.push_back({&gauge, static_cast<double>(entry.x), static_cast<double>(entry.y), width / face.width,
                               height / face.height});
    }
    windows_.push_back(std::move(window));
    left += layout.width + kWindowGap;
  }
}

CairoPanel::~CairoPanel() {
  for (auto& window : windows_) cairo_surface_destroy(window.background);
  for (auto& [key, surface] : pictures_) cairo_surface_destroy(surface);
  for (auto& [key, surface] : masks_) cairo_surface_destroy(surface);
  cairo_destroy(cr_);
  cairo_surface_destroy(target_);
}

// The bitmaps converted once, as any program loads its pictures once.
cairo_surface_t* CairoPanel::Picture(const IndexedImage& image, bool transparent) {
  auto& surface = pictures_[{&image, transparent}];
  if (surface == nullptr)
    surface = Surface(image, CAIRO_FORMAT_ARGB32,
                      [&](Rgb c) { return transparent && c == kTransparentBlack ? 0u : Opaque(c); });
  return surface;
}

// A sprite's window: the opening as an alpha mask, or the painted bezel around it.
cairo_surface_t* CairoPanel::Mask(const IndexedImage& image, bool bezel) {
  auto& surface = masks_[{&image, bezel}];
  if (surface == nullptr && bezel)
    surface = Surface(image, CAIRO_FORMAT_ARGB32, [](Rgb c) {
      return c == kTransparentBlack || c == kWindowOpening ? 0u : Opaque(c);
    });
  if (surface == nullptr)
    surface = Surface(image, CAIRO_FORMAT_A8, [](Rgb c) { return c == kWindowOpening ? 0xFF000000u : 0u; });
  return surface;
}

void CairoPanel::Draw() {
  cairo_set_source_rgb(cr_, 0x10 / 255.0, 0x12 / 255.0, 0x14 / 255.0);
  cairo_paint(cr_);
  for (const Window& window : windows_) {
    cairo_save(cr_);
    cairo_translate(cr_, window.left, 0);
    cairo_rectangle(cr_, 0, 0, window.width, window.height);
    cairo_clip(cr_);
    PaintBackground(window);
    for (const Placed& placed : window.gauges) DrawGauge(placed);
    cairo_restore(cr_);
  }
  cairo_surface_flush(target_);
}

// The window's background scaled to the window, or the plain panel colour.
void CairoPanel::PaintBackground(const Window& window) {
  if (cairo_surface_status(window.background) != CAIRO_STATUS_SUCCESS) {
    cairo_set_source_rgb(cr_, 0x2A / 255.0, 0x2D / 255.0, 0x30 / 255.0);
    cairo_paint(cr_);
    return;
  }
  cairo_save(cr_);
  cairo_scale(cr_, static_cast<double>(window.width) / cairo_image_surface_get_width(window.background),
              static_cast<double>(window.height) / cairo_image_surface_get_height(window.background));
  cairo_set_source_surface(cr_, window.background, 0, 0);
  cairo_paint(cr_);
  cairo_restore(cr_);
}

void CairoPanel::DrawGauge(const Placed& placed) {
  cairo_save(cr_);
  cairo_translate(cr_, placed.x, placed.y);
  cairo_scale(cr_, placed.sx, placed.sy);
  for (const ElementInfo& info : placed.gauge->Elements()) DrawElement(info);
  cairo_restore(cr_);
}

// `source` painted through a face-to-source transform: x' = xx x + xy y + x0.
void CairoPanel::Paint(cairo_surface_t* source, const cairo_matrix_t& face_to_source) {
  cairo_pattern_t* pattern = cairo_pattern_create_for_surface(source);
  cairo_pattern_set_matrix(pattern, &face_to_source);
  cairo_set_source(cr_, pattern);
  cairo_paint(cr_);
  cairo_pattern_destroy(pattern);
}

void CairoPanel::DrawElement(const ElementInfo& info) {
  const ElementHeader& element = *info.element;
  const bool transparent = (element.image_flags & kImageTransparent) != 0;
  const ElementPicture& picture = info.picture;
  const double px = element.position.x, py = element.position.y;
  cairo_matrix_t m;
  switch (element.kind) {
    case kNeedle: {
      const double theta = picture.angle * std::numbers::pi / 180.0;
      const double c = std::cos(theta), s = std::sin(theta);
      cairo_matrix_init(&m, c, -s, s, c, element.offset.x - (c * px + s * py), element.offset.y - (-s * px + c * py));
      return Paint(Picture(*info.images.at(0), transparent), m);
    }
    case kSlider:
      cairo_matrix_init_translate(&m, -(px + picture.offset_x), -(py + picture.offset_y));
      return Paint(Picture(*info.images.at(0), transparent), m);
    case kIcon: {
      const auto last = static_cast<std::int32_t>(info.images.size()) - 1;
      cairo_matrix_init_translate(&m, -px, -py);
      return Paint(Picture(*info.images.at(static_cast<std::size_t>(std::clamp(picture.state, 0, last))), transparent), m);
    }
    case kSprite: return DrawSprite(info);
    default:
      cairo_matrix_init_translate(&m, -px, -py);
      return Paint(Picture(*info.images.at(0), transparent), m);
  }
}

// The texture turned and shifted inside its window, then the window's bezel.
void CairoPanel::DrawSprite(const ElementInfo& info) {
  const ElementHeader& element = *info.element;
  const double phi = info.picture.rotation * std::numbers::pi / 180.0;
  const double c = std::cos(phi), s = std::sin(phi);
  const double ox = element.offset.x, oy = element.offset.y;
  const double px = element.position.x + info.picture.offset_x, py = element.position.y + info.picture.offset_y;
  cairo_matrix_t m;
  cairo_matrix_init(&m, c, s, -s, c, ox - px - (c * ox - s * oy), oy - py - (s * ox + c * oy));
  cairo_pattern_t* texture = cairo_pattern_create_for_surface(
      Picture(*info.images.at(0), (element.image_flags & kImageTransparent) != 0));
  cairo_pattern_set_matrix(texture, &m);
  cairo_set_source(cr_, texture);
  const IndexedImage& window = *info.images.at(1);
  cairo_mask_surface(cr_, Mask(window, false), element.position.x, element.position.y);
  cairo_pattern_destroy(texture);
  cairo_set_source_surface(cr_, Mask(window, true), element.position.x, element.position.y);
  cairo_paint(cr_);
}

void CairoFrames(benchmark::State& state, Scene scene) {
  Bench bench;
  CairoPanel cairo(bench.panel, bench.host);
  const auto draw = [&] {
    cairo.Draw();
    benchmark::DoNotOptimize(cairo.Target());
  };
  draw();
  Frames(state, scene, bench.host, draw);
}

// ---------------------------------------------------------------------------

// The changed rectangles packed by libpng at its defaults: the peer.
std::string LibpngRects(const std::vector<DirtyRect>& rects) {
  std::string bytes;
  for (const DirtyRect& rect : rects) {
    const std::vector<std::uint8_t> png = EncodePng(rect.width, rect.height, rect.rgba);
    bytes.append(png.begin(), png.end());
  }
  return bytes;
}

// The live server's work for a frame of one view, the whole picture at its
// own size: the host frame, drawing, the changed tiles and their packing by
// `pack`.
template <typename Pack>
void LiveFrames(benchmark::State& state, Scene scene, Pack pack) {
  LiveSession session(SessionOptions{}, 0);
  LiveViews views;
  const std::map<ViewBox, bool> wanted{{WholePicture(session.Width(), session.Height()), false}};
  session.Step(55 * 3);
  views.Draw(session, wanted);
  std::uint64_t now = 55 * 3, message_bytes = 0, raw_bytes = 0;
  for (auto _ : state) {
    now += 55;
    Move(static_cast<double>(now) / 1000.0, scene, [&](std::uint32_t id, double value) { session.SetVariable(id, value); });
    session.Step(now);
    const std::vector<DirtyRect> rects = views.Draw(session, wanted).begin()->second.changes;
    message_bytes += pack(rects).size();
    for (const DirtyRect& rect : rects) raw_bytes += rect.rgba.size();
  }
  const auto frames = static_cast<double>(state.iterations());
  state.counters["bytes_per_frame"] = static_cast<double>(message_bytes) / frames;
  state.counters["raw_bytes_per_frame"] = static_cast<double>(raw_bytes) / frames;
}

// A new viewer's first picture: the whole view as last drawn, packed.
void LiveJoin(benchmark::State& state) {
  LiveSession session(SessionOptions{}, 0);
  LiveViews views;
  const ViewBox whole = WholePicture(session.Width(), session.Height());
  session.Step(55 * 3);
  views.Draw(session, {{whole, false}});
  std::size_t bytes = 0;
  for (auto _ : state) {
    const auto frames = views.Draw(session, {{whole, true}});
    bytes = EncodeRects({*frames.at(whole).whole}).size();
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}

// The tiles a viewer watches in LiveFlight.
enum class Screen { kWhole, kTablet };

std::vector<ViewBox> ScreenTiles(const LiveSession& session, Screen screen) {
  if (screen == Screen::kWhole) return {WholePicture(session.Width(), session.Height())};
  return {{0, 0, 1100, 640, 1536, 894}, {1112, 0, 320, 320, 447, 447}};  // as the cockpit asks on that screen
}

// The frames of the built-in flight from 5 s in, each drawn, compared and
// packed for every tile; the same 364 frames (20 s) in every run.
void LiveFlight(benchmark::State& state, Screen screen) {
  LiveSession session(SessionOptions{}, 0);
  LiveViews views;
  std::map<ViewBox, bool> wanted;
  for (const ViewBox& box : ScreenTiles(session, screen)) wanted[box] = false;
  std::uint64_t now = 5000, bytes = 0;
  session.Step(now);
  views.Draw(session, wanted);
  for (auto _ : state) {
    now += 55;
    session.Step(now);
    for (const auto& [box, frame] : views.Draw(session, wanted))
      if (!frame.changes.empty()) bytes += EncodeRects(frame.changes).size();
  }
  state.counters["bytes_per_frame"] = static_cast<double>(bytes) / static_cast<double>(state.iterations());
}

// ---------------------------------------------------------------------------
// The packings measured for the frames: the rectangles of 40 frames with
// every gauge moving, packed by each.

const std::vector<DirtyRect>& SampleRects() {
  static const std::vector<DirtyRect> rects = [] {
    LiveSession session(SessionOptions{}, 0);
    LiveViews views;
    const std::map<ViewBox, bool> wanted{{WholePicture(session.Width(), session.Height()), false}};
    views.Draw(session, wanted);
    std::vector<DirtyRect> all;
    for (std::uint64_t now = 55; now <= 55 * 40; now += 55) {
      Move(static_cast<double>(now) / 1000.0, Scene::kEverything,
           [&](std::uint32_t id, double value) { session.SetVariable(id, value); });
      session.Step(now);
      auto frames = views.Draw(session, wanted);
      for (DirtyRect& rect : frames.begin()->second.changes) all.push_back(std::move(rect));
    }
    return all;
  }();
  return rects;
}

// libpng told to be quick: zlib level 1, one filter.
std::string QuickLibpng(const DirtyRect& rect) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  std::string bytes;
  png_set_write_fn(png, &bytes, [](png_structp p, png_bytep data, png_size_t size) {
    static_cast<std::string*>(png_get_io_ptr(p))->append(reinterpret_cast<const char*>(data), size);
  }, nullptr);
  png_set_IHDR(png, info, static_cast<png_uint_32>(rect.width), static_cast<png_uint_32>(rect.height), 8,
               PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, 1);
  png_set_filter(png, 0, PNG_FILTER_SUB);
  png_write_info(png, info);
  for (int y = 0; y < rect.height; ++y)
    png_write_row(png, &rect.rgba[static_cast<std::size_t>(y) * static_cast<std::size_t>(rect.width) * 4]);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return bytes;
}

std::string WebpLossless(const DirtyRect& rect) {
  std::uint8_t* out = nullptr;
  const std::size_t size = WebPEncodeLosslessRGBA(rect.rgba.data(), rect.width, rect.height, rect.width * 4, &out);
  std::string bytes(reinterpret_cast<const char*>(out), size);
  WebPFree(out);
  return bytes;
}

template <typename Pack>
void Packing(benchmark::State& state, Pack pack) {
  const std::vector<DirtyRect>& rects = SampleRects();
  std::size_t bytes = 0, raw = 0;
  for (auto _ : state) {
    bytes = 0;
    for (const DirtyRect& rect : rects) bytes += pack(rect).size();
  }
  for (const DirtyRect& rect : rects) raw += rect.rgba.size();
  state.counters["bytes_per_frame"] = static_cast<double>(bytes) / 40;
  state.counters["raw_bytes_per_frame"] = static_cast<double>(raw) / 40;
}

std::string Fast(const DirtyRect& rect, PngFilter filter, int level) {
  std::string bytes;
  AppendFastPng(bytes, rect.width, rect.height, rect.rgba, filter, level);
  return bytes;
}

BENCHMARK_CAPTURE(Packing, LibpngDefaults, [](const DirtyRect& r) { return LibpngRects({r}); })->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Packing, LibpngLevel1Sub, QuickLibpng)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Packing, WebpLossless, WebpLossless)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Packing, DeflateLevel1None, [](const DirtyRect& r) { return Fast(r, PngFilter::kNone, 1); })
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Packing, DeflateLevel1Sub, [](const DirtyRect& r) { return Fast(r, PngFilter::kSub, 1); })
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Packing, DeflateLevel1Up, [](const DirtyRect& r) { return Fast(r, PngFilter::kUp, 1); })
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Packing, DeflateLevel3Sub, [](const DirtyRect& r) { return Fast(r, PngFilter::kSub, 3); })
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Packing, DeflateLevel6Sub, [](const DirtyRect& r) { return Fast(r, PngFilter::kSub, 6); })
    ->Unit(benchmark::kMillisecond);

void QuietFrame(benchmark::State& state) { PanelFrames(state, Scene::kQuiet); }
void EverythingMoves(benchmark::State& state) { PanelFrames(state, Scene::kEverything); }
void CairoQuietFrame(benchmark::State& state) { CairoFrames(state, Scene::kQuiet); }
void CairoEverythingMoves(benchmark::State& state) { CairoFrames(state, Scene::kEverything); }
void LiveEverythingMoves(benchmark::State& state) { LiveFrames(state, Scene::kEverything, EncodeRects); }
void LiveNeedlesMove(benchmark::State& state) { LiveFrames(state, Scene::kNeedles, EncodeRects); }
void LivePngPeer(benchmark::State& state, Scene scene) { LiveFrames(state, scene, LibpngRects); }

BENCHMARK(FirstFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(QuietFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(EverythingMoves)->Unit(benchmark::kMillisecond);
BENCHMARK(CairoQuietFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(CairoEverythingMoves)->Unit(benchmark::kMillisecond);
BENCHMARK(LiveEverythingMoves)->Unit(benchmark::kMillisecond);
BENCHMARK(LiveNeedlesMove)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LivePngPeer, EverythingMoves, Scene::kEverything)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LivePngPeer, NeedlesMove, Scene::kNeedles)->Unit(benchmark::kMillisecond);
BENCHMARK(LiveJoin)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LiveFlight, Whole, Screen::kWhole)->Iterations(364)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LiveFlight, Tablet, Screen::kTablet)->Iterations(364)->Unit(benchmark::kMillisecond);

// The console report, and at its end how many times as long the peer takes
// as each frame, in CPU time (real time on a shared machine counts the waits
// for a core too): medians when the run has repetitions, else the runs.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs)
      if (run.aggregate_name.empty() || run.aggregate_name == "median")
        cpu_[run.run_name.function_name] = run.GetAdjustedCPUTime();
  }
  void PrintRatios() const {
    struct Pair {
      const char *peer, *ours;
    };
    for (const Pair& pair : {Pair{"CairoQuietFrame", "QuietFrame"}, Pair{"CairoEverythingMoves", "EverythingMoves"},
                             Pair{"LivePngPeer/EverythingMoves", "LiveEverythingMoves"},
                             Pair{"LivePngPeer/NeedlesMove", "LiveNeedlesMove"}}) {
      const auto ours = cpu_.find(pair.ours), peer = cpu_.find(pair.peer);
      if (ours == cpu_.end() || peer == cpu_.end() || ours->second <= 0) continue;
      std::printf("%s / %s (CPU): %.1f\n", pair.peer, pair.ours, peer->second / ours->second);
    }
  }

 private:
  std::map<std::string, double> cpu_;
};

}  // namespace
}  // namespace glidepanel

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  glidepanel::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  benchmark::Shutdown();
  return 0;
}
