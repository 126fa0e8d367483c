// Loading a gauge plug-in: map the shared library, find its two exported
// records, check what a host can check, and write the service table into its
// import table.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "gauge_module.h"

namespace glidepanel {

class PluginError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A module name becomes a file name in the plug-in folder (NAME.so) and a
// folder name among the bitmaps, and panels and scripts are files people
// share: so it must stay a name. At most this long, no path separator, no
// "..", no control character, no leading dot, no blank at either end.
inline constexpr std::size_t kMaxModuleName = 64;

// Why `name` cannot be a module name ("contains '/'", ...), or none.
std::optional<std::string> ModuleNameFault(std::string_view name);

class Plugin {
 public:
  // Throws PluginError naming the file and the fault: not loadable, no
  // `Linkage` or `ImportTable`, wrong module identifier, not exactly one
  // gauge header, header version not 610, a null routine or element list, no
  // service-table entry 0x0F.
  Plugin(const std::filesystem::path& path, HostServices* services);
  ~Plugin();
  Plugin(const Plugin&) = delete;
  Plugin& operator=(const Plugin&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  GaugeHeader& Header() const { return *header_; }

 private:
  std::filesystem::path path_;
  void* handle_ = nullptr;
  GaugeHeader* header_ = nullptr;
};

}  // namespace glidepanel
