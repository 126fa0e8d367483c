// The records a gauge plug-in shares with its host: the exported linkage and
// import table, the gauge header, the picture elements, the mouse areas and the
// table of host services. Both sides include this header: the plug-ins fill the
// records statically, the bench host reads and writes them.
//
// The layout is the one the simulator reads from a 32-bit Windows library:
// field order as listed, 32-bit words, 4-byte pointers, 8-byte aligned doubles.
// The doubles say alignas(8) because 32-bit Linux would place a double on a
// 4-byte boundary, and a 32-bit Linux host runs the Windows modules. The table
// at the end pins sizes and offsets for 4-byte and for 8-byte pointers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>

// The host's calling convention for every routine it calls or a module calls:
// the callee pops its arguments, on 32-bit x86. A 32-bit Linux host runs the
// Windows modules' code, so it calls and is called the same way.
#if defined(_WIN32) && (defined(__i386__) || defined(_M_IX86))
#define GAUGE_CALL __stdcall
#elif defined(__i386__)
#define GAUGE_CALL __attribute__((stdcall))
#else
#define GAUGE_CALL
#endif

struct GaugeHeader;
struct ElementHeader;
struct ModuleVariable;
struct MouseArea;
struct HostServices;

// ---------------------------------------------------------------------------
// Geometry, in pixels of the face bitmap: x to the right, y downwards.

struct PixelPoint {
  std::int32_t x{};
  std::int32_t y{};
};

struct PixelSize {
  std::int32_t width{};
  std::int32_t height{};
};

struct PixelBox {
  std::int32_t x{};
  std::int32_t y{};
  std::int32_t width{};
  std::int32_t height{};
};

// ---------------------------------------------------------------------------
// Module records.

using ModuleRoutine = void(GAUGE_CALL*)();
using GaugeRoutine = void(GAUGE_CALL*)();
using GaugeParameterRoutine = void(GAUGE_CALL*)(std::uint32_t parameter);

inline constexpr std::uint32_t kModuleIdentifier = 0x13;
inline constexpr std::uint32_t kGaugeHeaderVersion = 610;
inline constexpr std::uint32_t kHostServicesImport = 0x0F;

// Exported as `Linkage`: how the host finds the module's one gauge.
struct ModuleLinkage {
  std::uint32_t module_identifier{};  // 0x13
  ModuleRoutine module_start{};
  ModuleRoutine module_end{};
  std::uint32_t reserved[3]{};
  GaugeHeader* gauges[2]{};  // one header, then null
};

struct ImportEntry {
  std::uint32_t identifier{};  // 0x0F for the service table, 0 ends the list
  HostServices* services{};    // written by the host before any gauge routine
};

// Exported as `ImportTable`.
struct HostImportTable {
  ImportEntry host_services{};
  ImportEntry end{};
};

// Words of GaugeHeader that belong to the host. The module leaves them zero;
// a host may keep whatever it likes there, up to this many words.
inline constexpr std::size_t kGaugeHeaderHostWords = 64;

struct GaugeHeader {
  std::uint32_t version{};  // 610
  const char* name{};
  ElementHeader* const* element_list{};  // only entry 0, the root, is read
  GaugeRoutine query{};
  GaugeParameterRoutine install{};
  GaugeRoutine initialize{};
  GaugeRoutine update{};
  GaugeParameterRoutine generate{};
  GaugeRoutine draw{};
  GaugeRoutine kill{};
  std::uint32_t reserved{};  // 0
  std::uint32_t default_width_mm{};
  std::uint32_t host_words[kGaugeHeaderHostWords]{};
};

// ---------------------------------------------------------------------------
// Elements.

enum ElementKind : std::uint32_t {
  kStaticImage = 0,
  kNeedle = 1,
  kSlider = 3,
  kIcon = 4,
  kSprite = 6,
};

// Image flags.
inline constexpr std::uint32_t kImageTransparent = 0x1;  // pure black is not drawn
inline constexpr std::uint32_t kImageErase = 0x2;        // background restored before redraw
inline constexpr std::uint32_t kImageBright = 0x4;       // not dimmed at night

struct ElementHeader {
  std::uint32_t kind{};
  std::uint32_t image{};  // resource number
  PixelPoint position{};
  PixelPoint previous_position{};  // host-owned
  PixelPoint offset{};
  GaugeHeader* gauge{};
  ElementHeader* previous_element{};  // host-owned
  ElementHeader* const* children{};   // null-terminated, or null
  const void* failure_record{};       // null in every module
  std::uint32_t image_flags{};
  std::uint32_t auxiliary_flags{};
  // Host-owned. InstallElements records the element's image size here, width in
  // the low 16 bits and height in the high 16 bits, so that a module can pass
  // its face size to InstallMouseAreas (see FaceSize below).
  std::uint32_t image_size{};
};

