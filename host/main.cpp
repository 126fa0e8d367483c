// glidepanel: the bench host's command line.
//
//   glidepanel                     runs the built-in script, trace to the terminal
//   glidepanel script FILE [...]   runs a script file
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "host.h"
#include "script.h"

namespace {

// The parsed command line; the top-level command and the `script` subcommand both bind their
// options to this one struct, so an option given before or after `script` lands in the same field.
struct RunOptions {
  std::string script;  // empty: the built-in one
  std::string trace;   // empty: standard output
  std::string workdir;
  std::string plugins;
  std::string resources;
  // Handed unchanged to HostOptions; 0 when --start-tick is not given.
  std::uint32_t start_tick = 0;
};

// Reads the whole file as bytes; a file that cannot be opened is reported as a ScriptError, so
// main prints it as it prints a script fault.
std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw glidepanel::ScriptError(path.string() + ": cannot open");
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Writes the trace beside its final name and renames it only when the run has
// finished, so a failed run never leaves a trace that looks complete.
int Run(const RunOptions& options) {
  namespace fs = std::filesystem;
  const std::string name = options.script.empty() ? "default.script" : options.script;
  // The script is read and parsed before any trace file is opened or the directory changed, so a
  // script that fails to parse leaves nothing behind.
  const std::string text = options.script.empty() ? std::string(glidepanel::DefaultScript()) : ReadFile(options.script);
  const auto commands = glidepanel::ParseScript(text, name);

  // Made absolute before the working directory changes, so a relative --trace still names a path
  // under the directory the command was started in; --plugins and --resources below are handled
  // the same way.
  const fs::path trace_path = options.trace.empty() ? fs::path() : fs::absolute(options.trace);
  // For example, --trace run.jsonl writes run.jsonl.partial in the starting directory until the
  // run ends.
  const fs::path partial = trace_path.empty() ? fs::path() : fs::path(trace_path.string() + ".partial");
  std::ofstream trace_file;
  if (!partial.empty()) {
    trace_file.open(partial, std::ios::binary | std::ios::trunc);
    if (!trace_file) throw glidepanel::ScriptError(trace_path.string() + ": cannot write the trace");
  }
  glidepanel::StreamTrace trace(partial.empty() ? std::cout : trace_file);

  glidepanel::HostOptions host_options;
  host_options.plugin_dir = options.plugins.empty() ? fs::path() : fs::absolute(options.plugins);
  host_options.resource_dir = options.resources.empty() ? fs::path() : fs::absolute(options.resources);
  host_options.start_tick = options.start_tick;

  // Restored after a successful run and after a failed one, so the process leaves the run back in
  // the directory it started in.
  const fs::path previous = fs::current_path();
  try {
    if (!options.workdir.empty()) {
      fs::create_directories(options.workdir);
      fs::current_path(options.workdir);
    }
    {
      glidepanel::Host host(host_options, &trace);
      glidepanel::RunScript(commands, name, host);
    }
    fs::current_path(previous);
  } catch (...) {
    fs::current_path(previous);
    if (!partial.empty()) {
      trace_file.close();
      fs::remove(partial);
    }
    throw;
  }
  if (!partial.empty()) {
    trace_file.close();
    // close() sets failbit when its final flush fails, so an incomplete write fails the run
    // instead of being renamed into place.
    if (!trace_file) throw glidepanel::ScriptError(trace_path.string() + ": writing the trace failed");
    fs::rename(partial, trace_path);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"glidepanel bench host: loads the gauge plug-ins, drives them and traces what they do"};
  // Zero or one subcommand: with none, the built-in script runs.
  app.require_subcommand(0, 1);
  RunOptions options;
  const auto add_common = [&options](CLI::App* command) {
    command->add_option("--trace", options.trace, "write the trace (JSON Lines) to this file instead of the terminal");
    command->add_option("--workdir", options.workdir, "run in this directory (the variometer writes its state file there)");
    command->add_option("--plugins", options.plugins, "folder of the plug-ins NAME.so (default: the build's)");
    command->add_option("--resources", options.resources, "folder of the gauge bitmaps (default: the source's)");
    command->add_option("--start-tick", options.start_tick, "the millisecond tick count when the run starts");
  };
  add_common(&app);
  CLI::App* script = app.add_subcommand("script", "run a script file");
  script->add_option("FILE", options.script, "the script")->required()->check(CLI::ExistingFile);
  add_common(script);

  // CLI11_PARSE returns from main itself on --help or on a parse error.
  CLI11_PARSE(app, argc, argv);
  // Any std::exception from the run, such as a ScriptError or a filesystem error, is printed with
  // the program's prefix and gives exit status 1.
  try {
    return Run(options);
  } catch (const std::exception& error) {
    std::cerr << "glidepanel: " << error.what() << '\n';
    return 1;
  }
}
