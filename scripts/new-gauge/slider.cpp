// @GAUGE@: reads the host's slip value (variable 69);
// shows a marker that slides sideways along a scale, right for positive slip.
#include "gauge_plugin.h"

namespace {

double GAUGE_CALL MarkerValue(ModuleVariable* slip);

extern GaugeHeader Header;

// The marker: 0.1 px to the right per unit of slip from its rest at the
// scale's centre line, 50 px either way at the stops; it does not move up or down.
Slider Marker{
    .header = {.kind = kSlider,
               .image = 0x2000,
               .position = {55, 5},
               .gauge = &Header,
               .image_flags = kImageTransparent | kImageErase},
    .x = {.variable = {.identifier = 69}, .callback = MarkerValue, .scale = 0.1},
    .y = {},
};
ElementHeader* const FaceChildren[] = {&Marker.header, nullptr};

StaticImage Face{{.kind = kStaticImage,
                  .image = 0x1000,
                  .gauge = &Header,
                  .children = FaceChildren,
                  .image_flags = kImageTransparent}};
ElementHeader* const ElementList[] = {&Face.header};

// No mouse areas and no module-level variable: the standard bodies without them.
using Routines = StandardRoutines<Header>;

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
    .default_width_mm = 60,
};

// The marker stops at the scale's ends, 500 units of slip either side; NaN
// passes unchanged, and the host then leaves the marker where it was.
constexpr double kStop = 500.0;

double GAUGE_CALL MarkerValue(ModuleVariable* slip) {
  if (slip->value > kStop) return kStop;
  if (slip->value < -kStop) return -kStop;
  return slip->value;
}

}  // namespace

extern "C" {
GAUGE_EXPORT ModuleLinkage Linkage{kModuleIdentifier, ModuleStart, ModuleEnd, {0, 0, 0}, {&Header, nullptr}};
GAUGE_EXPORT HostImportTable ImportTable{{kHostServicesImport, nullptr}, {0, nullptr}};
}
