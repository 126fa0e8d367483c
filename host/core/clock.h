// The host's virtual clock: a 32-bit millisecond tick count that plays the part
// of the operating system's, and the time since the run began. Only Advance and
// SetTick move it; nothing reads the wall clock.
#pragma once

#include <cstdint>

namespace glidepanel {

class VirtualClock {
 public:
  explicit VirtualClock(std::uint32_t start_tick = 0);
  void Advance(std::uint32_t milliseconds);
  std::uint32_t Tick() const { return tick_; }
  std::uint64_t Elapsed() const { return elapsed_; }  // ms since the run began

 private:
  std::uint32_t tick_;
  std::uint64_t elapsed_ = 0;
};

}  // namespace glidepanel
