#include "api.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>
#include <optional>

#include "variables.h"

namespace glidepanel {
namespace {

using nlohmann::json;

// A bad request: the status and its one-line reason.
struct BadRequest {
  int status;
  std::string reason;
};

// What a host variable may be set to from outside, and how the page shows it:
// in the pilot's units (the raw value times `scale`), the raw variable in the
// tooltip. A variable no gauge's picture depends on has no label and is not
// offered.
struct VariableRange {
  std::uint32_t id;
  const char* name;
  const char* unit;
  double min, max, step;
  const char* label;
  const char* display_unit;
  double scale;
};
constexpr double kFeetToMetres = 0.3048;
constexpr VariableRange kRanges[] = {
    {1, "yaw string (value unused)", "", -1.0, 1.0, 0.1, "", "", 1.0},
    {61, "indicated airspeed", "kt", 0.0, 300.0, 1.0, "airspeed", "km/h", 1.852},
    {65, "vertical speed", "ft/min", -4000.0, 4000.0, 10.0, "vertical speed", "m/s", 0.00508},
    {69, "slip (ball right positive)", "x1000", -500.0, 500.0, 1.0, "slip, ball right +", "", 0.001},
    {74, "altitude", "ft, or m when 335 is 2", -2000.0, 40000.0, 10.0, "altitude", "m", kFeetToMetres},
    {75, "altimeter pressure setting", "mbar", 900.0, 1100.0, 0.25, "pressure setting", "hPa", 1.0},
    {335, "units selection", "2 metric, 0 feet", 0.0, 2.0, 2.0, "units (2 metric, 0 feet)", "", 1.0},
    {351, "load factor", "625 per g", -3125.0, 6250.0, 25.0, "load factor", "g", 1.0 / 625.0},
};

const VariableRange* RangeOf(std::uint32_t id) {
  for (const VariableRange& range : kRanges)
    if (range.id == id) return &range;
  return nullptr;
}

json ParseObject(std::string_view body) {
  json object = json::parse(body, nullptr, false);
  if (object.is_discarded()) throw BadRequest{400, "the body is not valid JSON"};
  if (!object.is_object()) throw BadRequest{400, "the body must be a JSON object"};
  return object;
}

// The fields of `object` must be among `allowed`.
void OnlyFields(const json& object, std::initializer_list<std::string_view> allowed) {
  for (const auto& [key, value] : object.items())
    if (std::find(allowed.begin(), allowed.end(), key) == allowed.end())
      throw BadRequest{400, "unknown field '" + key.substr(0, 40) + "'"};
}

double FiniteNumber(const json& object, const char* key) {
  const auto found = object.find(key);
  if (found == object.end()) throw BadRequest{400, std::string("missing field '") + key + "'"};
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
  const auto [end, error] = std::from_chars(key.data(), key.data() + key.size(), id);
  if (error != std::errc() || end != key.data() + key.size() || RangeOf(id) == nullptr || !HostVariables::Known(id))
    throw BadRequest{400, "unknown variable '" + key.substr(0, 40) + "'"};
  return id;
}

ApiResponse PostVariables(LiveSession& session, std::string_view body) {
  const json object = ParseObject(body);
  if (object.empty()) throw BadRequest{400, "no variables given"};
  std::vector<std::pair<std::uint32_t, double>> settings;
  for (const auto& [key, value] : object.items()) {
    const std::uint32_t id = VariableId(key);
    const double number = FiniteNumber(object, key.c_str());
    const VariableRange& range = *RangeOf(id);
    if (number < range.min || number > range.max)
      throw BadRequest{400, "variable " + key + ": " + JsonNumber(number) + " is outside " + JsonNumber(range.min) +
                                " to " + JsonNumber(range.max)};
    settings.emplace_back(id, number);
  }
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

MouseRequest Mouse(LiveSession& session, std::string_view body, std::uint64_t now_ms) {
  const json object = ParseObject(body);
  OnlyFields(object, {"x", "y", "action"});
  const double x = FiniteNumber(object, "x"), y = FiniteNumber(object, "y");
  const MouseAction action = ParseAction(Text(object, "action"));
  if (x < 0 || y < 0 || x >= session.Width() || y >= session.Height())
    throw BadRequest{400, "the point is outside the " + std::to_string(session.Width()) + " x " +
                              std::to_string(session.Height()) + " panel"};
  const HoverInfo hover =
      session.Mouse(action, static_cast<int>(std::floor(x)), static_cast<int>(std::floor(y)), now_ms);
  return {action, json{{"tooltip", hover.tooltip}, {"cursor", hover.cursor}}};
}

ApiResponse PostMouse(LiveSession& session, std::string_view body, std::uint64_t now_ms) {
  return {200, "application/json", Mouse(session, body, now_ms).hover.dump()};
}

// Switching source and working the timeline, checked whole before either.
ApiResponse PostSource(LiveSession& session, std::string_view body) {
  const json object = ParseObject(body);
  OnlyFields(object, {"source", "play", "seek", "speed"});
  std::optional<std::string> kind;
  if (object.contains("source")) kind = Text(object, "source");
  const bool offered = !kind || *kind == "hand" || *kind == "flight" ||
                       (*kind == "recording" && session.HasRecording()) ||
                       (*kind == "flightgear" && session.FlightGear() != nullptr);
  if (!offered)
    throw BadRequest{400, "unknown source '" + kind->substr(0, 40) + "'" +
                              (*kind == "recording"    ? ": start the server with --flight FILE.csv"
                               : *kind == "flightgear" ? ": start the server with --fg-udp PORT"
                                                       : "")};
  const bool controls = object.contains("play") || object.contains("seek") || object.contains("speed");
  const bool timeline = kind ? *kind == "flight" || *kind == "recording" : session.Source().Controls() != nullptr;
  if (controls && !timeline) throw BadRequest{409, "this source has no timeline to play, seek or speed up"};
  if (object.contains("play") && !object["play"].is_boolean()) throw BadRequest{400, "'play' must be true or false"};
  std::optional<double> seek, speed;
  if (object.contains("seek")) seek = FiniteNumber(object, "seek");
  if (object.contains("speed")) speed = FiniteNumber(object, "speed");
  if (seek && *seek < 0) throw BadRequest{400, "'seek' must not be negative"};
  if (speed && (*speed < Playback::kMinSpeed || *speed > Playback::kMaxSpeed))
    throw BadRequest{400, "'speed' must be within 0.25 to 10"};
  if (kind) session.UseSource(*kind);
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

ApiResponse GetPng(const LiveSession& session) {
  const DirtyRect picture = session.Picture();
  const std::vector<std::uint8_t> png = EncodePng(picture.width, picture.height, picture.rgba);
  return {200, "image/png", std::string(png.begin(), png.end())};
}

ApiResponse Route(LiveSession& session, std::string_view method, std::string_view path, std::string_view body,
                  std::uint64_t now_ms) {
  const bool get = method == "GET", post = method == "POST";
  const auto expect = [&](bool wanted, const char* allowed) {
    if (!wanted) throw BadRequest{405, "/api/" + std::string(path) + " takes " + allowed + " only"};
  };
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
  return "day";
}

json ElementRecord(const TraceEvent& event) {
  json record = json::object();
  for (const TraceField& field : event.Fields()) {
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

// The live input's counters, for the page's "no data for N s" and its count
// of bad packets; null without --fg-udp.
json FlightGearJson(const FlightGearSource* flightgear) {
  if (flightgear == nullptr) return nullptr;
  const LivePackets& packets = flightgear->Packets();
  json counts = json::object();
  for (std::size_t i = 0; i < kPacketOutcomes; ++i) {
    const auto outcome = static_cast<PacketOutcome>(i);
    counts[std::string(OutcomeName(outcome))] = packets.Count(outcome);
  }
  const auto since = flightgear->SecondsSinceData();
  return {{"port", flightgear->Port()},
          {"received", packets.received()},
          {"outcomes", counts},
          {"last_fault", packets.last_fault()},
          {"seconds_since_data", since ? json(*since) : json(nullptr)}};
}

json EventList(const LiveSession& session, std::uint64_t after) {
  json events = json::array();
  for (const LoggedEvent& e : session.Trace().Log())
    if (e.number > after)
      events.push_back({{"number", e.number}, {"frame", e.frame}, {"module", e.module}, {"event", e.event},
                        {"value", e.value}, {"text", e.text}});
  return events;
}

// The altitude is in metres already when the panel reads metric units.
double DisplayScale(const Host& host, const VariableRange& range) {
  constexpr double kMetric = 2.0;
  return range.id == 74 && host.Variable(335) == kMetric ? 1.0 : range.scale;
}

// Where each gauge takes the mouse, in picture pixels, with the cursor each
// area asks for: a touch beside an area is taken as meant for the nearest.
json AreasJson(const LiveSession& session) {
  json areas = json::array();
  for (const PlacedGauge& placed : session.GetPanel().Layout()) {
    for (const auto& gauge : session.GetHost().Gauges()) {
      if (gauge->Module() != placed.module || !gauge->Mouse().Registered() || placed.face_width <= 0 ||
          placed.face_height <= 0)
        continue;
      const double sx = placed.width / placed.face_width, sy = placed.height / placed.face_height;
      for (const MouseAreas::AreaBox& area : gauge->Mouse().Boxes())
        areas.push_back({{"module", placed.module}, {"x", placed.x + area.box.x * sx}, {"y", placed.y + area.box.y * sy},
                         {"width", area.box.width * sx}, {"height", area.box.height * sy},
                         {"cursor", CursorName(area.cursor)}});
    }
  }
  return areas;
}

}  // namespace

std::string StateJson(const LiveSession& session) {
  const Host& host = session.GetHost();
  json variables = json::object();
  for (const std::uint32_t id : HostVariables::KnownIds()) variables[std::to_string(id)] = host.Variable(id);
  json gauges = json::object();
  for (const auto& [key, event] : session.Trace().Values()) gauges[key.first].push_back(ElementRecord(event));
  json inputs = json::array();
  for (const std::uint32_t id : host.ReadVariables())
    if (const VariableRange* range = RangeOf(id))
      inputs.push_back({{"id", id}, {"name", range->name}, {"unit", range->unit}, {"min", range->min},
                        {"max", range->max}, {"step", range->step}, {"label", range->label},
                        {"display_unit", range->display_unit}, {"scale", DisplayScale(host, *range)}});
  json layout = json::array();
  for (const PlacedGauge& placed : session.GetPanel().Layout())
    layout.push_back({{"module", placed.module}, {"x", placed.x}, {"y", placed.y}, {"width", placed.width},
                      {"height", placed.height}, {"face_width", placed.face_width},
                      {"face_height", placed.face_height}});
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
              {"areas", AreasJson(session)},
              {"flightgear", FlightGearJson(session.FlightGear())},
              {"events", EventList(session, 0)}}
      .dump();
}

bool Settable(std::uint32_t id, double value) {
  const VariableRange* range = RangeOf(id);
  return range != nullptr && HostVariables::Known(id) && value >= range->min && value <= range->max;
}

std::string EventsJson(const LiveSession& session, std::uint64_t after) {
  const json events = EventList(session, after);
  return events.empty() ? std::string() : json{{"events", events}}.dump();
}

ViewerReply HandleViewerMouse(LiveSession& session, std::string_view body, std::uint64_t now_ms) {
  try {
    if (body.size() > kMaxRequestBytes) throw BadRequest{413, "the message is longer than 16 KiB"};
    const MouseRequest request = Mouse(session, body, now_ms);
    std::optional<bool> holding;
    if (request.action == MouseAction::kHold) holding = true;
    if (request.action == MouseAction::kRelease) holding = false;
    if (request.action != MouseAction::kHover) return {"", holding};
    return {json{{"hover", request.hover}}.dump(), holding};
  } catch (const BadRequest& bad) {
    return {json{{"error", bad.reason}}.dump(), std::nullopt};
  } catch (const SessionError& error) {
    return {json{{"error", error.what()}}.dump(), std::nullopt};
  }
}

ApiResponse HandleApi(LiveSession& session, std::string_view method, std::string_view path, std::string_view body,
                      std::uint64_t now_ms) {
  try {
    if (body.size() > kMaxRequestBytes) throw BadRequest{413, "the body is longer than 16 KiB"};
    return Route(session, method, path, body, now_ms);
  } catch (const BadRequest& bad) {
    return {bad.status, "text/plain", bad.reason};
  } catch (const SessionError& error) {
    return {400, "text/plain", error.what()};
  }
}

}  // namespace glidepanel
