// One WebSocket viewer of the live panel: what is on its way to it, and the
// thread that writes it into the socket, so a viewer that reads slowly holds
// up nobody but itself. The viewer answers each picture it has drawn with
// "drawn"; one that falls too far behind, pictures queued or sent but not yet
// drawn, is dropped. Counting what was drawn, not what the socket took, finds
// a stalled tab at once instead of after the system's socket buffers (tens of
// MB on loopback) have filled.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "panel.h"

struct mg_connection;

namespace glidepanel {

// What a viewer sends back, as text, for each picture it has drawn.
inline constexpr std::string_view kDrawnMessage = "drawn";

// One WebSocket message, shared by every viewer it goes to.
struct ViewerMessage {
  bool picture;  // binary: a frame; else text
  std::string bytes;
};
using SharedMessage = std::shared_ptr<const ViewerMessage>;

// A frame of one tile as it travels to a viewer, one binary WebSocket
// message: the tile's index (16 bits), then the tile's rectangles as
// EncodeRects (views.h) packs them; little-endian.
SharedMessage FrameMessage(int tile, std::string_view rects);
SharedMessage TextMessage(std::string text);

// A tile a viewer watches, and whether it still needs it whole (after it
// connected or asked for a new view) before any change of it can follow.
struct ViewerTile {
  ViewBox box;
  bool whole_due = true;
};

class Viewer {
 public:
  // Pictures of each tile a viewer may have queued or in flight, not yet
  // drawn; one more and it is dropped.
  static constexpr std::size_t kMaxFramesBehind = 16;

  explicit Viewer(mg_connection* conn) : conn_(conn) {}
  ~Viewer() { Stop(); }
  Viewer(const Viewer&) = delete;
  Viewer& operator=(const Viewer&) = delete;

  // Starts writing at `now_ms`; call once, after the first messages are queued.
  void Start(std::uint64_t now_ms);
  // Stops writing, once the connection has closed.
  void Stop();

  void Enqueue(SharedMessage message);
  void Drawn(std::uint64_t now_ms);
  // Whether it owes "drawn" for a picture and has answered nothing for
  // `timeout_ms`, or was dropped for falling behind: such a viewer is cut off.
  bool Stalled(std::uint64_t now_ms, std::uint64_t timeout_ms);

  // What it watches; the server keeps these under its lock of the viewers.
  std::vector<ViewerTile>& Tiles() { return tiles_; }
  void Watch(const std::vector<ViewBox>& boxes);
  bool ticks = false;  // wants the values the sound needs, each frame
  // Whole tiles cost the frame loop their packing: a viewer gets them at
  // most once a second, however often it changes its view.
  static constexpr std::uint64_t kWholeIntervalMs = 1000;
  std::uint64_t next_whole_ms = 0;

 private:
  void Send();

  mg_connection* conn_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<SharedMessage> queue_;
  std::size_t behind_ = 0;  // pictures queued or sent, not yet drawn
  std::uint64_t answered_ms_ = 0;  // when it started or last said "drawn"
  std::size_t most_behind_ = kMaxFramesBehind;
  std::vector<ViewerTile> tiles_;
  bool closing_ = false, dropped_ = false;
  std::thread sender_;
};

}  // namespace glidepanel
