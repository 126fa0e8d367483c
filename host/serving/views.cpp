/*
 * Parses what a viewer asks for, bounds its tiles against the views every viewer already watches,
 * keeps one drawn view per distinct box across frames, and packs each frame's changed rectangles
 * into one binary message. ReadViewerAsk checks each tile through ReadTile and Whole. FitTiles
 * shrinks tiles with Capped and moves surplus pixel sizes onto existing ones with Nearest, then
 * checks the totals. LiveViews::Draw keeps one Kept per wanted box in kept_: it drops them all
 * when the panel serial changes, and when the reload serial changes it rebuilds each view and
 * renderer but keeps the diff. EncodeRects lays the rectangles out with Shelve, copies them with
 * Fill, and writes all numbers little-endian.
 */
#include "views.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <numeric>
#include <set>
#include <utility>

#include "frame_png.h"

namespace glidepanel {
namespace {

using nlohmann::json;

// Bound on asked pixel sides (1048576); Whole also clamps unsigned JSON numbers to one above it,
// so a huge value cannot wrap negative when cast to int64.
constexpr std::int64_t kMaxAskedSide = std::int64_t{1} << 20;  // larger is no screen at all

// Low byte first, then the high byte: 300 becomes 0x2C, 0x01. Bits above 16 are dropped.
void Put16(std::string& out, int value) {
  out.push_back(static_cast<char>(value & 0xFF));
  out.push_back(static_cast<char>((value >> 8) & 0xFF));
}
// Four bytes, least significant first.
void Put32(std::string& out, std::size_t value) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

// Throws ViewError naming the key when it is absent, is not an integer (1.0 counts as a float), or
// lies outside low to high inclusive. An unsigned value is first clamped to kMaxAskedSide + 1, so
// an oversized one is reported as 1048577 rather than as the value sent.
int Whole(const json& tile, const char* key, std::int64_t low, std::int64_t high) {
  const auto found = tile.find(key);
  if (found == tile.end()) throw ViewError(std::string("a tile needs \"") + key + "\"");
  if (!found->is_number_integer()) throw ViewError(std::string("a tile's \"") + key + "\" must be a whole number");
  const bool is_unsigned = found->is_number_unsigned();
  const std::int64_t value = is_unsigned ? static_cast<std::int64_t>(std::min<std::uint64_t>(found->get<std::uint64_t>(), kMaxAskedSide + 1))
                                         : found->get<std::int64_t>();
  if (value < low || value > high)
    throw ViewError(std::string("a tile's \"") + key + "\" is " + std::to_string(value) + ", outside " +
                    std::to_string(low) + " to " + std::to_string(high));
  return static_cast<int>(value);
}

// Unknown keys are refused first. Then x and y are read before width and height, because the
// bounds of those depend on them: in an 800-wide picture with x = 700, width must be 1 to 100.
// Pixel sides are only bounded here; Capped shrinks them later.
ViewBox ReadTile(const json& tile, int width, int height) {
  if (!tile.is_object()) throw ViewError("a tile must be an object");
  for (const auto& [key, value] : tile.items())
    if (key != "x" && key != "y" && key != "width" && key != "height" && key != "pixel_width" && key != "pixel_height")
      throw ViewError("a tile has no \"" + key + "\"");
  ViewBox box;
  box.x = Whole(tile, "x", 0, width - 1);
  box.y = Whole(tile, "y", 0, height - 1);
  box.width = Whole(tile, "width", 1, width - box.x);
  box.height = Whole(tile, "height", 1, height - box.y);
  box.pixel_width = Whole(tile, "pixel_width", 1, kMaxAskedSide);
  box.pixel_height = Whole(tile, "pixel_height", 1, kMaxAskedSide);
  return box;
}

// A side beyond the most, or drawn larger than the largest scale, shrinks
// the tile, keeping its shape.
ViewBox Capped(ViewBox box) {
  // Example: a box 10 wide shown 200 wide gives 8 * 10 / 200 = 0.4. A 8192 x 4096 tile gives 4096
  // / 8192 = 0.5, so it becomes 4096 x 2048.
  const double factor = std::min({1.0, static_cast<double>(kMaxViewSide) / std::max(box.pixel_width, box.pixel_height),
                                  static_cast<double>(kMaxViewScale) * box.width / box.pixel_width,
                                  static_cast<double>(kMaxViewScale) * box.height / box.pixel_height});
  if (factor >= 1.0) return box;
  // Each side is rounded, then held between 1 and kMaxViewSide, so a very thin tile keeps at least
  // one pixel.
  box.pixel_width = std::clamp(static_cast<int>(std::lround(box.pixel_width * factor)), 1, kMaxViewSide);
  box.pixel_height = std::clamp(static_cast<int>(std::lround(box.pixel_height * factor)), 1, kMaxViewSide);
  return box;
}

using Size = std::pair<int, int>;

Size SizeOf(const ViewBox& box) { return {box.pixel_width, box.pixel_height}; }

// Distance is the sum of the width and height differences. On a tie, min_element keeps the first
// in set order. FitTiles calls this only when sizes already holds kMaxViewSizes entries, so the
// set is never empty.
Size Nearest(const std::set<Size>& sizes, Size size) {
  const auto distance = [size](const Size& s) { return std::abs(s.first - size.first) + std::abs(s.second - size.second); };
  return *std::min_element(sizes.begin(), sizes.end(), [&](const Size& a, const Size& b) { return distance(a) < distance(b); });
}

// Where a frame's rectangles go in its one picture: on shelves, the tallest
// first, left to right, each shelf as wide as the widest rectangle or the
// side of a square of their whole area, whichever is more.
struct Atlas {
  // The width is fixed before anything is placed; the height is the sum of the shelves' heights.
  int width = 0, height = 0;
  std::vector<std::pair<int, int>> places;  // each rectangle's, in their order
};

// Example: rectangles 30x20, 10x10 and 10x10 have an area of 800, so the square side is 29 and the
// width is 30. The 30x20 goes to (0,0). The first 10x10 overflows onto a new shelf at (0,20), the
// next goes to (10,20), and the height is 30. No rectangles gives 0 x 0.
Atlas Shelve(const std::vector<DirtyRect>& rects) {
  Atlas atlas;
  double area = 0.0;
  for (const DirtyRect& rect : rects) {
    atlas.width = std::max(atlas.width, rect.width);
    area += static_cast<double>(rect.width) * rect.height;
  }
  atlas.width = std::max(atlas.width, static_cast<int>(std::ceil(std::sqrt(area))));
  std::vector<std::size_t> order(rects.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  // A stable sort, so rectangles of equal height keep their input order.
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return rects[a].height > rects[b].height; });
  atlas.places.resize(rects.size());
  int x = 0, shelf_top = 0, shelf_height = 0;
  for (const std::size_t i : order) {
    // The width is at least the widest rectangle, so each rectangle fits on an empty shelf.
    if (x + rects[i].width > atlas.width) {
      shelf_top += shelf_height;
      x = shelf_height = 0;
    }
    atlas.places[i] = {x, shelf_top};
    x += rects[i].width;
    shelf_height = std::max(shelf_height, rects[i].height);
  }
  atlas.height = shelf_top + shelf_height;
  return atlas;
}

// The rectangles' pixels in their places; the room between them is
// transparent, as the unchanged pixels within them are, and packs to as
// little (an opaque filler would save the alpha only where no rectangle has
// transparent pixels, and those are few: measured, 8 % more bytes a frame).
std::vector<std::uint8_t> Fill(const std::vector<DirtyRect>& rects, const Atlas& atlas) {
  const auto row_bytes = static_cast<std::size_t>(atlas.width) * 4;
  // Zero bytes are transparent black, which fills the room between rectangles.
  std::vector<std::uint8_t> rgba(row_bytes * static_cast<std::size_t>(atlas.height), 0);
  for (std::size_t i = 0; i < rects.size(); ++i) {
    const DirtyRect& rect = rects[i];
    const auto rect_row_bytes = static_cast<std::size_t>(rect.width) * 4;
    const auto [x, y] = atlas.places[i];
    // Copied row by row, because a rectangle's rows and the atlas's rows have different strides.
    // Each rectangle's rgba must hold width * height * 4 bytes.
    for (int row = 0; row < rect.height; ++row)
      std::copy_n(rect.rgba.data() + rect_row_bytes * static_cast<std::size_t>(row), rect_row_bytes,
                  rgba.data() + row_bytes * static_cast<std::size_t>(y + row) + static_cast<std::size_t>(x) * 4);
  }
  return rgba;
}

}  // namespace

