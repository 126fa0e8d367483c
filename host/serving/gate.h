// Who may use the live panel, decided for each request and WebSocket upgrade
// before anything else looks at it. The pilot leaves the server running for
// hours with a browser open on other sites, so:
//   - the request must name this server in Host: a page on another site that
//     made its own name resolve to 127.0.0.1 (DNS rebinding) names itself;
//   - a browser's Origin, when sent, must be this server's own: another
//     site's page may send requests here but not act nor read;
//   - a request that changes anything is JSON (a cross-site form or a
//     text/plain POST cannot be), and the CORS preflight is never answered;
//   - reachable from other machines, every request carries the access token:
//     once in the address (?token=, answered with a cookie and a redirect to
//     the clean address, so the token stays out of the history and any
//     referrer), then in the cookie, or as "Authorization: Bearer".
// Pure: the request's facts in, a verdict out.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace glidepanel {

struct GateConfig {
  std::vector<std::string> hosts;    // accepted Host values, "name:port" or "name", lower case
  std::vector<std::string> origins;  // accepted Origin values, "http://name:port"
  std::string token;                 // empty: no token needed (loopback)
};

// The parts of a request the gate reads; absent headers are empty.
struct GateRequest {
  std::string_view method, query;
  std::string_view host, origin, content_type, authorization, cookie;
  bool websocket = false;
};

struct GateVerdict {
  enum class Kind { kPass, kRefuse, kSetCookie };
  Kind kind = Kind::kPass;
  int status = 200;      // for kRefuse: 401, 403, 405, 415 or 421
  std::string reason;    // for kRefuse, one line
  std::string location;  // for kSetCookie: the query without the token ("" or "?a=b")
};

// The cookie that carries the token after the first visit.
inline constexpr std::string_view kTokenCookie = "glidepanel_token";

GateVerdict CheckRequest(const GateConfig& config, const GateRequest& request);

// The host names and origins of a server reachable as `names` on `port`;
// `secure` for https.
GateConfig GateFor(const std::vector<std::string>& names, int port, bool secure, std::string token);

// The query string without its `token` parameter ("" when nothing is left).
std::string QueryWithoutToken(std::string_view query);

}  // namespace glidepanel
