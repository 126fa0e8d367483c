// The artwork tool's core: a picture is a resource number of a module, a size,
// the colours it must keep exactly, and a routine that paints it with cairo.
// Each module's source file adds its pictures to the registry (PictureSource); the tool paints
// every picture, reduces it to 256 colours and writes it as an 8-bit BMP.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "palette.h"

namespace artwork {

struct Picture {
  std::string module;    // the module's resource folder, e.g. "Orkelo"
  std::uint32_t number;  // resource number, e.g. 0x2003
  int width;
  int height;
  // Colours the gauge relies on exactly (a ball's grey, a mask's opening).
  // Each gets a palette entry of its own, and only pixels painted in exactly
  // that colour use it.
  std::vector<Rgb> exact_colours;
  // Paints on a fully transparent ARGB32 surface of width x height, in those
  // 1x pixels also for a sharper set (the surface larger, cairo's matrix
  // scaled: see ZoomedSurface). Whatever stays less than half covered becomes
  // transparent black.
  std::function<void(cairo_t*)> paint;
};

class Registry {
 public:
  void Add(Picture picture) { pictures_.push_back(std::move(picture)); }
  const std::vector<Picture>& Pictures() const { return pictures_; }

 private:
  std::vector<Picture> pictures_;
};

// The sets every picture is painted in: the 1x bitmap and the ones two and
// three times as large, for drawing sharper than the 1x one scaled up.
inline constexpr int kZooms[] = {1, 2, 3};
// Where a set lives beside the 1x pictures: "" for 1x, else "2x/", "3x/".
inline std::string SetFolder(int zoom) { return zoom == 1 ? "" : std::to_string(zoom) + "x/"; }

// How a module's source file hands in its pictures: one PictureSource at
// namespace scope in each, e.g. `const PictureSource kOrkeloPictures(AddOrkelo);`.
// The tool builds every source file of its folder, so a new module's artwork
// is one new file and is registered nowhere else.
using AddPictures = void (*)(Registry& registry);
class PictureSource {
 public:
  explicit PictureSource(AddPictures add);
};
// Every module's routine, in the order the sources were linked.
const std::vector<AddPictures>& PictureSources();

// Paints the default panel's window backgrounds as PNG files into `folder`,
// and the sharper sets of them into its 2x/ and 3x/; returns how many it wrote.
int WritePanelBackgrounds(const std::filesystem::path& folder);

}  // namespace artwork
