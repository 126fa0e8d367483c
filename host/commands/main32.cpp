// glidepanel32: the 32-bit bench host, which runs the Windows gauge modules
// (.gau) under an i386 Linux process (natively or through qemu-i386). It has
// the host's core and scripts but not the drawing layer:
//
//   glidepanel32 script FILE [--trace OUT.jsonl] [--workdir DIR] [--plugins DIR]
//                            [--start-tick MS] [--away-from-base]
//
// The trace is the native host's, line for line. The modules' bitmaps come
// from their own resources.
#include <charconv>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "host.h"
#include "script.h"
#include "text_fields.h"

namespace {

struct Options {
  std::string script;
  std::optional<std::string> trace;
  std::string workdir;
  std::string plugins;
  std::uint32_t start_tick = 0;
  bool away_from_base = false;
};

constexpr const char* kUsage =
    "usage: glidepanel32 script FILE [--trace OUT.jsonl] [--workdir DIR] [--plugins DIR] [--start-tick MS] "
    "[--away-from-base]";

// The drawing commands need the drawing layer, which this host leaves out.
class NoDrawing : public glidepanel::ScriptDrawing {
 public:
  void Run(const glidepanel::ScriptCommand& c, glidepanel::Host&) override {
    if (c.verb == "light") return;  // lights only change pictures, and none are drawn here
    throw glidepanel::ScriptError("'" + c.verb + "' needs the drawing layer, which the 32-bit host leaves out");
  }
  std::optional<glidepanel::GaugePoint> GaugeAt(int, int) const override {
    throw glidepanel::ScriptError("mouse at a panel point needs the drawing layer, which the 32-bit host leaves out");
  }
};

std::uint32_t Tick(const std::string& text) {
  std::uint32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size())
    throw glidepanel::ScriptError("--start-tick must be a whole number from 0 to 4294967295, not '" + text + "'");
  return value;
}

Options Parse(const std::vector<std::string>& args) {
  if (args.size() < 2 || args[0] != "script") throw glidepanel::ScriptError(kUsage);
  Options options;
  options.script = args[1];
  for (std::size_t i = 2; i < args.size(); ++i) {
    const std::string& flag = args[i];
    if (flag == "--away-from-base") {
      options.away_from_base = true;
      continue;
    }
    if (i + 1 >= args.size()) throw glidepanel::ScriptError(flag + " needs a value; " + kUsage);
    const std::string& value = args[++i];
    if (flag == "--trace") options.trace = value;
    else if (flag == "--workdir") options.workdir = value;
    else if (flag == "--plugins") options.plugins = value;
    else if (flag == "--start-tick") options.start_tick = Tick(value);
    else throw glidepanel::ScriptError("unknown option '" + flag + "'; " + kUsage);
  }
  return options;
}

glidepanel::HostOptions HostOptionsOf(const Options& options) {
  namespace fs = std::filesystem;
  glidepanel::HostOptions host;
  host.plugin_dir = options.plugins.empty() ? fs::path() : fs::absolute(options.plugins);
  host.start_tick = options.start_tick;
  host.away_from_base = options.away_from_base;
  return host;
}

void Run(const Options& options) {
  const auto commands = glidepanel::ParseScript(
      glidepanel::ReadTextFile<glidepanel::ScriptError>(options.script, glidepanel::kMaxScriptBytes), options.script);
  NoDrawing drawing;
  glidepanel::RunScriptIn(commands, options.script, HostOptionsOf(options), {options.trace, options.workdir}, std::cout,
                          drawing);
}

}  // namespace

int main(int argc, char** argv) {
  try {
    Run(Parse(std::vector<std::string>(argv + 1, argv + argc)));
    return 0;
  } catch (const std::exception& error) {
    std::cerr << "glidepanel32: " << error.what() << '\n';
    return 1;
  }
}
