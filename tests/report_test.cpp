// The outputs of a flight: the animated WebP of the panel and the report page
// with its plots.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <webp/demux.h>
#include <webp/encode.h>
#include <webp/mux.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "animation.h"
#include "render.h"
#include "report.h"

namespace glidepanel {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

// A folder of this test's own, emptied before and removed after.
class Folder {
 public:
  Folder() : path_(fs::temp_directory_path() / ("glidepanel_report_test_" + std::to_string(::getpid()))) {
    fs::remove_all(path_);
    fs::create_directories(path_);
  }
  ~Folder() { fs::remove_all(path_); }
  const fs::path& Path() const { return path_; }
  fs::path operator/(const std::string& name) const { return path_ / name; }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(path_)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  fs::path path_;
};

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

// The message of the runtime_error `run` throws; fails the test when none.
template <typename F>
std::string ErrorOf(F run) {
  try {
    run();
  } catch (const std::runtime_error& error) {
    return error.what();
  }
  ADD_FAILURE() << "no error";
  return {};
}

// ---------------------------------------------------------------------------
// The animation

constexpr int kWidth = 64;
constexpr int kHeight = 48;
constexpr int kFrameMs = 55;

// A panel-like frame: a grey face with a white needle block that moves with
// `step`, and, at the bottom right, a patch at half alpha.
Canvas Frame(int step) {
  Canvas canvas(kWidth, kHeight);
  canvas.Clear(0xFF303840);
  const pixman_color_t needle{0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
  const pixman_box32_t box{4 + 6 * step, 8, 4 + 6 * step + 12, 28};
  pixman_image_fill_boxes(PIXMAN_OP_SRC, canvas.Image(), &needle, 1, &box);
  // Straight 0xC04000 at alpha 0x80; pixman takes colours premultiplied.
  const pixman_color_t amber{0x6060, 0x2020, 0x0000, 0x8080};
  const pixman_box32_t patch{kWidth - 16, kHeight - 12, kWidth, kHeight};
  pixman_image_fill_boxes(PIXMAN_OP_SRC, canvas.Image(), &amber, 1, &patch);
  return canvas;
}

// The chunks of a RIFF file, top level, by four-character code.
std::vector<std::string> RiffChunks(const std::string& bytes) {
  std::vector<std::string> chunks;
  for (std::size_t at = 12; at + 8 <= bytes.size();) {
    std::uint32_t size = 0;
    std::memcpy(&size, bytes.data() + at + 4, 4);  // little-endian, as the machine
    chunks.push_back(bytes.substr(at, 4));
    at += 8 + size + (size & 1);
  }
  return chunks;
}

TEST(Animation, WritesEveryFrameWithItsDurationAndColours) {
  Folder folder;
  const fs::path path = folder / "panel.webp";
  constexpr int kFrames = 6;
  {
    AnimationWriter writer(path, kWidth, kHeight, kFrameMs);
    for (int i = 0; i < kFrames; ++i) {
      writer.Add(Frame(i));
      EXPECT_FALSE(fs::exists(path)) << "the file appears only when complete";
    }
    writer.Finish();
    EXPECT_EQ(writer.Frames(), kFrames);
  }
  EXPECT_EQ(folder.Names(), std::vector<std::string>{"panel.webp"});

  const std::string bytes = ReadFile(path);
  ASSERT_GT(bytes.size(), 12u);
  EXPECT_EQ(bytes.substr(0, 4), "RIFF");
  EXPECT_EQ(bytes.substr(8, 4), "WEBP");
  const auto chunks = RiffChunks(bytes);
  EXPECT_EQ(std::count(chunks.begin(), chunks.end(), "VP8X"), 1);
  EXPECT_EQ(std::count(chunks.begin(), chunks.end(), "ANIM"), 1);
  EXPECT_EQ(std::count(chunks.begin(), chunks.end(), "ANMF"), kFrames);

  // Decoded by the library's own player: the canvas, the frame times, and the
  // colours within what lossy coding changes. The half-transparent patch
  // comes back as its straight colour, not the darker premultiplied one.
  const WebPData data{reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
  WebPAnimDecoderOptions options;
  ASSERT_TRUE(WebPAnimDecoderOptionsInit(&options));
  options.color_mode = MODE_RGBA;
  WebPAnimDecoder* decoder = WebPAnimDecoderNew(&data, &options);
  ASSERT_NE(decoder, nullptr);
  WebPAnimInfo info;
  ASSERT_TRUE(WebPAnimDecoderGetInfo(decoder, &info));
  EXPECT_EQ(info.canvas_width, static_cast<std::uint32_t>(kWidth));
  EXPECT_EQ(info.canvas_height, static_cast<std::uint32_t>(kHeight));
  EXPECT_EQ(info.frame_count, static_cast<std::uint32_t>(kFrames));
  EXPECT_EQ(info.loop_count, 0u) << "plays in a loop";

  const auto near = [](const std::uint8_t* rgba, std::uint32_t argb) {
    const int expected[4] = {static_cast<int>(argb >> 16 & 0xFF), static_cast<int>(argb >> 8 & 0xFF), static_cast<int>(argb & 0xFF),
                             static_cast<int>(argb >> 24)};
    for (int c = 0; c < 4; ++c)
      if (std::abs(rgba[c] - expected[c]) > 12)
        return ::testing::AssertionFailure() << "RGBA " << +rgba[0] << " " << +rgba[1] << " " << +rgba[2] << " " << +rgba[3];
    return ::testing::AssertionSuccess();
  };
  for (int i = 0; i < kFrames; ++i) {
    std::uint8_t* pixels = nullptr;
    int timestamp = 0;
    ASSERT_TRUE(WebPAnimDecoderGetNext(decoder, &pixels, &timestamp));
    EXPECT_EQ(timestamp, (i + 1) * kFrameMs) << "frame " << i << " ends";
    const auto pixel = [&](int x, int y) { return pixels + (static_cast<std::size_t>(y) * kWidth + static_cast<std::size_t>(x)) * 4; };
    const int needle_x = 4 + 6 * i + 6;
    EXPECT_TRUE(near(pixel(needle_x, 18), 0xFFFFFFFF)) << "needle, frame " << i;
    EXPECT_TRUE(near(pixel(needle_x, 40), 0xFF303840)) << "face, frame " << i;
    EXPECT_TRUE(near(pixel(kWidth - 8, kHeight - 6), 0x80C04000)) << "patch, frame " << i;
  }
  WebPAnimDecoderDelete(decoder);
}

// The frames encoded one after another on this thread, straight through
// libwebp with the writer's default settings: what the writer's encoder
// thread must give byte for byte.
std::string EncodedInOneThread(int frames) {
  WebPAnimEncoderOptions options;
  WebPConfig config;
  WebPPicture picture;
  EXPECT_TRUE(WebPAnimEncoderOptionsInit(&options) && WebPConfigInit(&config) && WebPPictureInit(&picture));
  const AnimationSettings settings;
  options.kmin = settings.kmin;
  options.kmax = settings.kmax;
  options.allow_mixed = settings.allow_mixed ? 1 : 0;
  config.quality = settings.quality;
  config.method = settings.method;
  WebPAnimEncoder* encoder = WebPAnimEncoderNew(kWidth, kHeight, &options);
  picture.use_argb = 1;
  picture.width = kWidth;
  picture.height = kHeight;
  EXPECT_TRUE(WebPPictureAlloc(&picture));
  for (int i = 0; i < frames; ++i) {
    const Canvas frame = Frame(i);
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) picture.argb[y * picture.argb_stride + x] = frame.At(x, y);
    EXPECT_TRUE(WebPAnimEncoderAdd(encoder, &picture, i * kFrameMs, &config));
  }
  WebPData data;
  WebPDataInit(&data);
  EXPECT_TRUE(WebPAnimEncoderAdd(encoder, nullptr, frames * kFrameMs, nullptr) && WebPAnimEncoderAssemble(encoder, &data));
  std::string bytes(reinterpret_cast<const char*>(data.bytes), data.size);
  WebPDataClear(&data);
  WebPPictureFree(&picture);
  WebPAnimEncoderDelete(encoder);
  return bytes;
}

TEST(Animation, EncoderThreadWritesTheBytesOfOneThread) {
  Folder folder;
  const fs::path path = folder / "panel.webp";
  constexpr int kFrames = 8;  // more than wait for the encoder at once
  AnimationWriter writer(path, kWidth, kHeight, kFrameMs);
  for (int i = 0; i < kFrames; ++i) writer.Add(Frame(i));
  writer.Finish();
  EXPECT_TRUE(ReadFile(path) == EncodedInOneThread(kFrames));
}

TEST(Animation, RefusesAFrameOfAnotherSizeAndKeepsTheOthers) {
  Folder folder;
  const fs::path path = folder / "panel.webp";
  AnimationWriter writer(path, kWidth, kHeight, kFrameMs);
  writer.Add(Frame(0));
  struct Case {
    int width, height;
  };
  for (const Case c : {Case{kWidth + 1, kHeight}, Case{kWidth, kHeight - 1}, Case{kHeight, kWidth}}) {
    const std::string error = ErrorOf([&] { writer.Add(Canvas(c.width, c.height)); });
    EXPECT_THAT(error, HasSubstr(path.string()));
    EXPECT_THAT(error, HasSubstr(std::to_string(c.width) + " x " + std::to_string(c.height)));
  }
  writer.Add(Frame(1));
  writer.Finish();
  const auto chunks = RiffChunks(ReadFile(path));
  EXPECT_EQ(std::count(chunks.begin(), chunks.end(), "ANMF"), 2);
}

TEST(Animation, RefusesSettingsItCannotEncode) {
  Folder folder;
  const fs::path path = folder / "panel.webp";
  struct Case {
    int width, height, frame_ms;
    AnimationSettings settings;
  };
  for (const Case& c : {Case{0, kHeight, kFrameMs, {}}, Case{kWidth, 20000, kFrameMs, {}}, Case{kWidth, kHeight, 0, {}},
                        Case{kWidth, kHeight, kFrameMs, {.quality = 101.0f}}, Case{kWidth, kHeight, kFrameMs, {.method = 7}}}) {
    EXPECT_THAT(ErrorOf([&] { AnimationWriter(path, c.width, c.height, c.frame_ms, c.settings); }), HasSubstr(path.string()));
  }
  EXPECT_TRUE(folder.Names().empty());
}

// Whatever goes wrong, the folder holds no animation and no partial file.
TEST(Animation, LeavesNothingBehindOnFailure) {
  Folder folder;
  const fs::path path = folder / "panel.webp";

  {  // destroyed without Finish, as when the flight stops with an error
    AnimationWriter writer(path, kWidth, kHeight, kFrameMs);
    writer.Add(Frame(0));
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"panel.webp.partial"});
  }
  EXPECT_TRUE(folder.Names().empty());