ViewBox WholePicture(int width, int height) { return {0, 0, width, height, width, height}; }

// Text that fails to parse gives a discarded value, which is not an object, so it returns nothing.
// So does an object with neither key, leaving those messages to other readers. Once either key is
// present, any other key throws.
std::optional<ViewerAsk> ReadViewerAsk(std::string_view text, int width, int height) {
  const json message = json::parse(text, nullptr, false);
  if (!message.is_object() || (!message.contains("view") && !message.contains("ticks"))) return std::nullopt;
  ViewerAsk ask;
  for (const auto& [key, value] : message.items()) {
    if (key == "ticks") {
      if (!value.is_boolean()) throw ViewError("\"ticks\" must be true or false");
      ask.ticks = value.get<bool>();
    } else if (key == "view") {
      if (!value.is_object() || value.size() != 1 || !value.contains("tiles") || !value["tiles"].is_array())
        throw ViewError("a view is {\"tiles\": [...]}");
      const json& tiles = value["tiles"];
      // One to kMaxViewerTiles (8) tiles.
      if (tiles.empty() || tiles.size() > kMaxViewerTiles)
        throw ViewError("a view has 1 to " + std::to_string(kMaxViewerTiles) + " tiles, not " + std::to_string(tiles.size()));
      ask.tiles.emplace();
      for (const json& tile : tiles) ask.tiles->push_back(ReadTile(tile, width, height));
    } else {
      throw ViewError("a view message has no \"" + key + "\"");
    }
  }
  return ask;
}

