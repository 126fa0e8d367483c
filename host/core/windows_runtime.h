// The part of Windows the gauge modules use, for the 32-bit host: the
// KERNEL32 and msvcrt functions and data their import tables name (and
// nothing more), the thread block behind %fs and the x87 control word of a
// Windows process. Where Windows and glibc differ visibly, these behave as
// Windows does: msvcrt's text mode, its FILE records, its locale, 16-bit
// wchar_t, null for modules that are not there.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace glidepanel::windows_runtime {

// The stand-in for DLL!function (DLL names in any case), or none.
std::optional<std::uint32_t> Resolve(std::string_view dll, std::string_view function);

// Makes the calling thread look like a Windows thread to module code: a
// thread block behind %fs (self pointer at 0x18, the TLS array at 0x2C) and
// the x87 control word 0x27F (53-bit precision). Idempotent.
void PrepareThread();

// A module's thread-local storage block, put into a free TLS slot of the
// thread block; returns the slot index.
std::uint32_t AddTlsBlock(std::vector<std::uint8_t> block);
void RemoveTlsBlock(std::uint32_t index);

}  // namespace glidepanel::windows_runtime