  {  // finished without a frame
    AnimationWriter writer(path, kWidth, kHeight, kFrameMs);
    EXPECT_THAT(ErrorOf([&] { writer.Finish(); }), HasSubstr(path.string()));
    EXPECT_TRUE(folder.Names().empty());
  }

  // The folder cannot take the file: it is missing, or a file stands in the
  // way. (The tests may run as root, to whom no folder is read-only.)
  std::ofstream(folder / "plain") << "x";
  for (const fs::path& unwritable : {folder / "missing" / "panel.webp", folder / "plain" / "panel.webp"})
    EXPECT_THAT(ErrorOf([&] { AnimationWriter(unwritable, kWidth, kHeight, kFrameMs); }), HasSubstr(unwritable.string()));
  EXPECT_EQ(folder.Names(), std::vector<std::string>{"plain"});

  // Writing succeeds but the finished file cannot take its name: a folder of
  // that name is in the way. The error names the file at once, and the
  // partial file is gone before the writer is.
  fs::create_directories(path / "occupied");
  AnimationWriter writer(path, kWidth, kHeight, kFrameMs);
  writer.Add(Frame(0));
  EXPECT_THAT(ErrorOf([&] { writer.Finish(); }), HasSubstr(path.string()));
  EXPECT_EQ(folder.Names(), (std::vector<std::string>{"panel.webp", "plain"}));
  EXPECT_TRUE(fs::is_directory(path));
}

