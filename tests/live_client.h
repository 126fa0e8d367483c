// What the live panel's tests do as a client: pictures pasted together from
// changed rectangles, panel pixels aimed at a gauge's face, HTTP requests and
// a WebSocket viewer, all on loopback.
#pragma once

#include <arpa/inet.h>
#include <civetweb.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "picture_diff.h"
#include "session.h"
#include "viewer.h"

namespace glidepanel {

// Draws changed rectangles over an opaque picture, as a viewer's canvas
// does: a fully transparent pixel leaves the one under it.
inline void Paste(std::vector<std::uint8_t>& picture, int width, const DirtyRect& rect) {
  for (int row = 0; row < rect.height; ++row)
    for (int column = 0; column < rect.width; ++column) {
      const std::uint8_t* from = &rect.rgba[(static_cast<std::size_t>(row) * rect.width + column) * 4];
      if (from[3] != 0) std::memcpy(&picture[(static_cast<std::size_t>(rect.y + row) * width + rect.x + column) * 4], from, 4);
    }
}

// The panel pixel where a click lands on `module` at face pixel (x, y).
inline std::pair<int, int> PanelPixelOf(const LiveSession& session, const std::string& module, int x, int y) {
  const Panel& panel = session.GetPanel();
  for (int py = 0; py < session.Height(); ++py)
    for (int px = 0; px < session.Width(); ++px)
      if (const auto hit = panel.GaugeAtPixel(px, py); hit && hit->module == module && hit->x == x && hit->y == y)
        return {px, py};
  ADD_FAILURE() << "no panel pixel lands on " << module << " (" << x << ", " << y << ")";
  return {0, 0};
}

struct HttpReply {
  int status = 0;
  std::string body;
};

// One HTTP/1.0 exchange over a plain socket.
inline HttpReply Http(int port, const std::string& method, const std::string& path, const std::string& body = {}) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  const std::string request = method + " " + path + " HTTP/1.0\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n" +
                              "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  EXPECT_EQ(send(fd, request.data(), request.size(), MSG_NOSIGNAL), static_cast<ssize_t>(request.size()));
  std::string reply;
  char buffer[65536];
  for (ssize_t got = 0; (got = recv(fd, buffer, sizeof buffer, 0)) > 0;) reply.append(buffer, static_cast<std::size_t>(got));
  close(fd);
  HttpReply parsed;
  if (reply.size() > 12) parsed.status = std::stoi(reply.substr(9, 3));
  if (const auto end = reply.find("\r\n\r\n"); end != std::string::npos) parsed.body = reply.substr(end + 4);
  return parsed;
}

// A WebSocket viewer that counts what it receives and, when it `answers`,
// says "drawn" to each picture as the page does.
struct Watcher {
  bool answers = true;
  std::atomic<int> frames{0}, full_pictures{0};
  std::atomic<bool> closed{false};
  mg_connection* conn = nullptr;
  std::mutex mutex;
  std::vector<std::string> texts;  // what came as text, in order
  // Each frame's header and first rectangle.
  struct Frame {
    int tile, count, x, y, w, h;
  };
  std::vector<Frame> tiles;
  int whole_width = 1432;  // a first rectangle this wide at (0, 0) alone is a whole picture

  static int Data(mg_connection* conn, int opcode, char* data, std::size_t size, void* self) {
    auto& watcher = *static_cast<Watcher*>(self);
    if ((opcode & 0xF) == MG_WEBSOCKET_OPCODE_TEXT) {
      const std::lock_guard lock(watcher.mutex);
      watcher.texts.emplace_back(data, size);
    }
    if ((opcode & 0xF) != MG_WEBSOCKET_OPCODE_BINARY || size < 12) return 1;
    std::uint16_t tile = 0, count = 0, x = 0, y = 0, w = 0, h = 0;
    std::memcpy(&tile, data, 2);
    std::memcpy(&count, data + 2, 2);
    for (auto [field, at] : {std::pair{&x, 4}, {&y, 6}, {&w, 8}, {&h, 10}}) std::memcpy(field, data + at, 2);
    {
      const std::lock_guard lock(watcher.mutex);
      watcher.tiles.push_back({tile, count, x, y, w, h});
    }
    ++watcher.frames;
    if (count == 1 && x == 0 && y == 0 && w == watcher.whole_width) ++watcher.full_pictures;
    if (watcher.answers)
      mg_websocket_client_write(conn, MG_WEBSOCKET_OPCODE_TEXT, kDrawnMessage.data(), kDrawnMessage.size());
    return 1;
  }
  static void Closed(const mg_connection*, void* self) { static_cast<Watcher*>(self)->closed = true; }

  void Connect(int port) {
    char error[256] = {};
    conn = mg_connect_websocket_client("127.0.0.1", port, 0, error, sizeof error, "/live", nullptr, Data, Closed, this);
    ASSERT_NE(conn, nullptr) << error;
  }
  void Send(const std::string& text) {
    mg_websocket_client_write(conn, MG_WEBSOCKET_OPCODE_TEXT, text.data(), text.size());
  }
  // Waits for a text reply holding `part`.
  bool Heard(const std::string& part) {
    for (int wait = 0; wait < 100; ++wait, usleep(20000)) {
      const std::lock_guard lock(mutex);
      for (const std::string& text : texts)
        if (text.find(part) != std::string::npos) return true;
    }
    return false;
  }
};

}  // namespace glidepanel
