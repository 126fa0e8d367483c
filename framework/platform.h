// What the operating system gives a plug-in: the library entry routine (in the
// platform source) and a millisecond clock whose zero is the moment the module
// was loaded. On Windows the clock is the system tick count; in the native bench
// build it is the bench host's virtual clock, so scripted runs replay exactly.
#pragma once

#include <cstdint>

// Elapsed milliseconds since the module was loaded. Wraps after 2^32 ms, as the
// tick count it comes from does; take differences with unsigned arithmetic.
std::uint32_t ElapsedMilliseconds();