// ---------------------------------------------------------------------------
// The report

TEST(Report, EscapesEveryTextAndEncodesFileNames) {
  struct Case {
    const char* text;
    const char* escaped;
  };
  for (const Case& c : {Case{"plain 1.5 m/s", "plain 1.5 m/s"}, Case{"a<b>c", "a&lt;b&gt;c"}, Case{"R&D", "R&amp;D"},
                        Case{R"("q" 'a')", "&quot;q&quot; &#39;a&#39;"}, Case{"&amp;", "&amp;amp;"}})
    EXPECT_EQ(EscapeHtml(c.text), c.escaped) << c.text;

  // The same hostile text in every field the page shows.
  const std::string hostile = R"(<script>alert("x&y")</script>)";
  const std::string escaped = "&lt;script&gt;alert(&quot;x&amp;y&quot;)&lt;/script&gt;";
  Report report;
  report.title = hostile;
  report.summary = {{hostile, hostile}};
  report.animation = "panel.webp";
  report.stills = {{"take off.png", hostile, 12.0}};
  report.plots = {{hostile, hostile, hostile, {{hostile, "#123456", false, {{0, 1}, {1, 2}}}}}};
  report.files = {{"trace.jsonl", hostile}};
  Folder folder;
  WriteReport(folder.Path(), report);
  EXPECT_EQ(folder.Names(), std::vector<std::string>{"index.html"});
  const std::string page = ReadFile(folder / "index.html");
  EXPECT_EQ(Count(page, "<script"), 0u);
  // The title twice (head and header), summary key and value, the animation's
  // alt text, the still's caption and alt text, the plot's title twice (its
  // tooltip and heading), its two axis labels, the series' name in the
  // legend, the still's entry in the list of files, and the file's
  // description.
  EXPECT_EQ(Count(page, escaped), 14u);
  EXPECT_THAT(page, HasSubstr(R"(src="take%20off.png")"));
  EXPECT_THAT(page, HasSubstr(R"(<img src="panel.webp")"));
  EXPECT_THAT(page, HasSubstr(R"(<a href="trace.jsonl">)"));
}

