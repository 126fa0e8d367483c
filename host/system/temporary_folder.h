// A folder of the run's own, made with a name no other process has and
// removed with everything in it when the owner goes.
#pragma once

#include <stdlib.h>

#include <cerrno>
#include <cstring>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

namespace glidepanel {

class TemporaryFolder {
 public:
  // A new folder `prefix` plus six random characters inside `parent`.
  TemporaryFolder(const std::filesystem::path& parent, std::string_view prefix) {
    std::string name = (parent / (std::string(prefix) + "XXXXXX")).string();
    if (mkdtemp(name.data()) == nullptr) throw std::runtime_error(parent.string() + ": cannot create a folder to write in: " + std::strerror(errno));
    path_ = name;
  }
  ~TemporaryFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;

  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace glidepanel
