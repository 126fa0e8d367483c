// Acceleration gauge: reads the load factor (variable 351, 625 units per g);
// shows it on a -6 g to +10 g dial with two drag needles for the highest and lowest since reset.
#include <cstdint>

#include "gauge_math.h"
#include "gauge_plugin.h"

namespace {

double GAUGE_CALL MinLoadValue(ModuleVariable* own);
double GAUGE_CALL MaxLoadValue(ModuleVariable* own);
double GAUGE_CALL LoadValue(ModuleVariable* own);
std::uint32_t GAUGE_CALL DragReset(const PixelPoint* point, std::uint32_t flags);

extern GaugeHeader Header;

// One full turn about the pivot (118, 118): from the stop at about four o'clock
// (-6 g) to 0 g between eight and nine o'clock, then over the top to +10 g back
// on the stop. The host writes each entry's angle, so every needle has its own.
NonlinearityPoint MinLoadTable[] = {
    {.point = {203, 170}, .value = -3750.0},
    {.point = {28, 154}, .value = 0.0},
    {.point = {203, 170}, .value = 6250.0},
};
NonlinearityPoint MaxLoadTable[] = {
    {.point = {203, 170}, .value = -3750.0},
    {.point = {28, 154}, .value = 0.0},
    {.point = {203, 170}, .value = 6250.0},
};
NonlinearityPoint LoadTable[] = {
    {.point = {203, 170}, .value = -3750.0},
    {.point = {28, 154}, .value = 0.0},
    {.point = {203, 170}, .value = 6250.0},
};

// The main needle, on top of both drag needles.
Needle LoadNeedle{
    .header = {.kind = kNeedle,
               .image = 0x2000,
               .position = {118, 118},
               .offset = {12, 12},
               .gauge = &Header,
               .image_flags = kImageTransparent | kImageErase},
    .variable = {.identifier = 351},
    .callback = LoadValue,
    .host_words = {0, 0, 0, 0, 118},
    .table = LoadTable,
    .table_entries = 3,
    .turn_limit = 3,
};
ElementHeader* const MaxChildren[] = {&LoadNeedle.header, nullptr};

// The drag needles name no variable: they show the module's memory.
Needle MaxLoadNeedle{
    .header = {.kind = kNeedle,
               .image = 0x3000,
               .position = {118, 118},
               .offset = {12, 12},
               .gauge = &Header,
               .children = MaxChildren,
               .image_flags = kImageTransparent | kImageErase},
    .variable = {.identifier = 0},
    .callback = MaxLoadValue,
    .host_words = {0, 0, 0, 0, 118},
    .table = MaxLoadTable,
    .table_entries = 3,
    .turn_limit = 3,
};
ElementHeader* const MinChildren[] = {&MaxLoadNeedle.header, nullptr};

Needle MinLoadNeedle{
    .header = {.kind = kNeedle,
               .image = 0x4000,
               .position = {118, 118},
               .offset = {12, 12},
               .gauge = &Header,
               .children = MinChildren,
               .image_flags = kImageTransparent | kImageErase},
    .variable = {.identifier = 0},
    .callback = MinLoadValue,
    .host_words = {0, 0, 0, 0, 118},
    .table = MinLoadTable,
    .table_entries = 3,
    .turn_limit = 3,
};
ElementHeader* const FaceChildren[] = {&MinLoadNeedle.header, nullptr};

StaticImage Face{{.kind = kStaticImage,
                  .image = 0x1000,
                  .gauge = &Header,
                  .children = FaceChildren,
                  .image_flags = kImageTransparent}};
ElementHeader* const ElementList[] = {&Face.header};

// The reset knob in the lower-left corner: one reset per press, no repeat.
MouseArea MouseList[] = {
    {kAreaParent, {0, 0, 0, 0}, kCursorNone, 0xA51C, 0, 0, nullptr, nullptr},
    {kAreaChild, {0, 195, 40, 40}, kCursorHand, 0, kMouseLeftSingle, 0, DragReset, nullptr},
    kEndOfParent,
    kEndOfList,
};

// The host's load factor, looked up by each of the three value routines.
ModuleVariable LoadVariable{.identifier = 351};

using Routines = StandardRoutines<Header, MouseList, &LoadVariable>;

// Stops of the dial: +10 g and -6 g. They limit what the needles show, never
// what the drag needles remember.
constexpr std::int32_t kLoadUpperLimit = 6250;
constexpr std::int32_t kLoadLowerLimit = -3750;
constexpr std::int32_t kOneG = 625;

// The drag-needle memory: extremes of the truncated readings, unclamped.
std::int32_t MinLoad = kOneG;
std::int32_t FirstReading = 1;  // non-zero: the next positive reading seeds MinLoad
std::int32_t MaxLoad = 0;

// When the host rebuilds the gauge's pictures the memory starts afresh, with
// the minimum needle at 0 g until the first positive reading seeds it.
void GAUGE_CALL Generate(std::uint32_t parameter) {
  Routines::Generate(parameter);
  FirstReading = 1;
  MaxLoad = 0;
  MinLoad = 0;
}

GaugeHeader Header{
    .version = kGaugeHeaderVersion,
    .name = "Lastiko ",
    .element_list = ElementList,
    .query = Routines::Query,
    .install = Routines::Install,
    .initialize = Routines::Initialize,
    .update = Routines::Update,
    .generate = Generate,
    .draw = Routines::Draw,
    .kill = Routines::Kill,
    .reserved = 0,
    .default_width_mm = 60,
};

std::int32_t Reading() {
  Host().LookupVariable(&LoadVariable);
  return TruncateToInt32(LoadVariable.value);
}

double GAUGE_CALL LoadValue(ModuleVariable*) {
  const std::int32_t reading = Reading();
  if (reading > kLoadUpperLimit) return kLoadUpperLimit;
  if (reading < kLoadLowerLimit) return kLoadLowerLimit;
  return reading;
}

// MaxLoad starts each reset at 0 and only rises, so only the top stop applies.
double GAUGE_CALL MaxLoadValue(ModuleVariable*) {
  const std::int32_t reading = Reading();
  if (reading > MaxLoad) MaxLoad = reading;
  if (MaxLoad > kLoadUpperLimit) return kLoadUpperLimit;
  return MaxLoad;
}

// Only the bottom stop applies: a positive seed above +10 g is passed on as it is.
double GAUGE_CALL MinLoadValue(ModuleVariable*) {
  const std::int32_t reading = Reading();
  if (FirstReading != 0 && reading > 0) {
    MinLoad = reading;
    FirstReading = 0;
  }
  if (reading < MinLoad) MinLoad = reading;
  if (MinLoad < kLoadLowerLimit) return kLoadLowerLimit;
  return MinLoad;
}

// The knob: maximum back to 0 g, minimum to 1 g; a pending seed stays pending.
std::uint32_t GAUGE_CALL DragReset(const PixelPoint*, std::uint32_t flags) {
  MaxLoad = 0;
  MinLoad = kOneG;
  return flags;
}

}  // namespace

extern "C" {
GAUGE_EXPORT ModuleLinkage Linkage{kModuleIdentifier, ModuleStart, ModuleEnd, {0, 0, 0}, {&Header, nullptr}};
GAUGE_EXPORT HostImportTable ImportTable{{kHostServicesImport, nullptr}, {0, nullptr}};
}
