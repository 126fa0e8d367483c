#include "clock.h"

namespace glidepanel {

VirtualClock::VirtualClock(std::uint32_t start_tick) : tick_(start_tick) {}

void VirtualClock::Advance(std::uint32_t milliseconds) {
  tick_ += milliseconds;  // unsigned: wraps like the system tick count
  elapsed_ += milliseconds;
}

}  // namespace glidepanel
