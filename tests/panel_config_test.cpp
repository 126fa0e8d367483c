// Panel layouts: the panel.cfg form read into windows and gauge placements,
// every bad line refused with its number, and gauge names matched against
// the names the plug-ins offer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "panel_config.h"
#include "text_fields.h"

namespace glidepanel {
namespace {

namespace fs = std::filesystem;

// Runs ParsePanelConfig under a fixed path and returns the PanelError text, which starts with that
// path, a colon and usually the line number. It returns "accepted" if nothing is thrown, so a bad
// line that is let through shows up as that word in the failed comparison. Other exception types
// are not caught and fail the test.
std::string ParseError(const std::string& text) {
  try {
    ParsePanelConfig(text, "panels/glider/panel.cfg");
  } catch (const PanelError& error) {
    return error.what();
  }
  return "accepted";
}

// Two windows, the second one in upper case with its entries out of order.
constexpr const char* kPanel =
    "// glider panel\n"
    "[Window Titles]\n"
    "Window00=Main Panel   ; the front seat\n"
    "window01 = Trim\n"
    "\n"
    "[Window00]\n"
    "file=art/Front Panel.bmp\n"
    "size_mm = 640, 480\n"
    "position=7\n"
    "visible=1\n"
    "ident=MAIN_PANEL\n"
    "colour=grey               // not read\n"
    "gauge00=Orkelo!Variometer Halvard, 20, 30\n"
    "gauge01=Belvan!Velocor (300 kmh), -12, 40, 150\n"
    "gauge02=Tarsen!Lastiko , 300, 40, 120, 100\n"
    "\n"
    "[Sound]\n"
    "vario=on\n"
    "\n"
    "[WINDOW01]\n"
    "Gauge10=Nimbel!Klinket, 5, 6\n"
    "GAUGE2=Quorin!Slipaanwijzer, 1, 2\n"
    "Size_MM=200,100\n"
    "VISIBLE=No\n";

TEST(ParsePanelConfig, ReadsAFullPanel) {
  // Line numbers in kPanel count from 1 and include the comment and blank lines: the colour line
  // is 12, [Sound] is 17, gauge00 is 13 and [WINDOW01] is 20.
  const auto config = ParsePanelConfig(kPanel, "panels/glider/panel.cfg");
  ASSERT_EQ(config.windows.size(), 2u);

  const PanelWindow& main = config.windows[0];
  EXPECT_EQ(main.number, 0);
  // The title value loses its "; the front seat" comment and the blanks before it. "window01 =
  // Trim" shows that the key is matched without regard to case and that blanks around '=' are
  // trimmed.
  EXPECT_EQ(main.title, "Main Panel");
  // The file value is joined to the folder of the name given to the parser ("panels/glider"), and
  // the blank inside "Front Panel.bmp" is kept.
  EXPECT_EQ(main.background, fs::path("panels/glider/art/Front Panel.bmp"));
  EXPECT_EQ(main.width, 640);
  EXPECT_EQ(main.height, 480);
  // Position is kept as the text after '=', not as a number.
  EXPECT_EQ(main.position, "7");
  EXPECT_TRUE(main.visible);
  EXPECT_EQ(main.ident, "MAIN_PANEL");
  ASSERT_EQ(main.gauges.size(), 3u);

  const PanelGauge& vario = main.gauges[0];
  EXPECT_EQ(vario.module, "Orkelo");
  EXPECT_EQ(vario.gauge_name, "Variometer Halvard");
  EXPECT_EQ(vario.x, 20);
  EXPECT_EQ(vario.y, 30);
  // With only x and y given, width and height stay empty optionals rather than zero.
  EXPECT_FALSE(vario.width);
  EXPECT_FALSE(vario.height);
  EXPECT_EQ(vario.line, 13);

  const PanelGauge& airspeed = main.gauges[1];
  // Parentheses and blanks inside a gauge name are kept, and a negative x (-12) is accepted.
  EXPECT_EQ(airspeed.gauge_name, "Velocor (300 kmh)");
  EXPECT_EQ(airspeed.x, -12);
  EXPECT_EQ(airspeed.width, 150);
  // Three numbers after the name fill width only; five would be needed for a height.
  EXPECT_FALSE(airspeed.height);

  const PanelGauge& acceleration = main.gauges[2];
  // The blank before the comma belongs to the name: an exact match.
  EXPECT_EQ(acceleration.gauge_name, "Lastiko ");
  EXPECT_EQ(acceleration.width, 120);
  EXPECT_EQ(acceleration.height, 100);
  // An exact name match comes back with no warning, the trailing blank included.
  const auto match = MatchGaugeName(acceleration.module, acceleration.gauge_name, {"Lastiko "});
  EXPECT_EQ(match.name, "Lastiko ");
  EXPECT_FALSE(match.warning);

  const PanelWindow& trim = config.windows[1];
  EXPECT_EQ(trim.number, 1);
  EXPECT_EQ(trim.title, "Trim");
  // Without a file= key, the background stays an empty path.
  EXPECT_TRUE(trim.background.empty());
  EXPECT_EQ(trim.width, 200);
  EXPECT_EQ(trim.height, 100);
  // "VISIBLE=No" is read as false, so the key and this value are both matched without regard to
  // case.
  EXPECT_FALSE(trim.visible);
  ASSERT_EQ(trim.gauges.size(), 2u);
  EXPECT_EQ(trim.gauges[0].module, "Quorin");  // gauge2 before gauge10
  EXPECT_EQ(trim.gauges[1].module, "Nimbel");

  // Only the unknown key and the unknown section give warnings, each as path:line. The "vario=on"
  // line inside [Sound] adds no warning of its own.
  EXPECT_EQ(config.warnings, (std::vector<std::string>{
                                 "panels/glider/panel.cfg:12: unknown key 'colour' in [Window00], ignored",
                                 "panels/glider/panel.cfg:17: unknown section [Sound], ignored",
                             }));
}

TEST(ParsePanelConfig, AcceptsCrlfAndByteOrderMark) {
  // This is the UTF-8 byte order mark, followed by kPanel with every "\n" turned into "\r\n".
  std::string windows_text = "\xEF\xBB\xBF";
  for (const char* c = kPanel; *c != '\0'; ++c) windows_text += *c == '\n' ? std::string("\r\n") : std::string(1, *c);
  const auto config = ParsePanelConfig(windows_text, "panel.cfg");
  ASSERT_EQ(config.windows.size(), 2u);
  EXPECT_EQ(config.windows[0].title, "Main Panel");
  EXPECT_EQ(config.windows[0].ident, "MAIN_PANEL");
  EXPECT_EQ(config.windows[0].gauges[2].height, 100);
  EXPECT_EQ(config.windows[0].gauges[2].line, 15);
  EXPECT_FALSE(config.windows[1].visible);
  EXPECT_EQ(ParseError("\xEF\xBB\xBF[Window00]\r\nsize_mm=1,1\r\nvisible=1 \r\ngauge00=A!B,1\r\n"),
            "panels/glider/panel.cfg:4: gauge00: expected 'Module!Gauge Name, x, y[, width[, height]]'");
}

// Each message in the table is checked with the path and a colon put in front. The cases show
// several rules. Duplicates are found without regard to case or leading zeros in a gauge number
// ("Gauge01" and "gauge1"), and the message names the second spelling and the line of the first. A
// missing size_mm is reported at the section's header line. Module names are refused if they
// contain a path separator, contain "..", start with a dot, hold a control character (shown as \t)
// or run over 64 characters. A quoted name is cut to its first 48 characters followed by "...".
TEST(ParsePanelConfig, RefusesBadLinesWithTheirNumber) {
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"size_mm=10,10\n[Window00]\n", "1: 'size_mm=10,10' is outside any section"},
      {"[Window00]\nsize_mm=10,10\ngauge00\n", "3: expected KEY=VALUE, not 'gauge00'"},
      {"[Window00\nsize_mm=10,10\n", "1: expected ']' at the end of section name '[Window00'"},
      {"[Window00]\n= 5\n", "2: no key before '='"},
      {"[Window00]\nsize_mm=10,10\ngauge00=Quorin Slipaanwijzer, 1, 2\n",
       "3: gauge00: expected '!' between module and gauge name in 'Quorin Slipaanwijzer'"},
      {"[Window00]\nsize_mm=10,10\ngauge00= !Slipaanwijzer, 1, 2\n", "3: gauge00: no module name before '!'"},
      {"[Window00]\nsize_mm=10,10\ngauge00=Quorin! , 1, 2\n", "3: gauge00: no gauge name after '!'"},
      {"[Window00]\nsize_mm=10,10\ngauge00=Quorin!Slipaanwijzer, 1\n",
       "3: gauge00: expected 'Module!Gauge Name, x, y[, width[, height]]'"},
      {"[Window00]\nsize_mm=10,10\ngauge00=Quorin!Slipaanwijzer, 1, 2, 3, 4, 5\n",
       "3: gauge00: expected 'Module!Gauge Name, x, y[, width[, height]]'"},
      {"[Window00]\nsize_mm=10,10\ngauge00=Quorin!Slipaanwijzer, 1.5, 2\n",
       "3: gauge00: x must be a whole number from -100000 to 100000, not '1.5'"},
      {"[Window00]\nsize_mm=10,10\ngauge00=Quorin!Slipaanwijzer, 1, , 3\n",
       "3: gauge00: y must be a whole number from -100000 to 100000, not ''"},
      {"[Window00]\nsize_mm=10,10\ngauge00=Quorin!Slipaanwijzer, 1, 99999999999\n",
       "3: gauge00: y must be a whole number from -100000 to 100000, not '99999999999'"},
      {"[Window00]\nsize_mm=10,10\ngauge00=Quorin!Slipaanwijzer, 1, 2, 0\n",
       "3: gauge00: width must be a whole number from 1 to 8192, not '0'"},
      {"[Window00]\nsize_mm=10,10\ngauge00=Quorin!Slipaanwijzer, 1, 2, 30, -4\n",
       "3: gauge00: height must be a whole number from 1 to 8192, not '-4'"},
      {"[Window00]\nsize_mm=10,10\ngauge00=Quorin!Slipaanwijzer, 1, 2, 30,\n",
       "3: gauge00: height must be a whole number from 1 to 8192, not ''"},
      {"[Window00]\nsize_mm=640\n", "2: size_mm must be 'width,height', two whole numbers, not '640'"},
      {"[Window00]\nsize_mm=640,0\n", "2: size_mm height must be a whole number from 1 to 8192, not '0'"},
      {"[Window00]\nsize_mm=-640,480\n", "2: size_mm width must be a whole number from 1 to 8192, not '-640'"},
      {"[Window00]\nsize_mm=640x480,\n", "2: size_mm width must be a whole number from 1 to 8192, not '640x480'"},
      {"[Window00]\nvisible=1\n\n[Window01]\nsize_mm=1,1\n", "1: [Window00] has no size_mm"},
      {"[Window00]\nsize_mm=1,1\n[WINDOW01]\nvisible=1\n", "3: [WINDOW01] has no size_mm"},
      {"[Window00]\nsize_mm=1,1\nvisible=maybe\n", "3: visible must be 0, 1, true, false, yes or no, not 'maybe'"},
      {"[Window00]\nsize_mm=1,1\nGauge01=A!B,1,2\ngauge1=A!C,1,2\n",
       "4: 'gauge1' given twice in [Window00] (first on line 3)"},
      {"[Window00]\nsize_mm=1,1\nSIZE_MM=2,2\n", "3: 'SIZE_MM' given twice in [Window00] (first on line 2)"},
      {"[Window00]\nsize_mm=1,1\n[window00]\nsize_mm=1,1\n", "3: [window00] given twice (first on line 1)"},
      {"[Window Titles]\nWindow00=A\nwindow00=B\n[Window00]\nsize_mm=1,1\n",
       "3: 'window00' given twice in [Window Titles] (first on line 2)"},
      // Sizes that would take gigabytes of pictures.
      {"[Window00]\nsize_mm=20000,20000\n", "2: size_mm width must be a whole number from 1 to 8192, not '20000'"},
      {"[Window00]\nsize_mm=10,10\ngauge00=Quorin!Slipaanwijzer, 1, 2, 9000\n",
       "3: gauge00: width must be a whole number from 1 to 8192, not '9000'"},
      {"[Window00]\nsize_mm=8192,10\n[Window01]\nsize_mm=8192,10\n",
       "3: the visible windows side by side are wider than 16384 pixels"},
      // A module name is a name: never a way out of the plug-in folder.
      {"[Window00]\nsize_mm=10,10\ngauge00=../../../../tmp/evil!X, 10, 10\n",
       "3: gauge00: module name '../../../../tmp/evil' contains a path separator"},
      {"[Window00]\nsize_mm=10,10\ngauge00=C:\\evil!X, 10, 10\n", "3: gauge00: module name 'C:\\evil' contains a path separator"},
      {"[Window00]\nsize_mm=10,10\ngauge00=..!X, 10, 10\n", "3: gauge00: module name '..' contains '..'"},
      {"[Window00]\nsize_mm=10,10\ngauge00=.hidden!X, 10, 10\n", "3: gauge00: module name '.hidden' starts with a dot"},
      {"[Window00]\nsize_mm=10,10\ngauge00=Quo\trin!X, 10, 10\n",
       "3: gauge00: module name 'Quo\\trin' contains a control character"},
      {"[Window00]\nsize_mm=10,10\ngauge00=ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKLMNOP!X, 1, 1\n",
       "3: gauge00: module name 'ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKLMNOPQRSTUV...' is longer than 64 characters"},
  };
  // The input text is printed with any failure, so a broken case can be found among the others.
  for (const auto& c : cases)
    EXPECT_EQ(ParseError(c.text), std::string("panels/glider/panel.cfg:") + c.message) << c.text;
}

