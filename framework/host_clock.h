// The bench host's tick count, shared between the host and the native plug-ins
// through one small shared library (libglidepanel_clock.so). The host sets it,
// the plug-ins' platform layer reads it. It stands in for the operating system's
// millisecond tick count and wraps the same way.
#pragma once

#include <cstdint>

extern "C" {
std::uint32_t glidepanel_tick_count();
void glidepanel_set_tick_count(std::uint32_t milliseconds);
}
