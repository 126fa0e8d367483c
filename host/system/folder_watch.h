// Files written into a folder, as the kernel reports them (inotify): each
// file closed after writing or moved in. The caller polls; nothing here
// blocks, keeps time or decides what a change means.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace glidepanel {

class FolderWatch {
 public:
  // Watches `folder` (not its subfolders). Throws std::runtime_error naming
  // the folder when it cannot be watched.
  explicit FolderWatch(const std::filesystem::path& folder);
  ~FolderWatch();
  FolderWatch(const FolderWatch&) = delete;
  FolderWatch& operator=(const FolderWatch&) = delete;

  // The names of the files written or moved in since the last call, in the
  // order the kernel reported them, a name once for each report. When the
  // kernel dropped reports (its queue overflowed), every file in the folder.
  std::vector<std::string> Take();

 private:
  std::filesystem::path folder_;
  int fd_ = -1;
};

}  // namespace glidepanel
