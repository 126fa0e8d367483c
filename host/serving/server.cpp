#include "server.h"

#include <civetweb.h>

#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <stdexcept>
#include <tuple>

#include "api.h"
#include "views.h"

namespace glidepanel {
namespace {

void Respond(mg_connection* conn, int status, const std::string& type, std::string_view body) {
  mg_response_header_start(conn, status);
  mg_response_header_add(conn, "Content-Type", type.c_str(), -1);
  mg_response_header_add(conn, "Content-Length", std::to_string(body.size()).c_str(), -1);
  mg_response_header_add(conn, "Cache-Control", "no-store", -1);
  mg_response_header_send(conn);
  mg_write(conn, body.data(), body.size());
}

// The body, or nothing when it is longer than any request needs.
std::optional<std::string> ReadBody(mg_connection* conn) {
  const long long declared = mg_get_request_info(conn)->content_length;
  if (declared > static_cast<long long>(kMaxRequestBytes)) return std::nullopt;
  std::string body;
  char buffer[4096];
  for (int got = 0; (got = mg_read(conn, buffer, sizeof buffer)) > 0;) {
    body.append(buffer, static_cast<std::size_t>(got));
    if (body.size() > kMaxRequestBytes) return std::nullopt;
  }
  return body;
}

}  // namespace

struct LiveServer::State {
  explicit State(LiveSession& live) : session(live) {}

  LiveSession& session;
  std::mutex session_mutex;  // taken before viewers_mutex
  std::atomic<std::uint64_t> now_ms;
  std::mutex viewers_mutex;
  std::map<const mg_connection*, std::unique_ptr<Viewer>> viewers;
  std::uint64_t events_sent = 0;
  LiveViews views;  // drawn by Tick alone

  // The viewer whose hold on a knob is running, if one is: its hold ends
  // when it goes. Guarded by session_mutex.
  const mg_connection* holder = nullptr;

  void Broadcast(const SharedMessage& message) {
    const std::lock_guard lock(viewers_mutex);
    for (auto& [conn, viewer] : viewers) viewer->Enqueue(message);
  }

  template <typename Action>
  void WithViewer(const mg_connection* conn, Action action) {
    const std::lock_guard lock(viewers_mutex);
    if (const auto found = viewers.find(conn); found != viewers.end()) action(*found->second);
  }

  // The mouse from a viewer's socket; the answer goes back to it alone.
  void ViewerMouse(const mg_connection* conn, std::string_view body) {
    ViewerReply reply;
    {
      const std::lock_guard lock(session_mutex);
      reply = HandleViewerMouse(session, body, now_ms.load());
      if (reply.holding) holder = *reply.holding ? conn : nullptr;
    }
    if (reply.text.empty()) return;
    const SharedMessage message = TextMessage(std::move(reply.text));
    WithViewer(conn, [&](Viewer& viewer) { viewer.Enqueue(message); });
  }

  // A view or ticks message, answered to that viewer alone; false when the
  // text is neither.
  bool ViewerAsks(const mg_connection* conn, std::string_view text) {
    const std::lock_guard lock(viewers_mutex);
    const auto found = viewers.find(conn);
    if (found == viewers.end()) return true;
    Viewer& viewer = *found->second;
    std::string reply;
    try {
      const std::optional<ViewerAsk> ask = ReadViewerAsk(text, session.Width(), session.Height());
      if (!ask) return false;
      if (ask->tiles) {
        std::vector<ViewBox> others;
        for (const auto& [other, watching] : viewers)
          if (other != conn)
            for (const ViewerTile& tile : watching->Tiles()) others.push_back(tile.box);
        const std::vector<ViewBox> tiles = FitTiles(*ask->tiles, others);
        viewer.Watch(tiles);
        reply = ViewJson(tiles);
      }
      if (ask->ticks) viewer.ticks = *ask->ticks;
    } catch (const ViewError& error) {
      reply = ErrorJson(error.what());
    }
    if (!reply.empty()) viewer.Enqueue(TextMessage(std::move(reply)));
    return true;
  }

  // Every view some viewer watches, true where one needs it whole now.
  std::map<ViewBox, bool> Wanted(std::uint64_t now) {
    std::map<ViewBox, bool> wanted;
    const std::lock_guard lock(viewers_mutex);
    for (const auto& [conn, viewer] : viewers)
      for (const ViewerTile& tile : viewer->Tiles())
        wanted[tile.box] |= tile.whole_due && now >= viewer->next_whole_ms;
    return wanted;
  }

