// @GAUGE@: reads nothing; shows a switch plate whose every click sends the host
// key event 0x10154 with 1, 0, 1 ... (the panel lights on and off).
#include "gauge_plugin.h"

namespace {

constexpr std::uint32_t kPanelLightsEvent = 0x10154;

std::uint32_t GAUGE_CALL SwitchClick(const PixelPoint* point, std::uint32_t flags);

extern GaugeHeader Header;

StaticImage Face{{.kind = kStaticImage, .image = 0x1000, .gauge = &Header, .image_flags = kImageTransparent}};
ElementHeader* const ElementList[] = {&Face.header};

// The whole plate is one area: a hand cursor, a left click calls SwitchClick.
// A box of 0 x 0 in the parent record means the face's size.
MouseArea MouseList[] = {
    {kAreaParent, {0, 0, 0, 0}, kCursorNone, 0, 0, 0, nullptr, nullptr},
    {kAreaChild, {0, 0, 40, 60}, kCursorHand, 0, kMouseLeftSingle, 0, SwitchClick, nullptr},
    kEndOfParent,
    kEndOfList,
};

using Routines = StandardRoutines<Header, MouseList>;

GaugeHeader Header{
    .version = kGaugeHeaderVersion,
    .name = "@GAUGE@",
    .element_list = ElementList,
    .query = Routines::Query,
    .install = Routines::Install,
    .initialize = Routines::Initialize,
    .update = Routines::Update,
    .generate = Routines::Generate,
    .draw = Routines::Draw,
    .kill = Routines::Kill,
    .reserved = 0,
    .default_width_mm = 20,
};

// The value the next click sends; flips after each send. Only the clicks since
// load decide it: nothing is read back from the host.
std::uint32_t NextValue = 1;

std::uint32_t GAUGE_CALL SwitchClick(const PixelPoint*, std::uint32_t flags) {
  Host().TriggerKeyEvent(kPanelLightsEvent, NextValue);
  NextValue = NextValue == 0 ? 1 : 0;
  return flags;
}

}  // namespace

extern "C" {
GAUGE_EXPORT ModuleLinkage Linkage{kModuleIdentifier, ModuleStart, ModuleEnd, {0, 0, 0}, {&Header, nullptr}};
GAUGE_EXPORT HostImportTable ImportTable{{kHostServicesImport, nullptr}, {0, nullptr}};
}
