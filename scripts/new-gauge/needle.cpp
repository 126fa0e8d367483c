// @GAUGE@: reads the indicated airspeed (variable 61, knots);
// shows it with one needle on a 0 to 200 kt face through a three-point table.
#include "gauge_plugin.h"

namespace {

double GAUGE_CALL NeedleValue(ModuleVariable* speed);

extern GaugeHeader Header;

// Points on the face's marks, seen from the pivot (80, 80): 0 kt at half past
// seven (135 deg clockwise from +x), 100 kt straight up, 200 kt at half past four.
NonlinearityPoint NeedleTable[] = {
    {.point = {38, 122}, .value = 0.0},
    {.point = {80, 20}, .value = 100.0},
    {.point = {122, 122}, .value = 200.0},
};

// The needle's bitmap lies along +x with its hub at (6, 6): the host turns it
// about that pixel, which it puts on the face's pivot.
Needle SpeedNeedle{
    .header = {.kind = kNeedle,
               .image = 0x2000,
               .position = {80, 80},
               .offset = {6, 6},
               .gauge = &Header,
               .image_flags = kImageTransparent | kImageErase},
    .variable = {.identifier = 61},
    .callback = NeedleValue,
    .host_words = {0, 0, 0, 0, 0},
    .table = NeedleTable,
    .table_entries = 3,
    .turn_limit = 0,
};
ElementHeader* const FaceChildren[] = {&SpeedNeedle.header, nullptr};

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

// The needle rests on its stops at 0 and 200 kt; NaN passes unchanged, and the
// host then leaves the needle where it was.
constexpr double kLowest = 0.0;
constexpr double kHighest = 200.0;

double GAUGE_CALL NeedleValue(ModuleVariable* speed) {
  if (speed->value < kLowest) return kLowest;
  if (speed->value > kHighest) return kHighest;
  return speed->value;
}

}  // namespace

extern "C" {
GAUGE_EXPORT ModuleLinkage Linkage{kModuleIdentifier, ModuleStart, ModuleEnd, {0, 0, 0}, {&Header, nullptr}};
GAUGE_EXPORT HostImportTable ImportTable{{kHostServicesImport, nullptr}, {0, nullptr}};
}
