/*
 * Serves the panel editor's requests: the served layout as JSON, replacing it with an edited
 * layout, opening another panel from the sibling folders, saving, and listing the loaded gauges,
 * their thumbnails and the available panels. Handle routes each path to one of these and returns
 * nullopt for a path it does not know. Every refusal is thrown as a BadLayout with a status and a
 * one-line reason, which Handle turns into a text/plain response. PanelEditor keeps the document
 * it last read or rendered and whether that is the built-in panel; a layout is checked whole
 * before the session sees it, and document_ changes only after the session accepted the new panel.
 */
#include "panel_api.h"

#include <cmath>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "panel.h"
#include "panel_save.h"
#include "picture_diff.h"
#include "plugin.h"
#include "text_fields.h"

namespace glidepanel {

namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// Bytes that are not valid UTF-8, as in a file or module name, are replaced in the output instead
// of making dump throw.
constexpr json::error_handler_t kReplaceBadUtf8 = json::error_handler_t::replace;

struct BadLayout {
  int status;
  std::string reason;
};

ApiResponse Json(const json& value) { return {200, "application/json", value.dump(-1, ' ', false, kReplaceBadUtf8)}; }

// The body as one JSON object; two equal keys are refused, as the rest of the
// API does, so that what is checked is what acts.
json ParseBody(std::string_view body) {
  if (body.find('\0') != std::string_view::npos) throw BadLayout{400, "the body holds a NUL byte"};
  // One set of keys for each object still open, so a key may repeat across nested objects but not
  // inside one: {"a":1,"b":{"a":2}} passes, {"a":1,"a":2} is refused.
  std::vector<std::set<std::string>> keys;
  bool repeated = false;
  const json::parser_callback_t check = [&](int, json::parse_event_t event, json& parsed) {
    if (event == json::parse_event_t::object_start) keys.emplace_back();
    if (event == json::parse_event_t::object_end && !keys.empty()) keys.pop_back();
    if (event == json::parse_event_t::key && !keys.empty() && !keys.back().insert(parsed.get<std::string>()).second)
      repeated = true;
    return true;
  };
  // With exceptions off, a syntax error yields a discarded value instead of throwing; the callback
  // keeps every value and only watches keys.
  json object = json::parse(body, check, false);
  if (object.is_discarded()) throw BadLayout{400, "the body is not one valid JSON value"};
  if (repeated) throw BadLayout{400, "a field is given twice"};
  if (!object.is_object()) throw BadLayout{400, "the body must be a JSON object"};
  return object;
}

std::string TextField(const json& object, const char* key, std::string_view where) {
  const auto found = object.find(key);
  if (found == object.end()) return {};
  if (!found->is_string()) throw BadLayout{400, std::string(where) + ": '" + key + "' must be a string"};
  return found->get<std::string>();
}

// Absent and null both mean not given; only JSON integers pass, so 2.0 is refused, and the range
// is lowest to kMaxPlacement, so a width of 0 with lowest 1 is refused.
std::optional<int> WholeField(const json& object, const char* key, std::string_view where, int lowest) {
  const auto found = object.find(key);
  if (found == object.end() || found->is_null()) return std::nullopt;
  if (!found->is_number_integer())
    throw BadLayout{400, std::string(where) + ": '" + key + "' must be a whole number"};
  const auto value = found->get<long long>();
  if (value < lowest || value > kMaxPlacement)
    throw BadLayout{400, std::string(where) + ": '" + key + "' is " + std::to_string(value) + ", outside " +
                             std::to_string(lowest) + " to " + std::to_string(kMaxPlacement)};
  return static_cast<int>(value);
}

int RequiredWhole(const json& object, const char* key, std::string_view where, int lowest) {
  const auto value = WholeField(object, key, where, lowest);
  if (!value) throw BadLayout{400, std::string(where) + ": no '" + key + "'"};
  return *value;
}

bool Flag(const json& object, const char* key, bool otherwise) {
  const auto found = object.find(key);
  if (found == object.end()) return otherwise;
  if (!found->is_boolean()) throw BadLayout{400, std::string("'") + key + "' must be true or false"};
  return found->get<bool>();
}

const json& ArrayField(const json& object, const char* key, std::string_view where) {
  const auto found = object.find(key);
  if (found == object.end() || !found->is_array())
    throw BadLayout{400, std::string(where) + ": '" + key + "' must be an array"};
  return *found;
}

PanelGauge GaugeOf(const json& entry, const std::string& where) {
  if (!entry.is_object()) throw BadLayout{400, where + " must be an object"};
  PanelGauge gauge;
  gauge.module = TextField(entry, "module", where);
  gauge.gauge_name = TextField(entry, "gauge", where);
  if (const auto fault = ModuleNameFault(gauge.module))
    throw BadLayout{400, where + ": module '" + Excerpt(gauge.module, Escape::kNonAscii) + "' " + *fault};
  if (Trim(gauge.gauge_name).empty()) throw BadLayout{400, where + ": no gauge name"};
  gauge.x = RequiredWhole(entry, "x", where, -kMaxPlacement);
  gauge.y = RequiredWhole(entry, "y", where, -kMaxPlacement);
  // A size not given in the file is the face's, or kept in its proportions:
  // sent back as it was drawn, it is checked but not written.
  const auto width = WholeField(entry, "width", where, 1), height = WholeField(entry, "height", where, 1);
  if (Flag(entry, "width_given", true)) gauge.width = width;
  // A height is kept only beside a kept width: width 300 with height_given false stores the width
  // alone, drawn in the face's proportions, while width_given false drops both, though both were
  // still range-checked above.
  if (gauge.width && Flag(entry, "height_given", true)) gauge.height = height;
  return gauge;
}

// A background is a file beside the panel.cfg, or in a folder below it.
std::string BackgroundOf(const json& entry, const std::string& where) {
  const std::string background = TextField(entry, "background", where);
  const fs::path path(background);
  // Any . or .. component is refused, so the name cannot climb out of the panel's folder; an
  // absent background passes as an empty name.
  for (const auto& part : path)
    if (part == ".." || part == ".")
      throw BadLayout{400, where + ": background '" + Excerpt(background, Escape::kNonAscii) + "' leaves the panel's folder"};
  if (path.is_absolute() || background.find('\\') != std::string::npos)
    throw BadLayout{400, where + ": background '" + Excerpt(background, Escape::kNonAscii) + "' is not a name in the panel's folder"};
  return background;
}

std::vector<EditedWindow> LayoutOf(const json& body) {
  const json& list = ArrayField(body, "windows", "the panel");
  // The count is checked before any window is read, so an empty list or one over kMaxWindows is
  // refused at once.
  if (list.empty() || list.size() > static_cast<std::size_t>(kMaxWindows))
    throw BadLayout{400, "a panel has 1 to " + std::to_string(kMaxWindows) + " windows"};
  std::vector<EditedWindow> windows;
  std::size_t gauges = 0;
  for (std::size_t w = 0; w < list.size(); ++w) {
    const json& entry = list[w];
    const std::string where = "window " + std::to_string(w);
    if (!entry.is_object()) throw BadLayout{400, where + " must be an object"};
    EditedWindow window{TextField(entry, "title", where), TextField(entry, "ident", where),
                        TextField(entry, "position", where), BackgroundOf(entry, where), 0, 0,
                        Flag(entry, "visible", true), {}};
    window.width = RequiredWhole(entry, "width", where, 1);
    window.height = RequiredWhole(entry, "height", where, 1);
    const json& placed = ArrayField(entry, "gauges", where);
    // The gauge total runs across all windows and is checked before this window's gauges are
    // parsed.
    gauges += placed.size();
    if (gauges > kMaxPanelGauges)
      throw BadLayout{400, "more than " + std::to_string(kMaxPanelGauges) + " gauges on one panel"};
    for (std::size_t g = 0; g < placed.size(); ++g)
      window.gauges.push_back(GaugeOf(placed[g], where + " gauge " + std::to_string(g)));
    windows.push_back(std::move(window));
  }
  return windows;
}

// The face size of a loaded gauge; a layout only ever names loaded ones.
PixelSize FaceOf(const LiveSession& session, const std::string& module) {
  for (const auto& gauge : session.GetHost().Gauges())
    if (gauge->Module() == module) return gauge->FaceSize();
  // An unknown module falls back to 1 x 1, which keeps the proportional height below from dividing
  // by zero.
  return {1, 1};
}

json PanelJson(const LiveSession& session, const PanelDocument& document, bool built_in) {
  json windows = json::array();
  // Visible windows are laid side by side: widths 400 and 300 give lefts 0 and 400 plus
  // kWindowGap; a hidden window gets -1 and takes no room.
  int left = 0;
  const auto edited = document.Windows();
  for (const auto& window : edited) {
    json gauges = json::array();
    for (const auto& gauge : window.gauges) {
      const PixelSize face = FaceOf(session, gauge.module);
      const double width = gauge.width.value_or(face.width);
      // A given height wins; otherwise a given width is scaled by the face's ratio, so a 200 x 100
      // face at width 300 is 150 high; otherwise the face's own height.
      const double height = gauge.height ? *gauge.height
                            : gauge.width ? *gauge.width * static_cast<double>(face.height) / face.width
                                          : face.height;
      gauges.push_back({{"module", gauge.module}, {"gauge", gauge.gauge_name}, {"x", gauge.x}, {"y", gauge.y},
                        {"width", std::lround(width)}, {"height", std::lround(height)},
                        {"width_given", gauge.width.has_value()}, {"height_given", gauge.height.has_value()},
                        {"face_width", face.width}, {"face_height", face.height}});
    }
    windows.push_back({{"title", window.title}, {"ident", window.ident}, {"width", window.width},
                       {"height", window.height}, {"background", window.background}, {"visible", window.visible},
                       {"position", window.position}, {"left", window.visible ? left : -1}, {"gauges", gauges}});
    if (window.visible) left += window.width + kWindowGap;
  }
  return {{"file", document.File().filename().string()}, {"folder", document.File().parent_path().filename().string()},
          {"built_in", built_in}, {"width", session.Width()}, {"height", session.Height()}, {"windows", windows}};
}

json GaugesJson(const LiveSession& session) {
  json gauges = json::array();
  for (const auto& gauge : session.GetHost().Gauges()) {
    const PixelSize face = gauge->FaceSize();
    gauges.push_back({{"module", gauge->Module()}, {"gauge", std::string(gauge->Name())}, {"width", face.width},
                      {"height", face.height}, {"thumbnail", "/api/gauges/" + gauge->Module() + ".png"}});
  }
  return {{"gauges", gauges}};
}

ApiResponse Thumbnail(const LiveSession& session, std::string_view module) {
  for (const auto& gauge : session.GetHost().Gauges()) {
    if (gauge->Module() != module) continue;
    const PixelSize face = gauge->FaceSize();
    // Drawn on a fresh canvas of the gauge's face size, in day lighting, apart from its placement
    // and size on the panel.
    Canvas canvas(face.width, face.height);
    GaugeRenderer renderer;
    renderer.Draw(*gauge, LightingTint(Lighting::kDay, false), canvas);
    const DirtyRect pixels = Cut(canvas, 0, 0, face.width, face.height);
    const auto png = EncodePng(face.width, face.height, pixels.rgba);
    return {200, "image/png", std::string(png.begin(), png.end())};
  }
  return {404, "text/plain", "no loaded gauge '" + Excerpt(module, Escape::kNonAscii) + "'"};
}

json PanelsJson(const fs::path& served) {
  json panels = json::array();
  std::error_code error;
  // The panels folder is the parent of the served panel's folder; its subfolders are the
  // candidates, and an error reading it just ends the list.
  const fs::path folder = served.parent_path().parent_path();
  for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
    // The limit is reached in directory order, before sorting, so with more panels than
    // kMaxPanelsListed which ones are listed depends on that order.
    if (panels.size() >= kMaxPanelsListed) break;
    const fs::path file = entry->path() / "panel.cfg";
    std::error_code status_error;
    // symlink_status makes a panel.cfg that is a link count as missing; a failed status check
    // skips the entry.
    if (!entry->is_directory(status_error) || !fs::is_regular_file(fs::symlink_status(file, status_error))) continue;
    panels.push_back({{"name", entry->path().filename().string()},
                      {"served", fs::equivalent(file, served, status_error)}});
  }
  std::sort(panels.begin(), panels.end(), [](const json& a, const json& b) { return a["name"] < b["name"]; });
  return {{"panels", panels}};
}

}  // namespace

