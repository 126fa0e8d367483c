// The views the live viewers watch. A viewer asks for tiles, each a box of the
// panel picture and the pixel size it is shown at; every distinct view is
// drawn once a frame, its changes found and packed once, and the same bytes
// go to every viewer of it. Sizes are bounded so that no viewer can make the
// server draw or keep more than a few screens' worth of pixels. Views nobody
// watches are let go, so a panel without viewers draws nothing.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "panel.h"
#include "picture_diff.h"
#include "render.h"
#include "session.h"

namespace glidepanel {

// A view request the server refuses; the message is one line.
class ViewError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline constexpr int kMaxViewSide = 4096;          // pixels, either way
// View pixels per picture pixel: the renderer keeps each gauge's layers at
// the view's scale, so a tiny box shown huge would keep huge layers.
inline constexpr int kMaxViewScale = 8;
inline constexpr std::size_t kMaxViewerTiles = 8;  // tiles of one viewer
inline constexpr std::size_t kMaxViewSizes = 8;    // distinct pixel sizes across all viewers
// All distinct views together, across all viewers: each keeps its picture,
// its backgrounds and what was last sent, and each is drawn every frame.
inline constexpr std::size_t kMaxViews = 16;
inline constexpr std::int64_t kMaxViewPixels = std::int64_t{2} * kMaxViewSide * kMaxViewSide;

// The one tile of a viewer that says nothing about its view: the whole
// picture at its own size.
ViewBox WholePicture(int width, int height);

// What a viewer's text asks besides "drawn" and the mouse.
struct ViewerAsk {
  std::optional<std::vector<ViewBox>> tiles;  // {"view": {"tiles": [...]}}
  std::optional<bool> ticks;                  // {"ticks": true}
};
// Reads a view or ticks message for a picture of `width` x `height`; nothing
// when the text is neither. Throws ViewError naming the fault of a bad one.
std::optional<ViewerAsk> ReadViewerAsk(std::string_view text, int width, int height);

// The tiles as they will be drawn, given the tiles every other viewer
// watches: a side beyond kMaxViewSide, or beyond kMaxViewScale times the
// box's, shrinks (the tile keeps its shape), a
// pixel size beyond the kMaxViewSizes in use becomes the nearest of those.
// Throws ViewError when all views together would pass kMaxViews or
// kMaxViewPixels.
std::vector<ViewBox> FitTiles(std::vector<ViewBox> asked, const std::vector<ViewBox>& others);
// {"view": {"tiles": [...]}}, as accepted.
std::string ViewJson(const std::vector<ViewBox>& tiles);
// {"error": reason}
std::string ErrorJson(std::string_view reason);
// {"tick": {"frame", "vs_ms", "climb_ms"}}: what the variometer's voice
// needs of the frame just run.
std::string TickJson(const LiveSession& session);

// What one frame brought a view.
struct ViewFrame {
  std::vector<DirtyRect> changes;           // since the last frame
  std::shared_ptr<const DirtyRect> whole;   // the whole view, when a viewer needs it
};

class LiveViews {
 public:
  // Draws each view of `wanted` (true: a viewer needs it whole) with the
  // session as it is, under the session's lock; views not wanted are let go,
  // and all of them once the session's panel is replaced (their pictures and
  // renderers were made for the old one). After a reload of a plug-in each
  // view is drawn afresh by a new renderer, and what its viewers get is
  // still only what changed.
  std::map<ViewBox, ViewFrame> Draw(LiveSession& session, const std::map<ViewBox, bool>& wanted);
  std::size_t Count() const { return kept_.size(); }

 private:
  struct Kept {
    explicit Kept(ViewBox box) : view(box) {}
    PanelView view;
    GaugeRenderer renderer;  // its caches are made for this view's scale
    PictureDiff diff;
  };
  std::map<ViewBox, std::unique_ptr<Kept>> kept_;
  std::uint64_t panel_serial_ = 0;  // of the panel the kept views show
  std::uint64_t reload_serial_ = 0;  // the reloads they have seen
};

// A view's rectangles as a frame's bytes after the tile index: their count
// (16 bits); each one's x, y, width and height in the view, and x and y in
// the frame's picture (16 bits each); then the length (32 bits) of one PNG
// that holds them all; little-endian. One picture a frame, however many
// rectangles: a browser decodes each picture on its own, at a cost that the
// many small rectangles of a turning needle would multiply. Each rectangle
// is drawn over the view as the viewer has it: a fully transparent pixel
// leaves the one under it.
std::string EncodeRects(const std::vector<DirtyRect>& rects);

}  // namespace glidepanel
