/*
 * Encodes a text as a byte-mode QR code with libqrencode and draws it as terminal text, two module
 * rows a line.
 */
#include "qr_text.h"

#include <qrencode.h>

#include <memory>
#include <stdexcept>

namespace glidepanel {

std::string QrText(const std::string& text) {
  const std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
      QRcode_encodeString(text.c_str(), 0, QR_ECLEVEL_L, QR_MODE_8, 1), &QRcode_free);
  if (!code) throw std::runtime_error("cannot make a QR code of " + text);
  constexpr int kQuiet = 2;  // modules of light border on each side
  const int size = code->width;
  const auto dark = [&](int x, int y) {
    return x >= 0 && y >= 0 && x < size && y < size && (code->data[y * size + x] & 1) != 0;
  };
  std::string out;
  for (int y = -kQuiet; y < size + kQuiet; y += 2) {
    for (int x = -kQuiet; x < size + kQuiet; ++x) {
      const bool top = dark(x, y), bottom = dark(x, y + 1);
      // Colours are inverted: both light gives a full block, only the top light the upper half,
      // only the bottom light the lower half.
      out += top ? (bottom ? " " : "\u2584") : (bottom ? "\u2580" : "\u2588");
    }
    out += '\n';
  }
  return out;
}

}  // namespace glidepanel
