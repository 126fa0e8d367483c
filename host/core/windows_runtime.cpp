/*
 * Gives 32-bit gauge modules the Windows environment they expect. Resolve maps an imported DLL and
 * function name to the 32-bit address of a local function or variable from the Exports table.
 * PrepareThread fills a thread block, points %fs at it through a kernel thread-area entry and
 * loads the Windows x87 control word; AddTlsBlock and RemoveTlsBlock fill that block's TLS slots.
 * The KERNEL32 functions are __stdcall and mostly answer success or zero, while the msvcrt ones
 * are __cdecl wrappers over glibc that map msvcrt FILE records to glibc streams. All state is
 * file-scope, so PrepareThread has to run before module code reads %fs.
 */
#include "windows_runtime.h"

#include <asm/ldt.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <clocale>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host_clock.h"

namespace glidepanel::windows_runtime {

namespace {

using Word = std::uint32_t;
using WideChar = std::uint16_t;  // Windows' wchar_t

// ---------------------------------------------------------------------------
// The thread block. Module code reads it through %fs: the exception list at 0,
// its own address at 0x18, the TLS array at 0x2C.

constexpr std::size_t kThreadBlockBytes = 0x1000;
constexpr std::size_t kTlsSlots = 64;
constexpr std::uint16_t kWindowsControlWord = 0x27F;  // x87: all exceptions masked, 53-bit precision, round to nearest

// words covers the 0x1000 bytes reached through %fs, indexed by offset / 4. tls lives in the same
// object, and its address goes at offset 0x2C.
struct alignas(16) ThreadBlock {
  std::array<Word, kThreadBlockBytes / sizeof(Word)> words{};
  std::array<Word, kTlsSlots> tls{};
};

ThreadBlock Thread;
// Holds the memory whose addresses sit in Thread.tls; a slot is free while its entry there is 0.
std::array<std::vector<std::uint8_t>, kTlsSlots> TlsBlocks;
bool Prepared = false;

Word Address(const void* pointer) { return static_cast<Word>(reinterpret_cast<std::uintptr_t>(pointer)); }

void PointFsAtThreadBlock() {
  user_desc segment{};
  // -1 lets the kernel choose a free thread-area entry and write its number back, which the
  // selector below needs.
  segment.entry_number = static_cast<unsigned>(-1);
  segment.base_addr = Address(&Thread);
  // 0xFFFFF pages of 4 KiB span 4 GiB, so no %fs offset exceeds the limit.
  segment.limit = 0xFFFFF;
  segment.seg_32bit = 1;
  segment.limit_in_pages = 1;
  segment.useable = 1;
  if (syscall(SYS_set_thread_area, &segment) != 0) {
    std::perror("glidepanel32: set_thread_area");
    std::abort();
  }
  // The selector is the entry index times 8, with the global table and privilege level 3: entry 12
  // gives 0x63.
  const std::uint16_t selector = static_cast<std::uint16_t>(segment.entry_number << 3 | 3);
  asm volatile("movw %0, %%fs" : : "r"(selector));
}

// ---------------------------------------------------------------------------
// KERNEL32: __stdcall, entered with the stack as Windows code leaves it.

constexpr Word kTrue = 1;
constexpr Word kPageExecuteReadWrite = 0x40;
constexpr Word kMemCommit = 0x1000;
constexpr Word kMemImage = 0x1000000;

// The modules run on one thread: a critical section has nothing to keep out.
[[gnu::stdcall]] void CriticalSection(void*) {}
[[gnu::stdcall]] Word FreeLibrary(Word) { return kTrue; }
// No stand-in ever fails in a way a module could ask about.
[[gnu::stdcall]] Word GetLastError() { return 0; }
// No other module is loaded into this process, as far as a gauge can ask.
[[gnu::stdcall]] Word GetModuleHandle(const void*) { return 0; }
// 0 is Windows' failure value: no library, no function.
[[gnu::stdcall]] Word LoadLibraryA(const char*) { return 0; }
[[gnu::stdcall]] Word GetProcAddress(Word, const char*) { return 0; }
// The system tick count is the host's virtual clock.
[[gnu::stdcall]] Word GetTickCount() { return glidepanel_tick_count(); }
[[gnu::stdcall]] Word IsDBCSLeadByteEx(Word, Word) { return 0; }
[[gnu::stdcall]] void Sleep(Word) {}
// Reads the same slots module code reaches through offset 0x2C; an index past them answers 0.
[[gnu::stdcall]] Word TlsGetValue(Word index) { return index < kTlsSlots ? Thread.tls[index] : 0; }
// The image is mapped readable, writable and executable throughout.
[[gnu::stdcall]] Word VirtualProtect(void*, Word, Word, Word* old) {
  if (old != nullptr) *old = kPageExecuteReadWrite;
  return kTrue;
}

struct MemoryInformation {
  Word base, allocation_base, allocation_protect, region_size, state, protect, type;
};

[[gnu::stdcall]] Word VirtualQuery(const void* address, MemoryInformation* out, Word size) {
  if (out == nullptr || size < sizeof(MemoryInformation)) return 0;
  constexpr Word kPage = 0x1000;
  // Every answer is the 4 KiB page holding the address, as committed image memory: 0x10002345
  // gives base 0x10002000, size 0x1000.
  const Word page = Address(address) & ~(kPage - 1);
  *out = {page, page, kPageExecuteReadWrite, kPage, kMemCommit, kPageExecuteReadWrite, kMemImage};
  return sizeof(MemoryInformation);
}

// Code pages: the modules only ever convert ASCII; other bytes map to the
// first 256 code points, other characters to '?'.
[[gnu::stdcall]] int MultiByteToWideChar(Word, Word, const char* text, int length, WideChar* out, int room) {
  // A negative length means NUL-terminated, and the count includes the terminator: "ab" gives 3.
  const int count = length >= 0 ? length : static_cast<int>(std::strlen(text)) + 1;
  // room 0 is a size query. A short buffer, checked next, fails with 0 and nothing written.
  if (room == 0) return count;
  if (room < count) return 0;
  // Zero-extends each byte, so 0x80 to 0xFF become the code points with the same values.
  for (int i = 0; i < count; ++i) out[i] = static_cast<unsigned char>(text[i]);
  return count;
}

[[gnu::stdcall]] int WideCharToMultiByte(Word, Word, const WideChar* text, int length, char* out, int room, const char*,
                                         Word* defaulted) {
  int count = length;
  if (count < 0)
    for (count = 0; text[count] != 0;) ++count;
  // A terminated string gets its terminator converted too.
  if (length < 0) ++count;
  if (room == 0) return count;
  if (room < count) return 0;
  for (int i = 0; i < count; ++i) {
    // A character above 0xFF becomes '?' and sets *defaulted, which is never reset to false here.
    out[i] = text[i] < 0x100 ? static_cast<char>(text[i]) : '?';
    if (text[i] >= 0x100 && defaulted != nullptr) *defaulted = kTrue;
  }
  return count;
}

// ---------------------------------------------------------------------------
// msvcrt: __cdecl. Files are msvcrt's FILE records; a file opened without
// "b" is in text mode and writes "\r\n" for each "\n".

struct MsvcrtFile {
  // These fields are never read here; only the record's address identifies its stream in Files().
  char* ptr;
  int count;
  char* base;
  int flag;
  int file;
  int charbuf;
  int bufsiz;
  char* tmpfname;
};
// _iob is exported as an array of these, so the stride must be 32 bytes.
static_assert(sizeof(MsvcrtFile) == 32);

constexpr std::size_t kIobEntries = 20;
// Only entries 0, 1 and 2 are mapped in Files(), to stdin, stdout and stderr.
std::array<MsvcrtFile, kIobEntries> Iob{{{}, {nullptr, 0, nullptr, 0, 1, 0, 0, nullptr}, {nullptr, 0, nullptr, 0, 2, 0, 0, nullptr}}};

struct OpenFile {
  std::FILE* native;
  bool text;
};

// Built on first use. Maps each msvcrt record to its glibc stream and to whether writes translate
// newlines.
std::map<const MsvcrtFile*, OpenFile>& Files() {
  static std::map<const MsvcrtFile*, OpenFile> files{
      {&Iob[0], {stdin, true}}, {&Iob[1], {stdout, true}}, {&Iob[2], {stderr, true}}};
  return files;
}
// Owns what Fopen allocates. The _iob entries are not here, so Fclose refuses them with EOF.
std::map<const MsvcrtFile*, std::unique_ptr<MsvcrtFile>> Records;

int MbCurMax = 1;
int Errno = 0;

// Returns how many of the caller's bytes went out, or 0 for an unknown record. In text mode "a\nb"
// writes four bytes and returns 3.
std::size_t Write(MsvcrtFile* file, const char* bytes, std::size_t size) {
  const auto found = Files().find(file);
  if (found == Files().end()) return 0;
  const OpenFile& open = found->second;
  if (!open.text) return std::fwrite(bytes, 1, size, open.native);
  for (std::size_t i = 0; i < size; ++i) {
    if (bytes[i] == '\n' && std::fputc('\r', open.native) == EOF) return i;
    if (std::fputc(bytes[i], open.native) == EOF) return i;
  }
  return size;
}

MsvcrtFile* Fopen(const char* name, const char* mode) {
  std::string native_mode;
  for (const char* c = mode; *c != '\0'; ++c)
    if (*c != 't') native_mode += *c;  // glibc knows no "t"; the text mode is ours
  std::FILE* native = std::fopen(name, native_mode.c_str());
  if (native == nullptr) {
    Errno = errno;
    return nullptr;
  }
  auto record = std::make_unique<MsvcrtFile>();
  MsvcrtFile* file = record.get();
  // Text mode is the absence of 'b', so "r" and "rt" are both text.
  Files()[file] = {native, std::strchr(mode, 'b') == nullptr};
  Records[file] = std::move(record);
  return file;
}

int Fclose(MsvcrtFile* file) {
  const auto found = Records.find(file);
  if (found == Records.end()) return EOF;
  const int result = std::fclose(Files()[file].native);
  Files().erase(file);
  Records.erase(found);
  return result;
}

std::size_t Fwrite(const void* data, std::size_t size, std::size_t count, MsvcrtFile* file) {
  if (size == 0) return 0;
  // A partly written element is not counted: size 4 with 10 bytes written gives 2. The size-0
  // return above also avoids dividing by zero.
  return Write(file, static_cast<const char*>(data), size * count) / size;
}

int Fputc(int c, MsvcrtFile* file) {
  const char byte = static_cast<char>(c);
  // Returned as unsigned char, so byte 0xFF gives 255, not EOF.
  return Write(file, &byte, 1) == 1 ? static_cast<unsigned char>(byte) : EOF;
}

int Vfprintf(MsvcrtFile* file, const char* format, std::va_list args) {
  std::va_list measure;
  // Measuring consumes a va_list, so it runs on a copy.
  va_copy(measure, args);
  const int length = std::vsnprintf(nullptr, 0, format, measure);
  va_end(measure);
  if (length < 0) return length;
  std::vector<char> text(static_cast<std::size_t>(length) + 1);
  std::vsnprintf(text.data(), text.size(), format, args);
  // The conversions are glibc's; a short write gives -1.
  return Write(file, text.data(), static_cast<std::size_t>(length)) == static_cast<std::size_t>(length) ? length : -1;
}

// msvcrt's locale is "C" and stays so: its category numbers differ from
// glibc's, and the host's own locale is not the module's to change.
const char* Setlocale(int, const char* locale) {
  // Null (a query), empty and "C" all answer "C"; any other name gets null and changes nothing.
  if (locale == nullptr || *locale == '\0' || std::strcmp(locale, "C") == 0) return "C";
  return nullptr;
}

struct MsvcrtLconv {
  const char* strings[10];
  char numbers[8];
};
// The C locale's values: decimal point ".", other strings empty, numeric fields 127 (CHAR_MAX),
// which C reads as not available.
const MsvcrtLconv CLconv{{".", "", "", "", "", "", "", "", "", ""}, {127, 127, 127, 127, 127, 127, 127, 127}};
const MsvcrtLconv* Localeconv() { return &CLconv; }

// Counts 16-bit units, since glibc's wcslen reads its own 32-bit wchar_t.
std::size_t Wcslen(const WideChar* text) {
  std::size_t length = 0;
  while (text[length] != 0) ++length;
  return length;
}

// Calls each non-null pointer in [begin, end) in order.
void Initterm(void (**begin)(), void (**end)()) {
  for (; begin < end; ++begin)
    if (*begin != nullptr) (*begin)();
}

[[noreturn]] void AmsgExit(int code) {
  std::cerr << "glidepanel32: a module's runtime stopped the process (runtime error " << code << ")\n";
  std::abort();
}

int* ErrnoLocation() { return &Errno; }
// Serves _lock and _unlock alike.
void Lock(int) {}

// ---------------------------------------------------------------------------

struct Export {
  std::string_view dll;
  std::string_view function;
  Word address;
};

// Several names share one function: the critical sections, GetModuleHandleA and W, and _lock and
// _unlock. Data exports give a variable's address, and overloaded standard functions are cast to
// their C signature.
std::vector<Export> Exports() {
  const auto at = [](auto* pointer) { return Address(reinterpret_cast<const void*>(pointer)); };
  constexpr std::string_view k = "kernel32.dll";
  constexpr std::string_view m = "msvcrt.dll";
  return {
      {k, "DeleteCriticalSection", at(&CriticalSection)}, {k, "EnterCriticalSection", at(&CriticalSection)},
      {k, "InitializeCriticalSection", at(&CriticalSection)}, {k, "LeaveCriticalSection", at(&CriticalSection)},
      {k, "FreeLibrary", at(&FreeLibrary)}, {k, "GetLastError", at(&GetLastError)},
      {k, "GetModuleHandleA", at(&GetModuleHandle)}, {k, "GetModuleHandleW", at(&GetModuleHandle)},
      {k, "GetProcAddress", at(&GetProcAddress)}, {k, "GetTickCount", at(&GetTickCount)},
      {k, "IsDBCSLeadByteEx", at(&IsDBCSLeadByteEx)}, {k, "LoadLibraryA", at(&LoadLibraryA)},
      {k, "MultiByteToWideChar", at(&MultiByteToWideChar)}, {k, "Sleep", at(&Sleep)},
      {k, "TlsGetValue", at(&TlsGetValue)}, {k, "VirtualProtect", at(&VirtualProtect)},
      {k, "VirtualQuery", at(&VirtualQuery)}, {k, "WideCharToMultiByte", at(&WideCharToMultiByte)},
      {m, "__mb_cur_max", at(&MbCurMax)}, {m, "_amsg_exit", at(&AmsgExit)}, {m, "_errno", at(&ErrnoLocation)},
      {m, "_initterm", at(&Initterm)}, {m, "_iob", at(Iob.data())}, {m, "_lock", at(&Lock)},
      {m, "_unlock", at(&Lock)}, {m, "abort", at(&std::abort)},
      {m, "atoi", at(static_cast<int (*)(const char*)>(&std::atoi))},
      {m, "calloc", at(static_cast<void* (*)(std::size_t, std::size_t)>(&std::calloc))},
      {m, "free", at(static_cast<void (*)(void*)>(&std::free))},
      {m, "malloc", at(static_cast<void* (*)(std::size_t)>(&std::malloc))},
      {m, "realloc", at(static_cast<void* (*)(void*, std::size_t)>(&std::realloc))},
      {m, "fclose", at(&Fclose)}, {m, "fopen", at(&Fopen)}, {m, "fputc", at(&Fputc)}, {m, "fwrite", at(&Fwrite)},
      {m, "vfprintf", at(&Vfprintf)}, {m, "localeconv", at(&Localeconv)}, {m, "setlocale", at(&Setlocale)},
      {m, "memcpy", at(static_cast<void* (*)(void*, const void*, std::size_t)>(&std::memcpy))},
      {m, "memmove", at(static_cast<void* (*)(void*, const void*, std::size_t)>(&std::memmove))},
      {m, "memset", at(static_cast<void* (*)(void*, int, std::size_t)>(&std::memset))},
      {m, "strchr", at(static_cast<const char* (*)(const char*, int)>(&std::strchr))},
      {m, "strerror", at(&std::strerror)}, {m, "strlen", at(&std::strlen)}, {m, "strncmp", at(&std::strncmp)},
      {m, "wcslen", at(&Wcslen)},
  };
}

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

}  // namespace

std::optional<std::uint32_t> Resolve(std::string_view dll, std::string_view function) {
  static const std::vector<Export> exports = Exports();
  for (const Export& e : exports)
    if (e.function == function && SameName(e.dll, dll)) return e.address;
  return std::nullopt;
}

void PrepareThread() {
  // Prepared is not per thread: after the first call, any thread returns here.
  if (Prepared) return;
  // 0x18 / 4 is 6, and 0x2C / 4 is 11.
  constexpr std::size_t kExceptionList = 0, kSelf = 0x18 / 4, kTlsArray = 0x2C / 4;
  Thread.words[kExceptionList] = 0xFFFFFFFF;  // no handler registered
  Thread.words[kSelf] = Address(&Thread);
  Thread.words[kTlsArray] = Address(Thread.tls.data());
  PointFsAtThreadBlock();
  // Affects this thread's x87 unit only; glibc starts it at extended precision.
  asm volatile("fldcw %0" : : "m"(kWindowsControlWord));
  Prepared = true;
}

std::uint32_t AddTlsBlock(std::vector<std::uint8_t> block) {
  for (std::uint32_t index = 0; index < kTlsSlots; ++index) {
    if (Thread.tls[index] != 0) continue;
    TlsBlocks[index] = std::move(block);
    // An empty block grows to one byte so its address is non-zero; a zero entry would read as a
    // free slot.
    TlsBlocks[index].resize(std::max<std::size_t>(TlsBlocks[index].size(), 1));
    Thread.tls[index] = Address(TlsBlocks[index].data());
    return index;
  }
  throw std::runtime_error("no free TLS slot: more than 64 modules with thread-local storage");
}

void RemoveTlsBlock(std::uint32_t index) {
  // Zero frees the slot for AddTlsBlock.
  Thread.tls[index] = 0;
  TlsBlocks[index] = {};
}

}  // namespace glidepanel::windows_runtime
