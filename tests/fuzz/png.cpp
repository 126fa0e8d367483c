// The panel background reader on any bytes: a picture within the caps, or
// PanelError.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "background.h"
#include "panel_config.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::uint8_t> bytes(data, data + size);
  try {
    const glidepanel::BackgroundPixels picture = glidepanel::DecodePng(bytes, "fuzz.png");
    if (picture.width < 1 || picture.height < 1 || picture.width > static_cast<int>(glidepanel::kMaxBackgroundSide) ||
        picture.height > static_cast<int>(glidepanel::kMaxBackgroundSide) ||
        picture.argb.size() != static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height))
      std::abort();
    // Premultiplied: no colour channel above its alpha.
    for (const std::uint32_t p : picture.argb) {
      const std::uint32_t a = p >> 24;
      if ((p >> 16 & 0xFF) > a || (p >> 8 & 0xFF) > a || (p & 0xFF) > a) std::abort();
    }
  } catch (const glidepanel::PanelError&) {
  }
  return 0;
}
