// Where the live panel's host variables come from, one source at a time: the
// user's hand, the built-in flight, a recorded flight, and (plugged in by its
// own unit) a simulator sending packets. A source is asked once a frame for
// the variables it sets; the session passes it the frame's duration, so no
// source reads a clock of its own and a session replays exactly.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "flight.h"
#include "flight_csv.h"

namespace glidepanel {

using VariableValues = std::vector<std::pair<std::uint32_t, double>>;

// A source that plays a timeline: the built-in flight or a recording.
class Playback {
 public:
  static constexpr double kMinSpeed = 0.25;
  static constexpr double kMaxSpeed = 10.0;

  virtual ~Playback() = default;
  virtual void Play(bool playing) = 0;
  virtual bool Playing() const = 0;
  // Seconds into the timeline, clamped to [0, Length()].
  virtual void Seek(double seconds) = 0;
  virtual double Time() const = 0;
  virtual double Length() const = 0;
  // At the end of the timeline, where playing stops.
  virtual bool AtEnd() const { return Time() >= Length(); }
  // Timeline seconds per real second, within [kMinSpeed, kMaxSpeed]; the
  // caller checks the range.
  virtual void SetSpeed(double speed) = 0;
  virtual double Speed() const = 0;
  // What the glider is doing now ("thermal", ...), or the recording's name.
  virtual std::string Phase() const = 0;
};

class VariableSource {
 public:
  virtual ~VariableSource() = default;
  // "hand", "flight", "recording", ...: what the page and the state call it.
  virtual std::string_view Kind() const = 0;
  // Moves on by one frame of `frame_s` real seconds and returns the
  // variables to set for it; variables it does not name stay as they are.
  virtual VariableValues Frame(double frame_s) = 0;
  // The timeline controls, for sources that have them.
  virtual Playback* Controls() { return nullptr; }
  virtual const Playback* Controls() const { return nullptr; }
};

// Variables set by hand: the session sets them on the host as they come, and
// the hand touches nothing else, so taking over holds every variable where it
// was and the gauges' own key events (the pressure knob) keep their effect.
class HandSource : public VariableSource {
 public:
  std::string_view Kind() const override { return "hand"; }
  VariableValues Frame(double) override { return {}; }
};

class TimelineSource : public VariableSource, public Playback {
 public:
  Playback* Controls() override { return this; }
  const Playback* Controls() const override { return this; }
  VariableValues Frame(double frame_s) override;
  // Playing again at the end starts from the beginning.
  void Play(bool playing) override;
  bool Playing() const override { return playing_; }
  void SetSpeed(double speed) override { speed_ = speed; }
  double Speed() const override { return speed_; }

 protected:
  // The variables after moving `seconds` on along the timeline (0 when
  // paused); the timeline stops playing at its end.
  virtual VariableValues Advance(double seconds) = 0;

 private:
  bool playing_ = true;
  double speed_ = 1.0;
};

// The built-in flight, flown in fixed steps so that every speed and every
// seek flies the same flight. Seeking back flies again from the start.
class FlightSource : public TimelineSource {
 public:
  static constexpr double kStep = 0.05;  // s
  static constexpr double kLength = 900.0;  // s, the longest the flight may last

  std::string_view Kind() const override { return "flight"; }
  void Seek(double seconds) override;
  double Time() const override { return flight_->State().t; }
  // Up to the stop after landing: the flight is flown once to find it.
  double Length() const override;
  // The flight moves in whole steps: within half a step is the end.
  bool AtEnd() const override { return Time() + kStep / 2 >= Length(); }
  std::string Phase() const override { return flight_->State().phase; }

  // What the pilot did since the last call, for the panel to do too. A seek
  // forward brings the actions it flew past; a seek back flies again from
  // the start without them, since what the pilot did to the gauges stays done.
  std::vector<PilotControl> TakeActions();

 protected:
  VariableValues Advance(double seconds) override;

 private:
  std::unique_ptr<GliderFlight> flight_ = std::make_unique<GliderFlight>();
  double pending_ = 0.0;  // flight time asked for and not yet flown: less than a step
  std::size_t actions_taken_ = 0;
};

class RecordingSource : public TimelineSource {
 public:
  explicit RecordingSource(RecordedFlight recording) : recording_(std::move(recording)) {}
  std::string_view Kind() const override { return "recording"; }
  void Seek(double seconds) override;
  double Time() const override { return t_; }
  double Length() const override { return recording_.EndTime() - recording_.StartTime(); }
  std::string Phase() const override { return recording_.file.filename().string(); }

 protected:
  VariableValues Advance(double seconds) override;

 private:
  RecordedFlight recording_;
  double t_ = 0.0;
};

}  // namespace glidepanel
