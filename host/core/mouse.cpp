/*
 * Hit-tests a gauge's mouse list by walking its records in order up to the end-of-list record.
 * Each child is read relative to the last parent before it, and an end-of-parent record drops that
 * parent. While no list is installed, every query answers empty.
 */
#include "mouse.h"

namespace glidepanel {

namespace {

bool Holds(const PixelBox& box, int x, int y) {
  // Half-open: the right and bottom edges belong to the neighbour.
  return x >= box.x && y >= box.y && x - box.x < box.width && y - box.y < box.height;
}

}  // namespace

void MouseAreas::Install(MouseArea* list, PixelSize face) {
  list_ = list;
  face_ = face;
}

PixelBox MouseAreas::ParentBox(const MouseArea& parent) const {
  const PixelBox& box = parent.box;
  // An all-zero parent box stands for the whole face: on a 200 by 150 face it becomes {0, 0, 200,
  // 150}.
  if (box.x == 0 && box.y == 0 && box.width == 0 && box.height == 0) return {0, 0, face_.width, face_.height};
  return box;
}

std::optional<MouseHit> MouseAreas::ChildAt(int x, int y, std::uint32_t action) const {
  if (list_ == nullptr) return std::nullopt;
  const MouseArea* parent = nullptr;
  bool parent_holds = false;
  for (int i = 0; list_[i].kind != kAreaEndOfList; ++i) {
    const MouseArea& area = list_[i];
    if (area.kind == kAreaParent) {
      parent = &area;
      const PixelBox box = ParentBox(area);
      parent_holds = Holds(box, x, y);
    } else if (area.kind == kAreaChild && parent != nullptr && parent_holds) {
      const PixelBox box = ParentBox(*parent);
      // Child boxes are relative to the parent's corner: with the parent at (10, 20), a click at
      // (15, 25) is tested against the child box at (5, 5).
      if (Holds(area.box, x - box.x, y - box.y) && (area.mouse_flags & action) != 0)
        return MouseHit{parent, &area, i};
    } else if (area.kind == kAreaEndOfParent) {
      parent = nullptr;
    }
  }
  return std::nullopt;
}

std::uint32_t MouseAreas::TooltipAt(int x, int y) const {
  if (list_ == nullptr) return 0;
  std::uint32_t tooltip = 0;
  for (int i = 0; list_[i].kind != kAreaEndOfList; ++i) {
    const MouseArea& area = list_[i];
    // Later parents overwrite earlier ones, so the last holding group wins; children's tooltips
    // are not read.
    if (area.kind == kAreaParent && area.tooltip != 0 && Holds(ParentBox(area), x, y)) tooltip = area.tooltip;
  }
  return tooltip;
}

std::vector<MouseAreas::AreaBox> MouseAreas::Boxes() const {
  std::vector<AreaBox> boxes;
  if (list_ == nullptr) return boxes;
  const MouseArea* parent = nullptr;
  for (int i = 0; list_[i].kind != kAreaEndOfList; ++i) {
    const MouseArea& area = list_[i];
    if (area.kind == kAreaParent) parent = &area;
    if (area.kind == kAreaEndOfParent) parent = nullptr;
    // Children without mouse flags are left out, since no action could reach them.
    if (area.kind != kAreaChild || parent == nullptr || area.mouse_flags == 0) continue;
    const PixelBox outer = ParentBox(*parent);
    boxes.push_back({{outer.x + area.box.x, outer.y + area.box.y, area.box.width, area.box.height}, area.cursor});
  }
  return boxes;
}

}  // namespace glidepanel
