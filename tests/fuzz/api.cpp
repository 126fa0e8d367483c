// The live panel's API on any request: a 200 or a 4xx with a one-line
// reason, and a refused request leaves the state as it was. The first byte
// picks the method, the second the path (or, past the known ones, the path is
// the text up to the first newline); the rest is the body. One session serves
// every input, in a scratch folder of its own (the variometer writes its
// state file into the working directory).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "api.h"
#include "session.h"
#include "temporary_folder.h"

namespace {

struct Scratch {
  glidepanel::TemporaryFolder folder{std::filesystem::temp_directory_path(), "glidepanel_fuzz_api."};
  Scratch() { std::filesystem::current_path(folder.Path()); }
};

glidepanel::LiveSession& Session() {
  static const Scratch scratch;
  static glidepanel::LiveSession session(glidepanel::SessionOptions{}, 0);
  return session;
}

constexpr std::string_view kMethods[] = {"GET", "POST", "PUT"};
constexpr std::string_view kPaths[] = {"state", "variables", "mouse", "source", "light", "panel.png"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  std::string_view rest(reinterpret_cast<const char*>(data) + 2, size - 2);
  const std::string_view method = kMethods[data[0] % std::size(kMethods)];
  std::string_view path;
  if (data[1] < std::size(kPaths)) {
    path = kPaths[data[1]];
  } else {
    const auto newline = rest.find('\n');
    path = rest.substr(0, newline);
    rest = newline == std::string_view::npos ? std::string_view() : rest.substr(newline + 1);
  }
  static std::uint64_t now_ms = 0;
  now_ms += 55;
  glidepanel::LiveSession& session = Session();
  const std::string before = glidepanel::StateJson(session);
  const glidepanel::ApiResponse response = glidepanel::HandleApi(session, method, path, rest, now_ms);
  if (response.status != 200 && (response.status < 400 || response.status > 499)) std::abort();
  if (response.status != 200) {
    if (response.body.empty() || response.body.find('\n') != std::string::npos) std::abort();
    if (glidepanel::StateJson(session) != before) std::abort();
  }
  return 0;
}