// A reference to one host variable. The host fills everything but the identifier.
struct ModuleVariable {
  std::uint32_t identifier{};  // 0 = none
  void* host_pointer{};
  std::uint32_t host_type{};
  alignas(8) double value{};           // written by LookupVariable
  alignas(8) double previous_value{};  // host-owned
};

using ValueCallback = double(GAUGE_CALL*)(ModuleVariable* variable);

// One entry of a needle's calibration table.
struct NonlinearityPoint {
  PixelPoint point{};  // face pixels
  alignas(8) double value{};
  std::int32_t degrees{};  // 0 in the module; the host writes the point's angle
};

inline constexpr std::size_t kNeedleHostWords = 5;
inline constexpr std::size_t kElementTailWords = 8;  // trailing host words of every moving kind

struct StaticImage {
  ElementHeader header{};
};

struct Needle {
  ElementHeader header{};
  ModuleVariable variable{};
  ValueCallback callback{};
  std::uint32_t host_words[kNeedleHostWords]{};
  NonlinearityPoint* table{};
  std::uint32_t table_entries{};
  std::uint32_t turn_limit{};  // 3 in table-driven needles of two gauges, else 0
  std::uint32_t tail[kElementTailWords]{};
};

struct ElementAxis {
  ModuleVariable variable{};
  ValueCallback callback{};
  alignas(8) double scale{};
};

struct Slider {
  ElementHeader header{};
  ElementAxis x{};
  std::uint32_t host_word{};
  ElementAxis y{};
  std::uint32_t tail[kElementTailWords]{};
};

struct Icon {
  ElementHeader header{};
  ModuleVariable variable{};
  ValueCallback callback{};
  std::uint32_t host_word{};
  std::uint32_t state_count{};  // 2 in every icon
  std::uint32_t tail[kElementTailWords]{};
};

struct Sprite {
  ElementHeader header{};
  ElementAxis x{};
  ElementAxis y{};
  ElementAxis rotation{};
  float texture_scale_x{};
  float texture_scale_y{};
  std::uint32_t tail[kElementTailWords]{};
};

// The face size a module passes to InstallMouseAreas, as InstallElements left it.
constexpr PixelSize FaceSize(const ElementHeader& face) {
  return {static_cast<std::int32_t>(face.image_size & 0xFFFFu),
          static_cast<std::int32_t>(face.image_size >> 16)};
}

constexpr std::uint32_t PackImageSize(std::uint32_t width, std::uint32_t height) {
  return (width & 0xFFFFu) | (height << 16);
}

// ---------------------------------------------------------------------------
// Mouse areas.

enum MouseAreaKind : std::uint32_t {
  kAreaEndOfList = 0,
  kAreaParent = 1,
  kAreaChild = 2,
  kAreaEndOfParent = 3,
};

enum MouseCursor : std::int32_t {
  kCursorNone = -1,
  kCursorUpArrow = 1,
  kCursorDownArrow = 2,
  kCursorHand = 5,
};

inline constexpr std::uint32_t kMouseLeftSingle = 0x20000000;
inline constexpr std::uint32_t kMouseRepeat = 0x00200000;

using MouseHandler = std::uint32_t(GAUGE_CALL*)(const PixelPoint* point, std::uint32_t flags);

struct MouseArea {
  std::uint32_t kind{};
  PixelBox box{};
  std::int32_t cursor{};
  std::uint32_t tooltip{};
  std::uint32_t mouse_flags{};
  std::uint32_t event{};
  MouseHandler handler{};
  const void* extra_data{};
};

// The records that close a group and the list.
inline constexpr MouseArea kEndOfParent{kAreaEndOfParent, {0, 0, 0, 0}, kCursorNone, 0, 0, 0, nullptr, nullptr};
inline constexpr MouseArea kEndOfList{kAreaEndOfList, {0, 0, 0, 0}, kCursorNone, 0, 0, 0, nullptr, nullptr};

// ---------------------------------------------------------------------------
// Host services. Slot i sits at byte position 4 × i when pointers are 4 bytes;
// the slots between the named ones are the host's and stay unused.

