#include "server.h"

#include <civetweb.h>

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <map>
#include <mutex>
#include <stdexcept>
#include <tuple>

#include "addresses.h"
#include "api.h"
#include "gate.h"
#include "panel_api.h"
#include "reload.h"

// system/openssl_compat.c: referenced so that it is loaded before civetweb
// looks for OpenSSL.
extern "C" int glidepanel_openssl_compat(void);
#include "views.h"

namespace glidepanel {
namespace {

// Every response of ours: never framed by another site's page, never taken
// for another type than it says, never cached, and no address (with a token in
// it) passed on as a referrer.
constexpr const char* kOwnHeaders =
    "Content-Security-Policy: frame-ancestors 'none'\r\nX-Content-Type-Options: nosniff\r\n"
    "Referrer-Policy: no-referrer";

void AddOwnHeaders(mg_connection* conn) {
  mg_response_header_add(conn, "Content-Security-Policy", "frame-ancestors 'none'", -1);
  mg_response_header_add(conn, "X-Content-Type-Options", "nosniff", -1);
  mg_response_header_add(conn, "Referrer-Policy", "no-referrer", -1);
  mg_response_header_add(conn, "Cache-Control", "no-store", -1);
}

void Respond(mg_connection* conn, int status, const std::string& type, std::string_view body) {
  mg_response_header_start(conn, status);
  mg_response_header_add(conn, "Content-Type", type.c_str(), -1);
  mg_response_header_add(conn, "Content-Length", std::to_string(body.size()).c_str(), -1);
  AddOwnHeaders(conn);
  mg_response_header_send(conn);
  mg_write(conn, body.data(), body.size());
}

std::string_view Header(const mg_connection* conn, const char* name) {
  const char* value = mg_get_header(conn, name);
  return value != nullptr ? value : "";
}

bool IsUpgrade(const mg_connection* conn) {
  return strcasecmp(std::string(Header(conn, "Upgrade")).c_str(), "websocket") == 0;
}

// A refusal: the library's status line and the reason as text, and the
// connection closed after it, so that nothing more of the request (a body
// still on its way, however slowly) is read.
// A WebSocket upgrade is refused by writing the answer whole: the library's
// response functions take the request for a WebSocket already and write no
// status line.
int Refuse(mg_connection* conn, int status, const std::string& reason) {
  if (!IsUpgrade(conn)) {
    mg_send_http_error(conn, status, "%s\n", reason.c_str());
    return status;
  }
  mg_printf(conn, "HTTP/1.1 %d %s\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: %zu\r\n"
            "Connection: close\r\n%s\r\n\r\n%s\n",
            status, mg_get_response_code_text(conn, status), reason.size() + 1, kOwnHeaders, reason.c_str());
  return status;
}

// The body, read within the deadline; nothing when it is longer than any
// request needs, arrives too slowly or ends before its declared length.
std::optional<std::string> ReadBody(mg_connection* conn) {
  const long long declared = mg_get_request_info(conn)->content_length;
  if (declared > static_cast<long long>(kMaxRequestBytes)) return std::nullopt;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(LiveServer::kBodyDeadlineMs);
  // A byte at a time: the library returns from a longer read only when all of
  // it has come, however slowly it trickles in.
  std::string body;
  for (char byte = 0; mg_read(conn, &byte, 1) == 1;) {
    body.push_back(byte);
    if (body.size() > kMaxRequestBytes || std::chrono::steady_clock::now() > deadline) return std::nullopt;
  }
  if (declared >= 0 && body.size() != static_cast<std::size_t>(declared)) return std::nullopt;  // cut short
  return body;
}

// How many times the request names a header: a second Content-Length, even
// an equal one, is how one request is smuggled inside another.
int HeaderCount(const mg_request_info& request, std::string_view name) {
  int count = 0;
  for (int i = 0; i < request.num_headers; ++i)
    if (strcasecmp(request.http_headers[i].name, std::string(name).c_str()) == 0) ++count;
  return count;
}

}  // namespace

struct LiveServer::State {
  explicit State(LiveSession& live) : session(live), editor(live) {}

  LiveSession& session;
  PanelEditor editor;  // guarded by session_mutex
  Wakeup input;
  std::mutex session_mutex;  // taken before viewers_mutex
  std::atomic<std::uint64_t> now_ms;
  std::mutex viewers_mutex;
  std::map<const mg_connection*, std::unique_ptr<Viewer>> viewers;
  // Every WebSocket accepted and not yet closed, and its socket, to cut it
  // off: counted from the moment it is accepted, before it is a viewer.
  std::map<const mg_connection*, int> sockets;
  std::uint64_t events_sent = 0;
  LiveViews views;  // drawn by Tick alone

