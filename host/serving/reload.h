// When a plug-in is reloaded: the plug-in folder's reports of written files
// (system/folder_watch.h) come in with the times they were taken at. A build
// writes its output in several steps, so a file is taken only once it has
// been quiet for a while; and only a file NAME.so names a module at all.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace glidepanel {

class QuietFiles {
 public:
  // How long a file must go unwritten before it is taken.
  static constexpr std::uint64_t kQuietMs = 300;

  // `file` was written (or moved in) at `now_ms`.
  void Written(const std::string& file, std::uint64_t now_ms);
  // The files quiet for kQuietMs by `now_ms`, each once, in name order; they
  // are forgotten until written again.
  std::vector<std::string> Due(std::uint64_t now_ms);

 private:
  std::map<std::string, std::uint64_t> written_;  // when each was written last
};

// The module whose plug-in `file` is (NAME.so: NAME), or none.
std::optional<std::string> PluginModule(std::string_view file);

}  // namespace glidepanel
