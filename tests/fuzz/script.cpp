// Script parsing and running on any text, against the real plug-ins: the
// script is refused or runs to its end, every fault a ScriptError.
//
// The run stays inside a scratch folder of its own, which is also the working
// directory (the variometer writes its state file there): snapshots are
// written into it, `load NAME PATH` is dropped, as is a plain `load` whose
// name would reach outside the plug-in folder, and `panel FILE` reads the
// default panel. Frame, hold and drawing counts are capped so one input runs
// in a fraction of a second.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "host.h"
#include "panel.h"
#include "script.h"
#include "temporary_folder.h"
#include "trace.h"

namespace {

constexpr std::int64_t kMaxFramesPerInput = 200;
constexpr std::int64_t kMaxHoldRepeats = 20;
constexpr int kMaxPictures = 2;  // snapshots and panels, the slow commands

// The scratch folder, made on the first input and entered for good.
struct ScratchFolder {
  glidepanel::TemporaryFolder folder{std::filesystem::temp_directory_path(), "glidepanel_fuzz_script."};
  ScratchFolder() { std::filesystem::current_path(folder.Path()); }
};
const std::filesystem::path& Scratch() {
  static const ScratchFolder scratch;
  return scratch.folder.Path();
}

// The commands as they may run here; see the top of the file.
std::vector<glidepanel::ScriptCommand> Confined(std::vector<glidepanel::ScriptCommand> commands) {
  std::vector<glidepanel::ScriptCommand> kept;
  std::int64_t frames = 0;
  int pictures = 0;
  for (auto& c : commands) {
    if (c.verb == "load" && (!c.path.empty() || c.module.find('/') != std::string::npos)) continue;
    if (c.verb == "snapshot" || c.verb == "panel") {
      if (++pictures > kMaxPictures) continue;
      c.path = c.verb == "panel" ? glidepanel::DefaultPanel() : Scratch() / "snapshot.png";
    }
    if (c.verb == "frame") {
      c.number = std::min(c.number, kMaxFramesPerInput - frames);
      if (c.number <= 0) continue;
      frames += c.number;
    }
    if (c.verb == "hold") c.number = std::min(c.number, kMaxHoldRepeats);
    kept.push_back(std::move(c));
  }
  return kept;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Scratch();
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    const auto commands = Confined(glidepanel::ParseScript(text, "fuzz.script"));
    std::ostringstream json;
    glidepanel::StreamTrace trace(json);
    glidepanel::Host host({}, &trace);
    glidepanel::RunScript(commands, "fuzz.script", host);
  } catch (const glidepanel::ScriptError&) {
  }
  return 0;
}
