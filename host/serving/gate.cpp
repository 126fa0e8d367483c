#include "gate.h"

#include <algorithm>
#include <cctype>

namespace glidepanel {
namespace {

std::string Lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

bool Listed(const std::vector<std::string>& list, std::string_view value) {
  return std::find(list.begin(), list.end(), Lower(value)) != list.end();
}

// Compares in a time that does not depend on where the first difference is.
bool SameSecret(std::string_view given, std::string_view secret) {
  if (given.size() != secret.size()) return false;
  unsigned char differ = 0;
  for (std::size_t i = 0; i < secret.size(); ++i)
    differ = static_cast<unsigned char>(differ | (given[i] ^ secret[i]));
  return differ == 0;
}

// Calls `each(name, value, pair)` for every `name=value` (or bare `name`) of a
// list split by `separator`.
template <typename Each>
void ForEachPair(std::string_view list, char separator, Each each) {
  while (!list.empty()) {
    const std::size_t end = std::min(list.find(separator), list.size());
    const std::string_view pair = Trim(list.substr(0, end));
    const std::size_t equals = std::min(pair.find('='), pair.size());
    if (!pair.empty()) each(pair.substr(0, equals), pair.substr(std::min(equals + 1, pair.size())), pair);
    list.remove_prefix(std::min(end + 1, list.size()));
  }
}

std::string_view Find(std::string_view list, char separator, std::string_view name) {
  std::string_view found;
  ForEachPair(list, separator, [&](std::string_view key, std::string_view value, std::string_view) {
    if (key == name) found = value;
  });
  return found;
}

GateVerdict Refuse(int status, std::string reason) {
  return {GateVerdict::Kind::kRefuse, status, std::move(reason), {}};
}

// The token check: kPass when one of the three places holds it.
GateVerdict CheckToken(const GateConfig& config, const GateRequest& request) {
  if (config.token.empty()) return {};
  const std::string_view in_query = Find(request.query, '&', "token");
  if (!in_query.empty()) {
    if (!SameSecret(in_query, config.token)) return Refuse(401, "the access token is wrong");
    // A browser opening the address: the cookie carries the token from now
    // on. Other clients (and a WebSocket) just use it.
    if (request.method == "GET" && !request.websocket)
      return {GateVerdict::Kind::kSetCookie, 303, {}, QueryWithoutToken(request.query)};
    return {};
  }
  constexpr std::string_view kBearer = "Bearer ";
  if (request.authorization.starts_with(kBearer) &&
      SameSecret(Trim(request.authorization.substr(kBearer.size())), config.token))
    return {};
  if (SameSecret(Find(request.cookie, ';', kTokenCookie), config.token)) return {};
  return Refuse(401, "this panel needs its access token: open the address glidepanel serve printed");
}

bool IsJson(std::string_view content_type) {
  return Lower(Trim(content_type.substr(0, std::min(content_type.find(';'), content_type.size())))) ==
         "application/json";
}

}  // namespace

GateVerdict CheckRequest(const GateConfig& config, const GateRequest& request) {
  if (!Listed(config.hosts, request.host))
    return Refuse(421, "this server does not answer to the name '" + std::string(request.host.substr(0, 80)) + "'");
  if (!request.origin.empty() && !Listed(config.origins, request.origin))
    return Refuse(403, "requests from '" + std::string(request.origin.substr(0, 80)) + "' are not accepted");
  if (request.method == "OPTIONS") return Refuse(405, "cross-origin requests are not accepted");
  GateVerdict verdict = CheckToken(config, request);
  if (verdict.kind == GateVerdict::Kind::kRefuse) return verdict;
  const bool changes = request.method != "GET" && request.method != "HEAD";
  if (changes && !IsJson(request.content_type)) return Refuse(415, "the body must be sent as application/json");
  return verdict;
}

GateConfig GateFor(const std::vector<std::string>& names, int port, bool secure, std::string token) {
  GateConfig config;
  const std::string scheme = secure ? "https://" : "http://";
  const bool default_port = port == (secure ? 443 : 80);
  for (const std::string& name : names) {
    // The name is what tells a rebinding page from ours; a Host without a
    // port (some non-browser clients send none) is as good as one with ours.
    const std::string host = Lower(name) + ":" + std::to_string(port);
    config.hosts.push_back(host);
    config.hosts.push_back(Lower(name));
    config.origins.push_back(scheme + host);
    if (default_port) config.origins.push_back(scheme + Lower(name));
  }
  config.token = std::move(token);
  return config;
}

std::string QueryWithoutToken(std::string_view query) {
  std::string kept;
  ForEachPair(query, '&', [&](std::string_view key, std::string_view, std::string_view pair) {
    if (key != "token") kept += (kept.empty() ? "?" : "&") + std::string(pair);
  });
  return kept;
}

}  // namespace glidepanel
