/*
 * Holds one non-blocking inotify descriptor on a folder. Take drains it, turning close-after-write
 * and moved-in reports into file names, and falls back to listing the folder when the kernel's
 * queue overflowed.
 */
#include "folder_watch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace glidepanel {

FolderWatch::FolderWatch(const std::filesystem::path& folder) : folder_(folder) {
  fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd_ < 0) throw std::runtime_error(folder.string() + ": cannot watch: " + std::strerror(errno));
  // IN_ONLYDIR makes the watch fail on a non-folder. The descriptor is closed here because the
  // destructor does not run when the constructor throws.
  if (inotify_add_watch(fd_, folder.c_str(), IN_CLOSE_WRITE | IN_MOVED_TO | IN_ONLYDIR) < 0) {
    const int error = errno;
    close(fd_);
    throw std::runtime_error(folder.string() + ": cannot watch: " + std::strerror(error));
  }
}

FolderWatch::~FolderWatch() { close(fd_); }

std::vector<std::string> FolderWatch::Take() {
  std::vector<std::string> names;
  bool overflowed = false;
  alignas(inotify_event) char buffer[16 * 1024];
  // The descriptor is non-blocking, so read returns -1 once the queue is empty, ending the loop.
  for (ssize_t got = 0; (got = read(fd_, buffer, sizeof buffer)) > 0;) {
    for (ssize_t at = 0; at < got;) {
      inotify_event event{};
      // Copies the fixed header; the name follows it, in len bytes that include terminating
      // padding.
      std::memcpy(&event, buffer + at, sizeof event);
      if ((event.mask & IN_Q_OVERFLOW) != 0) overflowed = true;
      if (event.len > 0 && (event.mask & IN_ISDIR) == 0) names.emplace_back(buffer + at + sizeof event);
      at += static_cast<ssize_t>(sizeof event + event.len);
    }
  }
  // After an overflow, the names already gathered are incomplete and are replaced by the folder's
  // regular files.
  if (!overflowed) return names;
  names.clear();
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(folder_, ignored))
    if (entry.is_regular_file(ignored)) names.push_back(entry.path().filename().string());
  return names;
}

}  // namespace glidepanel