// Reads the served panel's file now; built_in_ compares canonical paths, so another spelling of
// the default panel's path still counts as built in.
PanelEditor::PanelEditor(const LiveSession& session)
    : document_(PanelDocument::Read(session.GetPanel().Config().file)),
      built_in_(fs::weakly_canonical(session.GetPanel().Config().file) == fs::weakly_canonical(DefaultPanel())) {}

ApiResponse PanelEditor::Put(LiveSession& session, std::string_view body) {
  // The whole body is parsed and checked before the session is touched, so a malformed layout
  // changes nothing.
  const std::vector<EditedWindow> windows = LayoutOf(ParseBody(body));
  std::string text;
  try {
    text = document_.Render(windows);
    // Render or ReplacePanel failing leaves document_ as it was, since it is replaced only below.
    session.ReplacePanel(ParsePanelConfig(text, document_.File()));
  } catch (const PanelError& error) {
    throw BadLayout{400, error.what()};
  } catch (const HostError& error) {
    throw BadLayout{400, error.what()};
  }
  // The kept document is rebuilt from the rendered text, so the next Put or Save starts from
  // exactly what is now served.
  document_ = PanelDocument(text, document_.File());
  return Json(PanelJson(session, document_, built_in_));
}

ApiResponse PanelEditor::Open(LiveSession& session, std::string_view body) {
  const json object = ParseBody(body);
  if (object.size() != 1 || !object.contains("name") || !object["name"].is_string())
    throw BadLayout{400, "the body must be {\"name\": PANEL}, a panel of the panels folder"};
  const std::string name = object["name"].get<std::string>();
  if (const auto fault = PanelNameFault(name))
    throw BadLayout{400, "panel name '" + Excerpt(name, Escape::kNonAscii) + "' " + *fault};
  // Only a sibling of the current panel's folder can be opened, after PanelNameFault has screened
  // the name; linked folders or files count as missing and get a 404.
  const fs::path folder = document_.File().parent_path().parent_path() / name;
  std::error_code missing;
  if (!fs::is_directory(fs::symlink_status(folder, missing)) ||
      !fs::is_regular_file(fs::symlink_status(folder / "panel.cfg", missing)))
    throw BadLayout{404, "no panel '" + name + "' in the panels folder"};
  try {
    PanelDocument opened = PanelDocument::Read(folder / "panel.cfg");
    // The session takes the new panel before document_ changes, so a refused panel leaves the
    // editor on the old one.
    session.ReplacePanel(opened.Config());
    document_ = std::move(opened);
  } catch (const PanelError& error) {
    throw BadLayout{400, error.what()};
  } catch (const HostError& error) {
    throw BadLayout{400, error.what()};
  }
  built_in_ = fs::weakly_canonical(document_.File()) == fs::weakly_canonical(DefaultPanel());
  return Json(PanelJson(session, document_, built_in_));
}

