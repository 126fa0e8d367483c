/*
 * Turns time into host variables for the timeline sources. Frame passes Advance the frame scaled
 * by speed, or zero when paused, and stops play at the end. The flight is flown in fixed steps
 * that carry leftover time; the recording samples its file.
 */
#include "source.h"

#include <algorithm>
#include <cmath>

namespace glidepanel {

VariableValues TimelineSource::Frame(double frame_s) {
  VariableValues values = Advance(playing_ ? frame_s * speed_ : 0.0);
  if (AtEnd()) playing_ = false;
  return values;
}

void TimelineSource::Play(bool playing) {
  if (playing && AtEnd()) Seek(0.0);
  playing_ = playing;
}

double FlightSource::Length() const {
  // Computed once per process and shared by every FlightSource, by flying a fresh flight to its
  // finish or kLength.
  static const double length = [] {
    GliderFlight flight;
    while (!flight.Finished() && flight.State().t < kLength) flight.Step(kStep);
    return flight.State().t;
  }();
  return length;
}

VariableValues FlightSource::Advance(double seconds) {
  // Capped at the time left plus half a step so no step passes the end; 0.03 pending plus 0.055
  // flies one step and keeps 0.035.
  pending_ += std::min(seconds, Length() - flight_->State().t + kStep / 2);
  for (; pending_ >= kStep; pending_ -= kStep) flight_->Step(kStep);
  return HostVariableValues(flight_->State());
}

void FlightSource::Seek(double seconds) {
  const double target = std::clamp(seconds, 0.0, Length());
  const bool back = target < flight_->State().t;
  if (back) flight_ = std::make_unique<GliderFlight>();
  pending_ = 0.0;
  while (flight_->State().t + kStep / 2 < target) flight_->Step(kStep);
  if (back) actions_taken_ = flight_->Actions().size();
}

std::vector<PilotControl> FlightSource::TakeActions() {
  std::vector<PilotControl> actions;
  for (; actions_taken_ < flight_->Actions().size(); ++actions_taken_)
    actions.push_back(flight_->Actions()[actions_taken_].control);
  return actions;
}

VariableValues RecordingSource::Advance(double seconds) {
  t_ = std::min(t_ + seconds, Length());
  return recording_.Sample(recording_.StartTime() + t_);
}

void RecordingSource::Seek(double seconds) { t_ = std::clamp(seconds, 0.0, Length()); }

}  // namespace glidepanel
