/*
 * Keeps one millisecond count in this library: the setter overwrites it and the getter returns it
 * as stored.
 */
#include "host_clock.h"

namespace {
// Reads as zero until the first set.
std::uint32_t Tick = 0;
}  // namespace

extern "C" {
std::uint32_t glidepanel_tick_count() { return Tick; }
void glidepanel_set_tick_count(std::uint32_t milliseconds) { Tick = milliseconds; }
}
