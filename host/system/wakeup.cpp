/*
 * An eventfd counter that Raise adds one to and Wait polls beside an optional socket, reading the
 * counter back to zero.
 */
#include "wakeup.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <system_error>

namespace glidepanel {

Wakeup::Wakeup() : fd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
  if (fd_ < 0) throw std::system_error(errno, std::generic_category(), "eventfd");
}

Wakeup::~Wakeup() { close(fd_); }

void Wakeup::Raise() {
  const std::uint64_t one = 1;
  // Full only after 2^64 - 2 raises nobody took; the wake-up is there anyway.
  [[maybe_unused]] const ssize_t written = write(fd_, &one, sizeof one);
}

Wakeup::Woken Wakeup::Wait(int timeout_ms, int socket) {
  pollfd waiting[] = {{fd_, POLLIN, 0}, {socket, POLLIN, 0}};
  // A negative timeout becomes 0, an immediate check, since poll would wait forever on -1.
  const int ready = poll(waiting, socket >= 0 ? 2 : 1, std::max(timeout_ms, 0));
  if (ready < 0 && errno != EINTR) throw std::system_error(errno, std::generic_category(), "poll");
  Woken woken;
  if (ready <= 0) return woken;
  if ((waiting[0].revents & POLLIN) != 0) {
    std::uint64_t raised = 0;
    // The read returns and clears the whole count, so several Raises before one Wait report a
    // single raised.
    woken.raised = read(fd_, &raised, sizeof raised) == sizeof raised;
  }
  // POLLERR counts as readable, so the next Receive meets the socket's error.
  woken.readable = socket >= 0 && (waiting[1].revents & (POLLIN | POLLERR)) != 0;
  return woken;
}

}  // namespace glidepanel