ApiResponse PanelEditor::Save(std::string_view body) const {
  // An empty body counts as {}, a plain save; any field but "as" is refused.
  const json object = ParseBody(body.empty() ? "{}" : body);
  for (const auto& [key, value] : object.items())
    if (key != "as") throw BadLayout{400, "unknown field '" + key.substr(0, 40) + "'"};
  try {
    if (object.contains("as")) {
      if (!object["as"].is_string()) throw BadLayout{400, "'as' must be a string"};
      // Saving under a new name writes a copy and leaves document_ and built_in_ as they were, as
      // this method is const.
      const fs::path file = SavePanelAs(document_, object["as"].get<std::string>());
      return Json({{"saved", file.parent_path().filename().string() + "/" + file.filename().string()}});
    }
    if (built_in_) throw BadLayout{409, "this is the built-in panel: save it under a new name with {\"as\": NAME}"};
    SavePanel(document_);
    return Json({{"saved", document_.File().parent_path().filename().string() + "/" + document_.File().filename().string()}});
  } catch (const PanelSaveError& error) {
    // A refusal by the saver is a 409, any other save failure a 500; the BadLayout throws above
    // pass through this catch to Handle.
    throw BadLayout{error.Refused() ? 409 : 500, error.what()};
  }
}

std::optional<ApiResponse> PanelEditor::Handle(LiveSession& session, std::string_view method, std::string_view path,
                                               std::string_view body) {
  const auto only = [&](std::string_view allowed) {
    if (method != allowed) throw BadLayout{405, "/api/" + std::string(path) + " takes " + std::string(allowed) + " only"};
  };
  constexpr std::string_view kThumbnails = "gauges/";
  try {
    if (path == "panel") {
      if (method == "PUT") return Put(session, body);
      only("GET");
      return Json(PanelJson(session, document_, built_in_));
    }
    // The comma operator runs the method check before the work, so a wrong method never reaches
    // Save or Open.
    if (path == "panel/save") return only("POST"), Save(body);
    if (path == "panel/open") return only("POST"), Open(session, body);
    if (path == "gauges") return only("GET"), Json(GaugesJson(session));
    if (path == "panels") return only("GET"), Json(PanelsJson(document_.File()));
    if (path.starts_with(kThumbnails) && path.ends_with(".png")) {
      only("GET");
      // The module is what lies between "gauges/" and ".png": "gauges/vario.png" asks for "vario".
      return Thumbnail(session, path.substr(kThumbnails.size(), path.size() - kThumbnails.size() - 4));
    }
  } catch (const BadLayout& bad) {
    return ApiResponse{bad.status, "text/plain", bad.reason};
  }
  return std::nullopt;
}

}  // namespace glidepanel
