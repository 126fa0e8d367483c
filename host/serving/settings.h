// The pilot's settings, kept across a restart of `serve` in its working
// folder: the light, the source and where its timeline was, the pressure
// setting on the altimeter and, with the hand as the source, the values set
// by hand. The file is JSON, written whole beside its name and renamed into
// place; a file that cannot be read or makes no sense is reported and left
// out, never fatal.
#pragma once

#include <filesystem>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>

#include "session.h"

namespace glidepanel {

class SettingsError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The settings as the file keeps them.
std::string SettingsJson(const LiveSession& session);
// Puts the settings back; checks the whole text before changing anything.
// Throws SettingsError with the reason.
void ApplySettings(LiveSession& session, std::string_view text);

class SettingsFile {
 public:
  static constexpr const char* kName = "pilot-settings.json";

  explicit SettingsFile(std::filesystem::path path) : path_(std::move(path)) {}
  // Puts back what the file holds, if there is one; a bad file is reported
  // on `errors` and ignored.
  void Load(LiveSession& session, std::ostream& errors);
  // Writes the settings if they changed since the last write or load; a
  // failure is reported on `errors` once and tried again next time.
  void Save(const LiveSession& session, std::ostream& errors);

 private:
  std::filesystem::path path_;
  std::string written_;
  std::string last_fault_;
};

}  // namespace glidepanel
