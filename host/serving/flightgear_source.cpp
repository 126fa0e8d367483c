/*
 * Advances its own clock by each frame's length rounded to whole milliseconds, polls the receiver
 * against that clock, and tells a tally's data age in the same clock.
 */
#include "flightgear_source.h"

#include <cmath>

namespace glidepanel {

VariableValues FlightGearSource::Frame(double frame_s) {
  elapsed_ms_ += std::llround(frame_s * 1000.0);
  receiver_.Poll(elapsed_ms_, kMaxDatagramsPerFrame);
  const auto& values = receiver_.streams().values();
  return VariableValues(values.begin(), values.end());
}

std::optional<double> FlightGearSource::SecondsSinceData(const PacketTally& tally) const {
  const auto since = tally.MillisecondsSinceData(elapsed_ms_);
  if (!since) return std::nullopt;
  return static_cast<double>(*since) / 1000.0;
}

}  // namespace glidepanel
