// The table rule that turns a needle's value into its angle.
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "picture.h"

namespace glidepanel {
namespace {

constexpr PixelPoint kPivot{100, 100};

NonlinearityPoint At(int x, int y, double value) { return {{x, y}, value, 0}; }

// Screen y grows downward, so (100, 110), below the pivot, lies at 90 degrees clockwise.
TEST(DirectionDegrees, ClockwiseFromPlusXOnScreen) {
  const struct {
    PixelPoint point;
    double expected;
  } cases[] = {{{110, 100}, 0.0}, {{100, 110}, 90.0}, {{90, 100}, 180.0}, {{100, 90}, 270.0}, {{110, 110}, 45.0}};
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(DirectionDegrees(kPivot, c.point), c.expected);
}

struct TableCase {
  const char* name;
  std::vector<NonlinearityPoint> table;
  double value;
  double expected;
};

TEST(TableAngle, InterpolatesSweepsAndStops) {
  // Three o'clock to six to nine, values rising.
  const std::vector<NonlinearityPoint> half = {At(110, 100, 0), At(100, 110, 10), At(90, 100, 30)};
  // From nine o'clock clockwise through twelve to three, values falling.
  const std::vector<NonlinearityPoint> falling = {At(90, 100, 10), At(100, 90, 0), At(110, 100, -10)};
  // A full turn: first and last point coincide.
  const std::vector<NonlinearityPoint> full = {At(100, 90, 0), At(110, 100, 10), At(100, 90, 40)};
  // Both points sit at 270 degrees, so the table spans a whole turn for values 0 to 100. The value
  // 50 lands 180 degrees on, at 450, which is 90.
  const std::vector<NonlinearityPoint> two_point_turn = {At(100, 90, 0), At(100, 90, 100)};
  // End segments whose entries share one value: the needle holds there.
  const std::vector<NonlinearityPoint> still_ends = {At(110, 100, 0), At(100, 110, 0), At(90, 100, 30), At(100, 90, 30)};
  constexpr double kInfinity = std::numeric_limits<double>::infinity();
  // Value 20 is halfway from 10 (90 degrees) to 30 (180), giving 135. 40 carries the last
  // segment's 45 degrees per 10 on to 225, and -5 carries the first segment's 90 per 10 back to
  // 315. In the full turn, 0 to 10 sweeps 270 to 360 and 10 to 40 sweeps the remaining 270, so 25
  // lands halfway, at 495.
  const TableCase cases[] = {
      {"at an entry", half, 10, 90},
      {"between entries", half, 20, 135},
      {"first entry", half, 0, 0},
      {"falling values", falling, 5, 225},
      {"falling values at the end", falling, -10, 0},
      {"full turn, last segment", full, 25, 270 + 90 + 135},
      {"two coincident points sweep a full turn", two_point_turn, 50, 90},
      {"past the end goes on along the last segment", half, 40, 225},
      {"before the start goes back along the first segment", half, -5, 315},
      {"past the end stops where it would reach the start again", half, 1000, 0},
      {"before the start stops at the last entry", half, -1000, 180},
      {"a full-turn table stops at its last entry", full, 100, 270},
      {"a full-turn table stops at its first entry", full, -100, 270},
      {"an infinite value stops like a large one", half, kInfinity, 0},
      {"a still first segment holds an infinite value", still_ends, -kInfinity, 0},
      {"a still last segment holds an infinite value", still_ends, kInfinity, 270},
  };
  for (const auto& c : cases) {
    const double angle = TableAngle(c.table, kPivot, c.value);
    // Expected values such as 495 are folded into one turn before comparing.
    EXPECT_NEAR(angle, NormalizeDegrees(c.expected), 1e-9) << c.name;
  }
}

TEST(NormalizeDegrees, FoldsIntoOneTurn) {
  EXPECT_DOUBLE_EQ(NormalizeDegrees(-10), 350);
  EXPECT_DOUBLE_EQ(NormalizeDegrees(720), 0);
  EXPECT_DOUBLE_EQ(NormalizeDegrees(370), 10);
  // A tiny negative angle must not round up to a full 360.
  EXPECT_LT(NormalizeDegrees(-1e-15), 360.0);
}

}  // namespace
}  // namespace glidepanel
