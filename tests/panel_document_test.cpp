// The panel.cfg as an edited document: one gauge changed, and the text that
// comes back differs from the file in that gauge's line only, written in the
// line's own form; whole windows and gauges added and removed; values that
// would not read back as themselves refused.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "panel_document.h"

namespace glidepanel {
namespace {

// The text is split on '\n' only, so every line of a CRLF fixture keeps its trailing '\r', as the
// first expected line shows. A final newline adds no empty line at the end.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::stringstream stream(text);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

struct RoundTrip {
  const char* name;
  const char* text;
  int window, gauge;                   // the gauge moved
  int x, y;                            // to here
  std::optional<int> width, height;    // and sized so
  int line;                            // the one line that changes, from 1
  const char* expected;                // to this
};

class PanelRoundTrip : public testing::TestWithParam<RoundTrip> {};

TEST_P(PanelRoundTrip, OnlyTheChangedLineDiffers) {
  const RoundTrip& trip = GetParam();
  PanelDocument document(trip.text, "panels/test/panel.cfg");
  // Before any edit, Text() must give back the exact bytes that were read, comments, CRLF and
  // spacing included.
  EXPECT_EQ(document.Text(), trip.text) << "unchanged, the text comes back as it was read";
  // auto makes windows a copy; the document changes only when Apply is called.
  auto windows = document.Windows();
  PanelGauge& gauge = windows.at(static_cast<std::size_t>(trip.window)).gauges.at(static_cast<std::size_t>(trip.gauge));
  gauge.x = trip.x;
  gauge.y = trip.y;
  gauge.width = trip.width;
  gauge.height = trip.height;
  document.Apply(windows);

  const auto before = Lines(trip.text), after = Lines(document.Text());
  // The line count must stay the same, and every line but trip.line must be unchanged.
  ASSERT_EQ(before.size(), after.size());
  for (std::size_t i = 0; i < before.size(); ++i)
    if (static_cast<int>(i) + 1 == trip.line)
      EXPECT_EQ(after[i], trip.expected);
    else
      EXPECT_EQ(after[i], before[i]) << "line " << i + 1;
  // Config() must show the applied values, so the rewritten line has to read back as the same
  // numbers.
  const PanelGauge& read = document.Config().windows.at(static_cast<std::size_t>(trip.window)).gauges.at(
      static_cast<std::size_t>(trip.gauge));
  EXPECT_EQ(read.x, trip.x);
  EXPECT_EQ(read.width, trip.width);
}

// Each expected line keeps the key's case, the spacing around each comma and the trailing comment
// of the original. When a size is given or dropped, ", 30" is added (WidthOnlyGainsHeight) or ",
// 50, 40" is removed (SizeDropped).
INSTANTIATE_TEST_SUITE_P(
    Fixtures, PanelRoundTrip,
    testing::Values(
        RoundTrip{"CommentsAndOddSpacing",
                  "// front seat\r\n[Window Titles]\r\nWindow00=Main ; the seat\r\n\r\n[Window00]\r\n"
                  "size_mm = 640 ,480\r\n  Gauge00 =  airspeed!Airspeed ,10,  20 ,100 // big\r\n"
                  "gauge01=vario!Vario,5,5\r\n",
                  0, 0, 30, 40, 120, std::nullopt, 7, "  Gauge00 =  airspeed!Airspeed ,30,  40 ,120 // big\r"},
        RoundTrip{"UnknownKeysAndSections",
                  "[Window00]\nsize_mm=100,100\ncolour=blue\ngauge00=a!A, 1, 2\n[Extras]\nthing=1\n", 0, 0, 3, 4,
                  std::nullopt, std::nullopt, 4, "gauge00=a!A, 3, 4"},
        RoundTrip{"TrailingBlankName", "[Window00]\nsize_mm=100,100\ngauge00=yaw!Lastiko , 1, 2\n", 0, 0, -5, 2,
                  std::nullopt, std::nullopt, 3, "gauge00=yaw!Lastiko , -5, 2"},
        RoundTrip{"NegativePositions", "[Window00]\nsize_mm=100,100\ngauge03=a!A,-10,-20\ngauge01=b!B,0,0\n", 0, 1,
                  -11, -20, std::nullopt, std::nullopt, 3, "gauge03=a!A,-11,-20"},
        RoundTrip{"WidthOnlyGainsHeight", "[Window00]\nsize_mm=100,100\ngauge00=a!A, 1, 2, 50\n", 0, 0, 1, 2, 60, 30,
                  3, "gauge00=a!A, 1, 2, 60, 30"},
        RoundTrip{"SizeDropped", "[Window00]\nsize_mm=100,100\ngauge00=a!A, 1, 2, 50, 40 ; keep\n", 0, 0, 1, 2,
                  std::nullopt, std::nullopt, 3, "gauge00=a!A, 1, 2 ; keep"},
        RoundTrip{"SecondWindow",
                  "[Window00]\nsize_mm=100,100\ngauge00=a!A,1,2\n\n[Window01]\nsize_mm=50,50\ngauge00=b!B , 7 , 8\n", 1,
                  0, 9, 8, std::nullopt, std::nullopt, 7, "gauge00=b!B , 9 , 8"}),
    [](const testing::TestParamInfo<RoundTrip>& param) { return param.param.name; });

// Two windows with titles, plus a comment line and a blank line after Window00's gauges. These
// show where lines are removed and inserted.
constexpr const char* kTwoWindows =
    "// two seats\n[Window Titles]\nWindow00=Front\nWindow01=Rear\n\n[Window00]\nsize_mm=100,100\n"
    "gauge00=a!A, 1, 2\ngauge01=b!B, 3, 4\n; after the gauges\n\n[Window01]\nsize_mm=50,50\ngauge00=c!C, 5, 6\n";

// Removing gauge01 deletes only its line, and the comment after it stays. The new gauge takes the
// next number in Window01, goes after that window's last line, and is written as "module!name, x,
// y, width" with the blank in "D " kept.
TEST(PanelDocument, GaugesAddedAfterTheLastAndRemovedByTheirLine) {
  PanelDocument document(kTwoWindows, "p/panel.cfg");
  auto windows = document.Windows();
  windows[0].gauges.pop_back();
  windows[1].gauges.push_back({"d", "D ", 9, 9, 40, std::nullopt, 0});
  document.Apply(windows);
  EXPECT_EQ(document.Text(),
            "// two seats\n[Window Titles]\nWindow00=Front\nWindow01=Rear\n\n[Window00]\nsize_mm=100,100\n"
            "gauge00=a!A, 1, 2\n; after the gauges\n\n[Window01]\nsize_mm=50,50\ngauge00=c!C, 5, 6\n"
            "gauge01=d!D , 9, 9, 40\n");
}

// Render shows the text for the given windows without applying it. The dropped Window01 loses both
// its section and its title entry, and the new width rewrites only size_mm. The appended window is
// then checked by reading Config() back after Apply.
TEST(PanelDocument, WindowsAddedAtTheEndAndRemovedWhole) {
  PanelDocument document(kTwoWindows, "p/panel.cfg");
  auto windows = document.Windows();
  windows.pop_back();
  windows[0].width = 120;
  windows[0].title = "Only";
  EXPECT_EQ(document.Render(windows),
            "// two seats\n[Window Titles]\nWindow00=Only\n\n[Window00]\nsize_mm=120,100\n"
            "gauge00=a!A, 1, 2\ngauge01=b!B, 3, 4\n; after the gauges\n\n");
  windows.push_back({"Back", "", "", "rear.png", 30, 40, false, {{"e", "E", 1, 1, {}, {}, 0}}});
  document.Apply(windows);
  EXPECT_EQ(document.Config().windows.size(), 2u);
  EXPECT_EQ(document.Config().windows[1].title, "Back");
  EXPECT_FALSE(document.Config().windows[1].visible);
  EXPECT_EQ(document.Config().windows[1].gauges.at(0).module, "e");
}

// Each change would read back as something else: a newline starts a new section, commas add
// numbers to the gauge line, "../a" is refused as a module name, ';' would cut the ident off as a
// comment, and 100001 is above the x range.
TEST(PanelDocument, ValuesThatWouldNotReadBackAreRefused) {
  PanelDocument document(kTwoWindows, "p/panel.cfg");
  const std::string before = document.Text();
  for (const auto& change : std::vector<std::function<void(std::vector<EditedWindow>&)>>{
           [](auto& w) { w[0].title = "x\n[Window05]"; },
           [](auto& w) { w[0].gauges[0].gauge_name = "A, 1, 2"; },
           [](auto& w) { w[0].gauges[0].module = "../a"; },
           [](auto& w) { w[0].ident = "a ; b"; },
           [](auto& w) { w[0].gauges[0].x = 100'001; }}) {
    // A fresh copy is taken each time, so the changes do not add up and each is refused on its
    // own.
    auto windows = document.Windows();
    change(windows);
    EXPECT_THROW(document.Apply(windows), PanelError);
    // A refused Apply must leave the text exactly as it was.
    EXPECT_EQ(document.Text(), before);
  }
}

}  // namespace
}  // namespace glidepanel
