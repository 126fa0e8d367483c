// Yaw string: reads the host's slip value (variable 69) and adds a small flutter;
// shows a thread that stands up at zero slip and leans left for positive slip.
#include <cstdint>

#include "gauge_math.h"
#include "gauge_plugin.h"

namespace {

double GAUGE_CALL YawStringValue(ModuleVariable* own);

extern GaugeHeader Header;

// Highest value first: the thread sweeps clockwise from 73.3 deg left of
// vertical (384) through straight up (0) to 73.3 deg right (-384), about the
// pivot (20, 6) where it is tied to the patch.
NonlinearityPoint StringTable[] = {
    {.point = {0, 0}, .value = 384.0},
    {.point = {20, -40}, .value = 0.0},
    {.point = {40, 0}, .value = -384.0},
};

// The thread's needle names variable 1 only so that the host keeps calling
// YawStringValue on every update; the value itself is not used.
Needle String{
    .header = {.kind = kNeedle,
               .image = 0x3000,
               .position = {20, 6},
               .offset = {1, 3},
               .gauge = &Header,
               .image_flags = kImageTransparent | kImageErase},
    .variable = {.identifier = 1},
    .callback = YawStringValue,
    .host_words = {0, 0, 0, 20, 0},
    .table = StringTable,
    .table_entries = 3,
    .turn_limit = 0,
};
ElementHeader* const FaceChildren[] = {&String.header, nullptr};

StaticImage Face{{.kind = kStaticImage,
                  .image = 0x1000,
                  .gauge = &Header,
                  .children = FaceChildren,
                  .image_flags = kImageTransparent}};
ElementHeader* const ElementList[] = {&Face.header};

// Tooltip only: a click on the string does nothing.
MouseArea MouseList[] = {
    {kAreaParent, {0, 0, 0, 0}, kCursorNone, 0xA01A, 0, 0, nullptr, nullptr},
    kEndOfParent,
    kEndOfList,
};

// The host's slip value, looked up by YawStringValue itself.
ModuleVariable SlipVariable{.identifier = 69};

using Routines = StandardRoutines<Header, MouseList, &SlipVariable>;

// The mouse areas go in at the end of initialize, not at install.
void GAUGE_CALL Install(std::uint32_t parameter) { Host().InstallElements(Routines::Root(), parameter); }

void GAUGE_CALL Initialize() {
  Routines::Initialize();
  Routines::InstallAreas();
}

GaugeHeader Header{
    .version = kGaugeHeaderVersion,
    .name = "Flirrel",
    .element_list = ElementList,
    .query = Routines::Query,
    .install = Install,
    .initialize = Initialize,
    .update = Routines::Update,
    .generate = Routines::Generate,
    .draw = Routines::Draw,
    .kill = Routines::Kill,
    .reserved = 0,
    .default_width_mm = 40,
};

// The flutter: a triangle wave 4, 8, 12, 8, ... -12, ... 0 in steps of 4, one
// step per update, turning once it has passed +-10. Never reset.
std::int32_t FlutterRising = 1;
std::int32_t FlutterOffset = 0;

// Limits of the returned value: the string leans at most 24.2 deg either way.
constexpr std::int32_t kStringLimit = 127;
constexpr std::int32_t kFlutterStep = 4;
constexpr std::int32_t kFlutterTurn = 10;

double GAUGE_CALL YawStringValue(ModuleVariable*) {
  Host().LookupVariable(&SlipVariable);
  const std::int32_t slip = TruncateToInt32(SlipVariable.value);

  if (FlutterRising != 0) {
    FlutterOffset += kFlutterStep;
    if (FlutterOffset > kFlutterTurn) FlutterRising = 0;
  } else {
    FlutterOffset -= kFlutterStep;
    if (FlutterOffset < -kFlutterTurn) FlutterRising = 1;
  }

  // Summed in 64 bits: a slip near the ends of the 32-bit range must hold the
  // string on the stop of its own side, not wrap round to the other one.
  const std::int64_t sum = std::int64_t{slip} + FlutterOffset;
  if (sum > kStringLimit) return kStringLimit;
  if (sum < -kStringLimit) return -kStringLimit;
  return static_cast<double>(sum);
}

}  // namespace

extern "C" {
GAUGE_EXPORT ModuleLinkage Linkage{kModuleIdentifier, ModuleStart, ModuleEnd, {0, 0, 0}, {&Header, nullptr}};
GAUGE_EXPORT HostImportTable ImportTable{{kHostServicesImport, nullptr}, {0, nullptr}};
}
