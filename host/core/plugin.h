// Loading a gauge plug-in: map the shared library, find its two exported
// records, check what a host can check, and write the service table into its
// import table.
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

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

// A module file as loaded: finds an exported record by name, unloads when
// destroyed.
class ModuleFile {
 public:
  virtual ~ModuleFile() = default;
  // The export's address, or null.
  virtual void* Find(const char* name) const = 0;
  // Bitmap `number` as a BMP file, when the module carries its bitmaps (a
  // Windows module, in its resources); none when the host reads them from
  // the resource folder. Throws PluginError for one the module lacks.
  virtual std::optional<std::vector<std::uint8_t>> Bitmap(std::uint32_t number) const = 0;
};

// The file name ending of this host's plug-ins: ".so" natively, ".gau" in the
// 32-bit host, which loads the Windows modules.
extern const char* const kPluginSuffix;

// How the 32-bit host places a Windows module: away_from_base maps it
// elsewhere than its preferred address, so every relocation is applied.
struct LoadOptions {
  bool away_from_base = false;
};

// Loads a plug-in file as this host does. Throws PluginError naming the file
// and the fault.
std::unique_ptr<ModuleFile> OpenModuleFile(const std::filesystem::path& path, const LoadOptions& options);

class Plugin {
 public:
  // Throws PluginError naming the file and the fault: not loadable, no
  // `Linkage` or `ImportTable`, wrong module identifier, not exactly one
  // gauge header, header version not 610, a null routine or element list, no
  // service-table entry 0x0F.
  Plugin(const std::filesystem::path& path, HostServices* services, const LoadOptions& options = {});
  ~Plugin();
  Plugin(const Plugin&) = delete;
  Plugin& operator=(const Plugin&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  const ModuleFile& File() const { return *file_; }
  GaugeHeader& Header() const { return *header_; }

 private:
  std::filesystem::path path_;
  std::unique_ptr<ModuleFile> file_;
  GaugeHeader* header_ = nullptr;
};

}  // namespace glidepanel
