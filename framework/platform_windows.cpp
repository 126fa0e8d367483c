// Windows platform layer: the entry routine answers success for every reason,
// and the clock is the system tick count relative to the load of the module.
#include <windows.h>

#include "platform.h"

namespace {
const DWORD LoadTick = GetTickCount();
}  // namespace

std::uint32_t ElapsedMilliseconds() { return GetTickCount() - LoadTick; }

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
