/*
 * Turns a script's light word into a Lighting value; matching is exact and case-sensitive, and any
 * other word throws.
 */
#include "lighting.h"

#include <stdexcept>
#include <string>

namespace glidepanel {

Lighting ParseLighting(std::string_view text) {
  if (text == "day") return Lighting::kDay;
  if (text == "dusk") return Lighting::kDusk;
  if (text == "night") return Lighting::kNight;
  throw std::invalid_argument("lighting must be day, dusk or night, not '" + std::string(text) + "'");
}

}  // namespace glidepanel
