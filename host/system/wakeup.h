// A loop's wait for its next input, which another thread may end early: the
// frame loop sleeps until the next frame is due, a datagram arrives on the
// socket it is given, or a request thread raises the wake-up (the pilot
// turned a knob). An eventfd, waited on with poll beside the socket.
#pragma once

namespace glidepanel {

class Wakeup {
 public:
  // Throws std::system_error when the system has no eventfd to give.
  Wakeup();
  ~Wakeup();
  Wakeup(const Wakeup&) = delete;
  Wakeup& operator=(const Wakeup&) = delete;

  // Ends the current or next Wait; safe from any thread.
  void Raise();

  struct Woken {
    bool raised = false;    // by Raise, since the last Wait that said so
    bool readable = false;  // the socket has something to read
  };
  // Waits up to `timeout_ms` for a Raise or, when `socket` is not -1, for
  // it to become readable. A signal ends the wait early, with neither.
  Woken Wait(int timeout_ms, int socket = -1);

 private:
  int fd_;
};

}  // namespace glidepanel
