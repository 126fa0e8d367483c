#include "viewer.h"

#include <civetweb.h>

#include <algorithm>


namespace glidepanel {
namespace {

void Put16(std::string& out, int value) {
  out.push_back(static_cast<char>(value & 0xFF));
  out.push_back(static_cast<char>((value >> 8) & 0xFF));
}

int Write(mg_connection* conn, int opcode, const char* data, std::size_t size) {
  mg_lock_connection(conn);
  const int sent = mg_websocket_write(conn, opcode, data, size);
  mg_unlock_connection(conn);
  return sent;
}

}  // namespace

SharedMessage FrameMessage(int tile, std::string_view rects) {
  std::string bytes;
  bytes.reserve(2 + rects.size());
  Put16(bytes, tile);
  bytes.append(rects);
  return std::make_shared<const ViewerMessage>(ViewerMessage{true, std::move(bytes)});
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
    if (message->picture && ++behind_ > most_behind_) {
      dropped_ = true;  // too far behind: it gets nothing more
      queue_.clear();
    } else {
      queue_.push_back(std::move(message));
    }
  }
  wake_.notify_one();
}

void Viewer::Watch(const std::vector<ViewBox>& boxes) {
  tiles_.clear();
  for (const ViewBox& box : boxes) tiles_.push_back({box, true});
  const std::lock_guard lock(mutex_);
  most_behind_ = kMaxFramesBehind * std::max<std::size_t>(1, boxes.size());
}

void Viewer::Drawn(std::uint64_t now_ms) {
  const std::lock_guard lock(mutex_);
  if (behind_ > 0) --behind_;
  if (!dropped_) answered_ms_ = now_ms;  // once dropped, only its leaving counts
}

bool Viewer::Stalled(std::uint64_t now_ms, std::uint64_t timeout_ms) {
  const std::lock_guard lock(mutex_);
  return (dropped_ || behind_ > 0) && now_ms >= answered_ms_ + timeout_ms;
}

void Viewer::Send() {
  for (;;) {
    SharedMessage message;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [&] { return closing_ || dropped_ || !queue_.empty(); });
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
