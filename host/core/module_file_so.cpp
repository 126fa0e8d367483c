// The native host's plug-ins: shared libraries, loaded by the dynamic linker.
#include <dlfcn.h>

#include "plugin.h"

namespace glidepanel {

const char* const kPluginSuffix = ".so";

namespace {

class SharedLibrary : public ModuleFile {
 public:
  explicit SharedLibrary(const std::filesystem::path& path) {
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
      const char* why = dlerror();
      throw PluginError(path.string() + ": cannot load: " + (why != nullptr ? why : "unknown reason"));
    }
  }
  ~SharedLibrary() override { dlclose(handle_); }
  SharedLibrary(const SharedLibrary&) = delete;
  SharedLibrary& operator=(const SharedLibrary&) = delete;

  void* Find(const char* name) const override { return dlsym(handle_, name); }
  // The native plug-ins carry no bitmaps: they lie in the resource folder.
  std::optional<std::vector<std::uint8_t>> Bitmap(std::uint32_t) const override { return std::nullopt; }

 private:
  void* handle_ = nullptr;
};

}  // namespace

std::unique_ptr<ModuleFile> OpenModuleFile(const std::filesystem::path& path, const LoadOptions&) {
  return std::make_unique<SharedLibrary>(path);
}

}  // namespace glidepanel
