// A QR code of a short text for the terminal, so a tablet's camera can open
// the panel's address: two rows of modules a line, drawn with the half-block
// characters, dark modules as spaces on a light quiet zone (terminals are
// mostly dark, and a code must be dark on light to be read).
#pragma once

#include <string>

namespace glidepanel {

// Throws std::runtime_error when the text cannot be encoded.
std::string QrText(const std::string& text);

}  // namespace glidepanel
