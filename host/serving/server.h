// The live panel on the network: civetweb serves the page, the API and a
// WebSocket (/live) that sends each viewer (viewer.h) what changed in the
// picture and the event log, and takes its mouse. The session is shared
// behind one lock. Time comes in through Tick from the caller's loop; the
// server reads no clock.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "session.h"
#include "viewer.h"

struct mg_context;

namespace glidepanel {

struct ServerOptions {
  std::string bind = "127.0.0.1";
  int port = 0;  // 0: any free port
};

class LiveServer {
 public:
  // Viewers watching at once; one more is refused its WebSocket.
  static constexpr std::size_t kMaxViewers = 32;
  // Worker threads kept for the page and the API besides the viewers'.
  static constexpr std::size_t kRequestThreads = 8;

  // Starts listening; throws std::runtime_error when the address cannot be bound.
  LiveServer(LiveSession& session, const ServerOptions& options, std::uint64_t now_ms);
  ~LiveServer();
  LiveServer(const LiveServer&) = delete;
  LiveServer& operator=(const LiveServer&) = delete;

  int Port() const;
  // Viewers connected now.
  std::size_t ViewerCount() const;
  // Steps the session to `now_ms` and sends what changed to every viewer.
  void Tick(std::uint64_t now_ms);
  // Calls `read` with the session, under the lock the viewers' requests take.
  void WithSession(const std::function<void(const LiveSession&)>& read);

  struct State;

 private:
  std::unique_ptr<State> state_;
  mg_context* context_ = nullptr;
};

// A file of the pages the server serves (the bench page at /, the cockpit at
// /cockpit, their scripts, manifest and icon), compiled in.
struct PageFile {
  std::string_view address, type, body;
};
// The file served at `address`, or nullptr.
const PageFile* FindPageFile(std::string_view address);

}  // namespace glidepanel
