/*
 * Ties a Host that runs the gauge plug-ins, a Panel laid out from their gauges, one chosen source
 * of variable values and a SessionTrace that turns the host's trace events into a numbered log,
 * the latest value of each gauge element and the current tooltip. Step advances whole frames on
 * the caller's clock, and each RunFrame pulls values from the source, passes on only the changed
 * ones and runs the host. Mouse sends clicks, holds and hovers to the gauge under the point, and
 * RepeatHold repeats a hold as time passes. Picture draws into a view of the whole panel.
 * ReplacePanel and DrawAfresh throw that view, its renderer and the cached pixels away and bump a
 * serial.
 */
#include "session.h"

#include <algorithm>
#include <set>

#include "flight.h"
#include "pilot.h"
#include "variables.h"

namespace glidepanel {
namespace {

// The whole picture at its own size.
ViewBox WholeBox(const Panel& panel) { return {0, 0, panel.Width(), panel.Height(), panel.Width(), panel.Height()}; }

// The log text of a key event; any other event code gets empty text.
std::string EventText(std::uint32_t event, std::uint32_t value) {
  switch (event) {
    case kEventPanelLights: return value != 0 ? "panel lights on" : "panel lights off";
    case kEventPressureUp: return "pressure setting +1 mbar";
    case kEventPressureDown: return "pressure setting -1 mbar";
    default: return "";
  }
}

// The host is built with the session's frame period, so both agree before the first frame.
HostOptions WithFramePeriod(HostOptions options, std::uint32_t frame_ms) {
  options.frame_period_ms = frame_ms;
  return options;
}

// Every mouse bit a handler may listen to: the area under the point for the
// cursor, whatever button it takes.
constexpr std::uint32_t kAnyMouseAction = 0xFFFFFFFF;

}  // namespace

// Any other cursor code, including none, is named "default".
std::string CursorName(std::int32_t cursor) {
  switch (cursor) {
    case kCursorUpArrow: return "up";
    case kCursorDownArrow: return "down";
    case kCursorHand: return "hand";
    default: return "default";
  }
}

// A "value" keeps only the latest event per module, element and axis, so a later one replaces an
// earlier one. A "key" goes into the log. A "tooltip" sets the text only when the tooltip is
// nonzero and the text is not empty, and clears it otherwise. Other types are ignored.
void SessionTrace::Write(const TraceEvent& event) {
  const std::string_view type = event.Type();
  if (type == "value") {
    values_.insert_or_assign(ElementKey{event.Text("module"), static_cast<int>(event.Number("element")),
                                        event.Has("axis") ? event.Text("axis") : ""},
                             event);
  } else if (type == "key") {
    const auto code = static_cast<std::uint32_t>(event.Number("event"));
    const auto value = static_cast<std::uint32_t>(event.Number("value"));
    Append({0, static_cast<std::uint64_t>(event.Number("frame")), event.Has("module") ? event.Text("module") : "", code,
            value, EventText(code, value), std::nullopt});
  } else if (type == "tooltip") {
    tooltip_ = event.Number("tooltip") != 0 && event.Has("text") && event.Text("text").size() > 0 ? event.Text("text") : "";
  }
}

// Numbers count events over the whole session, not places in the log. Once kLogLength + 1 events
// are in, the oldest is dropped, so the log holds numbers 2 to kLogLength + 1.
void SessionTrace::Append(LoggedEvent event) {
  event.number = ++logged_;
  log_.push_back(std::move(event));
  if (log_.size() > kLogLength) log_.pop_front();
}

void SessionTrace::LogReload(const std::string& module, std::uint64_t frame, std::uint64_t wall_ms,
                             const std::string& fault) {
  LoggedEvent event{0, frame, module, 0, 0, fault.empty() ? "reloaded" : "not reloaded: " + fault,
                    LoggedEvent::Reload{wall_ms, fault.empty(), fault}};
  Append(event);
  // Append numbered its own copy, so this copy gets the same number before it is kept as the
  // module's latest reload.
  event.number = logged_;
  reloads_.insert_or_assign(module, std::move(event));
}

// Until the module's new build reports again, its elements have no value, and AveragedClimbMps
// gives nullopt for them.
void SessionTrace::Forget(const std::string& module) {
  std::erase_if(values_, [&](const auto& entry) { return std::get<0>(entry.first) == module; });
}

LiveSession::LiveSession(SessionOptions options, std::uint64_t now_ms)
    : frame_ms_(options.frame_ms),
      host_(std::make_unique<Host>(WithFramePeriod(options.host, options.frame_ms), &trace_)),
      panel_(std::make_unique<Panel>(options.panel.empty() ? DefaultPanel() : options.panel, *host_)),
      last_frame_ms_(now_ms),
      last_input_ms_(now_ms) {
  // Step divides by this period, so zero is refused.
  if (frame_ms_ == 0) throw SessionError("the frame period must be positive");
  if (options.recording) recording_ = std::make_unique<RecordingSource>(std::move(*options.recording));
  flightgear_ = std::move(options.flightgear);
  if (recording_) source_ = recording_.get();
  // When both a recording and FlightGear are given, FlightGear is the source chosen first.
  if (flightgear_) source_ = flightgear_.get();
}

// The new panel is built before anything is dropped, so a failure leaves the old panel in place.
void LiveSession::ReplacePanel(const PanelConfig& config) {
  std::set<std::string> before;
  for (const auto& gauge : host_->Gauges()) before.insert(gauge->Module());
  std::unique_ptr<Panel> panel;
  try {
    panel = std::make_unique<Panel>(config, *host_);
  } catch (...) {
    // Undoes the failed attempt: modules the new config loaded, and the old panel did not have,
    // are unloaded before rethrowing.
    std::vector<std::string> added;
    for (const auto& gauge : host_->Gauges())
      if (!before.contains(gauge->Module())) added.push_back(gauge->Module());
    for (const auto& module : added) host_->Unload(module);
    throw;
  }
  std::set<std::string> used;
  for (const auto& window : config.windows)
    for (const auto& gauge : window.gauges) used.insert(gauge.module);
  // Modules of the old panel that the new config does not name are unloaded; shared ones stay
  // loaded.
  for (const auto& module : before)
    if (!used.contains(module)) host_->Unload(module);
  // A hold points at a gauge of the old panel.
  held_.reset();
  panel_ = std::move(panel);
  // The picture changes size and the renderer keeps pictures by address,
  // which an unloaded plug-in's gauges no longer own.
  renderer_ = std::make_unique<GaugeRenderer>();
  picture_.reset();
  picture_pixels_ = nullptr;
  ++panel_serial_;
}

bool LiveSession::Reload(const std::string& module, std::uint64_t wall_ms) {
  const auto& gauges = host_->Gauges();
  if (std::none_of(gauges.begin(), gauges.end(), [&](const auto& gauge) { return gauge->Module() == module; }))
    throw SessionError("no gauge module " + module + " is loaded");
  std::string fault;
  try {
    host_->Reload(module);
  } catch (const std::exception& error) {
    fault = error.what();
  }
  // A refused file has changed nothing, but a build that failed in its
  // routines has had the old one killed and started again: either way the
  // gauge is drawn afresh and a hold on it ends.
  if (held_ && held_->hit.module == module) held_.reset();
  trace_.Forget(module);
  trace_.LogReload(module, host_->FrameNumber(), wall_ms, fault);
  DrawAfresh(module);
  return fault.empty();
}

void LiveSession::DrawAfresh(const std::string& module) {
  // A face of another size is placed again, by the same layout; only a face
  // larger than a panel may draw fails it, and then the old places stand.
  const PixelSize face = host_->GaugeOf(module).FaceSize();
  // Only a face whose size differs from its placed size forces a new layout.
  const auto placed = panel_->Layout();
  const bool refit = std::any_of(placed.begin(), placed.end(), [&](const PlacedGauge& gauge) {
    return gauge.module == module && (gauge.face_width != face.width || gauge.face_height != face.height);
  });
  try {
    if (refit) panel_ = std::make_unique<Panel>(panel_->Config(), *host_);
  } catch (const PanelError&) {
  }
  renderer_ = std::make_unique<GaugeRenderer>();
  picture_.reset();
  picture_pixels_ = nullptr;
  // reload_serial_ marks the picture as drawn afresh after a reload.
  ++reload_serial_;
}

std::uint64_t LiveSession::Step(std::uint64_t now_ms, bool input) {
  RepeatHold(now_ms);
  // Guards the unsigned subtraction: a clock at or before the last frame gives no frames due.
  const std::uint64_t due = now_ms > last_frame_ms_ ? (now_ms - last_frame_ms_) / frame_ms_ : 0;
  // When more frames are owed than the cap allows, the start is moved forward so only the cap's
  // frames run and the older time is dropped.
  if (due > kMaxCatchUpFrames) last_frame_ms_ += (due - kMaxCatchUpFrames) * frame_ms_;
  const std::uint64_t before = frames_;
  // With 20 ms frames, a last frame at 1000 and now at 1075, frames run for 1020, 1040 and 1060,
  // and last_frame_ms_ ends at 1060.
  for (; last_frame_ms_ + frame_ms_ <= now_ms; last_frame_ms_ += frame_ms_) RunFrame(frame_ms_);
  // If new input came but no whole frame was due, a short frame covers the elapsed time and the
  // frame grid restarts at now. In the example above that is a 15 ms frame at 1075.
  if (frames_ == before && input && EarliestInputFrameMs() <= now_ms) {
    RunFrame(now_ms - last_frame_ms_);
    last_frame_ms_ = last_input_ms_ = now_ms;
  }
  return frames_ - before;
}

void LiveSession::RunFrame(std::uint64_t frame_ms) {
  const double frame_s = static_cast<double>(frame_ms) / 1000.0;
  const VariableValues values = source_->Frame(frame_s);
  // The pilot's presses first: the flight's pressure setting is where his
  // presses of the knob have brought it, and then agrees.
  if (source_ == flight_.get())
    for (const PilotControl control : flight_->TakeActions()) PilotPress(control, *host_, light_);
  Apply(values);
  // FlightGear's stream is read while another source plays too, so that
  // its packets do not pile up unread and it is current when chosen again.
  if (flightgear_ && source_ != flightgear_.get()) flightgear_->Frame(frame_s);
  // The period is set on every frame because an input frame can be shorter than frame_ms_.
  host_->SetFramePeriod(static_cast<std::uint32_t>(frame_ms));
  host_->Frame();
  ++frames_;
}

PixelBox LiveSession::Draw(PanelView& view, GaugeRenderer& renderer) {
  return panel_->Draw(renderer, light_, host_->PanelLights(), view);
}

std::shared_ptr<const DirtyRect> LiveSession::Picture() {
  if (!picture_) picture_.emplace(WholeBox(*panel_));
  const PixelBox written = Draw(*picture_, *renderer_);
  // Pixels are cut again only when the draw wrote something or none exist yet; otherwise the same
  // shared pointer is returned.
  if (picture_pixels_ == nullptr || (written.width > 0 && written.height > 0))
    picture_pixels_ = std::make_shared<const DirtyRect>(Cut(picture_->Picture(), 0, 0, Width(), Height()));
  return picture_pixels_;
}

double LiveSession::VerticalSpeedMps() const {
  return Convert(host_->Variable(kVerticalSpeedVariable), Unit::kFeetPerMinute, Unit::kMetresPerSecond);
}

std::optional<double> LiveSession::AveragedClimbMps() const {
  // The range lever's state 0 is the 10 m/s range, in which the pointer
  // moves half as far for the same climb.
  constexpr int kRangeLever = 2, kClimbPointer = 5;
  const auto& values = trace_.Values();
  const auto lever = values.find({"Orkelo", kRangeLever, ""}), pointer = values.find({"Orkelo", kClimbPointer, ""});
  if (lever == values.end() || pointer == values.end() || !lever->second.Has("value") || !pointer->second.Has("value"))
    return std::nullopt;
  // In lever state 0 a pointer value of 100 ft/min counts as 200 ft/min, about 1.016 m/s.
  const double wide = lever->second.Number("value") == 0.0 ? 2.0 : 1.0;
  return Convert(pointer->second.Number("value") * wide, Unit::kFeetPerMinute, Unit::kMetresPerSecond);
}

// Only changed values reach the host. Clearing applied_ makes every value pass again.
void LiveSession::Apply(const VariableValues& values) {
  for (const auto& [id, value] : values) {
    const auto [last, first] = applied_.try_emplace(id, value);
    if (!first && last->second == value) continue;
    last->second = value;
    host_->SetVariable(id, value);
  }
}

void LiveSession::RepeatHold(std::uint64_t now_ms) {
  // If Step comes late, several due repeats run in turn. A repeat is made only while next_ms is
  // before the hold's end.
  while (held_ && held_->next_ms <= now_ms && (!held_->end_ms || held_->next_ms < *held_->end_ms)) {
    // The hold ends as soon as the host declines a repeat.
    if (!host_->Repeat(held_->hit.module, held_->hit.x, held_->hit.y)) {
      held_.reset();
      return;
    }
    held_->next_ms += kRepeatIntervalMs;
  }
  if (held_ && held_->end_ms && *held_->end_ms <= now_ms) held_.reset();
}

HoverInfo LiveSession::Mouse(MouseAction action, int x, int y, std::uint64_t now_ms,
                             std::optional<std::uint64_t> hold_ms) {
  // A point outside the panel throws before any hold is advanced.
  if (x < 0 || y < 0 || x >= Width() || y >= Height())
    throw SessionError("the point (" + std::to_string(x) + ", " + std::to_string(y) + ") is outside the " +
                       std::to_string(Width()) + " x " + std::to_string(Height()) + " panel");
  // Repeats owed up to now run before the new action is applied, so they come in time order.
  RepeatHold(now_ms);
  if (action == MouseAction::kRelease) {
    held_.reset();
    return {};
  }
  const auto hit = panel_->GaugeAtPixel(x, y);
  if (!hit) return {};  // the panel itself takes no clicks
  switch (action) {
    case MouseAction::kClick: host_->Click(hit->module, hit->x, hit->y); break;
    case MouseAction::kRight: host_->Click(hit->module, hit->x, hit->y, MouseButton::kRight); break;
    case MouseAction::kHold:
      host_->Click(hit->module, hit->x, hit->y);
      // A hold clicks once now, first repeats kRepeatDelayMs later, and ends at now plus hold_ms
      // when that is given.
      held_ = Held{*hit, now_ms + kRepeatDelayMs, hold_ms ? std::optional(now_ms + *hold_ms) : std::nullopt};
      break;
    case MouseAction::kRelease: break;
    case MouseAction::kHover: {
      host_->Hover(hit->module, hit->x, hit->y);
      const Gauge& gauge = host_->GaugeOf(hit->module);
      // The cursor comes from the area under the point whatever its button, and is the default
      // when the gauge registered no mouse areas.
      const auto area = gauge.Mouse().Registered() ? gauge.Mouse().ChildAt(hit->x, hit->y, kAnyMouseAction) : std::nullopt;
      return {trace_.LastTooltip(), area ? CursorName(area->child->cursor) : "default"};
    }
  }
  return {};
}

void LiveSession::SetVariable(std::uint32_t id, double value) {
  if (!HostVariables::Known(id)) throw SessionError("unknown variable " + std::to_string(id));
  // Setting a variable by hand takes over from any playing source.
  source_ = &hand_;
  // The hand source's values are then all applied afresh at the next frame instead of being
  // skipped as unchanged.
  applied_.clear();
  host_->SetVariable(id, value);
}

void LiveSession::UseSource(const std::string& kind) {
  if (kind == "hand") {
    source_ = &hand_;
  } else if (kind == "flight") {
    source_ = flight_.get();
  } else if (kind == "recording") {
    // Only the sources the session was started with can be chosen; the others throw and leave the
    // current source as it was.
    if (!recording_) throw SessionError("no recorded flight: start the server with --flight FILE.csv");
    source_ = recording_.get();
  } else if (kind == "flightgear") {
    if (!flightgear_) throw SessionError("no simulator input: start the server with --sim-udp PORT");
    source_ = flightgear_.get();
  } else {
    throw SessionError("unknown source '" + kind + "': expected hand, flight, recording or flightgear");
  }
  applied_.clear();  // the new source sets all its variables at its first frame
}

}  // namespace glidepanel