TEST(Report, DrawsOneSvgPerPlot) {
  const auto series = [](const char* name, const char* colour, bool dashed, double scale) {
    PlotSeries s{name, colour, dashed, {}};
    for (int i = 0; i <= 600; ++i) s.points.push_back({i * 1.0, scale * std::sin(i / 30.0)});
    return s;
  };
  Report report;
  report.title = "Flight";
  report.plots = {{"Altitude", "time (s)", "altitude (m)", {series("flown", "#1f77b4", false, 400.0)}},
                  {"Vertical speed", "time (s)", "climb (m/s)", {series("true", "#d62728", false, 3.0), series("shown", "#2ca02c", true, 2.5)}},
                  {"Airspeed", "time (s)", "airspeed (km/h)", {series("indicated", "orange", false, 20.0)}}};
  Folder folder;
  WriteReport(folder.Path(), report);
  const std::string page = ReadFile(folder / "index.html");
  EXPECT_EQ(Count(page, "<svg"), 3u);
  EXPECT_EQ(Count(page, "</svg>"), 3u);
  EXPECT_EQ(Count(page, "<polyline"), 4u);
  EXPECT_EQ(Count(page, "stroke-dasharray"), 2u) << "the dashed series and its legend line";
  EXPECT_EQ(Count(page, "<script"), 0u);
  for (const char* title : {"Altitude", "Vertical speed", "Airspeed", "altitude (m)", "climb (m/s)", "indicated"})
    EXPECT_THAT(page, HasSubstr(std::string(">") + title + "<"));

  report.plots.clear();
  WriteReport(folder.Path(), report);
  EXPECT_EQ(Count(ReadFile(folder / "index.html"), "<svg"), 0u);
}

