#include "server.h"

#include <civetweb.h>

#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <stdexcept>

#include "api.h"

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
  if (const PageFile* file = FindPageFile(uri == "/index.html" ? "/" : uri)) {
    if (method != "GET") return Respond(conn, 405, "text/plain", std::string(uri) + " takes GET only"), 405;
    return Respond(conn, 200, std::string(file->type), file->body), 200;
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

// A new viewer gets the whole picture and the event log first, under the
// session's lock, so that the frames after it follow on exactly.
void ViewerReady(mg_connection* conn, void* data) {
  auto& state = *static_cast<LiveServer::State*>(data);
  auto viewer = std::make_unique<Viewer>(conn);
  const std::lock_guard session_lock(state.session_mutex);
  viewer->Enqueue(FrameMessage({state.session.Picture()}));
  if (std::string events = EventsJson(state.session, 0); !events.empty()) viewer->Enqueue(TextMessage(std::move(events)));
  viewer->Start();
  const std::lock_guard lock(state.viewers_mutex);
  state.viewers.emplace(conn, std::move(viewer));
}

// From a viewer: "drawn" for each picture it drew, or the mouse as JSON.
int ViewerData(mg_connection* conn, int opcode, char* data, std::size_t size, void* cbdata) {
  if ((opcode & 0xF) == MG_WEBSOCKET_OPCODE_CONNECTION_CLOSE) return 0;
  if ((opcode & 0xF) != MG_WEBSOCKET_OPCODE_TEXT) return 1;
  auto& state = *static_cast<LiveServer::State*>(cbdata);
  const std::string_view text(data, size);
  try {
    if (text == kDrawnMessage) {
      state.WithViewer(conn, [](Viewer& viewer) { viewer.Drawn(); });
    } else {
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

void LiveServer::Tick(std::uint64_t now_ms) {
  state_->now_ms = now_ms;
  const std::lock_guard lock(state_->session_mutex);
  const std::vector<DirtyRect> rects = state_->session.Step(now_ms);
  if (!rects.empty()) {
    state_->Broadcast(FrameMessage(rects));
  }
  if (std::string events = EventsJson(state_->session, state_->events_sent); !events.empty()) {
    state_->events_sent = state_->session.Trace().Log().back().number;
    state_->Broadcast(TextMessage(std::move(events)));
  }
}

void LiveServer::WithSession(const std::function<void(const LiveSession&)>& read) {
  const std::lock_guard lock(state_->session_mutex);
  read(state_->session);
}

}  // namespace glidepanel
