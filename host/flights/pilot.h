// The built-in flight's pilot at the panel: each control he works is a press
// at a place on a gauge's face, the same whether the flight is flown into
// files or live.
#pragma once

#include "flight.h"
#include "host.h"
#include "render.h"

namespace glidepanel {

// Where the pilot's hand goes on a face for a control: a press inside the
// control's mouse area, in face pixels. No module: not a press (the flight's
// own variables, or the light).
struct Press {
  const char* module;
  int x, y;
};
Press PressFor(PilotControl control);

// Does `control` on the host's gauges; dusk dims `light`.
void PilotPress(PilotControl control, Host& host, Lighting& light);

}  // namespace glidepanel
