/*
 * QuietFiles keeps each file's last write time, and a new write restarts its wait. A file written
 * at 1000 is due from 1300. PluginModule strips the suffix and rejects names that ModuleNameFault
 * faults.
 */
#include "reload.h"

#include "plugin.h"

namespace glidepanel {

void QuietFiles::Written(const std::string& file, std::uint64_t now_ms) { written_.insert_or_assign(file, now_ms); }

std::vector<std::string> QuietFiles::Due(std::uint64_t now_ms) {
  std::vector<std::string> due;
  for (auto file = written_.begin(); file != written_.end();) {
    if (now_ms >= file->second + kQuietMs) {
      due.push_back(file->first);
      file = written_.erase(file);
    } else {
      ++file;
    }
  }
  return due;
}

std::optional<std::string> PluginModule(std::string_view file) {
  const std::string_view suffix = kPluginSuffix;
  if (!file.ends_with(suffix)) return std::nullopt;
  std::string module(file.substr(0, file.size() - suffix.size()));
  if (ModuleNameFault(module)) return std::nullopt;
  return module;
}

}  // namespace glidepanel