// Whatever the data, a plot comes out whole, with axes and only numbers on them.
TEST(Report, DrawsAPlotOfAnyData) {
  constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
  constexpr double kInf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* name;
    std::vector<PlotPoint> points;
  };
  for (const Case& c : {Case{"empty", {}}, Case{"one point", {{3, 7}}}, Case{"flat", {{0, 2}, {600, 2}}}, Case{"no numbers", {{kNan, 1}, {2, kInf}}},
                        Case{"huge range", {{0, -1e308}, {1, 1e308}}}, Case{"tiny range", {{0, 1}, {1e-12, 1 + 1e-12}}}}) {
    const std::string svg = PlotSvg({"Test", "time (s)", "y", {{"s", "black", false, c.points}}});
    EXPECT_EQ(Count(svg, "<svg"), 1u) << c.name;
    EXPECT_EQ(Count(svg, "</svg>"), 1u) << c.name;
    EXPECT_GE(Count(svg, "<line"), 4u) << c.name << ": grid lines";
    EXPECT_LE(Count(svg, "<line"), 50u) << c.name << ": grid lines";
    // printf's "nan", "-nan", "inf", "-inf", not the inside of a word.
    for (const std::string bad : {"nan", "inf"})
      for (auto at = svg.find(bad); at != std::string::npos; at = svg.find(bad, at + 1))
        EXPECT_TRUE(at > 0 && std::isalpha(static_cast<unsigned char>(svg[at - 1])) != 0) << c.name << ": " << svg.substr(at - 10, 20);
  }
}

TEST(Report, TickStepsAreRoundNumbers) {
  struct Case {
    double low, high, step;
  };
  for (const Case& c : {Case{0, 600, 100}, Case{0, 610, 100}, Case{0, 900, 200}, Case{0, 1, 0.2}, Case{-5, 5, 2}, Case{-4.2, 3.7, 1},
                        Case{0, 3000, 500}, Case{812, 1604, 100}, Case{0.001, 0.0017, 0.0001}, Case{-0.3, 0.3, 0.1},
                        Case{0, 8, 1}, Case{0, 8.0001, 2}, Case{1e6, 5e6, 5e5}, Case{-1e308, 1e308, 5e307}, Case{2.5, 2.5, 1}}) {
    const double step = TickStep(c.low, c.high);
    EXPECT_NEAR(step, c.step, c.step * 1e-9) << c.low << " to " << c.high;
    // The mantissa is 1, 2 or 5 whatever the range.
    const double mantissa = step / std::pow(10.0, std::floor(std::log10(step) + 1e-9));
    EXPECT_TRUE(std::abs(mantissa - 1) < 1e-9 || std::abs(mantissa - 2) < 1e-9 || std::abs(mantissa - 5) < 1e-9) << step;
  }
}