  // A frame's views packed, each once for all its viewers.
  struct Packed {
    std::string changes, whole;  // the rectangles after the tile index; empty: none
  };
  static std::map<ViewBox, Packed> Pack(const std::map<ViewBox, ViewFrame>& frames) {
    std::map<ViewBox, Packed> packed;
    for (const auto& [box, frame] : frames) {
      Packed& out = packed[box];
      if (!frame.changes.empty()) out.changes = EncodeRects(frame.changes);
      if (frame.whole) out.whole = EncodeRects({*frame.whole});
    }
    return packed;
  }

  // Each viewer its tiles' frames: a tile that is due whole gets it whole (or
  // waits for the next frame), the others what changed. A message is made
  // once for each view and tile index.
  void Send(const std::map<ViewBox, Packed>& packed, std::uint64_t now) {
    std::map<std::tuple<ViewBox, int, bool>, SharedMessage> made;
    const auto message = [&](const ViewBox& box, int index, bool whole, const std::string& rects) {
      SharedMessage& kept = made[{box, index, whole}];
      if (kept == nullptr) kept = FrameMessage(index, rects);
      return kept;
    };
    const std::lock_guard lock(viewers_mutex);
    for (auto& [conn, viewer] : viewers) {
      int index = 0;
      for (ViewerTile& tile : viewer->Tiles()) {
        const auto found = packed.find(tile.box);
        if (found != packed.end() && tile.whole_due && !found->second.whole.empty()) {
          viewer->Enqueue(message(tile.box, index, true, found->second.whole));
          tile.whole_due = false;
          viewer->next_whole_ms = now + Viewer::kWholeIntervalMs;
        } else if (found != packed.end() && !tile.whole_due && !found->second.changes.empty()) {
          viewer->Enqueue(message(tile.box, index, false, found->second.changes));
        }
        ++index;
      }
    }
  }

  void SendTick(const std::string& tick) {
    const SharedMessage message = TextMessage(tick);
    const std::lock_guard lock(viewers_mutex);
    for (auto& [conn, viewer] : viewers)
      if (viewer->ticks) viewer->Enqueue(message);
  }

