// Airspeed: reads the indicated airspeed (variable 61, knots);
// shows it on a 30 to 300 km/h face through the calibration table of the module's data set.
#include <cstdint>
#include <iterator>

#include "airspeed_data.h"
#include "gauge_plugin.h"

namespace {

double GAUGE_CALL AirspeedValue(ModuleVariable* speed);

extern GaugeHeader Header;

// The needle turns clockwise about the face's centre; the knots-to-km/h change
// lies wholly in the table (27 kt for every 50 km/h).
Needle SpeedNeedle{
    .header = {.kind = kNeedle,
               .image = 0x2000,
               .position = {153, 154},
               .offset = {13, 13},
               .gauge = &Header,
               .image_flags = kImageTransparent | kImageErase},
    .variable = {.identifier = 61},
    .callback = AirspeedValue,
    .host_words = {0, 0, 0, 0, 0},
    .table = AirspeedTable,
    .table_entries = static_cast<std::uint32_t>(std::size(AirspeedTable)),
    .turn_limit = 3,
};
ElementHeader* const FaceChildren[] = {&SpeedNeedle.header, nullptr};

StaticImage Face{{.kind = kStaticImage,
                  .image = 0x1000,
                  .gauge = &Header,
                  .children = FaceChildren,
                  .image_flags = kImageTransparent}};
ElementHeader* const ElementList[] = {&Face.header};

// Tooltip only: a click does nothing.
MouseArea MouseList[] = {
    {kAreaParent, {0, 0, 0, 0}, kCursorNone, 0xA302, 0, 0, nullptr, nullptr},
    kEndOfParent,
    kEndOfList,
};

using Routines = StandardRoutines<Header, MouseList>;

GaugeHeader Header{
    .version = kGaugeHeaderVersion,
    .name = "Velocor (300 kmh)",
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

// Limited from above only; slow, negative and NaN speeds pass as they are.
double GAUGE_CALL AirspeedValue(ModuleVariable* speed) {
  if (speed->value > ClampSpeed) return ClampSpeed;
  return speed->value;
}

}  // namespace

extern "C" {
GAUGE_EXPORT ModuleLinkage Linkage{kModuleIdentifier, ModuleStart, ModuleEnd, {0, 0, 0}, {&Header, nullptr}};
GAUGE_EXPORT HostImportTable ImportTable{{kHostServicesImport, nullptr}, {0, nullptr}};
}
