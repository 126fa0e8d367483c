/*
 * Turns each pilot control into one press at fixed face pixels on a named gauge module and makes
 * that press on the host. PressFor is the lookup table, and PilotPress carries out the press.
 * Controls with no press return a null module, and PilotPress skips them. Dusk changes only the
 * caller's lighting.
 */
#include "pilot.h"

namespace glidepanel {

Press PressFor(PilotControl control) {
  switch (control) {
    case PilotControl::kPressureUp: return {"Pellum", 52, 280};
    case PilotControl::kPressureDown: return {"Pellum", 17, 280};
    case PilotControl::kVarioRestart: return {"Orkelo", 49, 91};
    case PilotControl::kRangeLever10: return {"Orkelo", 199, 71};
    case PilotControl::kRangeLever5: return {"Orkelo", 199, 91};
    case PilotControl::kSKnobUp: return {"Orkelo", 209, 162};
    case PilotControl::kSKnobDown: return {"Orkelo", 189, 162};
    case PilotControl::kVKnobUp: return {"Orkelo", 209, 193};
    case PilotControl::kVKnobDown: return {"Orkelo", 189, 193};
    case PilotControl::kDragNeedleReset: return {"Tarsen", 20, 215};
    case PilotControl::kPanelLightsOn: return {"Nimbel", 17, 20};
    // These three controls have no place on a face, so they fall through to the null module below.
    case PilotControl::kUnitsMetric:
    case PilotControl::kUnitsFeet:
    case PilotControl::kDusk: break;
  }
  return {nullptr, 0, 0};
}

void PilotPress(PilotControl control, Host& host, Lighting& light) {
  // The light is set before the lookup because dusk has no press and returns at the null-module
  // check.
  if (control == PilotControl::kDusk) light = Lighting::kDusk;
  const Press press = PressFor(control);
  // Unit controls end here without touching the host.
  if (press.module == nullptr) return;
  host.Click(press.module, press.x, press.y);
  // The switch sends off and on in turn, starting with off: when the first
  // press leaves the lights off, the pilot presses once more.
  if (control == PilotControl::kPanelLightsOn && !host.PanelLights()) host.Click(press.module, press.x, press.y);
}

}  // namespace glidepanel