  // A tab closed with the button down must not leave the knob turning.
  void ReleaseHeldBy(const mg_connection* conn) {
    const std::lock_guard lock(session_mutex);
    if (holder != conn) return;
    session.Mouse(MouseAction::kRelease, 0, 0, now_ms.load());
    holder = nullptr;
  }
};

namespace {

int ServeRequest(mg_connection* conn, LiveServer::State& state);

// civetweb calls in from C: nothing may be thrown through it.
int HandleRequest(mg_connection* conn, void* data) {
  try {
    return ServeRequest(conn, *static_cast<LiveServer::State*>(data));
  } catch (const std::exception& error) {
    Respond(conn, 500, "text/plain", error.what());
    return 500;
  }
}

int ServeRequest(mg_connection* conn, LiveServer::State& state) {
  const mg_request_info& request = *mg_get_request_info(conn);
  const std::string_view uri = request.local_uri != nullptr ? request.local_uri : "";
  const std::string_view method = request.request_method;
  if (uri == "/" || uri == "/index.html") {
    if (method != "GET") return Respond(conn, 405, "text/plain", "/ takes GET only"), 405;
    return Respond(conn, 200, "text/html; charset=utf-8", LivePage()), 200;
  }
  constexpr std::string_view kApi = "/api/";
  if (!uri.starts_with(kApi)) return Respond(conn, 404, "text/plain", "no such page"), 404;
  const std::optional<std::string> body = ReadBody(conn);
  if (!body) return Respond(conn, 413, "text/plain", "the body is longer than 16 KiB"), 413;
  ApiResponse response;
  {
    const std::lock_guard lock(state.session_mutex);
    response = HandleApi(state.session, method, uri.substr(kApi.size()), *body, state.now_ms.load());
    if (uri == "/api/mouse") state.holder = nullptr;  // the mouse over HTTP holds for no viewer
  }
  PackPicture(response);
  Respond(conn, response.status, response.type, response.body);
  return response.status;
}

// Beyond the most viewers the server keeps worker threads for, a new one is
// turned away at once rather than left waiting for a thread.
int AcceptViewer(const mg_connection*, void* data) {
  auto& state = *static_cast<LiveServer::State*>(data);
  const std::lock_guard lock(state.viewers_mutex);
  return state.viewers.size() < LiveServer::kMaxViewers ? 0 : 1;
}

// A new viewer watches the whole picture at its own size until it asks for
// another view, and gets it whole with the next frame. The event log comes
// first, under the session's lock, so that the events after it follow on
// exactly.
void ViewerReady(mg_connection* conn, void* data) {
  auto& state = *static_cast<LiveServer::State*>(data);
  auto viewer = std::make_unique<Viewer>(conn);
  viewer->Watch({WholePicture(state.session.Width(), state.session.Height())});
  const std::lock_guard session_lock(state.session_mutex);
  if (std::string events = EventsJson(state.session, 0); !events.empty()) viewer->Enqueue(TextMessage(std::move(events)));
  viewer->Start();
  const std::lock_guard lock(state.viewers_mutex);
  state.viewers.emplace(conn, std::move(viewer));
}

// From a viewer: "drawn" for each picture it drew, its view, whether it wants
// ticks, or the mouse as JSON.
int ViewerData(mg_connection* conn, int opcode, char* data, std::size_t size, void* cbdata) {
  if ((opcode & 0xF) == MG_WEBSOCKET_OPCODE_CONNECTION_CLOSE) return 0;
  if ((opcode & 0xF) != MG_WEBSOCKET_OPCODE_TEXT) return 1;
  auto& state = *static_cast<LiveServer::State*>(cbdata);
  const std::string_view text(data, size);
  try {
    if (text == kDrawnMessage) {
      state.WithViewer(conn, [](Viewer& viewer) { viewer.Drawn(); });
    } else if (!state.ViewerAsks(conn, text)) {
      state.ViewerMouse(conn, text);
    }
  } catch (const std::exception&) {
    return 0;  // nothing may be thrown into civetweb: the viewer is closed instead
  }
  return 1;
}

void ViewerClosed(const mg_connection* conn, void* data) {
  auto& state = *static_cast<LiveServer::State*>(data);
  state.ReleaseHeldBy(conn);
  std::unique_ptr<Viewer> viewer;
  {
    const std::lock_guard lock(state.viewers_mutex);
    const auto found = state.viewers.find(conn);
    if (found == state.viewers.end()) return;
    viewer = std::move(found->second);
    state.viewers.erase(found);
  }
  viewer->Stop();
}

}  // namespace

LiveServer::LiveServer(LiveSession& session, const ServerOptions& options, std::uint64_t now_ms)
    : state_(std::make_unique<State>(session)) {
  state_->now_ms = now_ms;
  mg_init_library(MG_FEATURES_WEBSOCKET);
  const std::string ports = options.bind + ":" + std::to_string(options.port);
  // Each viewer keeps a worker thread for its WebSocket, and a few more serve
  // the page and the API; writes to a viewer that stopped reading give up
  // after the request timeout.
  const std::string threads = std::to_string(kMaxViewers + kRequestThreads);
  const char* config[] = {"listening_ports", ports.c_str(), "num_threads", threads.c_str(), "request_timeout_ms", "5000",
                          "enable_websocket_ping_pong", "yes", "websocket_timeout_ms", "10000", nullptr};
  mg_callbacks callbacks{};
  context_ = mg_start(&callbacks, nullptr, config);
  if (context_ == nullptr) {
    mg_exit_library();
    throw std::runtime_error("cannot listen on " + ports);
  }
  mg_set_request_handler(context_, "/", HandleRequest, state_.get());
  mg_set_websocket_handler(context_, "/live", AcceptViewer, ViewerReady, ViewerData, ViewerClosed, state_.get());
}

LiveServer::~LiveServer() {
  mg_stop(context_);
  mg_exit_library();
}

int LiveServer::Port() const {
  mg_server_port port{};
  return mg_get_server_ports(context_, 1, &port) == 1 ? port.port : 0;
}

std::size_t LiveServer::ViewerCount() const {
  const std::lock_guard lock(state_->viewers_mutex);
  return state_->viewers.size();
}

// The session's lock is held for the host's frames and the drawing; the
// packing of the pictures, the slow part, runs after it, so that requests
// and the mouse wait for neither.
void LiveServer::Tick(std::uint64_t now_ms) {
  State& state = *state_;
  state.now_ms = now_ms;
  std::map<ViewBox, ViewFrame> frames;
  std::string events, tick;
  {
    const std::lock_guard lock(state.session_mutex);
    const bool ran = state.session.Step(now_ms) > 0;
    frames = state.views.Draw(state.session, state.Wanted(now_ms));
    events = EventsJson(state.session, state.events_sent);
    if (!events.empty()) state.events_sent = state.session.Trace().Log().back().number;
    if (ran) tick = TickJson(state.session);
  }
  state.Send(State::Pack(frames), now_ms);
  if (!events.empty()) state.Broadcast(TextMessage(std::move(events)));
  if (!tick.empty()) state.SendTick(tick);
}

}  // namespace glidepanel
