/*
 * Packs dirty rectangles into binary WebSocket messages and feeds one viewer's socket from its own
 * sender thread. Enqueue and Drawn come from other threads and share the queue and the count of
 * undrawn pictures under one mutex. Send waits on the condition variable and writes each message
 * outside the lock.
 */
#include "viewer.h"

#include <civetweb.h>

#include "render.h"

namespace glidepanel {
namespace {

// Low byte first: 300 gives 0x2C, then 0x01.
void Put16(std::string& out, int value) {
  out.push_back(static_cast<char>(value & 0xFF));
  out.push_back(static_cast<char>((value >> 8) & 0xFF));
}
void Put32(std::string& out, std::size_t value) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

int Write(mg_connection* conn, int opcode, const char* data, std::size_t size) {
  // The connection lock keeps this write whole against any other writer on the same connection.
  mg_lock_connection(conn);
  const int sent = mg_websocket_write(conn, opcode, data, size);
  mg_unlock_connection(conn);
  return sent;
}

}  // namespace

// A 32-bit count; then, for each rectangle, x, y, width and height in 16 bits each, the PNG's
// length in 32 bits, and the PNG itself.
std::string EncodeFrame(const std::vector<DirtyRect>& rects) {
  std::string bytes;
  Put32(bytes, rects.size());
  for (const DirtyRect& rect : rects) {
    const std::vector<std::uint8_t> png = EncodePng(rect.width, rect.height, rect.rgba);
    for (const int v : {rect.x, rect.y, rect.width, rect.height}) Put16(bytes, v);
    Put32(bytes, png.size());
    bytes.append(png.begin(), png.end());
  }
  return bytes;
}

SharedMessage FrameMessage(const std::vector<DirtyRect>& rects) {
  return std::make_shared<const ViewerMessage>(ViewerMessage{true, EncodeFrame(rects)});
}

SharedMessage TextMessage(std::string text) {
  return std::make_shared<const ViewerMessage>(ViewerMessage{false, std::move(text)});
}

void Viewer::Start(std::uint64_t now_ms) {
  answered_ms_ = now_ms;
  sender_ = std::thread([this] { Send(); });
}

void Viewer::Stop() {
  {
    const std::lock_guard lock(mutex_);
    closing_ = true;
  }
  wake_.notify_one();
  if (sender_.joinable()) sender_.join();
}

void Viewer::Enqueue(SharedMessage message) {
  {
    const std::lock_guard lock(mutex_);
    if (dropped_ || closing_) return;
    // Only pictures count toward falling behind, so text never drops a viewer; the 17th undrawn
    // picture sets dropped_ and discards the queue.
    if (message->picture && ++behind_ > kMaxFramesBehind) {
      dropped_ = true;  // too far behind: it gets nothing more
      queue_.clear();
    } else {
      queue_.push_back(std::move(message));
    }
  }
  wake_.notify_one();
}

void Viewer::Drawn(std::uint64_t now_ms) {
  const std::lock_guard lock(mutex_);
  if (behind_ > 0) --behind_;
  if (!dropped_) answered_ms_ = now_ms;  // once dropped, only its leaving counts
}

bool Viewer::Stalled(std::uint64_t now_ms, std::uint64_t timeout_ms) {
  const std::lock_guard lock(mutex_);
  // Answered at 1000 with a 5000 timeout and one picture owed, the viewer is stalled from 6000 on.
  return (dropped_ || behind_ > 0) && now_ms >= answered_ms_ + timeout_ms;
}

void Viewer::Send() {
  for (;;) {
    SharedMessage message;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [&] { return closing_ || dropped_ || !queue_.empty(); });
      // Closing is checked before dropped, so a closed connection gets no close frame.
      if (closing_) return;
      if (dropped_) break;
      message = queue_.front();
      queue_.pop_front();
    }
    const int opcode = message->picture ? MG_WEBSOCKET_OPCODE_BINARY : MG_WEBSOCKET_OPCODE_TEXT;
    if (Write(conn_, opcode, message->bytes.data(), message->bytes.size()) <= 0)
      return;  // the socket failed: nothing more can reach it
  }
  // Dropped for falling behind: a close ("try again later") tells the page
  // to connect afresh, which brings it the whole picture again.
  constexpr char kTryAgainLater[] = {'\x03', '\xF5'};  // status 1013
  Write(conn_, MG_WEBSOCKET_OPCODE_CONNECTION_CLOSE, kTryAgainLater, sizeof kTryAgainLater);
}

}  // namespace glidepanel
