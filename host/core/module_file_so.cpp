// The native host's plug-ins: shared libraries, loaded by the dynamic linker.
#include <dlfcn.h>
#include <link.h>

#include <cstring>
#include <fstream>
#include <optional>

#include "plugin.h"

namespace glidepanel {

const char* const kPluginSuffix = ".so";

namespace {

// How far into the file its program headers, its loaded segments and its
// section headers reach; none when it is no library of this machine's class
// (the dynamic loader names that fault itself).
std::optional<std::uint64_t> ExtentOfElf(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  ElfW(Ehdr) header{};
  if (!in.read(reinterpret_cast<char*>(&header), sizeof header) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
      header.e_ident[EI_CLASS] != (sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32) || header.e_phentsize != sizeof(ElfW(Phdr)))
    return std::nullopt;
  std::uint64_t extent = std::max<std::uint64_t>(header.e_phoff + std::uint64_t{header.e_phnum} * header.e_phentsize,
                                                 header.e_shoff + std::uint64_t{header.e_shnum} * header.e_shentsize);
  in.seekg(static_cast<std::streamoff>(header.e_phoff));
  for (int i = 0; i < header.e_phnum; ++i) {
    ElfW(Phdr) segment{};
    if (!in.read(reinterpret_cast<char*>(&segment), sizeof segment)) break;  // the extent says it is cut short
    if (segment.p_type == PT_LOAD) extent = std::max<std::uint64_t>(extent, segment.p_offset + segment.p_filesz);
  }
  return extent;
}

class SharedLibrary : public ModuleFile {
 public:
  explicit SharedLibrary(const std::filesystem::path& path) {
    // A library cut short (a build still writing it) maps, and faults only
    // when a missing page is touched: it is refused here instead.
    const auto extent = ExtentOfElf(path);
    std::error_code unreadable;
    const std::uint64_t size = std::filesystem::file_size(path, unreadable);
    if (extent && !unreadable && *extent > size)
      throw PluginError(path.string() + ": cut short: " + std::to_string(size) + " bytes of the " +
                        std::to_string(*extent) + " its headers describe");
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
      // The loader's reason starts with the file's name, which the message gives once.
      const char* reason = dlerror();
      std::string why = reason != nullptr ? reason : "";
      if (why.starts_with(path.string() + ": ")) why.erase(0, path.string().size() + 2);
      throw PluginError(path.string() + ": cannot load: " + (why.empty() ? "unknown reason" : why));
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