// The boxes in others count as existing views and sizes. Each asked tile, once capped, also counts
// as a size for the tiles after it. The views set counts identical boxes once. Sizes come from the
// final tiles, so the kMaxViewSizes limit holds across all viewers.
std::vector<ViewBox> FitTiles(std::vector<ViewBox> asked, const std::vector<ViewBox>& others) {
  std::set<Size> sizes;
  std::set<ViewBox> views(others.begin(), others.end());
  for (const ViewBox& box : others) sizes.insert(SizeOf(box));
  for (ViewBox& box : asked) {
    box = Capped(box);
    if (!sizes.contains(SizeOf(box)) && sizes.size() >= kMaxViewSizes)
      std::tie(box.pixel_width, box.pixel_height) = Nearest(sizes, SizeOf(box));
    sizes.insert(SizeOf(box));
    views.insert(box);
  }
  if (views.size() > kMaxViews)
    throw ViewError("the server draws at most " + std::to_string(kMaxViews) + " distinct views for all viewers");
  std::int64_t pixels = 0;
  for (const ViewBox& box : views) pixels += std::int64_t{box.pixel_width} * box.pixel_height;
  // The limit is 2 * 4096 * 4096 = 33554432 pixels, summed over distinct views.
  if (pixels > kMaxViewPixels)
    throw ViewError("the views of all viewers together would be more than " + std::to_string(kMaxViewPixels) + " pixels");
  return asked;
}

std::string ViewJson(const std::vector<ViewBox>& tiles) {
  json list = json::array();
  for (const ViewBox& box : tiles)
    list.push_back({{"x", box.x}, {"y", box.y}, {"width", box.width}, {"height", box.height},
                    {"pixel_width", box.pixel_width}, {"pixel_height", box.pixel_height}});
  return json{{"view", {{"tiles", list}}}}.dump();
}