// The time axis reads as the stills' captions do, minutes and seconds, with
// ticks a clock reads in round figures.
TEST(Report, TimeAxisReadsMinutesAndSeconds) {
  struct Step {
    double low, high, step;
  };
  for (const Step& c : {Step{0, 8, 1}, Step{0, 20, 2}, Step{0, 45, 5}, Step{0, 140, 15}, Step{0, 290, 30}, Step{0.055, 619.4, 60},
                        Step{0, 900, 120}, Step{0, 2400, 300}, Step{0, 8000, 900}, Step{0, 86400, 7200}, Step{0, 200000, 18000},
                        Step{0, 2, 0.2}, Step{0, 0.05, 0.005}, Step{3, 3, 1}})
    EXPECT_DOUBLE_EQ(TimeTickStep(c.low, c.high), c.step) << c.low << " to " << c.high;

  struct Clock {
    double seconds;
    int decimals;
    const char* text;
  };
  for (const Clock& c : {Clock{0, 0, "0:00"}, Clock{65, 1, "1:05.0"}, Clock{253.26, 1, "4:13.3"}, Clock{59.96, 1, "1:00.0"},
                         Clock{600, 0, "10:00"}, Clock{86400, 0, "1440:00"}, Clock{-5.5, 1, "-0:05.5"}, Clock{-0.01, 1, "0:00.0"},
                         Clock{1.25, 2, "0:01.25"}, Clock{std::numeric_limits<double>::quiet_NaN(), 1, "-"}, Clock{2e9, 0, "-"}})
    EXPECT_EQ(ClockTime(c.seconds, c.decimals), c.text) << c.seconds;

  // The built-in flight's ten minutes: a tick a minute, each as a clock reads it.
  std::vector<PlotPoint> points;
  for (int i = 1; i <= 11262; ++i) points.push_back({i * 0.055, std::sin(i / 500.0)});
  const std::string svg = PlotSvg({"Vario", "time (m:ss)", "climb (m/s)", {{"raw", "red", false, points}}});
  for (const char* tick : {">1:00<", ">2:00<", ">5:00<", ">10:00<", ">time (m:ss)<"}) EXPECT_THAT(svg, HasSubstr(tick));
  for (const char* seconds : {">100<", ">60<", ">600<"}) EXPECT_THAT(svg, Not(HasSubstr(seconds)));
  // Two seconds of data get tenths.
  EXPECT_THAT(PlotSvg({"Short", "time (m:ss)", "y", {{"s", "black", false, {{0, 0}, {2, 1}}}}}), HasSubstr(">0:01.4<"));
}

// The points of each polyline, from its points="x,y x,y ..." attribute.
std::vector<std::vector<std::pair<double, double>>> Polylines(const std::string& svg) {
  std::vector<std::vector<std::pair<double, double>>> lines;
  const std::string attribute = " points=\"";
  for (auto at = svg.find("<polyline"); at != std::string::npos; at = svg.find("<polyline", at + 1)) {
    const auto begin = svg.find(attribute, at) + attribute.size();
    std::istringstream in(svg.substr(begin, svg.find('"', begin) - begin));
    std::vector<std::pair<double, double>> points;
    double x = 0, y = 0;
    char comma = 0;
    while (in >> x >> comma >> y) points.emplace_back(x, y);
    lines.push_back(points);
  }
  return lines;
}

TEST(Report, DecimationKeepsTheEndsAndEveryPeak) {
  // A slow climb with noise and a few single-sample spikes, the kind a gust
  // puts into a recorded vario, at 20 samples a second over ten minutes.
  std::vector<PlotPoint> points;
  for (int i = 0; i < 12000; ++i) points.push_back({i * 0.05, 0.001 * i + 0.3 * std::sin(i * 0.7)});
  const std::vector<std::size_t> spikes{1, 1234, 5001, 9876, 11998};
  for (std::size_t k = 0; k < spikes.size(); ++k) points[spikes[k]].y = k % 2 == 0 ? 50.0 + static_cast<double>(k) : -50.0 - static_cast<double>(k);

  for (const std::size_t max : {4u, 100u, 1500u}) {
    const auto kept = Decimate(points, max);
    EXPECT_LE(kept.size(), max);
    EXPECT_GE(kept.size(), max - 2);
    EXPECT_EQ(kept.front().t, points.front().t);
    EXPECT_EQ(kept.back().t, points.back().t);
    EXPECT_TRUE(std::is_sorted(kept.begin(), kept.end(), [](const PlotPoint& a, const PlotPoint& b) { return a.t <= b.t; }));
    const auto [low, high] = std::minmax_element(kept.begin(), kept.end(), [](const PlotPoint& a, const PlotPoint& b) { return a.y < b.y; });
    EXPECT_EQ(low->y, -53.0) << max;
    EXPECT_EQ(high->y, 54.0) << max;
    if (max >= 100) {
      for (const std::size_t spike : spikes)
        EXPECT_TRUE(std::any_of(kept.begin(), kept.end(), [&](const PlotPoint& p) { return p.t == points[spike].t; })) << spike;
    }
  }
  const std::vector<PlotPoint> few{{0, 1}, {1, 3}, {2, 2}};
  EXPECT_EQ(Decimate(few, 1500).size(), 3u);

  // The plot thins a long series to the limit, and a gap (not a number)
  // breaks the line in two.
  points[6000].y = std::numeric_limits<double>::quiet_NaN();
  const auto lines = Polylines(PlotSvg({"Vario", "time (s)", "climb (m/s)", {{"raw", "red", false, points}}}));
  ASSERT_EQ(lines.size(), 2u);
  for (const auto& line : lines) EXPECT_LE(line.size(), 750u);
  EXPECT_GT(lines[1].front().first, lines[0].back().first);
}