TEST(ParsePanelConfig, RefusesMoreWindowsThanAPanelCanHold) {
  std::string text;
  // Numbers below 10 get a leading zero, giving Window00 to Window09 and then Window10 onward; i
  // runs up to and including kMaxWindows.
  for (int i = 0; i <= kMaxWindows; ++i)
    text += "[Window" + std::string(i < 10 ? "0" : "") + std::to_string(i) + "]\nsize_mm=1,1\n";
  EXPECT_EQ(ParseError(text), "panels/glider/panel.cfg:129: more than 64 windows in one panel");
}

TEST(ParsePanelConfig, QuotesOnlyTheStartOfAHugeBadLine) {
  // The third line is a million 'x' characters with no '=', so it fails as a KEY=VALUE line.
  const std::string error = ParseError("[Window00]\nsize_mm=1,1\n" + std::string(1'000'000, 'x') + "\n");
  // Only the first kMaxExcerpt characters are quoted, followed by "...", however long the line is.
  EXPECT_EQ(error, "panels/glider/panel.cfg:3: expected KEY=VALUE, not '" + std::string(kMaxExcerpt, 'x') + "...'");
}

TEST(ParsePanelConfig, RefusesALayoutWithoutWindows) {
  // The four texts are an empty text, a comment only, titles only, and a panel starting at
  // Window01. Each is refused with a message that has no line number.
  for (const char* text : {"", "// nothing\n", "[Window Titles]\nWindow00=Main\n", "[Window01]\nsize_mm=1,1\n"})
    EXPECT_EQ(ParseError(text), "panels/glider/panel.cfg: no [Window00] section") << text;
}

