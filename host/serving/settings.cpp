/*
 * Turns the pilot's settings into JSON and back, and keeps them in a file. SettingsJson reads the
 * light, source, timeline, pressure setting and hand-set values off a LiveSession. ApplySettings
 * runs Parse over the whole text before calling any of the session's setters, so a text that fails
 * a check changes nothing. SettingsFile::Load applies the file once, and Save writes only when the
 * text differs from what was last read or written.
 */
#include "settings.h"

#include <charconv>
#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>

#include "api.h"
#include "output_file.h"
#include "variables.h"

namespace glidepanel {
namespace {

using nlohmann::json;

// A value outside the three listed falls through to "day".
const char* LightText(Lighting light) {
  switch (light) {
    case Lighting::kDay: return "day";
    case Lighting::kDusk: return "dusk";
    case Lighting::kNight: return "night";
  }
  return "day";
}

// The key must hold a finite JSON number; an integer is read as a double.
double Number(const json& object, const char* key) {
  const auto found = object.find(key);
  if (found == object.end() || !found->is_number() || !std::isfinite(found->get<double>()))
    throw SettingsError(std::string("'") + key + "' is missing or not a finite number");
  return found->get<double>();
}

std::string Text(const json& object, const char* key) {
  const auto found = object.find(key);
  if (found == object.end() || !found->is_string()) throw SettingsError(std::string("'") + key + "' is missing or not text");
  return found->get<std::string>();
}

// Mirrors the kinds the session's UseSource accepts, so a saved source this server cannot offer is
// rejected here with a settings message.
bool Offered(const LiveSession& session, const std::string& kind) {
  return kind == "hand" || kind == "flight" || (kind == "recording" && session.HasRecording()) ||
         (kind == "flightgear" && session.FlightGear() != nullptr);
}

// What the text asks for, checked whole.
struct Settings {
  Lighting light;
  std::string source;
  // Set only when the text has "time", and then all three are required and set together.
  std::optional<double> time, speed;
  std::optional<bool> playing;
  double pressure;
  std::vector<std::pair<std::uint32_t, double>> hand;
};

Settings Parse(const LiveSession& session, std::string_view text) {
  // With exceptions turned off, nlohmann::json returns a discarded value for text it cannot parse.
  const json object = json::parse(text, nullptr, false);
  if (object.is_discarded()) throw SettingsError("not valid JSON");
  if (!object.is_object()) throw SettingsError("not a JSON object");
  Settings settings;
  const std::string light = Text(object, "light");
  // Checked here so ParseLighting only sees a known name; the echo is cut to 40 characters so a
  // long value cannot swell the message.
  if (light != "day" && light != "dusk" && light != "night") throw SettingsError("unknown light '" + light.substr(0, 40) + "'");
  settings.light = ParseLighting(light);
  settings.source = Text(object, "source");
  if (!Offered(session, settings.source))
    throw SettingsError("the source '" + settings.source.substr(0, 40) + "' is not offered by this server");
  if (object.contains("time")) {
    settings.time = Number(object, "time");
    settings.speed = Number(object, "speed");
    if (*settings.time < 0) throw SettingsError("'time' is negative");
    if (*settings.speed < Playback::kMinSpeed || *settings.speed > Playback::kMaxSpeed)
      throw SettingsError("'speed' is outside 0.25 to 10");
    if (!object.contains("playing") || !object["playing"].is_boolean()) throw SettingsError("'playing' is not true or false");
    settings.playing = object["playing"].get<bool>();
  }
  settings.pressure = Number(object, "pressure");
  if (!Settable(kPressureSettingVariable, settings.pressure)) throw SettingsError("the pressure setting is out of range");
  if (object.contains("hand")) {
    if (!object["hand"].is_object()) throw SettingsError("'hand' is not an object");
    for (const auto& [key, value] : object["hand"].items()) {
      std::uint32_t id = 0;
      // The key must be a whole decimal number that fits 32 bits: "65x" stops at the x and fails
      // the end check, "+65" and " 65" fail at once, and anything above 4294967295 gives
      // result_out_of_range.
      const auto [end, fault] = std::from_chars(key.data(), key.data() + key.size(), id);
      const bool number = value.is_number() && std::isfinite(value.get<double>());
      if (fault != std::errc() || end != key.data() + key.size() || !number ||
          !Settable(id, value.get<double>()))
        throw SettingsError("hand value '" + key.substr(0, 40) + "' is not a variable and value the page could set");
      settings.hand.emplace_back(id, value.get<double>());
    }
  }
  return settings;
}

}  // namespace

std::string SettingsJson(const LiveSession& session) {
  const Host& host = session.GetHost();
  json object{{"light", LightText(session.Light())},
              {"source", std::string(session.Source().Kind())},
              {"pressure", host.Variable(kPressureSettingVariable)}};
  // The time is rounded to whole seconds.
  if (const Playback* playback = session.Source().Controls()) {
    object["time"] = std::round(playback->Time());
    object["speed"] = playback->Speed();
    object["playing"] = playback->Playing();
  }
  // Written only while the hand is the source; it lists every variable the host reads whose value
  // Settable accepts.
  if (session.Source().Kind() == "hand") {
    json hand = json::object();
    for (const std::uint32_t id : host.ReadVariables())
      if (Settable(id, host.Variable(id))) hand[std::to_string(id)] = host.Variable(id);
    object["hand"] = hand;
  }
  // Save compares this exact text with the last one written, so any change in indent or key order
  // makes it write again.
  return object.dump(2) + "\n";
}

void ApplySettings(LiveSession& session, std::string_view text) {
  const Settings settings = Parse(session, text);
  session.SetLight(settings.light);
  // The source is chosen before the hand values, since each SetVariable makes the hand the source
  // anyway.
  session.UseSource(settings.source);
  for (const auto& [id, value] : settings.hand) session.SetVariable(id, value);
  // The timeline is restored only when the new source has controls and the text gave a time;
  // otherwise it is left as it is.
  if (Playback* playback = session.Source().Controls(); playback != nullptr && settings.time) {
    playback->Seek(*settings.time);
    playback->SetSpeed(*settings.speed);
    playback->Play(*settings.playing);
  }
  // Set last, so the saved pressure wins over a hand entry for the same variable.
  session.SetKnob(kPressureSettingVariable, settings.pressure);
}

void SettingsFile::Load(LiveSession& session, std::ostream& errors) {
  std::error_code error;
  // A missing file, or one whose existence cannot be checked, is no fault: written_ stays empty,
  // so the first Save writes the file.
  if (!std::filesystem::exists(path_, error)) return;
  std::ifstream in(path_, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  try {
    if (!in) throw SettingsError("cannot be read");
    if (text.str().size() > kMaxRequestBytes) throw SettingsError("is longer than any settings file");
    ApplySettings(session, text.str());
    // Kept only after the text applied, so Save skips the write while the session still produces
    // the same text.
    written_ = text.str();
  } catch (const SettingsError& fault) {
    errors << "glidepanel: " << path_.string() << ": " << fault.what() << "; starting without the saved settings\n";
  } catch (const SessionError& fault) {
    errors << "glidepanel: " << path_.string() << ": " << fault.what() << "; starting without the saved settings\n";
  }
}

void SettingsFile::Save(const LiveSession& session, std::ostream& errors) {
  const std::string text = SettingsJson(session);
  if (text == written_) return;
  try {
    OutputFile file(path_);
    file.Stream() << text;
    file.Commit();
    // Both are updated only after Commit, so a failed write is tried again on the next Save, and
    // clearing the fault lets a later failure be reported anew.
    written_ = text;
    last_fault_.clear();
  } catch (const OutputError& fault) {
    if (fault.what() != last_fault_) errors << "glidepanel: cannot keep the pilot's settings: " << fault.what() << '\n';
    last_fault_ = fault.what();
  }
}

}  // namespace glidepanel
