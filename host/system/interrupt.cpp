#include "interrupt.h"

#include <signal.h>

#include <csignal>
#include <cstdlib>

namespace glidepanel {
namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM};

volatile std::sig_atomic_t arrived = 0;

void SetDefault(int signal) {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
}

// Async-signal-safe: a flag and sigaction only. The default action comes back
// for both signals, so a second one ends the process at once.
void Note(int signal) {
  arrived = signal;
  for (const int s : kSignals) SetDefault(s);
}

}  // namespace

Interrupted::Interrupted(int signal)
    : std::runtime_error(signal == SIGINT ? "interrupted (SIGINT)" : "stopped by SIGTERM"), signal_(signal) {}

void CatchInterrupts() {
  for (const int signal : kSignals) {
    struct sigaction previous {};
    sigaction(signal, nullptr, &previous);
    if (previous.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = Note;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: a blocking read or write returns EINTR
    sigaction(signal, &action, nullptr);
  }
}

int InterruptSignal() { return arrived; }

void ThrowIfInterrupted() {
  if (arrived != 0) throw Interrupted(arrived);
}

void EndBySignal(int signal) {
  SetDefault(signal);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  raise(signal);
  std::_Exit(128 + signal);  // not reached: the default action of both signals ends the process
}

}  // namespace glidepanel
