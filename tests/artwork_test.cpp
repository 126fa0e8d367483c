// The committed gauge bitmaps, read back through the bench host's reader: the
// sizes, the transparency rule of the palette, the rows, columns, pivots and
// marks that the gauges' positions, sliders and calibration tables rely on,
// and the sharper sets painted beside them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <ostream>
#include <string>
#include <vector>

#include "bmp.h"
#include "host.h"

namespace glidepanel {
namespace {

IndexedImage Load(const std::string& module, std::uint32_t number) {
  return ReadBmp(ResourcePath(DefaultResourceDir(), module, number));
}

bool Transparent(const IndexedImage& image, int x, int y) { return image.At(x, y) == kTransparentBlack; }

double Luminance(Rgb c) { return 0.299 * c.r + 0.587 * c.g + 0.114 * c.b; }

bool Bright(const IndexedImage& image, int x, int y) { return Luminance(image.At(x, y)) > 200; }

bool Blue(Rgb c) { return c.b > c.r + 60 && c.b > c.g + 40; }

// Direction from one face pixel to another, degrees clockwise from +x, as the
// host measures a table point from the needle's pivot.
double Direction(int from_x, int from_y, int to_x, int to_y) {
  const double degrees = std::atan2(to_y - from_y, to_x - from_x) * 180.0 / std::numbers::pi;
  return degrees < 0 ? degrees + 360.0 : degrees;
}

// --- Every bitmap ----------------------------------------------------------

struct Bitmap {
  const char* module;
  std::uint32_t number;
  int width;
  int height;
  bool transparent_corners;
};

void PrintTo(const Bitmap& b, std::ostream* os) { *os << b.module << " 0x" << std::hex << b.number; }

const Bitmap kBitmaps[] = {
    Bitmap{"Quorin", 0x1000, 248, 84, true}, Bitmap{"Quorin", 0x2000, 30, 38, true},
    Bitmap{"Nimbel", 0x1000, 34, 41, true}, Bitmap{"Orkelo", 0x1000, 265, 265, true},
    Bitmap{"Orkelo", 0x2000, 24, 34, true}, Bitmap{"Orkelo", 0x2003, 24, 34, true},
    Bitmap{"Orkelo", 0x3000, 24, 34, true}, Bitmap{"Orkelo", 0x3003, 24, 34, true},
    Bitmap{"Orkelo", 0x4000, 32, 7, false}, Bitmap{"Orkelo", 0x5000, 19, 19, true},
    // The patch's corners have x + y even: grey, not see-through.
    Bitmap{"Dravik", 0x1000, 41, 15, false}, Bitmap{"Dravik", 0x3000, 101, 7, true},
    Bitmap{"Pellum", 0x1000, 315, 315, true}, Bitmap{"Pellum", 0x2000, 256, 256, false},
    Bitmap{"Pellum", 0x2003, 256, 256, true}, Bitmap{"Pellum", 0x3000, 132, 25, true},
    Bitmap{"Tarsen", 0x1000, 235, 235, true}, Bitmap{"Tarsen", 0x2000, 102, 25, true},
    Bitmap{"Tarsen", 0x3000, 79, 25, true}, Bitmap{"Tarsen", 0x4000, 79, 25, true},
    Bitmap{"Belvan", 0x1000, 315, 315, true}, Bitmap{"Belvan", 0x2000, 132, 25, true},
    Bitmap{"Belvix", 0x1000, 315, 315, true}, Bitmap{"Belvix", 0x2000, 132, 25, true}
};

class EveryBitmap : public testing::TestWithParam<Bitmap> {};

TEST_P(EveryBitmap, HasTheSizeTheGaugeDeclares) {
  const Bitmap& b = GetParam();
  const IndexedImage image = Load(b.module, b.number);
  EXPECT_EQ(image.width, b.width);
  EXPECT_EQ(image.height, b.height);
}

// Black is the host's "not there": it must come from palette entry 0 only,
// so that no dark pixel of a painting turns into a hole.
TEST_P(EveryBitmap, UsesPureBlackOnlyThroughEntryZero) {
  const Bitmap& b = GetParam();
  const IndexedImage image = Load(b.module, b.number);
  EXPECT_EQ(image.palette[0], kTransparentBlack);
  for (int i = 1; i < 256; ++i) EXPECT_NE(image.palette[i], kTransparentBlack) << "palette entry " << i;
}

TEST_P(EveryBitmap, CornersAreTransparentWhereTheGaugeShowsThrough) {
  const Bitmap& b = GetParam();
  const IndexedImage image = Load(b.module, b.number);
  const int right = image.width - 1, bottom = image.height - 1;
  for (const auto& [x, y] : {std::pair{0, 0}, std::pair{right, 0}, std::pair{0, bottom}, std::pair{right, bottom}}) {
    EXPECT_EQ(Transparent(image, x, y), b.transparent_corners) << "corner (" << x << ", " << y << ")";
  }
}

INSTANTIATE_TEST_SUITE_P(Resources, EveryBitmap, testing::ValuesIn(kBitmaps));

// --- Sharper sets ----------------------------------------------------------

// How far a set `zoom` times as large is from the 1x bitmap, its blocks read
// (dx, dy) 1x pixels away: the mean difference of each zoom x zoom block,
// averaged, from the 1x pixel, a channel's levels; and the share of pixels
// that are see-through in one and mostly painted in the other.
struct Distance {
  double colour = 0, transparency = 0;
};
Distance Compare(const IndexedImage& base, const IndexedImage& set, int zoom, int dx, int dy) {
  Distance d;
  for (int y = 0; y < base.height; ++y)
    for (int x = 0; x < base.width; ++x) {
      const int sx = std::clamp(x + dx, 0, base.width - 1), sy = std::clamp(y + dy, 0, base.height - 1);
      double r = 0, g = 0, b = 0;
      int clear = 0;
      for (int j = 0; j < zoom; ++j)
        for (int i = 0; i < zoom; ++i) {
          const Rgb c = set.At(sx * zoom + i, sy * zoom + j);
          r += c.r, g += c.g, b += c.b;
          clear += c == kTransparentBlack;
        }
      const int n = zoom * zoom;
      const Rgb c = base.At(x, y);
      d.colour += (std::abs(r / n - c.r) + std::abs(g / n - c.g) + std::abs(b / n - c.b)) / 3;
      d.transparency += (2 * clear > n) != Transparent(base, x, y);
    }
  const double pixels = static_cast<double>(base.width) * base.height;
  return {d.colour / pixels, d.transparency / pixels};
}

// Each bitmap's sets two and three times as large are painted from the same
// drawing at the same place: averaged block by block they are the 1x bitmap,
// give or take the antialiasing of edges (measured: at most 5.7 levels and
// 2.5 % of the pixels see-through in one only, on the thin needles, where
// every pixel is an edge), and closer to it than when read a 1x pixel off
// either way. A set painted at the 1x size, shifted or mirrored is not.
class SharperSet : public testing::TestWithParam<Bitmap> {};

TEST_P(SharperSet, IsTheSamePictureZoomTimesAsLarge) {
  const Bitmap& b = GetParam();
  const IndexedImage base = Load(b.module, b.number);
  for (const int zoom : kSharperZooms) {
    SCOPED_TRACE(std::to_string(zoom) + "x");
    const IndexedImage set = ReadBmp(SharperFile(ResourcePath(DefaultResourceDir(), b.module, b.number), zoom));
    ASSERT_EQ(set.width, b.width * zoom);
    ASSERT_EQ(set.height, b.height * zoom);
    EXPECT_EQ(set.palette[0], kTransparentBlack);
    const Distance here = Compare(base, set, zoom, 0, 0);
    EXPECT_LT(here.colour, 8.0);
    EXPECT_LT(here.transparency, 0.05);
    for (const auto& [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}})
      EXPECT_LT(here.colour, Compare(base, set, zoom, dx, dy).colour) << "read " << dx << ", " << dy << " off";
  }
}

INSTANTIATE_TEST_SUITE_P(Resources, SharperSet, testing::ValuesIn(kBitmaps));

// --- Slip ball -------------------------------------------------------------

TEST(SlipBallArtwork, BallIsAUniformOvalFillingItsBox) {
  const IndexedImage ball = Load("Quorin", 0x2000);
  int left = ball.width, right = -1, top = ball.height, bottom = -1;
  for (int y = 0; y < ball.height; ++y) {
    for (int x = 0; x < ball.width; ++x) {
      if (Transparent(ball, x, y)) continue;
      EXPECT_EQ(ball.At(x, y), (Rgb{24, 24, 24})) << "(" << x << ", " << y << ")";
      left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
    }
  }
  EXPECT_EQ(left, 1);
  EXPECT_EQ(right, 28);
  EXPECT_EQ(top, 1);
  EXPECT_EQ(bottom, 36);
  // An oval, not a box: its middle row is full, its corners are open.
  for (int x = 1; x <= 28; ++x) EXPECT_FALSE(Transparent(ball, x, 18)) << "column " << x;
  EXPECT_TRUE(Transparent(ball, 1, 1));
  EXPECT_TRUE(Transparent(ball, 28, 36));
}

TEST(SlipBallArtwork, GlassCoversItsColumnsAndRowsOnly) {
  const IndexedImage face = Load("Quorin", 0x1000);
  int left = face.width, right = -1, top = face.height, bottom = -1;
  for (int y = 0; y < face.height; ++y) {
    for (int x = 0; x < face.width; ++x) {
      if (Transparent(face, x, y)) continue;
      left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
    }
  }
  EXPECT_EQ(left, 47);
  EXPECT_EQ(right, 201);
  EXPECT_EQ(top, 22);
  EXPECT_EQ(bottom, 68);
}

// The tube's roof: first glass row of a column, flat over the window and
// rising towards both ends, more on the right.
TEST(SlipBallArtwork, TubeRisesTowardsBothEnds) {
  const IndexedImage face = Load("Quorin", 0x1000);
  auto roof = [&](int x) {
    for (int y = 0; y < face.height; ++y)
      if (!Transparent(face, x, y)) return y;
    return -1;
  };
  struct Case {
    int column, row;
  };
  for (const Case c : {Case{124, 28}, Case{110, 28}, Case{62, 24}, Case{176, 22}}) {
    EXPECT_NEAR(roof(c.column), c.row, 1) << "column " << c.column;
  }
}

TEST(SlipBallArtwork, WindowLinesBracketTheBallAtRest) {
  const IndexedImage face = Load("Quorin", 0x1000);
  for (int y = 36; y <= 62; ++y) {
    for (const int x : {108, 109, 139, 140, 141}) EXPECT_LT(Luminance(face.At(x, y)), 80) << "(" << x << ", " << y << ")";
    for (const int x : {107, 110, 138, 142}) EXPECT_GT(Luminance(face.At(x, y)), 120) << "(" << x << ", " << y << ")";
  }
}

// --- Variometer ------------------------------------------------------------

constexpr int kWindowLeft = 81, kWindowRight = 126;

bool White(const IndexedImage& image, int x, int y) {
  const Rgb c = image.At(x, y);
  return c.r > 220 && c.g > 220 && c.b > 220;
}

TEST(VariometerArtwork, ZeroLineCrossesTheTubeOnRow134) {
  const IndexedImage face = Load("Orkelo", 0x1000);
  for (int x = kWindowLeft; x <= kWindowRight; ++x) {
    EXPECT_TRUE(White(face, x, 134)) << "column " << x;
  }
  for (const int x : {kWindowLeft + 2, kWindowRight - 2}) {
    EXPECT_FALSE(White(face, x, 133));
    EXPECT_FALSE(White(face, x, 135));
  }
}

TEST(VariometerArtwork, GraduationMarksLieOnTheirRows) {
  const IndexedImage face = Load("Orkelo", 0x1000);
  for (const int row : {69, 90, 157, 179, 200}) {
    for (const int x : {kWindowLeft + 1, kWindowRight - 1}) {
      EXPECT_TRUE(White(face, x, row)) << "row " << row << " column " << x;
      EXPECT_FALSE(White(face, x, row - 1)) << "row " << row - 1 << " column " << x;
      EXPECT_FALSE(White(face, x, row + 1)) << "row " << row + 1 << " column " << x;
    }
  }
}

TEST(VariometerArtwork, TubeWindowIsDarkGlassNotTransparent) {
  const IndexedImage face = Load("Orkelo", 0x1000);
  for (int y = 46; y <= 223; y += 11) {
    for (int x = kWindowLeft + 12; x <= kWindowRight - 12; x += 5) {
      if (y >= 105 && y <= 120) continue;  // the unit's lettering
      EXPECT_FALSE(Transparent(face, x, y)) << "(" << x << ", " << y << ")";
    }
  }
}

TEST(VariometerArtwork, KnobMarkIsRedOverWhiteInColumns8To10) {
  const IndexedImage mark = Load("Orkelo", 0x5000);
  for (int y = 0; y < 19; ++y) {
    for (int x = 0; x < 19; ++x) {
      const Rgb c = mark.At(x, y);
      const bool bar = x >= 8 && x <= 10 && y >= 5 && y <= 13;
      if (!bar) {
        EXPECT_TRUE(Transparent(mark, x, y)) << "(" << x << ", " << y << ")";
      } else if (y <= 7) {
        EXPECT_TRUE(c.r > 180 && c.g < 80 && c.b < 80) << "red at (" << x << ", " << y << ")";
      } else {
        EXPECT_TRUE(White(mark, x, y)) << "white at (" << x << ", " << y << ")";
      }
    }
  }
}

// The pointer is drawn whole: no pixel may be transparent black.
TEST(VariometerArtwork, ClimbPointerIsOpaqueAndBrightestInItsMiddleRow) {
  const IndexedImage pointer = Load("Orkelo", 0x4000);
  for (int x = 0; x < 32; ++x) {
    for (int y = 0; y < 7; ++y) {
      const Rgb c = pointer.At(x, y);
      EXPECT_FALSE(Transparent(pointer, x, y)) << "(" << x << ", " << y << ")";
      if (x < 8) {
        EXPECT_GT(c.b, c.r) << "blue-grey tail at (" << x << ", " << y << ")";
      } else if (x > 8) {
        EXPECT_TRUE(c.r > c.g && c.g > c.b) << "orange bar at (" << x << ", " << y << ")";
      }
      if (y != 3) {
        EXPECT_LT(Luminance(c), Luminance(pointer.At(x, 3))) << "(" << x << ", " << y << ")";
      }
    }
  }
}

TEST(VariometerArtwork, ResetSwitchDiscSitsOnTheSocket) {
  for (const std::uint32_t number : {0x3000u, 0x3003u}) {
    const IndexedImage image = Load("Orkelo", number);
    EXPECT_TRUE(White(image, 12, 17)) << std::hex << number;
    // 13 px across: columns 6 to 18 on the disc's middle row.
    EXPECT_FALSE(Transparent(image, 6, 17));
    EXPECT_FALSE(Transparent(image, 18, 17));
    EXPECT_TRUE(Transparent(image, 5, 17));
    for (int y = 28; y < 34; ++y) {
      for (int x = 0; x < 24; ++x) EXPECT_TRUE(Transparent(image, x, y)) << "(" << x << ", " << y << ")";
    }
  }
  // Only the tilted lever shows its shaft below the disc, to the right.
  const IndexedImage end_on = Load("Orkelo", 0x3000);
  const IndexedImage tilted = Load("Orkelo", 0x3003);
  EXPECT_TRUE(Transparent(end_on, 17, 25));
  EXPECT_FALSE(Transparent(tilted, 17, 25));
}

TEST(VariometerArtwork, RangeLeverDownIsTheUpPictureMirrored) {
  const IndexedImage up = Load("Orkelo", 0x2000);
  const IndexedImage down = Load("Orkelo", 0x2003);
  for (int y = 0; y < 34; ++y) {
    for (int x = 0; x < 24; ++x) {
      EXPECT_EQ(up.At(x, y), down.At(x, 33 - y)) << "(" << x << ", " << y << ")";
      if (y >= 19) {
        EXPECT_TRUE(Transparent(up, x, y)) << "(" << x << ", " << y << ")";
      }
    }
  }
  EXPECT_FALSE(Transparent(up, 10, 3));   // the knob, rows 0 to 6
  EXPECT_FALSE(Transparent(up, 10, 17));  // the base on the socket
}

// --- Yaw string ------------------------------------------------------------

TEST(YawStringArtwork, PatchIsACheckerboardAroundTheKnot) {
  const IndexedImage face = Load("Dravik", 0x1000);
  for (int y = 0; y < 15; ++y) {
    for (int x = 0; x < 41; ++x) {
      const bool knot = (x >= 19 && x <= 21 && y >= 4 && y <= 11) || (x == 20 && y == 12);
      if (knot) {
        EXPECT_TRUE(Blue(face.At(x, y))) << "knot at (" << x << ", " << y << ")";
      } else if ((x + y) % 2 == 1) {
        EXPECT_TRUE(Transparent(face, x, y)) << "(" << x << ", " << y << ")";
      } else {
        EXPECT_EQ(face.At(x, y), (Rgb{235, 235, 235})) << "(" << x << ", " << y << ")";
      }
    }
  }
}

TEST(YawStringArtwork, ThreadRunsFromThePivotToColumn98) {
  const IndexedImage thread = Load("Dravik", 0x3000);
  for (const int y : {2, 3, 4}) EXPECT_TRUE(Blue(thread.At(0, y))) << "row " << y;
  EXPECT_FALSE(Transparent(thread, 1, 3));  // the pivot
  for (int x = 0; x < thread.width; ++x) {
    EXPECT_TRUE(Transparent(thread, x, 0));
    EXPECT_TRUE(Transparent(thread, x, 6));
    int inked = 0;
    for (int y = 1; y <= 5; ++y) {
      if (Transparent(thread, x, y)) continue;
      ++inked;
      EXPECT_TRUE(Blue(thread.At(x, y))) << "(" << x << ", " << y << ")";
    }
    if (x <= 98) {
      EXPECT_TRUE(inked == 2 || inked == 3) << "column " << x << " has " << inked;
    } else {
      EXPECT_EQ(inked, 0) << "column " << x;
    }
  }
}

// --- Needles ---------------------------------------------------------------

struct NeedleImage {
  const char* module;
  std::uint32_t number;
  int pivot_x, pivot_y;
  int tip_column;      // last column of the blade on the pivot's row
  int symmetric_from;  // first column from which the needle is symmetric about the pivot's row
};

void PrintTo(const NeedleImage& n, std::ostream* os) { *os << n.module << " 0x" << std::hex << n.number; }

class NeedleArtwork : public testing::TestWithParam<NeedleImage> {};

// Every needle is drawn along +x from its pivot: the pivot is painted and the
// pivot's row is solid from the pivot to the tip and empty beyond it.
TEST_P(NeedleArtwork, PointsAlongPlusXFromItsPivotToItsTip) {
  const NeedleImage& n = GetParam();
  const IndexedImage image = Load(n.module, n.number);
  for (int x = n.pivot_x; x <= n.tip_column; ++x) EXPECT_FALSE(Transparent(image, x, n.pivot_y)) << "column " << x;
  for (int x = n.tip_column + 1; x < image.width; ++x) EXPECT_TRUE(Transparent(image, x, n.pivot_y)) << "column " << x;
  // Symmetric about the pivot's row, so the needle does not read off-centre.
  for (int x = n.symmetric_from; x <= n.tip_column; ++x) {
    for (int d = 1; n.pivot_y + d < image.height; ++d) {
      EXPECT_EQ(Transparent(image, x, n.pivot_y - d), Transparent(image, x, n.pivot_y + d))
          << "column " << x << ", " << d << " rows off the axis";
    }
  }
  EXPECT_GT(Luminance(image.At(n.tip_column - 8, n.pivot_y)), 180) << "pale blade near the tip";
}

INSTANTIATE_TEST_SUITE_P(Resources, NeedleArtwork,
                         testing::Values(NeedleImage{"Pellum", 0x3000, 12, 12, 115, 12}, NeedleImage{"Tarsen", 0x2000, 12, 12, 100, 12},
                                         NeedleImage{"Tarsen", 0x3000, 12, 12, 78, 12}, NeedleImage{"Tarsen", 0x4000, 12, 12, 78, 12},
                                         // The airspeed needles' shank lies in rows 8-16, one row above the
                                         // pivot's axis; the blade beyond it is symmetric.
                                         NeedleImage{"Belvan", 0x2000, 13, 13, 131, 63},
                                         NeedleImage{"Belvix", 0x2000, 13, 13, 131, 63}));

TEST(NeedleArtworkShapes, DragNeedlesAreTwoIdenticalHublessBitmaps) {
  const IndexedImage max = Load("Tarsen", 0x3000);
  const IndexedImage min = Load("Tarsen", 0x4000);
  for (int y = 0; y < 25; ++y) {
    for (int x = 0; x < 79; ++x) {
      EXPECT_EQ(max.At(x, y), min.At(x, y)) << "(" << x << ", " << y << ")";
      if (y <= 6 || y >= 18) {
        EXPECT_TRUE(Transparent(max, x, y)) << "(" << x << ", " << y << ")";
      }
    }
  }
  EXPECT_FALSE(Transparent(max, 0, 12));  // the shaft runs through the pivot from x = 0
}

TEST(NeedleArtworkShapes, AirspeedNeedlesHaveA25PixelHubAndA9RowShank) {
  for (const char* module : {"Belvan", "Belvix"}) {
    const IndexedImage needle = Load(module, 0x2000);
    EXPECT_LT(Luminance(needle.At(13, 13)), 140) << module << ": dark hub";
    EXPECT_FALSE(Transparent(needle, 1, 13)) << module;
    EXPECT_TRUE(Transparent(needle, 0, 13)) << module;
    EXPECT_FALSE(Transparent(needle, 13, 1)) << module;
    EXPECT_TRUE(Transparent(needle, 13, 0)) << module;
    for (int y = 8; y <= 16; ++y) EXPECT_FALSE(Transparent(needle, 40, y)) << module << " shank row " << y;
    EXPECT_TRUE(Transparent(needle, 40, 7)) << module;
    EXPECT_TRUE(Transparent(needle, 40, 17)) << module;
  }
}

// --- Calibration marks on the faces ------------------------------------------

struct TableMark {
  const char* module;
  int x, y;  // a calibration table's point, in face pixels
};

void PrintTo(const TableMark& m, std::ostream* os) { *os << m.module << " (" << m.x << ", " << m.y << ")"; }

class CalibrationMark : public testing::TestWithParam<TableMark> {};

TEST_P(CalibrationMark, TablePointLiesOnAWhiteMark) {
  const TableMark& m = GetParam();
  const IndexedImage face = Load(m.module, 0x1000);
  EXPECT_TRUE(Bright(face, m.x, m.y)) << "colour " << int{face.At(m.x, m.y).r} << "," << int{face.At(m.x, m.y).g} << ","
                                      << int{face.At(m.x, m.y).b};
}

INSTANTIATE_TEST_SUITE_P(
    Tables, CalibrationMark,
    testing::Values(TableMark{"Tarsen", 203, 170}, TableMark{"Tarsen", 28, 154}, TableMark{"Belvan", 153, 289},
                    TableMark{"Belvan", 135, 30}, TableMark{"Belvan", 209, 272}, TableMark{"Belvix", 155, 291},
                    TableMark{"Belvix", 95, 272}, TableMark{"Belvix", 42, 98}, TableMark{"Belvix", 160, 26},
                    TableMark{"Belvix", 261, 73}, TableMark{"Belvix", 290, 175}, TableMark{"Belvix", 239, 262}));

// The mark runs along the ray from the pivot, not just through the point.
TEST(CalibrationMarkDirection, AirspeedMarksAreRadialThroughTheirPoints) {
  struct Case {
    const char* module;
    int x, y;
  };
  for (const Case c : {Case{"Belvan", 135, 30}, Case{"Belvan", 209, 272}, Case{"Belvix", 42, 98}, Case{"Belvix", 290, 175}}) {
    const IndexedImage face = Load(c.module, 0x1000);
    const double degrees = Direction(153, 154, c.x, c.y) * std::numbers::pi / 180.0;
    for (const double r : {118.0, 124.0, 132.0, 138.0}) {
      const int x = static_cast<int>(std::lround(153 + r * std::cos(degrees)));
      const int y = static_cast<int>(std::lround(154 + r * std::sin(degrees)));
      EXPECT_TRUE(Bright(face, x, y)) << c.module << " (" << c.x << ", " << c.y << ") at radius " << r;
    }
  }
}

// The altimeter has no table: its kilometre marks lie every 60 degrees from the
// pivot, 0 straight below.
TEST(AltimeterArtwork, KilometreMarksLieEverySixtyDegreesFromThePivot) {
  const IndexedImage face = Load("Pellum", 0x1000);
  for (int km = 0; km < 6; ++km) {
    const double degrees = (90.0 + 60.0 * km) * std::numbers::pi / 180.0;
    for (const double r : {115.0, 125.0, 135.0}) {
      const int x = static_cast<int>(std::lround(154 + r * std::cos(degrees)));
      const int y = static_cast<int>(std::lround(155 + r * std::sin(degrees)));
      EXPECT_TRUE(Bright(face, x, y)) << km << " km at radius " << r;
    }
  }
}

// Each printed number's ink, found within 15 degrees either side of where it
// belongs, is centred on its own angle from the ring's top.
TEST(AltimeterArtwork, MillibarNumbersStandAtThreeDegreesPerMillibar) {
  const IndexedImage ring = Load("Pellum", 0x2000);
  EXPECT_EQ(ring.At(5, 5), (Rgb{130, 130, 130}));
  EXPECT_EQ(ring.At(128, 127), (Rgb{130, 130, 130}));
  struct Case {
    int millibar;
    double degrees;  // clockwise from the ring's top
  };
  for (const Case c : {Case{1000, 142}, Case{960, 22}, Case{1010, 172}, Case{1070, 352}}) {
    double sum_sin = 0, sum_cos = 0;
    int count = 0;
    for (int y = 0; y < 256; ++y) {
      for (int x = 0; x < 256; ++x) {
        if (ring.At(x, y) != Rgb{32, 32, 32}) continue;
        const double dx = x - 128, dy = y - 127;
        const double r = std::hypot(dx, dy);
        if (r < 55 || r > 74) continue;
        double from_top = std::atan2(dx, -dy) * 180.0 / std::numbers::pi;
        double off = std::remainder(from_top - c.degrees, 360.0);
        if (std::abs(off) > 15) continue;
        sum_sin += std::sin(off * std::numbers::pi / 180.0);
        sum_cos += std::cos(off * std::numbers::pi / 180.0);
        ++count;
      }
    }
    ASSERT_GT(count, 20) << c.millibar << ": no ink near " << c.degrees << " degrees";
    EXPECT_NEAR(std::atan2(sum_sin, sum_cos) * 180.0 / std::numbers::pi, 0.0, 2.0) << c.millibar;
  }
}

TEST(AltimeterArtwork, MaskOpensOnlyInsideTheWindowInNearBlack) {
  const IndexedImage mask = Load("Pellum", 0x2003);
  const IndexedImage face = Load("Pellum", 0x1000);
  int left = 256, right = -1, top = 256, bottom = -1;
  for (int y = 0; y < 256; ++y) {
    for (int x = 0; x < 256; ++x) {
      const bool block = x >= 84 && x <= 162 && y >= 45 && y <= 75;
      if (!block) {
        EXPECT_TRUE(Transparent(mask, x, y)) << "(" << x << ", " << y << ")";
        continue;
      }
      if (mask.At(x, y) != Rgb{1, 1, 1}) continue;
      left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
      // Through the opening the face's own window is painted light.
      EXPECT_GT(Luminance(face.At(x + 30, y + 30)), 180) << "face window at (" << x + 30 << ", " << y + 30 << ")";
    }
  }
  EXPECT_NEAR(left, 87, 2);
  EXPECT_NEAR(right, 159, 2);
  EXPECT_NEAR(top, 50, 2);
  EXPECT_NEAR(bottom, 71, 2);
  // The bezel round the opening stays painted, not see-through.
  EXPECT_FALSE(Transparent(mask, (left + right) / 2, top - 3));
  EXPECT_NE(mask.At((left + right) / 2, top - 3), (Rgb{1, 1, 1}));
}

}  // namespace
}  // namespace glidepanel