// The file names the page's list of files links to, in order.
std::vector<std::string> ListedFiles(const std::string& page) {
  const auto begin = page.find("<ul class=\"files\">");
  const auto end = page.find("</ul>", begin);
  std::vector<std::string> files;
  if (begin == std::string::npos || end == std::string::npos) return files;
  const std::string attribute = "<li><a href=\"";
  for (auto at = page.find(attribute, begin); at < end; at = page.find(attribute, at + 1)) {
    const auto name = at + attribute.size();
    files.push_back(page.substr(name, page.find('"', name) - name));
  }
  return files;
}

TEST(Report, ListsTheAnimationAndStillsWithTheData) {
  struct Case {
    const char* name;
    std::string animation;
    std::vector<ReportStill> stills;
    std::vector<std::string> listed;
  };
  const std::vector<ReportStill> stills{{"still-1.png", "release from tow", 253.26}, {"still-2.png", "", 331.7}};
  for (const Case& c : {Case{"all", "flight.webp", stills, {"flight.webp", "still-1.png", "still-2.png", "trace.jsonl", "flight.csv", "TQ-417.DAT"}},
                        Case{"no stills", "flight.webp", {}, {"flight.webp", "trace.jsonl", "flight.csv", "TQ-417.DAT"}},
                        Case{"no animation", "", stills, {"still-1.png", "still-2.png", "trace.jsonl", "flight.csv", "TQ-417.DAT"}}}) {
    Report report;
    report.title = "Flight";
    report.animation = c.animation;
    report.stills = c.stills;
    Folder folder;
    WriteReport(folder.Path(), report);
    const std::string page = ReadFile(folder / "index.html");
    EXPECT_EQ(ListedFiles(page), c.listed) << c.name;
    if (!c.stills.empty()) {
      EXPECT_THAT(page, HasSubstr("the panel at 4:13.3: release from tow</span>")) << c.name;
      EXPECT_THAT(page, HasSubstr("the panel at 5:31.7</span>")) << c.name;
    }
  }
}

TEST(Report, FailsNamingThePageAndLeavesNothing) {
  Folder folder;
  Report report;
  report.title = "Flight";
  const fs::path missing = folder / "missing";
  EXPECT_THAT(ErrorOf([&] { WriteReport(missing, report); }), HasSubstr((missing / "index.html").string()));

  // Every link stays inside the folder.
  for (const char* name : {"/etc/passwd", "../panel.webp", "stills/../../x.png", ""}) {
    Report bad = report;
    bad.animation = "panel.webp";
    bad.stills = {{name, "x", 0.0}};
    const std::string error = ErrorOf([&] { WriteReport(folder.Path(), bad); });
    EXPECT_THAT(error, HasSubstr((folder / "index.html").string()));
    EXPECT_THAT(error, HasSubstr(std::string("'") + name + "'"));
  }
  EXPECT_TRUE(folder.Names().empty());
}

}  // namespace
}  // namespace glidepanel