struct HostServices {
  void* reserved_00[24]{};
  void(GAUGE_CALL* QueryElements)(ElementHeader* root);                               // 0x60
  void(GAUGE_CALL* InstallElements)(ElementHeader* root, std::uint32_t parameter);    // 0x64
  void(GAUGE_CALL* InitializeElements)(ElementHeader* root);                          // 0x68
  void(GAUGE_CALL* UpdateElements)(ElementHeader* root);                              // 0x6C
  void(GAUGE_CALL* GenerateElements)(ElementHeader* root, std::uint32_t parameter);   // 0x70
  void(GAUGE_CALL* DrawElements)(ElementHeader* root);                                // 0x74
  void* reserved_78;
  void(GAUGE_CALL* KillElements)(ElementHeader* root);                                // 0x7C
  void(GAUGE_CALL* InstallMouseAreas)(MouseArea* areas, GaugeHeader* gauge, PixelSize face);  // 0x80
  void(GAUGE_CALL* RegisterMouseAreas)(MouseArea* areas, GaugeHeader* gauge);         // 0x84
  void(GAUGE_CALL* UnregisterMouseAreas)(MouseArea* areas, GaugeHeader* gauge);       // 0x88
  void* reserved_8c;
  void(GAUGE_CALL* TriggerKeyEvent)(std::uint32_t event, std::uint32_t value);        // 0x90
  void* reserved_94;
  void(GAUGE_CALL* InitializeVariable)(ModuleVariable* variable);                     // 0x98
  void* reserved_9c;
  void(GAUGE_CALL* LookupVariable)(ModuleVariable* variable);                         // 0xA0
};

// ---------------------------------------------------------------------------
// Layout checks: every size and offset the host and a module must agree on,
// with its value for 4-byte pointers (32-bit Windows, as the simulator reads
// the records, and the 32-bit Linux host) and for 8-byte pointers (the native
// bench build, same field order). A failing check names its row.

struct LayoutRow {
  std::size_t actual;
  std::size_t pointer4;
  std::size_t pointer8;
};

inline constexpr LayoutRow kLayout[] = {
    {sizeof(MouseArea), 44, 56},
    {offsetof(MouseArea, handler), 36, 40},
    {offsetof(ModuleLinkage, gauges), 24, 40},
    {sizeof(ImportEntry), 8, 16},
    {offsetof(GaugeHeader, name), 4, 8},
    {offsetof(GaugeHeader, query), 12, 24},
    {offsetof(GaugeHeader, kill), 36, 72},
    {offsetof(GaugeHeader, default_width_mm), 44, 84},
    {sizeof(GaugeHeader), 304, 344},
    {offsetof(ElementHeader, gauge), 32, 32},
    {offsetof(ElementHeader, children), 40, 48},
    {offsetof(ElementHeader, image_flags), 48, 64},
    {sizeof(ElementHeader), 60, 80},
    {offsetof(ModuleVariable, value), 16, 24},
    {offsetof(ModuleVariable, previous_value), 24, 32},
    {sizeof(ModuleVariable), 32, 40},
    {sizeof(NonlinearityPoint), 24, 24},
    {offsetof(NonlinearityPoint, value), 8, 8},
    {offsetof(NonlinearityPoint, degrees), 16, 16},
    {offsetof(Needle, variable), 64, 80},
    {offsetof(Needle, callback), 96, 120},
    {offsetof(Needle, table), 120, 152},
    {offsetof(Needle, table_entries), 124, 160},
    {offsetof(Needle, turn_limit), 128, 164},
    {sizeof(Needle), 168, 200},
    {offsetof(ElementAxis, scale), 40, 48},
    {sizeof(ElementAxis), 48, 56},
    {offsetof(Slider, y), 120, 144},
    {sizeof(Slider), 200, 232},
    {sizeof(Icon), 144, 168},
    {offsetof(Sprite, rotation), 160, 192},
    {offsetof(Sprite, texture_scale_x), 208, 248},
    {sizeof(Sprite), 248, 288},
    {offsetof(HostServices, QueryElements), 0x60, 0xC0},
    {offsetof(HostServices, KillElements), 0x7C, 0xF8},
    {offsetof(HostServices, InstallMouseAreas), 0x80, 0x100},
    {offsetof(HostServices, TriggerKeyEvent), 0x90, 0x120},
    {offsetof(HostServices, InitializeVariable), 0x98, 0x130},
    {offsetof(HostServices, LookupVariable), 0xA0, 0x140},
};

// The index of the first row that does not hold for this target, or -1.
consteval int FirstLayoutFault() {
  static_assert(sizeof(void*) == 4 || sizeof(void*) == 8, "the records are laid out for 4- or 8-byte pointers");
  for (std::size_t i = 0; i < std::size(kLayout); ++i) {
    const std::size_t expected = sizeof(void*) == 4 ? kLayout[i].pointer4 : kLayout[i].pointer8;
    if (kLayout[i].actual != expected) return static_cast<int>(i);
  }
  return -1;
}
static_assert(FirstLayoutFault() == -1, "a record's layout differs from the table: the value is the row");
