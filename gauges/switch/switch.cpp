// Panel switch: reads nothing; shows a toggle switch whose every click sends the
// host key event 0x10154 with 0, 1, 0, 1 ... (the panel lights off and on).
#include "gauge_plugin.h"

namespace {

constexpr std::uint32_t kPanelLightsEvent = 0x10154;

std::uint32_t GAUGE_CALL SwitchClick(const PixelPoint* point, std::uint32_t flags);

extern GaugeHeader Header;

StaticImage Face{{.kind = kStaticImage, .image = 0x1000, .gauge = &Header, .image_flags = kImageTransparent}};
ElementHeader* const ElementList[] = {&Face.header};

MouseArea MouseList[] = {
    {kAreaParent, {0, 0, 0, 0}, kCursorNone, 0, 0, 0, nullptr, nullptr},
    {kAreaChild, {0, 0, 34, 41}, kCursorHand, 0, kMouseLeftSingle, 0, SwitchClick, nullptr},
    kEndOfParent,
    kEndOfList,
};

using Routines = StandardRoutines<Header, MouseList>;

GaugeHeader Header{
    .version = kGaugeHeaderVersion,
    .name = "Klinket",
    .element_list = ElementList,
    .query = Routines::Query,
    .install = Routines::Install,
    .initialize = Routines::Initialize,
    .update = Routines::Update,
    .generate = Routines::Generate,
    .draw = Routines::Draw,
    .kill = Routines::Kill,
    .reserved = 0,
    .default_width_mm = 10,
};

// The value the next click sends; flips after each send. Only the click count
// since load decides it: nothing is read back from the host.
std::int32_t SwitchValue = 0;

std::uint32_t GAUGE_CALL SwitchClick(const PixelPoint*, std::uint32_t flags) {
  if (SwitchValue != 0) {
    Host().TriggerKeyEvent(kPanelLightsEvent, 1);
    SwitchValue = 0;
  } else {
    Host().TriggerKeyEvent(kPanelLightsEvent, 0);
    SwitchValue = 1;
  }
  return flags;
}

}  // namespace

extern "C" {
GAUGE_EXPORT ModuleLinkage Linkage{kModuleIdentifier, ModuleStart, ModuleEnd, {0, 0, 0}, {&Header, nullptr}};
GAUGE_EXPORT HostImportTable ImportTable{{kHostServicesImport, nullptr}, {0, nullptr}};
}