// Only windows numbered without a gap from 00 are read; the rest need not even
// be complete, since nothing of them is used.
TEST(ParsePanelConfig, WindowsStopAtTheFirstGap) {
  // Sections are found by number, not by their order in the text: [Window01] comes after
  // [Window03] and is still read. [Window03] and [Window04] are skipped before their bad values or
  // missing size_mm are checked.
  const auto config = ParsePanelConfig(
      "[Window Titles]\nWindow00=Main\nWindow03=Lost\n"
      "[Window00]\nsize_mm=10,10\n"
      "[Window03]\nvisible=perhaps\ngauge00=broken\n"
      "[Window01]\nsize_mm=20,20\n"
      "[Window04]\n",
      "panel.cfg");
  // Only windows 00 and 01 are read, because there is no window 02.
  ASSERT_EQ(config.windows.size(), 2u);
  EXPECT_EQ(config.windows[0].title, "Main");
  EXPECT_EQ(config.windows[1].number, 1);
  EXPECT_EQ(config.windows[1].width, 20);
  EXPECT_EQ(config.warnings, (std::vector<std::string>{
                                 "panel.cfg:3: title of Window03 ignored: the panel has no such window",
                                 "panel.cfg:6: [Window03] ignored: windows stop at the first gap, and there is no [Window02]",
                                 "panel.cfg:11: [Window04] ignored: windows stop at the first gap, and there is no [Window02]",
                             }));
}

