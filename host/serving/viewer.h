// One WebSocket viewer of the live panel: what is on its way to it, and the
// thread that writes it into the socket, so a viewer that reads slowly holds
// up nobody but itself. The viewer answers each picture it has drawn with
// "drawn"; one that falls too far behind, pictures queued or sent but not yet
// drawn, is dropped. Counting what was drawn, not what the socket took, finds
// a stalled tab at once instead of after the system's socket buffers (tens of
// MB on loopback) have filled.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "picture_diff.h"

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

// A frame as it travels to a viewer, one binary WebSocket message: the count
// of rectangles (32 bits), then each as x, y, width, height (16 bits each),
// its PNG's length (32 bits) and the PNG; little-endian throughout.
std::string EncodeFrame(const std::vector<DirtyRect>& rects);
SharedMessage FrameMessage(const std::vector<DirtyRect>& rects);
SharedMessage TextMessage(std::string text);

class Viewer {
 public:
  // Pictures a viewer may have queued or in flight, not yet drawn; one more
  // and it is dropped.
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

 private:
  void Send();

  mg_connection* conn_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<SharedMessage> queue_;
  std::size_t behind_ = 0;  // pictures queued or sent, not yet drawn
  std::uint64_t answered_ms_ = 0;  // when it started or last said "drawn"
  bool closing_ = false, dropped_ = false;
  std::thread sender_;
};

}  // namespace glidepanel
