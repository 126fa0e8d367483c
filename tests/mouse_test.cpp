// Hit-testing of mouse areas: parents, children relative to their parent,
// half-open boxes, action flags and tooltips.
#include <gtest/gtest.h>

#include "mouse.h"

namespace glidepanel {
namespace {

std::uint32_t GAUGE_CALL Echo(const PixelPoint*, std::uint32_t flags) { return flags; }

// A whole-gauge parent with a knob split into two halves sharing column 30,
// and a second group whose children lie relative to its corner (100, 50).
MouseArea Areas[] = {
    {kAreaParent, {0, 0, 0, 0}, kCursorNone, 0xA001, 0, 0, nullptr, nullptr},
    {kAreaChild, {10, 10, 20, 20}, kCursorDownArrow, 0, kMouseLeftSingle | kMouseRepeat, 0, Echo, nullptr},
    {kAreaChild, {30, 10, 20, 20}, kCursorUpArrow, 0, kMouseLeftSingle, 0, Echo, nullptr},
    kEndOfParent,
    {kAreaParent, {100, 50, 40, 40}, kCursorNone, 0xA034, 0, 0, nullptr, nullptr},
    {kAreaChild, {0, 0, 40, 20}, kCursorUpArrow, 0, kMouseLeftSingle, 0, Echo, nullptr},
    kEndOfParent,
    kEndOfList,
};

TEST(MouseAreas, HitTestingAndTooltips) {
  MouseAreas mouse;
  mouse.Install(Areas, {200, 120});
  const struct {
    int x, y;
    int child;  // index in Areas, -1 none
    std::uint32_t tooltip;
  } cases[] = {
      {10, 10, 1, 0xA001},   // top-left corner belongs to the box
      {29, 29, 1, 0xA001},   // last pixel inside
      {30, 20, 2, 0xA001},   // the shared column belongs to the right-hand half only
      {49, 20, 2, 0xA001},
      {50, 20, -1, 0xA001},  // right edge is outside
      {20, 30, -1, 0xA001},  // bottom edge is outside
      {100, 50, 5, 0xA034},  // child relative to its parent's corner; the later group's tooltip
      {139, 69, 5, 0xA034},
      {120, 70, -1, 0xA034},
      {199, 119, -1, 0xA001},
      {200, 119, -1, 0},  // outside the gauge
      {-1, 0, -1, 0},
  };
  for (const auto& c : cases) {
    const auto hit = mouse.ChildAt(c.x, c.y, kMouseLeftSingle);
    EXPECT_EQ(hit ? hit->child_index : -1, c.child) << c.x << "," << c.y;
    EXPECT_EQ(mouse.TooltipAt(c.x, c.y), c.tooltip) << c.x << "," << c.y;
  }
}

TEST(MouseAreas, ActionMustMatchTheChildsFlags) {
  MouseAreas mouse;
  mouse.Install(Areas, {200, 120});
  EXPECT_FALSE(mouse.ChildAt(15, 15, 0x80000000));  // right button: no child takes it
  EXPECT_TRUE(mouse.ChildAt(15, 15, kMouseLeftSingle));
}

TEST(MouseAreas, NothingBeforeInstall) {
  const MouseAreas mouse;
  EXPECT_FALSE(mouse.ChildAt(15, 15, kMouseLeftSingle));
  EXPECT_EQ(mouse.TooltipAt(15, 15), 0u);
}

}  // namespace
}  // namespace glidepanel