std::string ErrorJson(std::string_view reason) { return json{{"error", reason}}.dump(); }

// climb_ms is JSON null while the session has no averaged climb.
std::string TickJson(const LiveSession& session) {
  const std::optional<double> climb = session.AveragedClimbMps();
  return json{{"tick",
               {{"frame", session.Frames()},
                {"vs_ms", session.VerticalSpeedMps()},
                {"climb_ms", climb ? json(*climb) : json(nullptr)}}}}
      .dump();
}

// Order matters. A panel change clears everything first. A reload then rebuilds each remaining
// view but moves its diff across, so the next Changes compares against what viewers already hold.
// Unwanted views are pruned only after that.
std::map<ViewBox, ViewFrame> LiveViews::Draw(LiveSession& session, const std::map<ViewBox, bool>& wanted) {
  if (session.PanelSerial() != panel_serial_) {
    kept_.clear();
    panel_serial_ = session.PanelSerial();
  }
  if (session.ReloadSerial() != reload_serial_) {
    for (auto& [box, kept] : kept_) {
      auto diff = std::move(kept->diff);
      kept = std::make_unique<Kept>(box);
      kept->diff = std::move(diff);
    }
    reload_serial_ = session.ReloadSerial();
  }
  std::erase_if(kept_, [&](const auto& entry) { return !wanted.contains(entry.first); });
  std::map<ViewBox, ViewFrame> frames;
  for (const auto& [box, whole] : wanted) {
    auto& kept = kept_[box];
    const bool fresh = kept == nullptr;
    if (fresh) kept = std::make_unique<Kept>(box);
    session.Draw(kept->view, kept->renderer);
    ViewFrame& frame = frames[box];
    frame.changes = kept->diff.Changes(kept->view.Picture(), kept->view.Written());
    if (fresh) {  // its first changes are the whole view
      // Moved into a shared pointer that every viewer of the box can take. The changes are cleared
      // so the same pixels are not sent twice.
      frame.whole = std::make_shared<const DirtyRect>(std::move(frame.changes.front()));
      frame.changes.clear();
    } else if (whole) {
      // A view that already existed but is wanted whole gets a full cut as well as its changes.
      frame.whole = std::make_shared<const DirtyRect>(Cut(kept->view.Picture(), 0, 0, box.pixel_width, box.pixel_height));
    }
  }
  return frames;
}

// The header is 2 bytes plus 12 per rectangle, then 4 length bytes: for three rectangles, the
// length sits at offset 38.
std::string EncodeRects(const std::vector<DirtyRect>& rects) {
  const Atlas atlas = Shelve(rects);
  std::string bytes;
  Put16(bytes, static_cast<int>(rects.size()));
  for (std::size_t i = 0; i < rects.size(); ++i) {
    const DirtyRect& rect = rects[i];
    for (const int v : {rect.x, rect.y, rect.width, rect.height, atlas.places[i].first, atlas.places[i].second})
      Put16(bytes, v);
  }
  const std::size_t length_at = bytes.size();
  Put32(bytes, 0);
  // A lone rectangle is encoded from its own pixels, skipping the atlas copy. Shelve places it at
  // (0,0), so the written place still holds.
  if (rects.size() == 1)
    AppendFastPng(bytes, rects.front().width, rects.front().height, rects.front().rgba);
  else
    AppendFastPng(bytes, atlas.width, atlas.height, Fill(rects, atlas));
  // The PNG's length is known only after appending, so the four zero bytes are patched here,
  // little-endian.
  const std::size_t length = bytes.size() - length_at - 4;
  for (std::size_t i = 0; i < 4; ++i) bytes[length_at + i] = static_cast<char>((length >> (8 * i)) & 0xFF);
  return bytes;
}

}  // namespace glidepanel
