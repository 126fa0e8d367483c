// The live panel's HTTP API as plain functions of the session: a request
// (method, path, body) in, a response out. Every request body is read whole
// and checked before anything changes, so a bad request gets a 4xx with a
// one-line reason and leaves the session as it was. No networking here.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "session.h"

namespace glidepanel {

// Request bodies are small flat objects; anything longer is refused unread.
constexpr std::size_t kMaxRequestBytes = 16 * 1024;

// A hold asked for over HTTP lasts "ms", this long when not given, and never
// longer than kMaxHoldMs: no viewer is there to let go of it.
constexpr std::uint64_t kDefaultHoldMs = 1000;
constexpr std::uint64_t kMaxHoldMs = 10000;

struct ApiResponse {
  int status = 200;
  std::string type = "application/json";
  std::string body;  // for a 4xx, the reason, one line
  // A picture to send as PNG: packed by PackPicture into the body after the
  // session's lock is let go, so that no request holds up the frames.
  std::shared_ptr<const DirtyRect> picture = nullptr;
};
void PackPicture(ApiResponse& response);

// One API request; `now_ms` is the server's time for the mouse. Paths are
// those under /api/: "state", "variables", "mouse", "source", "light", "panel.png".
ApiResponse HandleApi(LiveSession& session, std::string_view method, std::string_view path, std::string_view body,
                      std::uint64_t now_ms);

// A mouse request a viewer sent over its WebSocket, the same JSON as the body
// of POST /api/mouse; its hold lasts until it releases or goes, or its "ms"
// when given. A hover is answered to that viewer alone with
// {"hover": {"tooltip", "cursor"}}, a bad request with {"error": reason}, the
// rest not at all (empty text); `holding` says whether the request started a
// hold (true) or ended one (false).
struct ViewerReply {
  std::string text;
  std::optional<bool> holding;
};
ViewerReply HandleViewerMouse(LiveSession& session, std::string_view body, std::uint64_t now_ms);

// Whether `value` is one a browser may set variable `id` to (the inputs' ranges).
bool Settable(std::uint32_t id, double value);

// The whole state: variables, what each gauge's elements show, the source,
// the light, the counters, the inputs the page offers, the event log and
// the last reload of each module's plug-in ("reloads", the latest last).
std::string StateJson(const LiveSession& session);

// The logged events numbered above `after`, as {"events": [...]}; empty text
// when there are none.
std::string EventsJson(const LiveSession& session, std::uint64_t after);

}  // namespace glidepanel
