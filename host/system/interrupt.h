// Stopping on Ctrl-C or SIGTERM without leaving anything behind. The handler
// only notes the signal; long loops ask for it and throw Interrupted, so
// destructors remove temporary and staging folders and partial files as the
// stack unwinds. main then ends the process by the same signal, so the shell
// and any parent see the usual status. A second signal kills at once.
#pragma once

#include <stdexcept>

namespace glidepanel {

class Interrupted : public std::runtime_error {
 public:
  explicit Interrupted(int signal);
  int Signal() const { return signal_; }

 private:
  int signal_;
};

// Installs the handler for SIGINT and SIGTERM, without SA_RESTART so that a
// blocking call returns early. A signal the process was started ignoring
// (a background job of a script) stays ignored.
void CatchInterrupts();

// The signal that arrived, or 0.
int InterruptSignal();

// Throws Interrupted when a signal has arrived.
void ThrowIfInterrupted();

// Puts back the default action for `signal` and raises it: the process ends
// as if the handler had never been there.
[[noreturn]] void EndBySignal(int signal);

}  // namespace glidepanel
