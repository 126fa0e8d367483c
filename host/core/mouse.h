// A gauge's mouse areas as the host keeps them: the module's static list, the
// face size it was laid out against, and whether it is registered. Hit-testing
// uses half-open boxes, so a column shared by two neighbours belongs to the
// right-hand (or lower) one only.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "gauge_module.h"

namespace glidepanel {

struct MouseHit {
  const MouseArea* parent = nullptr;
  const MouseArea* child = nullptr;  // null: no child's box holds the point
  int child_index = -1;               // index of the child record in the list
};

class MouseAreas {
 public:
  void Install(MouseArea* list, PixelSize face);
  void Register() { registered_ = true; }
  void Unregister() { registered_ = false; }
  bool Installed() const { return list_ != nullptr; }
  bool Registered() const { return registered_; }
  PixelSize Face() const { return face_; }

  // The first child, in list order, whose box holds the point and whose flags
  // include one of `action`'s bits.
  std::optional<MouseHit> ChildAt(int x, int y, std::uint32_t action) const;
  // The tooltip at the point: the last group in list order whose parent box
  // holds it and carries a tooltip; 0 for none.
  std::uint32_t TooltipAt(int x, int y) const;
  // Every child's box on the face, with the cursor it asks for: where a
  // viewer may point, for a touch that lands beside an area.
  struct AreaBox {
    PixelBox box;
    std::int32_t cursor;
  };
  std::vector<AreaBox> Boxes() const;

 private:
  PixelBox ParentBox(const MouseArea& parent) const;
  MouseArea* list_ = nullptr;
  PixelSize face_{};
  bool registered_ = false;
};

}  // namespace glidepanel
