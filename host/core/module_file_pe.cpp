// The 32-bit host's plug-ins: Windows DLLs (.gau), mapped by our own loader.
// The image goes to its preferred address when that is free (or anywhere
// else, relocated), its imports are bound to the Windows runtime stand-ins,
// its thread-local storage gets a slot, its TLS callbacks and entry point see
// the process attach; unloading runs them again with the detach.
#include <sys/mman.h>

#include <algorithm>

#include "binary_file.h"
#include "pe_image.h"
#include "plugin.h"
#include "windows_runtime.h"

namespace glidepanel {

const char* const kPluginSuffix = ".gau";

namespace {

constexpr std::uint32_t kProcessDetach = 0;
constexpr std::uint32_t kProcessAttach = 1;
// Larger than any gauge module by far.
constexpr std::size_t kMaxModuleFileBytes = 64u << 20;

using DllEntry = std::uint32_t(GAUGE_CALL*)(std::uint32_t instance, std::uint32_t reason, std::uint32_t reserved);

template <typename Function>
Function At(std::uint32_t address) {
  return reinterpret_cast<Function>(static_cast<std::uintptr_t>(address));
}

class WindowsModule : public ModuleFile {
 public:
  WindowsModule(const std::filesystem::path& path, const LoadOptions& options)
      : image_(ReadBinaryFile<PluginError>(path, kMaxModuleFileBytes), path.string()) {
    windows_runtime::PrepareThread();
    Map(options.away_from_base);
    try {
      image_.Relocate(base_);
      image_.Bind(windows_runtime::Resolve);
      std::copy(image_.Bytes().begin(), image_.Bytes().end(), static_cast<std::uint8_t*>(memory_));
      StartTls();
      if (Notify(kProcessAttach) == 0) image_.Fail("its entry point refused the process attach");
    } catch (...) {
      Unmap();
      throw;
    }
  }
  ~WindowsModule() override {
    Notify(kProcessDetach);
    Unmap();
  }
  WindowsModule(const WindowsModule&) = delete;
  WindowsModule& operator=(const WindowsModule&) = delete;

  void* Find(const char* name) const override {
    return static_cast<std::uint8_t*>(memory_) + image_.Export(name);
  }

  std::optional<std::vector<std::uint8_t>> Bitmap(std::uint32_t number) const override {
    try {
      return image_.Bitmap(number);
    } catch (const PeError& error) {
      throw PluginError(error.what());
    }
  }

 private:
  void Map(bool away_from_base) {
    const std::size_t size = image_.Bytes().size();
    constexpr int kProtection = PROT_READ | PROT_WRITE | PROT_EXEC;
    if (!away_from_base) {
      void* wanted = reinterpret_cast<void*>(static_cast<std::uintptr_t>(image_.PreferredBase()));
      memory_ = mmap(wanted, size, kProtection, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
    }
    if (away_from_base || memory_ == MAP_FAILED)
      memory_ = mmap(nullptr, size, kProtection, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory_ == MAP_FAILED) image_.Fail("no room for its image of " + std::to_string(size) + " bytes");
    base_ = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(memory_));
  }

  void Unmap() {
    if (tls_index_) windows_runtime::RemoveTlsBlock(*tls_index_);
    munmap(memory_, image_.Bytes().size());
  }

  // The TLS record: the template of each thread's block, where its slot
  // index goes, the null-ended list of callbacks. Addresses are absolute.
  void StartTls() {
    const std::uint32_t tls = image_.TlsDirectory();
    if (tls == 0) return;
    const auto offset = [&](std::uint32_t address, const char* what) {
      const std::uint32_t relative = address - base_;
      if (relative > image_.Bytes().size()) image_.Fail(std::string(what) + " points outside the image");
      return relative;
    };
    const std::uint32_t start = offset(image_.Word(tls, "TLS record"), "TLS template");
    const std::uint32_t end = offset(image_.Word(tls + 4, "TLS record"), "TLS template");
    const std::uint32_t index_at = offset(image_.Word(tls + 8, "TLS record"), "TLS index");
    const std::uint32_t callbacks = image_.Word(tls + 12, "TLS record");
    if (end < start) image_.Fail("TLS template ends before it starts");
    std::vector<std::uint8_t> block(image_.Bytes().begin() + start, image_.Bytes().begin() + end);
    block.resize(block.size() + image_.Word(tls + 16, "TLS record"));
    tls_index_ = windows_runtime::AddTlsBlock(std::move(block));
    image_.Word(index_at, "TLS index");  // the index's four bytes lie inside the image
    std::copy_n(reinterpret_cast<const std::uint8_t*>(&*tls_index_), 4, static_cast<std::uint8_t*>(memory_) + index_at);
    if (callbacks != 0) callbacks_ = offset(callbacks, "TLS callbacks");
  }

  std::uint32_t Notify(std::uint32_t reason) {
    for (std::uint32_t at = callbacks_; at != 0; at += 4) {
      const std::uint32_t callback = image_.Word(at, "TLS callbacks");
      if (callback == 0) break;
      At<DllEntry>(callback)(base_, reason, 0);
    }
    if (image_.EntryPoint() == 0) return 1;
    return At<DllEntry>(base_ + image_.EntryPoint())(base_, reason, 0);
  }

  PeImage image_;
  void* memory_ = MAP_FAILED;
  std::uint32_t base_ = 0;
  std::optional<std::uint32_t> tls_index_;
  std::uint32_t callbacks_ = 0;
};

}  // namespace

std::unique_ptr<ModuleFile> OpenModuleFile(const std::filesystem::path& path, const LoadOptions& options) {
  try {
    return std::make_unique<WindowsModule>(path, options);
  } catch (const PeError& error) {
    throw PluginError(error.what());
  }
}

}  // namespace glidepanel
