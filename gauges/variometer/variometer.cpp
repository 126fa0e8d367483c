// Variometer: reads the host's vertical speed (variable 65), averaged over the last 357 samples;
// shows a climb pointer in a tube, a range lever (5/10 m/s), a restart switch and the S and V knobs.
#include <cstdio>

#include "gauge_math.h"
#include "gauge_plugin.h"
#include "platform.h"

namespace {

double GAUGE_CALL ResetSwitchValue(ModuleVariable*);
double GAUGE_CALL RangeLeverValue(ModuleVariable*);
double GAUGE_CALL SKnobValue(ModuleVariable*);
double GAUGE_CALL VKnobValue(ModuleVariable*);
double GAUGE_CALL ClimbValue(ModuleVariable*);
std::uint32_t GAUGE_CALL ResetClick(const PixelPoint*, std::uint32_t flags);
std::uint32_t GAUGE_CALL RangeUpClick(const PixelPoint*, std::uint32_t flags);
std::uint32_t GAUGE_CALL RangeDownClick(const PixelPoint*, std::uint32_t flags);
std::uint32_t GAUGE_CALL SKnobDownClick(const PixelPoint*, std::uint32_t flags);
std::uint32_t GAUGE_CALL SKnobUpClick(const PixelPoint*, std::uint32_t flags);
std::uint32_t GAUGE_CALL VKnobDownClick(const PixelPoint*, std::uint32_t flags);
std::uint32_t GAUGE_CALL VKnobUpClick(const PixelPoint*, std::uint32_t flags);
void GAUGE_CALL Initialize();

extern GaugeHeader Header;

constexpr std::uint32_t kControlFlags = kImageTransparent | kImageErase;

// The climb pointer, drawn last so that it lies over everything: 0.1 px up per
// unit of averaged climb from the zero line at row 134. Its own variable record
// is the host's business; ClimbValue samples the vertical speed itself.
Slider ClimbPointer{
    .header = {.kind = kSlider,
               .image = 0x4000,
               .position = {88, 134},
               .gauge = &Header,
               .image_flags = kControlFlags | kImageBright},
    .y = {.variable = {.identifier = 65}, .callback = ClimbValue, .scale = -0.1},
};
ElementHeader* const VKnobChildren[] = {&ClimbPointer.header, nullptr};

// The two setting knobs share one index-mark image, turned about its centre.
Needle VKnob{
    .header = {.kind = kNeedle,
               .image = 0x5000,
               .position = {199, 193},
               .offset = {10, 10},
               .gauge = &Header,
               .children = VKnobChildren,
               .image_flags = kControlFlags},
    .callback = VKnobValue,
};
ElementHeader* const SKnobChildren[] = {&VKnob.header, nullptr};

Needle SKnob{
    .header = {.kind = kNeedle,
               .image = 0x5000,
               .position = {199, 161},
               .offset = {10, 10},
               .gauge = &Header,
               .children = SKnobChildren,
               .image_flags = kControlFlags},
    .callback = SKnobValue,
};
ElementHeader* const RangeLeverChildren[] = {&SKnob.header, nullptr};

// State 0 (0x2000) lever up, 10 m/s; state 1 (0x2003) lever down, 5 m/s.
Icon RangeLeverIcon{
    .header = {.kind = kIcon,
               .image = 0x2000,
               .position = {189, 63},
               .gauge = &Header,
               .children = RangeLeverChildren,
               .image_flags = kControlFlags},
    .callback = RangeLeverValue,
    .state_count = 2,
};
ElementHeader* const ResetSwitchChildren[] = {&RangeLeverIcon.header, nullptr};

// State 0 (0x3000) lever end-on while a restart is pending; state 1 (0x3003) at rest.
Icon ResetSwitchIcon{
    .header = {.kind = kIcon,
               .image = 0x3000,
               .position = {37, 73},
               .gauge = &Header,
               .children = ResetSwitchChildren,
               .image_flags = kControlFlags},
    .callback = ResetSwitchValue,
    .state_count = 2,
};
ElementHeader* const FaceChildren[] = {&ResetSwitchIcon.header, nullptr};

StaticImage Face{{.kind = kStaticImage,
                  .image = 0x1000,
                  .gauge = &Header,
                  .children = FaceChildren,
                  .image_flags = kImageTransparent}};
ElementHeader* const ElementList[] = {&Face.header};

// One group over the whole face, so the children's boxes are face pixels. The
// knob halves keep stepping while the button is held.
constexpr std::uint32_t kKnobFlags = kMouseLeftSingle | kMouseRepeat;
MouseArea MouseList[] = {
    {kAreaParent, {0, 0, 0, 0}, kCursorNone, 0xA306, 0, 0, nullptr, nullptr},
    {kAreaChild, {39, 81, 20, 20}, kCursorUpArrow, 0, kMouseLeftSingle, 0, ResetClick, nullptr},
    {kAreaChild, {179, 61, 40, 20}, kCursorUpArrow, 0, kMouseLeftSingle, 0, RangeUpClick, nullptr},
    {kAreaChild, {179, 81, 40, 20}, kCursorDownArrow, 0, kMouseLeftSingle, 0, RangeDownClick, nullptr},
    {kAreaChild, {179, 147, 20, 30}, kCursorDownArrow, 0, kKnobFlags, 0, SKnobDownClick, nullptr},
    {kAreaChild, {199, 147, 20, 30}, kCursorUpArrow, 0, kKnobFlags, 0, SKnobUpClick, nullptr},
    {kAreaChild, {179, 178, 20, 30}, kCursorDownArrow, 0, kKnobFlags, 0, VKnobDownClick, nullptr},
    {kAreaChild, {199, 178, 20, 30}, kCursorUpArrow, 0, kKnobFlags, 0, VKnobUpClick, nullptr},
    kEndOfParent,
    kEndOfList,
};

// The vertical speed as ClimbValue samples it, apart from the pointer's own record.
ModuleVariable ClimbVariable{.identifier = 65};

using Routines = StandardRoutines<Header, MouseList, &ClimbVariable>;

GaugeHeader Header{
    .version = kGaugeHeaderVersion,
    .name = "Variometer Halvard",
    .element_list = ElementList,
    .query = Routines::Query,
    .install = Routines::Install,
    .initialize = Initialize,
    .update = Routines::Update,
    .generate = Routines::Generate,
    .draw = Routines::Draw,
    .kill = Routines::Kill,
    .reserved = 0,
    .default_width_mm = 80,
};

// Controls. Two-state words hold 1 or 2; their icons show the word minus 1.
std::int32_t ResetSwitch = 2;  // 1 from a click until ClimbValue has restarted
std::int32_t RangeLever = 2;   // 1 lever up (10 m/s), 2 lever down (5 m/s)
std::int32_t WideRange = 0;    // non-zero with the lever up: averages are halved
// Knob angles in degrees, unlimited either way. Steps wrap as 32-bit two's
// complement would, so endless turning never overflows.
std::int32_t SKnobSetting = 0;
std::int32_t VKnobSetting = 0;
constexpr std::int32_t kKnobStep = 10;

// The averaging. Slot 0 is never used; after a sample slots 1 and 2 both hold
// the newest one and slot k >= 3 the (k - 2)-th before it. Slots 1 to 358 are
// summed over 359, so the newest sample weighs double and slot 359 not at all.
constexpr int kHistoryLength = 359;
constexpr std::uint32_t kSampleSpacingMs = 100;  // a sample needs more than this
constexpr double kClimbLimit = 768.0;            // 76.8 px either way, inside the tube
double ClimbHistory[kHistoryLength + 1] = {};
double AveragedClimb = 0.0;  // after the range halving, before the limit
std::uint32_t LastSampleTime = 0;

void WriteStateFile();

void GAUGE_CALL Initialize() {
  Routines::Initialize();
  WriteStateFile();
}

double GAUGE_CALL ResetSwitchValue(ModuleVariable*) { return ResetSwitch - 1; }
double GAUGE_CALL RangeLeverValue(ModuleVariable*) { return RangeLever - 1; }
double GAUGE_CALL SKnobValue(ModuleVariable*) { return SKnobSetting; }
double GAUGE_CALL VKnobValue(ModuleVariable*) { return VKnobSetting; }

// Samples the vertical speed when more than 100 ms have passed since the last
// sample and averages the history afresh, in ascending slot order, so that equal
// histories always give equal averages. The clock difference is taken unsigned:
// it stays right across the clock's wrap and for any gap shorter than 49 days.
double GAUGE_CALL ClimbValue(ModuleVariable*) {
  if (ResetSwitch == 1) {
    for (int slot = kHistoryLength; slot >= 1; --slot) ClimbHistory[slot] = 0.0;
    ResetSwitch = 2;
  }
  const std::uint32_t now = ElapsedMilliseconds();
  if (now - LastSampleTime > kSampleSpacingMs) {
    Host().LookupVariable(&ClimbVariable);
    ClimbHistory[1] = ClimbVariable.value;
    for (int slot = kHistoryLength; slot >= 2; --slot) ClimbHistory[slot] = ClimbHistory[slot - 1];
    double sum = 0.0;
    for (int slot = 1; slot <= kHistoryLength - 1; ++slot) sum += ClimbHistory[slot];
    AveragedClimb = sum / kHistoryLength;
    if (WideRange != 0) AveragedClimb *= 0.5;
    LastSampleTime = now;
  }
  if (AveragedClimb > kClimbLimit) return kClimbLimit;
  if (AveragedClimb < -kClimbLimit) return -kClimbLimit;
  return AveragedClimb;
}

std::uint32_t GAUGE_CALL ResetClick(const PixelPoint*, std::uint32_t flags) {
  ResetSwitch = 1;
  return flags;
}

std::uint32_t GAUGE_CALL RangeUpClick(const PixelPoint*, std::uint32_t flags) {
  RangeLever = 1;
  WideRange = 1;
  WriteStateFile();
  return flags;
}

std::uint32_t GAUGE_CALL RangeDownClick(const PixelPoint*, std::uint32_t flags) {
  RangeLever = 2;
  WideRange = 0;
  WriteStateFile();
  return flags;
}

std::uint32_t GAUGE_CALL SKnobDownClick(const PixelPoint*, std::uint32_t flags) {
  SKnobSetting = WrappingSubtract(SKnobSetting, kKnobStep);
  WriteStateFile();
  return flags;
}

std::uint32_t GAUGE_CALL SKnobUpClick(const PixelPoint*, std::uint32_t flags) {
  SKnobSetting = WrappingAdd(SKnobSetting, kKnobStep);
  WriteStateFile();
  return flags;
}

std::uint32_t GAUGE_CALL VKnobDownClick(const PixelPoint*, std::uint32_t flags) {
  VKnobSetting = WrappingSubtract(VKnobSetting, kKnobStep);
  WriteStateFile();
  return flags;
}

std::uint32_t GAUGE_CALL VKnobUpClick(const PixelPoint*, std::uint32_t flags) {
  VKnobSetting = WrappingAdd(VKnobSetting, kKnobStep);
  WriteStateFile();
  return flags;
}

// Publishes the range (1 for 5 m/s, 2 for 10 m/s) and the two knob angles for a
// program outside the panel, in the host's working directory. Text mode gives
// the platform's line ends. If the file cannot be rewritten the lines are
// appended instead; if it cannot be opened at all the write is skipped.
void WriteStateFile() {
  constexpr const char* kStateFile = "TQ-417.DAT";
  std::FILE* file = std::fopen(kStateFile, "wt");
  if (file == nullptr) file = std::fopen(kStateFile, "at");
  if (file == nullptr) return;
  std::fprintf(file, "%d\n%06d\n%06d\n", WideRange != 0 ? 2 : 1, SKnobSetting, VKnobSetting);
  std::fclose(file);
}

}  // namespace

extern "C" {
GAUGE_EXPORT ModuleLinkage Linkage{kModuleIdentifier, ModuleStart, ModuleEnd, {0, 0, 0}, {&Header, nullptr}};
GAUGE_EXPORT HostImportTable ImportTable{{kHostServicesImport, nullptr}, {0, nullptr}};
}
