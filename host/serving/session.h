// A live panel without the network: a host, a panel and a renderer, driven by
// the time passed in. Step(now) runs the whole frames that time has brought,
// with the variables from the current source, and a frame at once when new
// input has just come (a simulator's datagram, the pilot's hand), so that it
// reaches the picture without waiting for the frame's turn; nothing is drawn until a view
// asks (Draw), so a panel nobody watches costs its gauges' frames alone. The mouse acts at panel pixels as a script's
// `click panel`, `hold panel` and `hover panel` do, a hold repeating on the
// host's schedule from the times passed in. Nothing here reads a clock, so a
// session replays exactly from its inputs.
#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "host.h"
#include "panel.h"
#include "picture_diff.h"
#include "render.h"
#include "flightgear_source.h"
#include "source.h"
#include "trace.h"

namespace glidepanel {

// A request the session cannot carry out (an unknown source or variable); the
// message is one line, and nothing has changed.
class SessionError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct SessionOptions {
  std::filesystem::path panel;                 // empty: the default panel
  std::uint32_t frame_ms = 55;
  std::optional<RecordedFlight> recording;     // offered as the "recording" source
  std::unique_ptr<FlightGearSource> flightgear;  // offered as the "flightgear" source
  HostOptions host;
};

enum class MouseAction { kClick, kRight, kHold, kRelease, kHover };

// What the mouse is over: the tooltip text (empty for none) and the kind of
// cursor its area asks for: "default", "up", "down" or "hand".
struct HoverInfo {
  std::string tooltip;
  std::string cursor = "default";
};

// The cursor a mouse area asks for, by the name the page uses.
std::string CursorName(std::int32_t cursor);

// A key event a gauge sent, or a reload of a module's plug-in, as the event
// log shows it.
struct LoggedEvent {
  std::uint64_t number = 0;  // counts from 1 over the session
  std::uint64_t frame = 0;
  std::string module;
  std::uint32_t event = 0, value = 0;  // a key event's
  std::string text;
  // A reload: when it was (milliseconds since 1970, as the caller gave it),
  // whether the new build runs, and if not, why not.
  struct Reload {
    std::uint64_t wall_ms = 0;
    bool ok = false;
    std::string reason;
  };
  std::optional<Reload> reload;
};

// Keeps what the live view needs from the trace: the latest value record of
// each element's axis (a slip ball moves on x and on y), the key events and
// the last tooltip.
class SessionTrace : public TraceSink {
 public:
  static constexpr std::size_t kLogLength = 200;
  using ElementKey = std::tuple<std::string, int, std::string>;  // module, element, axis ("" for none)

  void Write(const TraceEvent& event) override;
  const std::map<ElementKey, TraceEvent>& Values() const { return values_; }
  const std::deque<LoggedEvent>& Log() const { return log_; }
  std::string LastTooltip() const { return tooltip_; }
  // Logs a reload of `module`'s plug-in: a fault says why it was not reloaded.
  void LogReload(const std::string& module, std::uint64_t frame, std::uint64_t wall_ms, const std::string& fault);
  // The last reload of each module, as logged.
  const std::map<std::string, LoggedEvent>& Reloads() const { return reloads_; }
  // Lets go of a module's value records: its next build may have other elements.
  void Forget(const std::string& module);

 private:
  void Append(LoggedEvent event);

  std::map<ElementKey, TraceEvent> values_;
  std::map<std::string, LoggedEvent> reloads_;
  std::deque<LoggedEvent> log_;
  std::uint64_t logged_ = 0;
  std::string tooltip_;
};

class LiveSession {
 public:
  // Frames at most run by one Step: after a stall the session skips ahead
  // rather than racing through the time it missed.
  static constexpr std::uint64_t kMaxCatchUpFrames = 20;
  // New input starts a frame no sooner than this after the last one input
  // started: at most 60 a second, however fast a simulator sends. (A frame
  // of the fixed rhythm comes only after a whole period without one.)
  static constexpr std::uint64_t kMinFrameMs = 17;

  // Loads the panel; the session's time starts at `now_ms`. The first source
  // is FlightGear when it is offered, else the recording when there is one,
  // else the built-in flight. Throws PanelError or HostError.
  LiveSession(SessionOptions options, std::uint64_t now_ms);
  LiveSession(const LiveSession&) = delete;
  LiveSession& operator=(const LiveSession&) = delete;

  // Runs the frames due by `now_ms`; returns how many ran. `input`: new
  // input has come (a datagram of the source in use is waiting, the pilot
  // clicked), and gets a frame of its own when none is due and the last
  // input's frame was at least kMinFrameMs ago. A frame lasts, for the
  // gauges' clock and the sources, the time since the last.
  std::uint64_t Step(std::uint64_t now_ms, bool input = false);
  // When the next frame is due if nothing comes.
  std::uint64_t NextFrameMs() const { return last_frame_ms_ + frame_ms_; }
  // The earliest new input may start a frame.
  std::uint64_t EarliestInputFrameMs() const { return last_input_ms_ + kMinFrameMs; }
  // Whether the source in use delivers datagrams, each worth a frame.
  bool SourceDelivers() const { return flightgear_ != nullptr && source_ == flightgear_.get(); }
  // Host frames run so far.
  std::uint64_t Frames() const { return frames_; }
  // Brings a view up to date with the panel as it is now; returns the box of
  // the view's picture written (empty: nothing changed).
  PixelBox Draw(PanelView& view, GaugeRenderer& renderer);
  // The whole picture at its own size as the panel is now, straight RGBA;
  // the same shared pixels while nothing moved.
  std::shared_ptr<const DirtyRect> Picture();

