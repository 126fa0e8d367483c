/*
 * Answers the panel's HTTP API and the viewer's mouse messages against a LiveSession. HandleApi
 * and HandleViewerMouse cap the body size, route or parse the request, and turn BadRequest and
 * SessionError into a status and a one-line reason, or into a JSON error for the viewer. Each POST
 * handler reads its body through ParseObject and checks every field before it changes the session.
 * StateJson assembles the page's whole state from the host, the trace, the panel layout and the
 * stream counters, while PackPicture turns a response's picture into PNG bytes.
 */
#include "api.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <vector>

#include "frame_png.h"
#include "variables.h"

namespace glidepanel {
namespace {

using nlohmann::json;

// Text from a gauge (a tooltip) or a file name (a recording's) may hold
// bytes that are not UTF-8; they are shown as U+FFFD rather than failing
// the whole answer.
constexpr json::error_handler_t kReplaceBadUtf8 = json::error_handler_t::replace;

// A bad request: the status and its one-line reason.
struct BadRequest {
  // The HTTP status the handlers choose: 400, 404, 405, 409 or 413.
  int status;
  std::string reason;
};

// The body as one JSON object, all of it: the parser would stop quietly at a
// NUL, and keep only the last of two equal keys, so that the range check
// would see one value and another act. Both are refused.
json ParseObject(std::string_view body) {
  if (body.find('\0') != std::string_view::npos) throw BadRequest{400, "the body holds a NUL byte"};
  // One key set per object still open, so the same key in two different nested objects does not
  // count as a repeat.
  std::vector<std::set<std::string>> keys;  // of each object open while parsing
  std::optional<std::string> repeated;
  const json::parser_callback_t check = [&](int, json::parse_event_t event, json& parsed) {
    if (event == json::parse_event_t::object_start) keys.emplace_back();
    if (event == json::parse_event_t::object_end && !keys.empty()) keys.pop_back();
    // insert returns false when the key is already in the innermost open object; the last such key
    // is remembered and refused once parsing ends.
    if (event == json::parse_event_t::key && !keys.empty() && !keys.back().insert(parsed.get<std::string>()).second)
      repeated = parsed.get<std::string>();
    return true;
  };
  // With exceptions off, invalid JSON yields a discarded value instead of throwing.
  json object = json::parse(body, check, false);
  if (object.is_discarded()) throw BadRequest{400, "the body is not one valid JSON value"};
  // Quoted keys and names are cut to 40 characters in every reason this file builds.
  if (repeated) throw BadRequest{400, "field '" + repeated->substr(0, 40) + "' given twice"};
  if (!object.is_object()) throw BadRequest{400, "the body must be a JSON object"};
  return object;
}

// The fields of `object` must be among `allowed`.
void OnlyFields(const json& object, std::initializer_list<std::string_view> allowed) {
  // Each field name is checked before any value is read, so a misspelt extra field is refused even
  // when all required fields are present.
  for (const auto& [key, value] : object.items())
    if (std::find(allowed.begin(), allowed.end(), key) == allowed.end())
      throw BadRequest{400, "unknown field '" + key.substr(0, 40) + "'"};
}

double FiniteNumber(const json& object, const char* key) {
  const auto found = object.find(key);
  if (found == object.end()) throw BadRequest{400, std::string("missing field '") + key + "'"};
  // Booleans are not numbers in nlohmann::json, so a value such as true is refused here.
  if (!found->is_number()) throw BadRequest{400, std::string("'") + key + "' must be a number"};
  const double value = found->get<double>();
  if (!std::isfinite(value)) throw BadRequest{400, std::string("'") + key + "' must be finite"};
  return value;
}

std::string Text(const json& object, const char* key) {
  const auto found = object.find(key);
  if (found == object.end()) throw BadRequest{400, std::string("missing field '") + key + "'"};
  if (!found->is_string()) throw BadRequest{400, std::string("'") + key + "' must be a string"};
  return found->get<std::string>();
}

std::uint32_t VariableId(const std::string& key) {
  std::uint32_t id = 0;
  // from_chars takes digits only: "42" gives 42, while "+42", " 42" and "42x" are refused, as is
  // any id for which RangeOf gives nothing.
  const auto [end, error] = std::from_chars(key.data(), key.data() + key.size(), id);
  if (error != std::errc() || end != key.data() + key.size() || RangeOf(id) == nullptr)
    throw BadRequest{400, "unknown variable '" + key.substr(0, 40) + "'"};
  return id;
}

ApiResponse PostVariables(LiveSession& session, std::string_view body) {
  const json object = ParseObject(body);
  // An empty object is refused rather than answered as a success that changes nothing.
  if (object.empty()) throw BadRequest{400, "no variables given"};
  std::vector<std::pair<std::uint32_t, double>> settings;
  for (const auto& [key, value] : object.items()) {
    const std::uint32_t id = VariableId(key);
    const double number = FiniteNumber(object, key.c_str());
    const VariableRange& range = *RangeOf(id);
    // Bounds are inclusive: with a range of 0 to 10, the value 10 is taken and 10.5 is refused.
    if (number < range.min || number > range.max)
      throw BadRequest{400, "variable " + key + ": " + JsonNumber(number) + " is outside " + JsonNumber(range.min) +
                                " to " + JsonNumber(range.max)};
    settings.emplace_back(id, number);
  }
  // Applied only after every key has passed, so one bad variable leaves every variable unchanged.
  for (const auto& [id, value] : settings) session.SetVariable(id, value);
  return {200, "application/json", "{}"};
}

MouseAction ParseAction(const std::string& action) {
  if (action == "click") return MouseAction::kClick;
  if (action == "right") return MouseAction::kRight;
  if (action == "hold") return MouseAction::kHold;
  if (action == "release") return MouseAction::kRelease;
  if (action == "hover") return MouseAction::kHover;
  throw BadRequest{400, "unknown action '" + action.substr(0, 40) + "': expected click, right, hold, release or hover"};
}

struct MouseRequest {
  MouseAction action;
  json hover;  // what the mouse is over
};

// How long a hold lasts: "ms" when given, else `default_hold_ms` (none: until
// released).
std::optional<std::uint64_t> HoldLength(const json& object, MouseAction action,
                                        std::optional<std::uint64_t> default_hold_ms) {
  // Without "ms" the caller's default stands: kDefaultHoldMs over HTTP, none for a viewer.
  if (!object.contains("ms")) return default_hold_ms;
  if (action != MouseAction::kHold) throw BadRequest{400, "'ms' is for a hold only"};
  const double ms = FiniteNumber(object, "ms");
  // Checked as a double before the cast, so a negative or very large value never reaches the
  // unsigned conversion.
  if (ms < 1 || ms > static_cast<double>(kMaxHoldMs))
    throw BadRequest{400, "'ms' must be within 1 to " + std::to_string(kMaxHoldMs)};
  // Fractional milliseconds are truncated: 250.9 becomes 250.
  return static_cast<std::uint64_t>(ms);
}

MouseRequest Mouse(LiveSession& session, std::string_view body, std::uint64_t now_ms,
                   std::optional<std::uint64_t> default_hold_ms) {
  const json object = ParseObject(body);
  OnlyFields(object, {"x", "y", "action", "ms"});
  const double x = FiniteNumber(object, "x"), y = FiniteNumber(object, "y");
  const MouseAction action = ParseAction(Text(object, "action"));
  const std::optional<std::uint64_t> hold_ms = HoldLength(object, action, default_hold_ms);
  // The point is checked after the action and the hold length, so a bad action is reported first;
  // x must lie in [0, width) and y in [0, height).
  if (x < 0 || y < 0 || x >= session.Width() || y >= session.Height())
    throw BadRequest{400, "the point is outside the " + std::to_string(session.Width()) + " x " +
                              std::to_string(session.Height()) + " panel"};
  // Fractional coordinates are floored: the point (12.7, 3.2) goes to pixel (12, 3).
  const HoverInfo hover =
      session.Mouse(action, static_cast<int>(std::floor(x)), static_cast<int>(std::floor(y)), now_ms, hold_ms);
  return {action, json{{"tooltip", hover.tooltip}, {"cursor", hover.cursor}}};
}

// Over HTTP no viewer owns a hold, so none outlasts its "ms".
ApiResponse PostMouse(LiveSession& session, std::string_view body, std::uint64_t now_ms) {
  const MouseRequest request = Mouse(session, body, now_ms, kDefaultHoldMs);
  return {200, "application/json", request.hover.dump(-1, ' ', false, kReplaceBadUtf8)};
}

// Switching source and working the timeline, checked whole before either.
ApiResponse PostSource(LiveSession& session, std::string_view body) {
  const json object = ParseObject(body);
  OnlyFields(object, {"source", "play", "seek", "speed"});
  std::optional<std::string> kind;
  if (object.contains("source")) kind = Text(object, "source");
  // A source is accepted only when it is offered: "recording" needs a loaded recording and
  // "flightgear" a simulator port; with no "source" field the current source stays.
  const bool offered = !kind || *kind == "hand" || *kind == "flight" ||
                       (*kind == "recording" && session.HasRecording()) ||
                       (*kind == "flightgear" && session.FlightGear() != nullptr);
  if (!offered)
    throw BadRequest{400, "unknown source '" + kind->substr(0, 40) + "'" +
                              (*kind == "recording"    ? ": start the server with --flight FILE.csv"
                               : *kind == "flightgear" ? ": start the server with --sim-udp PORT"
                                                       : "")};
  const bool controls = object.contains("play") || object.contains("seek") || object.contains("speed");
  // When a new source is named, only flight and recording have a timeline; otherwise the current
  // source's Controls decides. So {"source":"hand","play":true} gets 409 even while the current
  // source can play.
  const bool timeline = kind ? *kind == "flight" || *kind == "recording" : session.Source().Controls() != nullptr;
  if (controls && !timeline) throw BadRequest{409, "this source has no timeline to play, seek or speed up"};
  if (object.contains("play") && !object["play"].is_boolean()) throw BadRequest{400, "'play' must be true or false"};
  std::optional<double> seek, speed;
  if (object.contains("seek")) seek = FiniteNumber(object, "seek");
  if (object.contains("speed")) speed = FiniteNumber(object, "speed");
  if (seek && *seek < 0) throw BadRequest{400, "'seek' must not be negative"};
  if (speed && (*speed < Playback::kMinSpeed || *speed > Playback::kMaxSpeed))
    throw BadRequest{400, "'speed' must be within 0.25 to 10"};
  // Nothing in the session changes before this line, so a refused request leaves both the source
  // and its timeline as they were.
  if (kind) session.UseSource(*kind);
  // Controls is read after the switch, so play, seek and speed act on the newly chosen source, in
  // that order.
  Playback* playback = session.Source().Controls();
  if (playback != nullptr) {
    if (object.contains("play")) playback->Play(object["play"].get<bool>());
    if (seek) playback->Seek(*seek);
    if (speed) playback->SetSpeed(*speed);
  }
  return {200, "application/json", "{}"};
}

ApiResponse PostLight(LiveSession& session, std::string_view body) {
  const json object = ParseObject(body);
  OnlyFields(object, {"light"});
  const std::string light = Text(object, "light");
  if (light != "day" && light != "dusk" && light != "night")
    throw BadRequest{400, "unknown light '" + light.substr(0, 40) + "': expected day, dusk or night"};
  session.SetLight(ParseLighting(light));
  return {200, "application/json", "{}"};
}

ApiResponse GetPng(LiveSession& session) {
  // The body stays empty here; PackPicture later fills it from the picture.
  return {200, "image/png", "", session.Picture()};
}

ApiResponse Route(LiveSession& session, std::string_view method, std::string_view path, std::string_view body,
                  std::uint64_t now_ms) {
  const bool get = method == "GET", post = method == "POST";
  const auto expect = [&](bool wanted, const char* allowed) {
    if (!wanted) throw BadRequest{405, "/api/" + std::string(path) + " takes " + allowed + " only"};
  };
  // The comma operator runs `expect` first, which throws on a wrong method, and then yields the
  // response.
  if (path == "state") return expect(get, "GET"), ApiResponse{200, "application/json", StateJson(session)};
  if (path == "panel.png") return expect(get, "GET"), GetPng(session);
  if (path == "variables") return expect(post, "POST"), PostVariables(session, body);
  if (path == "mouse") return expect(post, "POST"), PostMouse(session, body, now_ms);
  if (path == "source") return expect(post, "POST"), PostSource(session, body);
  if (path == "light") return expect(post, "POST"), PostLight(session, body);
  throw BadRequest{404, "no such API path"};
}

const char* LightName(Lighting light) {
  switch (light) {
    case Lighting::kDay: return "day";
    case Lighting::kDusk: return "dusk";
    case Lighting::kNight: return "night";
  }
  // Reached only for a value outside the enum's named cases.
  return "day";
}

json ElementRecord(const TraceEvent& event) {
  json record = json::object();
  for (const TraceField& field : event.Fields()) {
    // Skips the type, frame, t and module fields; every other field is copied under its own key
    // with its own JSON type.
    if (field.key == "type" || field.key == "frame" || field.key == "t" || field.key == "module") continue;
    std::visit([&](const auto& value) { record[field.key] = value; }, field.value);
  }
  return record;
}

json SourceJson(const LiveSession& session) {
  json source{{"kind", std::string(session.Source().Kind())}};
  if (const Playback* playback = session.Source().Controls()) {
    source["playing"] = playback->Playing();
    source["time"] = playback->Time();
    source["length"] = playback->Length();
    source["speed"] = playback->Speed();
    source["phase"] = playback->Phase();
  }
  return source;
}

// A stream's counters, for the page's "no data for N s" or "paused" and its
// count of bad packets: since the start, and (what the page shows) of the
// last minute.
json StreamJson(const FlightGearSource& source, const PacketTally& tally) {
  const std::int64_t now_ms = source.ElapsedMs();
  json counts = json::object(), recent = json::object();
  // Every outcome appears in both maps, zero counts included, in the enum's order.
  for (std::size_t i = 0; i < kPacketOutcomes; ++i) {
    const auto outcome = static_cast<PacketOutcome>(i);
    counts[std::string(OutcomeName(outcome))] = tally.Count(outcome);
    recent[std::string(OutcomeName(outcome))] = tally.RecentCount(outcome, now_ms);
  }
  const auto since = source.SecondsSinceData(tally);
  return {{"port", source.Port()},
          {"received", tally.received()},
          {"outcomes", counts},
          {"recent", {{"seconds", kRecentMs / 1000}, {"received", tally.RecentlyReceived(now_ms)}, {"outcomes", recent}}},
          {"rate", tally.Rate(now_ms)},
          {"paused", tally.Paused(now_ms)},
          {"last_fault", tally.last_fault()},
          {"seconds_since_data", since ? json(*since) : json(nullptr)}};
}

// FlightGear's stream alone, as before the port took every simulator; null
// without a simulator port.
json FlightGearJson(const FlightGearSource* source) {
  if (source == nullptr) return nullptr;
  return StreamJson(*source, source->Streams().TallyOf(Simulator::kFlightGear));
}

// Every stream of the simulator port, and the one that feeds the panel: its
// name, and its counters at the top; null without a simulator port.
json SimulatorJson(const FlightGearSource* source) {
  if (source == nullptr) return nullptr;
  json streams = json::object();
  for (const SimulatorName& name : kSimulators)
    streams[std::string(name.kind)] = StreamJson(*source, source->Streams().TallyOf(name.simulator));
  const auto feeding = source->Streams().feeding();
  // With a feeding stream, its counters form the top level; without one, only the port is there,
  // and kind and name are null.
  json simulator = feeding ? streams[std::string(NameOf(*feeding).kind)] : json{{"port", source->Port()}};
  simulator["kind"] = feeding ? json(NameOf(*feeding).kind) : json(nullptr);
  simulator["name"] = feeding ? json(NameOf(*feeding).name) : json(nullptr);
  simulator["streams"] = streams;
  return simulator;
}

json EventJson(const LoggedEvent& e) {
  json event{{"number", e.number}, {"frame", e.frame}, {"module", e.module}, {"event", e.event},
             {"value", e.value}, {"text", e.text}};
  if (e.reload) event["reload"] = {{"time", e.reload->wall_ms}, {"ok", e.reload->ok}, {"reason", e.reload->reason}};
  return event;
}

json EventList(const LiveSession& session, std::uint64_t after) {
  json events = json::array();
  for (const LoggedEvent& e : session.Trace().Log())
    if (e.number > after) events.push_back(EventJson(e));
  return events;
}

// The last reload of each module's plug-in, the latest last.
json ReloadList(const LiveSession& session) {
  std::vector<const LoggedEvent*> reloads;
  for (const auto& [module, event] : session.Trace().Reloads()) reloads.push_back(&event);
  // Reloads come keyed by module; sorting them by event number puts the most recent last.
  std::sort(reloads.begin(), reloads.end(), [](const auto* a, const auto* b) { return a->number < b->number; });
  json list = json::array();
  for (const LoggedEvent* event : reloads) list.push_back(EventJson(*event));
  return list;
}

// Where each gauge takes the mouse, in picture pixels, with the cursor each
// area asks for: a touch beside an area is taken as meant for the nearest.
json AreasJson(const LiveSession& session) {
  json areas = json::array();
  for (const PlacedGauge& placed : session.GetPanel().Layout()) {
    for (const auto& gauge : session.GetHost().Gauges()) {
      // Gauges without registered mouse areas, or placed with an empty face, are skipped; this
      // also keeps the scale below from dividing by zero.
      if (gauge->Module() != placed.module || !gauge->Mouse().Registered() || placed.face_width <= 0 ||
          placed.face_height <= 0)
        continue;
      // Maps face pixels to picture pixels: a face 200 wide placed 100 wide gives sx = 0.5, so an
      // area at face x = 40 lands at placed.x + 20.
      const double sx = placed.width / placed.face_width, sy = placed.height / placed.face_height;
      for (const MouseAreas::AreaBox& area : gauge->Mouse().Boxes())
        areas.push_back({{"module", placed.module}, {"x", placed.x + area.box.x * sx}, {"y", placed.y + area.box.y * sy},
                         {"width", area.box.width * sx}, {"height", area.box.height * sy},
                         {"cursor", CursorName(area.cursor)}});
    }
  }
  return areas;
}

const Gauge* FindGauge(const Host& host, std::string_view module) {
  for (const auto& gauge : host.Gauges())
    if (gauge->Module() == module) return gauge.get();
  return nullptr;
}

// The name a gauge gives itself ("Variometer Halvard"), as a pilot knows it.
std::string GaugeName(const Host& host, std::string_view module) {
  const Gauge* gauge = FindGauge(host, module);
  // Falls back to the module name when no loaded gauge matches it.
  return gauge != nullptr ? std::string(gauge->Name()) : std::string(module);
}

// Where a gauge may draw on the picture, beyond its face too (the yaw
// string flutters above its plate): its extent placed as its face is, within
// the window that holds it.
json DrawnJson(const LiveSession& session, const PlacedGauge& placed) {
  const Gauge* gauge = FindGauge(session.GetHost(), placed.module);
  // Without a matching gauge, the extent is just the face.
  const PixelBox extent = gauge != nullptr ? GaugeRenderer::Extent(*gauge) : PixelBox{0, 0, placed.face_width, placed.face_height};
  const double sx = placed.width / placed.face_width, sy = placed.height / placed.face_height;
  double x0 = placed.x + extent.x * sx, y0 = placed.y + extent.y * sy;
  double x1 = x0 + extent.width * sx, y1 = y0 + extent.height * sy;
  const double cx = placed.x + placed.width / 2, cy = placed.y + placed.height / 2;
  for (const PlacedWindow& window : session.GetPanel().Windows()) {
    const double left = window.x, top = window.y, right = left + window.width, bottom = top + window.height;
    // Only windows that contain the placement's centre clip the box; with no such window, the
    // extent stands unclipped.
    if (cx < left || cx >= right || cy < top || cy >= bottom) continue;
    x0 = std::max(x0, left), y0 = std::max(y0, top), x1 = std::min(x1, right), y1 = std::min(y1, bottom);
  }
  // A box clipped away entirely gets zero size rather than a negative one.
  return {{"x", x0}, {"y", y0}, {"width", std::max(0.0, x1 - x0)}, {"height", std::max(0.0, y1 - y0)}};
}

}  // namespace

std::string StateJson(const LiveSession& session) {
  const Host& host = session.GetHost();
  json variables = json::object();
  // Every known variable, keyed by its id written as a decimal string, since JSON keys are text.
  for (const std::uint32_t id : HostVariables::KnownIds()) variables[std::to_string(id)] = host.Variable(id);
  json gauges = json::object();
  // Grouped by the first part of each value's key; each group is an array of element records.
  for (const auto& [key, event] : session.Trace().Values()) gauges[std::get<0>(key)].push_back(ElementRecord(event));
  json inputs = json::array();
  // Only read variables that have a range become inputs; the display scale depends on the current
  // value of the units variable.
  for (const std::uint32_t id : host.ReadVariables())
    if (const VariableRange* range = RangeOf(id))
      inputs.push_back({{"id", id}, {"key", range->key}, {"name", range->name}, {"unit", range->unit},
                        {"min", range->min}, {"max", range->max}, {"step", range->step}, {"label", range->label},
                        {"display_unit", DisplayUnitText(*range)},
                        {"scale", DisplayScale(*range, host.Variable(kUnitsVariable))}});
  json layout = json::array();
  for (const PlacedGauge& placed : session.GetPanel().Layout())
    layout.push_back({{"module", placed.module}, {"name", GaugeName(host, placed.module)}, {"x", placed.x},
                      {"y", placed.y}, {"width", placed.width}, {"height", placed.height},
                      {"face_width", placed.face_width}, {"face_height", placed.face_height},
                      {"drawn", DrawnJson(session, placed)}});
  json windows = json::array();
  for (const PlacedWindow& window : session.GetPanel().Windows())
    windows.push_back({{"index", window.number}, {"title", window.title}, {"x", window.x}, {"y", window.y},
                       {"width", window.width}, {"height", window.height}});
  // hand and flight are always listed; recording and flightgear are added under the same
  // conditions PostSource checks.
  json sources = {"hand", "flight"};
  if (session.HasRecording()) sources.push_back("recording");
  if (session.FlightGear() != nullptr) sources.push_back("flightgear");
  return json{{"width", session.Width()},
              {"height", session.Height()},
              {"variables", variables},
              {"gauges", gauges},
              {"source", SourceJson(session)},
              {"sources", sources},
              {"light", LightName(session.Light())},
              {"panel_lights", host.PanelLights()},
              {"counters", {{"frames", host.FrameNumber()}, {"time_ms", host.Clock().Elapsed()}}},
              {"inputs", inputs},
              {"layout", layout},
              {"windows", windows},
              {"areas", AreasJson(session)},
              {"flightgear", FlightGearJson(session.FlightGear())},
              {"simulator", SimulatorJson(session.FlightGear())},
              {"events", EventList(session, 0)},
              {"reloads", ReloadList(session)}}
      .dump(-1, ' ', false, kReplaceBadUtf8);
}

void PackPicture(ApiResponse& response) {
  if (response.picture == nullptr) return;
  const DirtyRect& picture = *response.picture;
  // Appends the PNG to whatever the body already holds, then drops the picture so it is packed
  // only once.
  AppendFastPng(response.body, picture.width, picture.height, picture.rgba);
  response.picture.reset();
}

bool Settable(std::uint32_t id, double value) {
  const VariableRange* range = RangeOf(id);
  // Needs both a range and membership among the host's known variables; the bounds are inclusive.
  return range != nullptr && HostVariables::Known(id) && value >= range->min && value <= range->max;
}

std::string EventsJson(const LiveSession& session, std::uint64_t after) {
  const json events = EventList(session, after);
  // When there is nothing new, the result is an empty string rather than an empty list.
  return events.empty() ? std::string() : json{{"events", events}}.dump(-1, ' ', false, kReplaceBadUtf8);
}

ViewerReply HandleViewerMouse(LiveSession& session, std::string_view body, std::uint64_t now_ms) {
  try {
    if (body.size() > kMaxRequestBytes) throw BadRequest{413, "the message is longer than 16 KiB"};
    // No default hold is passed, so a viewer's hold lasts until its release arrives.
    const MouseRequest request = Mouse(session, body, now_ms, std::nullopt);
    std::optional<bool> holding;
    // `holding` reports a hold as true and a release as false; click, right and hover leave it
    // unset.
    if (request.action == MouseAction::kHold) holding = true;
    if (request.action == MouseAction::kRelease) holding = false;
    // Only a hover gets a reply body; every other action answers with an empty string.
    if (request.action != MouseAction::kHover) return {"", holding};
    return {json{{"hover", request.hover}}.dump(-1, ' ', false, kReplaceBadUtf8), holding};
  } catch (const BadRequest& bad) {
    // Errors go back as JSON with `holding` unset.
    return {json{{"error", bad.reason}}.dump(-1, ' ', false, kReplaceBadUtf8), std::nullopt};
  } catch (const SessionError& error) {
    return {json{{"error", error.what()}}.dump(-1, ' ', false, kReplaceBadUtf8), std::nullopt};
  }
}

ApiResponse HandleApi(LiveSession& session, std::string_view method, std::string_view path, std::string_view body,
                      std::uint64_t now_ms) {
  try {
    // The size is checked before routing, so an oversized body gets 413 whatever its path or
    // method.
    if (body.size() > kMaxRequestBytes) throw BadRequest{413, "the body is longer than 16 KiB"};
    return Route(session, method, path, body, now_ms);
  } catch (const BadRequest& bad) {
    return {bad.status, "text/plain", bad.reason};
  } catch (const SessionError& error) {
    // Session errors are reported as 400 with their own message.
    return {400, "text/plain", error.what()};
  }
}

}  // namespace glidepanel