  // Who may ask; set once the port is known, before which nothing passes.
  GateConfig gate;
  std::atomic<bool> gate_ready = false;
  int port = 0;

  struct TlsFiles {
    const ServerOptions* options = nullptr;
    std::string fault;
  } tls;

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
    input.Raise();
    if (reply.text.empty()) return;
    const SharedMessage message = TextMessage(std::move(reply.text));
    WithViewer(conn, [&](Viewer& viewer) { viewer.Enqueue(message); });
  }

  // A viewer that stopped answering is cut off at its socket: the library
  // would keep a connection that answers its pings open for ever. The socket
  // is shut down, not closed, and only while the connection is still open
  // (its close takes this lock first), so no other connection's is touched.
  void CutStalled(std::uint64_t now) {
    const std::lock_guard lock(viewers_mutex);
    for (auto& [conn, viewer] : viewers)
      if (viewer->Stalled(now, LiveServer::kDrawnTimeoutMs))
        if (const auto found = sockets.find(conn); found != sockets.end() && found->second >= 0) {
          shutdown(found->second, SHUT_RDWR);
          found->second = -1;
        }
  }

  // A view or ticks message, answered to that viewer alone; false when the
  // text is neither.
  bool ViewerAsks(const mg_connection* conn, std::string_view text) {
    // The panel's size is read under the session's lock: an edit may replace it.
    const std::lock_guard session_lock(session_mutex);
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

  // A new panel has its own size: every viewer watches its whole picture
  // again, told so, until it asks for another view. Under session_mutex.
  void PanelReplaced() {
    holder = nullptr;
    const ViewBox whole = WholePicture(session.Width(), session.Height());
    const SharedMessage told = TextMessage(ViewJson({whole}));
    const std::lock_guard lock(viewers_mutex);
    for (auto& [conn, viewer] : viewers) {
      viewer->Watch({whole});
      viewer->Enqueue(told);
    }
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

GateRequest GateFacts(const mg_connection* conn, const mg_request_info& request) {
  GateRequest facts;
  facts.method = request.request_method;
  facts.query = request.query_string != nullptr ? request.query_string : "";
  facts.host = Header(conn, "Host");
  facts.origin = Header(conn, "Origin");
  facts.content_type = Header(conn, "Content-Type");
  facts.authorization = Header(conn, "Authorization");
  facts.cookie = Header(conn, "Cookie");
  facts.websocket = IsUpgrade(conn);
  return facts;
}

// The browser opened the address with the token: the cookie keeps it from now
// on, and the address it goes on to is the clean one.
int SetTokenCookie(mg_connection* conn, const mg_request_info& request, const GateConfig& gate,
                   const std::string& query) {
  const std::string cookie = std::string(kTokenCookie) + "=" + gate.token +
                             "; HttpOnly; SameSite=Strict; Path=/; Max-Age=31536000" + (request.is_ssl ? "; Secure" : "");
  const std::string location = std::string(request.local_uri != nullptr ? request.local_uri : "/") + query;
  mg_response_header_start(conn, 303);
  mg_response_header_add(conn, "Set-Cookie", cookie.c_str(), -1);
  mg_response_header_add(conn, "Location", location.c_str(), -1);
  mg_response_header_add(conn, "Content-Length", "0", -1);
  AddOwnHeaders(conn);
  mg_response_header_send(conn);
  return 303;
}

// Every request and WebSocket upgrade passes here first: a non-zero return
// means it was answered (refused) and goes no further.
int BeginRequest(mg_connection* conn) {
  auto& state = *static_cast<LiveServer::State*>(mg_get_user_data(mg_get_context(conn)));
  const mg_request_info& request = *mg_get_request_info(conn);
  if (!state.gate_ready.load(std::memory_order_acquire)) return Refuse(conn, 503, "the server is starting");
  if (HeaderCount(request, "Content-Length") > 1 || HeaderCount(request, "Transfer-Encoding") > 0)
    return Refuse(conn, 400, "one Content-Length and no Transfer-Encoding, please");
  if (request.content_length > static_cast<long long>(kMaxRequestBytes))
    return Refuse(conn, 413, "the body is longer than 16 KiB");
  const GateVerdict verdict = CheckRequest(state.gate, GateFacts(conn, request));
  switch (verdict.kind) {
    case GateVerdict::Kind::kPass: return 0;
    case GateVerdict::Kind::kSetCookie: return SetTokenCookie(conn, request, state.gate, verdict.location);
    case GateVerdict::Kind::kRefuse: break;
  }
  return Refuse(conn, verdict.status, verdict.reason);
}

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
  if (!body) return Refuse(conn, 413, "the body is longer than 16 KiB, or did not arrive whole within 2 s");
  ApiResponse response;
  {
    const std::lock_guard lock(state.session_mutex);
    const std::uint64_t serial = state.session.PanelSerial();
    auto edited = state.editor.Handle(state.session, method, uri.substr(kApi.size()), *body);
    response = edited ? std::move(*edited) : HandleApi(state.session, method, uri.substr(kApi.size()), *body, state.now_ms.load());
    if (uri == "/api/mouse") state.holder = nullptr;  // the mouse over HTTP holds for no viewer
    if (state.session.PanelSerial() != serial) state.PanelReplaced();
  }
  if (method != "GET") state.input.Raise();
  PackPicture(response);
  Respond(conn, response.status, response.type, response.body);
  return response.status;
}

// Beyond the most viewers the server keeps worker threads for, a new one is
// turned away at once rather than left waiting for a thread. The count is
// taken and raised in one step, so connections arriving together cannot all
// pass it.
int AcceptViewer(const mg_connection* conn, void* data) {
  auto& state = *static_cast<LiveServer::State*>(data);
  const mg_request_info& request = *mg_get_request_info(conn);
  const std::lock_guard lock(state.viewers_mutex);
  if (state.sockets.size() >= LiveServer::kMaxViewers) {
    Refuse(const_cast<mg_connection*>(conn), 503, "too many viewers: try again later");
    return 1;
  }
  state.sockets[conn] = FindConnectionSocket(request.remote_addr, request.remote_port, state.port);
  return 0;
}

// A new viewer watches the whole picture at its own size until it asks for
// another view, and gets it whole with the next frame. The event log comes
// first, under the session's lock, so that the events after it follow on
// exactly.
void ViewerReady(mg_connection* conn, void* data) {
  auto& state = *static_cast<LiveServer::State*>(data);
  auto viewer = std::make_unique<Viewer>(conn);
  const std::lock_guard session_lock(state.session_mutex);
  viewer->Watch({WholePicture(state.session.Width(), state.session.Height())});
  if (std::string events = EventsJson(state.session, 0); !events.empty()) viewer->Enqueue(TextMessage(std::move(events)));
  viewer->Start(state.now_ms.load());
  const std::lock_guard lock(state.viewers_mutex);
  state.viewers.emplace(conn, std::move(viewer));
}

// From a viewer: "drawn" for each picture it drew, its view, whether it wants
// ticks, or the mouse as JSON, in single text frames; anything else, or
// anything longer than a viewer ever sends, closes the connection (returning
// 0 does).
int ViewerData(mg_connection* conn, int opcode, char* data, std::size_t size, void* cbdata) {
  constexpr int kFinal = 0x80;
  if ((opcode & 0xF) == MG_WEBSOCKET_OPCODE_CONNECTION_CLOSE) return 0;
  if (opcode != (kFinal | MG_WEBSOCKET_OPCODE_TEXT) || size > LiveServer::kMaxViewerMessage) return 0;
  auto& state = *static_cast<LiveServer::State*>(cbdata);
  const std::string_view text(data, size);
  try {
    if (text == kDrawnMessage) {
      state.WithViewer(conn, [&](Viewer& viewer) { viewer.Drawn(state.now_ms.load()); });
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
    state.sockets.erase(conn);
    const auto found = state.viewers.find(conn);
    if (found == state.viewers.end()) return;
    viewer = std::move(found->second);
    state.viewers.erase(found);
  }
  viewer->Stop();
}

}  // namespace

namespace {

// The certificate and key for HTTPS, loaded into the library's TLS context
// by us: it would otherwise want both in one file. A fault is kept for the
// message, since the library only says that starting failed.
int LoadTlsFiles(void* ssl_context, void* user_data) {
  auto& files = static_cast<LiveServer::State*>(user_data)->tls;
  auto* context = static_cast<SSL_CTX*>(ssl_context);
  const auto failed = [&](const std::filesystem::path& file) {
    char reason[256] = "";
    ERR_error_string_n(ERR_get_error(), reason, sizeof reason);
    files.fault = file.string() + ": " + reason;
    return -1;
  };
  if (SSL_CTX_use_certificate_chain_file(context, files.options->tls_cert.c_str()) != 1)
    return failed(files.options->tls_cert);
  if (SSL_CTX_use_PrivateKey_file(context, files.options->tls_key.c_str(), SSL_FILETYPE_PEM) != 1 ||
      SSL_CTX_check_private_key(context) != 1)
    return failed(files.options->tls_key);
  return 1;
}

}  // namespace

LiveServer::LiveServer(LiveSession& session, const ServerOptions& options, std::uint64_t now_ms)
    : state_(std::make_unique<State>(session)) {
  state_->now_ms = now_ms;
  const bool secure = !options.tls_cert.empty() && glidepanel_openssl_compat() == 1;
  mg_init_library(secure ? MG_FEATURES_WEBSOCKET | MG_FEATURES_TLS : MG_FEATURES_WEBSOCKET);
  const std::string ports = options.bind + ":" + std::to_string(options.port) + (secure ? "s" : "");
  // Each viewer keeps a worker thread for its WebSocket, and a few more serve
  // the page and the API; writes to a viewer that stopped reading give up
  // after the request timeout. A frame goes out as it is written, not held
  // back to fill a packet. No CORS: the library's default would allow
  // every origin.
  const std::string threads = std::to_string(kMaxViewers + kRequestThreads);
  const char* config[] = {"listening_ports", ports.c_str(), "num_threads", threads.c_str(), "request_timeout_ms", "5000",
                          "enable_websocket_ping_pong", "yes", "websocket_timeout_ms", "2000", "tcp_nodelay", "1",
                          "access_control_allow_origin", "", "access_control_allow_methods", "",
                          "access_control_allow_headers", "", "additional_header", kOwnHeaders, nullptr};
  mg_callbacks callbacks{};
  callbacks.begin_request = BeginRequest;
  if (secure) callbacks.init_ssl = LoadTlsFiles;
  state_->tls.options = &options;
  context_ = mg_start(&callbacks, state_.get(), config);
  if (context_ == nullptr) {
    mg_exit_library();
    const std::string& fault = state_->tls.fault;
    throw std::runtime_error(fault.empty() ? "cannot listen on " + ports : "HTTPS: " + fault);
  }
  state_->port = Port();
  state_->gate = GateFor(options.names, state_->port, secure, options.token);
  state_->gate_ready.store(true, std::memory_order_release);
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
void LiveServer::Tick(std::uint64_t now_ms, bool input) {
  State& state = *state_;
  state.now_ms = now_ms;
  state.CutStalled(now_ms);
  std::map<ViewBox, ViewFrame> frames;
  std::string events, tick;
  {
    const std::lock_guard lock(state.session_mutex);
    const bool ran = state.session.Step(now_ms, input) > 0;
    frames = state.views.Draw(state.session, state.Wanted(now_ms));
    events = EventsJson(state.session, state.events_sent);
    if (!events.empty()) state.events_sent = state.session.Trace().Log().back().number;
    if (ran) tick = TickJson(state.session);
  }
  state.Send(State::Pack(frames), now_ms);
  if (!events.empty()) state.Broadcast(TextMessage(std::move(events)));
  if (!tick.empty()) state.SendTick(tick);
}

LiveServer::NextTick LiveServer::Next() {
  const std::lock_guard lock(state_->session_mutex);
  const LiveSession& session = state_->session;
  return {session.NextFrameMs(), session.EarliestInputFrameMs(), session.SourceDelivers()};
}

Wakeup& LiveServer::Input() { return state_->input; }

std::vector<LoggedEvent> LiveServer::ReloadPlugins(const std::vector<std::string>& files, std::uint64_t wall_ms) {
  State& state = *state_;
  const std::lock_guard lock(state.session_mutex);
  const auto& gauges = state.session.GetHost().Gauges();
  std::vector<LoggedEvent> reloads;
  for (const std::string& file : files) {
    const std::optional<std::string> module = PluginModule(file);
    if (!module || std::none_of(gauges.begin(), gauges.end(), [&](const auto& gauge) { return gauge->Module() == *module; }))
      continue;
    state.session.Reload(*module, wall_ms);
    reloads.push_back(state.session.Trace().Reloads().at(*module));
  }
  if (!state.session.Holding()) state.holder = nullptr;
  return reloads;
}

void LiveServer::WithSession(const std::function<void(const LiveSession&)>& read) {
  const std::lock_guard lock(state_->session_mutex);
  read(state_->session);
}

}  // namespace glidepanel
