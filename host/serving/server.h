// The live panel on the network: civetweb serves the page, the API and a
// WebSocket (/live) that sends each viewer (viewer.h) what changed in the
// picture and the event log, and takes its mouse. The session is shared
// behind one lock. Time comes in through Tick from the caller's loop; the
// server reads no clock.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "session.h"
#include "wakeup.h"
#include "viewer.h"

struct mg_context;

namespace glidepanel {

struct ServerOptions {
  std::string bind = "127.0.0.1";
  int port = 0;  // 0: any free port
  // The names a browser may call the server by (the Host it sends), and the
  // access token every request must carry (empty: none, on loopback).
  std::vector<std::string> names = {"127.0.0.1", "localhost"};
  std::string token;
  // HTTPS with this certificate (chain) and key, both PEM; empty: HTTP.
  std::filesystem::path tls_cert, tls_key;
};

class LiveServer {
 public:
  // Viewers watching at once; one more is refused its WebSocket, decided
  // where the connection is accepted so that no timing lets more in.
  static constexpr std::size_t kMaxViewers = 32;
  // A viewer that owes "drawn" for a picture this long is cut off: a tab that
  // stopped reading or drawing must not keep its place and thread.
  static constexpr std::uint64_t kDrawnTimeoutMs = 5000;
  // A viewer only ever sends "drawn", its view and the mouse: a longer
  // message is not one of ours, and closes its connection.
  static constexpr std::size_t kMaxViewerMessage = 4096;
  // A request's body must arrive whole within this time.
  static constexpr int kBodyDeadlineMs = 2000;
  // Worker threads kept for the page and the API besides the viewers'.
  static constexpr std::size_t kRequestThreads = 8;

  // Starts listening; throws std::runtime_error when the address cannot be
  // bound or the certificate or key cannot be used.
  LiveServer(LiveSession& session, const ServerOptions& options, std::uint64_t now_ms);
  ~LiveServer();
  LiveServer(const LiveServer&) = delete;
  LiveServer& operator=(const LiveServer&) = delete;

  int Port() const;
  // Viewers connected now.
  std::size_t ViewerCount() const;
  // Steps the session to `now_ms` and sends what changed to every viewer;
  // `input`: new input has come (LiveSession::Step).
  void Tick(std::uint64_t now_ms, bool input = false);
  // When Tick is wanted next: at `due_ms` at the latest, and from
  // `input_ms` on as soon as new input comes: the pilot's hand (the server
  // raises Input() for it) or, when `source_delivers`, a datagram of the
  // source in use.
  struct NextTick {
    std::uint64_t due_ms = 0, input_ms = 0;
    bool source_delivers = false;
  };
  NextTick Next();
  // Raised by every mouse action and API request that changes the panel.
  Wakeup& Input();
  // Puts new builds of plug-ins in place (LiveSession::Reload), each file
  // name NAME.so of a loaded module; other names are let be. `wall_ms`, the
  // time of day, goes into the log for the pilot. Every viewer goes on
  // watching its views, and gets what the reload changed with the next Tick.
  // Returns the reloads as logged.
  std::vector<LoggedEvent> ReloadPlugins(const std::vector<std::string>& files, std::uint64_t wall_ms);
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
