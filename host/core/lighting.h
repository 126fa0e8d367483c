// The light a panel is seen in. The word is part of the script language, so
// the host's core knows it; what each light does to a picture is the
// renderer's business.
#pragma once

#include <string_view>

namespace glidepanel {

enum class Lighting { kDay, kDusk, kNight };

// Parses "day", "dusk", "night"; throws std::invalid_argument otherwise.
Lighting ParseLighting(std::string_view text);

}  // namespace glidepanel
