// The panel layout reader on any text, and the gauge name matching on the
// names it read: a layout, or PanelError.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "panel_config.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    const glidepanel::PanelConfig config = glidepanel::ParsePanelConfig(text, "fuzz/panel.cfg");
    for (const auto& window : config.windows)
      for (const auto& gauge : window.gauges) {
        try {
          glidepanel::MatchGaugeName(gauge.module, gauge.gauge_name, {"Lastiko ", "Velocor (300 kmh)", gauge.module});
        } catch (const glidepanel::PanelError&) {
        }
      }
  } catch (const glidepanel::PanelError&) {
  }
  return 0;
}
