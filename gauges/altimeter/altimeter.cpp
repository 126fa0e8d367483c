// Altimeter: reads the altitude (74, in feet, or metres when units 335 is 2) and the pressure setting (75);
// shows one needle turn per 6 km, a millibar ring in the window, and a knob that steps the setting.
#include <cstdint>

#include "gauge_plugin.h"

namespace {

double GAUGE_CALL MillibarRingValue(ModuleVariable* pressure);
double GAUGE_CALL AltitudeValue(ModuleVariable* altitude);
std::uint32_t GAUGE_CALL PressureKnobDown(const PixelPoint* point, std::uint32_t flags);
std::uint32_t GAUGE_CALL PressureKnobUp(const PixelPoint* point, std::uint32_t flags);

extern GaugeHeader Header;

// The altitude needle, pivot at the centre of the scale; no table: the value is
// the angle itself, 90 deg (straight down) at 0 m.
Needle AltitudeNeedle{
    .header = {.kind = kNeedle,
               .image = 0x3000,
               .position = {154, 155},
               .offset = {12, 12},
               .gauge = &Header,
               .image_flags = kImageTransparent | kImageErase},
    .variable = {.identifier = 74},
    .callback = AltitudeValue,
    .host_words = {0, 0, 0, 12, 155},
    .table = nullptr,
    .table_entries = 0,
    .turn_limit = 0,
};
ElementHeader* const RingChildren[] = {&AltitudeNeedle.header, nullptr};

// The millibar ring: a texture seen through the window mask 0x2003, turned
// counter-clockwise about the face point (157, 157), the ring's printed centre.
Sprite MillibarRing{
    .header = {.kind = kSprite,
               .image = 0x2000,
               .position = {30, 30},
               .offset = {157, 157},
               .gauge = &Header,
               .children = RingChildren,
               .image_flags = kImageTransparent},
    .x = {.variable = {.identifier = 0}, .callback = nullptr, .scale = 0.0},
    .y = {.variable = {.identifier = 0}, .callback = nullptr, .scale = 0.0},
    .rotation = {.variable = {.identifier = 75}, .callback = MillibarRingValue, .scale = 1.0},
    .texture_scale_x = 1.0f,
    .texture_scale_y = 1.0f,
};
ElementHeader* const FaceChildren[] = {&MillibarRing.header, nullptr};

StaticImage Face{{.kind = kStaticImage,
                  .image = 0x1000,
                  .gauge = &Header,
                  .children = FaceChildren,
                  .image_flags = kImageTransparent | kImageErase}};
ElementHeader* const ElementList[] = {&Face.header, nullptr};

// The whole gauge, then the pressure knob in the lower-left corner: its left
// half lowers the setting, its right half raises it, repeating while held.
MouseArea MouseList[] = {
    {kAreaParent, {0, 0, 0, 0}, kCursorNone, 0xA001, 0, 0, nullptr, nullptr},
    kEndOfParent,
    {kAreaParent, {0, 254, 70, 52}, kCursorNone, 0xA034, 0, 0, nullptr, nullptr},
    {kAreaChild, {0, 0, 35, 52}, kCursorDownArrow, 0, kMouseLeftSingle | kMouseRepeat, 0, PressureKnobDown, nullptr},
    {kAreaChild, {35, 0, 35, 52}, kCursorUpArrow, 0, kMouseLeftSingle | kMouseRepeat, 0, PressureKnobUp, nullptr},
    kEndOfParent,
    kEndOfList,
};

// The host's units selection, looked up afresh by AltitudeValue on every call.
ModuleVariable UnitsVariable{.identifier = 335};

using Routines = StandardRoutines<Header, MouseList, &UnitsVariable>;

GaugeHeader Header{
    .version = kGaugeHeaderVersion,
    .name = "Hoogtemeter",
    .element_list = ElementList,
    .query = Routines::Query,
    .install = Routines::Install,
    .initialize = Routines::Initialize,
    .update = Routines::Update,
    .generate = Routines::Generate,
    .draw = Routines::Draw,
    .kill = Routines::Kill,
    .reserved = 0,
    .default_width_mm = 80,
};

constexpr double kMetricUnits = 2.0;  // any other selection gives feet
constexpr double kMetresPerFoot = 0.3048;
// 0.036 deg per metre would be one turn per 10 km; 1.66667 narrows that to one
// turn per 6 km, 60.00012 deg per km. Kept as these two decimals and applied in
// this order, so that the dial's calibration figures come out to the last bit.
constexpr double kDegreesPerMetreTenKmDial = 0.036;
constexpr double kTenKmToSixKmDial = 1.66667;
constexpr double kNeedleAtZero = 90.0;  // 0 m points straight down
// The ring turns 3.022 deg per millibar; at 1000 mbar that is 3022 deg, which
// brings the printed 1000 (142 deg round the ring) under the window.
constexpr double kRingDegreesPerMillibar = 3.022;

constexpr std::uint32_t kPressureUpEvent = 0x1015B;
constexpr std::uint32_t kPressureDownEvent = 0x1015C;

// Nothing is clamped: past 6 km the needle simply goes on round the dial.
double GAUGE_CALL AltitudeValue(ModuleVariable* altitude) {
  Host().LookupVariable(&UnitsVariable);
  const double metres = UnitsVariable.value == kMetricUnits ? altitude->value : altitude->value * kMetresPerFoot;
  return metres * kDegreesPerMetreTenKmDial * kTenKmToSixKmDial + kNeedleAtZero;
}

double GAUGE_CALL MillibarRingValue(ModuleVariable* pressure) { return pressure->value * kRingDegreesPerMillibar; }

// The knob only asks the host; the ring follows through variable 75.
std::uint32_t GAUGE_CALL PressureKnobDown(const PixelPoint*, std::uint32_t flags) {
  Host().TriggerKeyEvent(kPressureDownEvent, 1);
  return flags;
}

std::uint32_t GAUGE_CALL PressureKnobUp(const PixelPoint*, std::uint32_t flags) {
  Host().TriggerKeyEvent(kPressureUpEvent, 1);
  return flags;
}

}  // namespace

extern "C" {
GAUGE_EXPORT ModuleLinkage Linkage{kModuleIdentifier, ModuleStart, ModuleEnd, {0, 0, 0}, {&Header, nullptr}};
GAUGE_EXPORT HostImportTable ImportTable{{kHostServicesImport, nullptr}, {0, nullptr}};
}
