// Slip ball: reads the host's slip value (variable 69) on both axes of one slider;
// shows a dark ball that moves sideways with the slip and rises up the curved tube.
#include "gauge_plugin.h"

namespace {

double GAUGE_CALL BallXValue(ModuleVariable* slip);
double GAUGE_CALL BallYValue(ModuleVariable* slip);

extern GaugeHeader Header;

// The ball: 0.585938 px sideways and 0.08 px up per unit of slip, either side.
Slider Ball{
    .header = {.kind = kSlider,
               .image = 0x2000,
               .position = {108, 34},
               .gauge = &Header,
               .image_flags = kImageTransparent | kImageErase},
    .x = {.variable = {.identifier = 69}, .callback = BallXValue, .scale = 0.585938},
    .y = {.variable = {.identifier = 69}, .callback = BallYValue, .scale = 0.08},
};
ElementHeader* const FaceChildren[] = {&Ball.header, nullptr};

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
    .name = "Slipaanwijzer",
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

double GAUGE_CALL BallXValue(ModuleVariable* slip) { return slip->value; }

// Either side lifts the ball: the y value is -|slip|. NaN fails the comparison
// and passes through unchanged, as does -0.0.
double GAUGE_CALL BallYValue(ModuleVariable* slip) {
  const double v = slip->value;
  if (v > 0.0) return v * -1.0;
  return v;
}

}  // namespace

extern "C" {
GAUGE_EXPORT ModuleLinkage Linkage{kModuleIdentifier, ModuleStart, ModuleEnd, {0, 0, 0}, {&Header, nullptr}};
GAUGE_EXPORT HostImportTable ImportTable{{kHostServicesImport, nullptr}, {0, nullptr}};
}
