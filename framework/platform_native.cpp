// Native (bench) platform layer. The clock is the bench host's tick count, read
// from the small shared library that host and plug-ins both link; the module's
// zero is taken while the library is being loaded, by static initialisation.
#include "platform.h"

#include "host_clock.h"

namespace {
const std::uint32_t LoadTick = glidepanel_tick_count();
}  // namespace

std::uint32_t ElapsedMilliseconds() { return glidepanel_tick_count() - LoadTick; }