  // The vertical speed the panel is given (variable 65), in m/s.
  double VerticalSpeedMps() const;
  // The climb the variometer's averaging pointer shows, in m/s; none before
  // the variometer has drawn it.
  std::optional<double> AveragedClimbMps() const;
  // Counts the panels put in place by ReplacePanel: a view drawn for an
  // earlier one, and its renderer, must be made again.
  std::uint64_t PanelSerial() const { return panel_serial_; }
  // Counts the reloads of plug-ins: a view drawn before one must be drawn
  // afresh, by a new renderer (a renderer keeps gauges' pictures by address,
  // which another build may take), though the panel keeps its size.
  std::uint64_t ReloadSerial() const { return reload_serial_; }
  int Width() const { return panel_->Width(); }
  int Height() const { return panel_->Height(); }

  // Mouse at a pixel of the panel picture; a point outside every gauge does
  // nothing. A hold lasts until a release, or `hold_ms` when given: the
  // knob repeats at the times before its end only. Throws SessionError for a
  // point outside the picture.
  HoverInfo Mouse(MouseAction action, int x, int y, std::uint64_t now_ms,
                  std::optional<std::uint64_t> hold_ms = std::nullopt);
  // Whether a hold is running.
  bool Holding() const { return held_.has_value(); }

  // Sets a variable by hand: the hand becomes the source, holding the other
  // variables where they are. Throws SessionError for an unknown variable.
  void SetVariable(std::uint32_t id, double value);
  // Sets a variable as a knob on the panel does, without taking over by
  // hand: the source's own value replaces it only when that value moves.
  void SetKnob(std::uint32_t id, double value) { host_->SetVariable(id, value); }
  // "hand", "flight", "recording" (only with a recording) or "flightgear"
  // (only when offered). Throws SessionError.
  void UseSource(const std::string& kind);
  VariableSource& Source() { return *source_; }
  const VariableSource& Source() const { return *source_; }
  bool HasRecording() const { return recording_ != nullptr; }
  const FlightGearSource* FlightGear() const { return flightgear_.get(); }

  void SetLight(Lighting light) { light_ = light; }
  Lighting Light() const { return light_; }

  // Puts the plug-in file of a loaded module in its place (Host::Reload),
  // logged with `wall_ms` (the caller's time of day, shown to the pilot) and
  // whether it took; a hold on one of its areas ends. Throws SessionError for
  // a module that is not loaded; a file that cannot be loaded leaves the old
  // build running and returns false.
  bool Reload(const std::string& module, std::uint64_t wall_ms);

  // Puts a new layout in place of the panel: gauges it adds are loaded and
  // installed, gauges it drops are killed, the others go on as they were.
  // Throws PanelError or HostError, and then nothing has changed.
  void ReplacePanel(const PanelConfig& config);

  const Host& GetHost() const { return *host_; }
  const Panel& GetPanel() const { return *panel_; }
  const SessionTrace& Trace() const { return trace_; }

 private:
  void RepeatHold(std::uint64_t now_ms);
  // One host frame of `frame_ms`, with the source's variables for it.
  void RunFrame(std::uint64_t frame_ms);
  // After a reload of `module`: placed again when its face has another size,
  // and the panel drawn afresh.
  void DrawAfresh(const std::string& module);
  // Sets the source's variables that changed since it last set them, so a
  // knob the pilot turns (the pressure setting) keeps his setting until the
  // source's own value moves.
  void Apply(const VariableValues& values);

  std::uint32_t frame_ms_;
  SessionTrace trace_;
  std::unique_ptr<Host> host_;
  std::unique_ptr<Panel> panel_;
  // Replaced with the panel: it keeps the gauges' pictures by address.
  std::unique_ptr<GaugeRenderer> renderer_ = std::make_unique<GaugeRenderer>();
  std::optional<PanelView> picture_;  // made when first asked for
  std::shared_ptr<const DirtyRect> picture_pixels_;
  std::uint64_t panel_serial_ = 0, reload_serial_ = 0;
  std::uint64_t last_frame_ms_, frames_ = 0;  // when the last frame ended
  std::uint64_t last_input_ms_;  // when new input last started a frame
  Lighting light_ = Lighting::kDay;

  std::unique_ptr<FlightSource> flight_ = std::make_unique<FlightSource>();
  std::unique_ptr<RecordingSource> recording_;
  std::unique_ptr<FlightGearSource> flightgear_;
  HandSource hand_;
  VariableSource* source_ = flight_.get();
  std::map<std::uint32_t, double> applied_;  // what the source last set

  struct Held {
    PanelHit hit;
    std::uint64_t next_ms;               // when the next repeat is due
    std::optional<std::uint64_t> end_ms;  // when the button comes up by itself
  };
  std::optional<Held> held_;
};

}  // namespace glidepanel
