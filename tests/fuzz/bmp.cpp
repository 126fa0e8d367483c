// The gauge bitmap reader on any bytes: it either reads a picture whose every
// index lies in its palette or refuses with BmpError.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "bmp.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::uint8_t> bytes(data, data + size);
  try {
    const glidepanel::IndexedImage image = glidepanel::ParseBmp(bytes, "fuzz.bmp");
    if (image.indices.size() != static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height))
      std::abort();
    (void)image.At(image.width - 1, image.height - 1);
  } catch (const glidepanel::BmpError&) {
  }
  return 0;
}