// A fresh folder, removed afterwards.
struct ScratchDir {
  // mkdtemp replaces the trailing XXXXXX of the pattern in place and creates the folder. It writes
  // through data(), so pattern then holds the new folder's name. A null return throws before path
  // is set.
  ScratchDir() {
    std::string pattern = (fs::temp_directory_path() / "panel-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path = pattern;
  }
  // This runs even when an ASSERT ends the test early, so the folder and everything written into
  // it are removed.
  ~ScratchDir() { fs::remove_all(path); }
  fs::path path;
};

TEST(ReadPanelConfig, FindsTheBackgroundBesideTheFile) {
  const ScratchDir scratch;
  const fs::path& dir = scratch.path;
  const fs::path file = dir / "panel.cfg";
  // The temporary stream is flushed and closed at the end of this statement, before
  // ReadPanelConfig opens the file.
  std::ofstream(file) << "[Window00]\nfile=face.bmp\nsize_mm=64,48\ngauge00=Quorin!Slipaanwijzer,1,2\n";

  const auto config = ReadPanelConfig(file);
  // The config keeps the path it was read from, unchanged.
  EXPECT_EQ(config.file, file);
  ASSERT_EQ(config.windows.size(), 1u);
  // "face.bmp" is resolved beside panel.cfg, in the scratch folder.
  EXPECT_EQ(config.windows[0].background, dir / "face.bmp");
  EXPECT_EQ(config.windows[0].gauges.size(), 1u);

  const struct {
    fs::path path;
    const char* fault;
  } unreadable[] = {{dir / "missing.cfg", ": cannot open"}, {dir, ": is a folder, not a file"}};
  // Each message is the path's text followed by the fault, with no line number. A folder is
  // refused as well as a missing file.
  for (const auto& c : unreadable) {
    try {
      ReadPanelConfig(c.path);
      // ADD_FAILURE marks the test failed but lets the loop go on to the next path.
      ADD_FAILURE() << c.path << " was read";
    } catch (const PanelError& error) {
      EXPECT_EQ(error.what(), c.path.string() + c.fault);
    }
  }
}

// MatchGaugeName first looks for an exact name and returns it without a warning. Failing that, it
// accepts a single name that differs only in case or trailing blanks, with a warning. Two equal
// offers count as one, so the last case is not ambiguous.
TEST(MatchGaugeName, PrefersExactThenOneLooseMatch) {
  const struct {
    const char* wanted;
    std::vector<std::string> available;
    const char* name;
    bool warned;
  } cases[] = {
      {"Lastiko ", {"Lastiko "}, "Lastiko ", false},
      {"Lastiko", {"Lastiko "}, "Lastiko ", true},
      {"LASTIKO", {"Lastiko "}, "Lastiko ", true},
      {"Velocor (300 kmh)", {"Klinket", "Velocor (300 kmh)"}, "Velocor (300 kmh)", false},
      {"lastiko", {"Lastiko ", "lastiko"}, "lastiko", false},   // exact wins over loose
      {"Lastiko", {"Lastiko ", "Lastiko "}, "Lastiko ", true},  // the same name twice is one name
  };
  for (const auto& c : cases) {
    // "Tarsen" is used only in the text of warnings and errors.
    const auto match = MatchGaugeName("Tarsen", c.wanted, c.available);
    EXPECT_EQ(match.name, c.name) << c.wanted;
    EXPECT_EQ(match.warning.has_value(), c.warned) << c.wanted;
  }
  // The warning quotes module!wanted as it was written and the name that was taken.
  EXPECT_EQ(MatchGaugeName("Tarsen", "lastiko", {"Lastiko "}).warning,
            "\"Tarsen!lastiko\" taken as gauge \"Lastiko \" of Tarsen, which differs in case or trailing blanks");
}

// A name with a leading blank does not match loosely. With no match, the message lists what the
// module offers, or "none". Two different loose matches make the name ambiguous, and both are
// named in the order offered.
TEST(MatchGaugeName, RefusesMissingAndAmbiguousNames) {
  const struct {
    const char* wanted;
    std::vector<std::string> available;
    const char* message;
  } cases[] = {
      {"Lastik", {"Lastiko "}, "\"Tarsen!Lastik\": Tarsen has no such gauge (it offers \"Lastiko \")"},
      {" Lastiko", {"Lastiko "}, "\"Tarsen! Lastiko\": Tarsen has no such gauge (it offers \"Lastiko \")"},
      {"Lastiko", {}, "\"Tarsen!Lastiko\": Tarsen has no such gauge (it offers none)"},
      {"lastiko", {"Lastiko ", "LASTIKO"}, "\"Tarsen!lastiko\" is ambiguous: Tarsen offers \"Lastiko \" and \"LASTIKO\""},
  };
  for (const auto& c : cases) {
    try {
      MatchGaugeName("Tarsen", c.wanted, c.available);
      ADD_FAILURE() << c.wanted << " matched";
    } catch (const PanelError& error) {
      // EXPECT_STREQ compares the characters of the two C strings, not the pointers.
      EXPECT_STREQ(error.what(), c.message);
    }
  }
}

}  // namespace
}  // namespace glidepanel
