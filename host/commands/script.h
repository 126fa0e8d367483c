// Scripted runs: a text file of host commands, one a line, `#` starts a
// comment. The commands load plug-ins, set host variables, move the virtual
// clock, run frames and press the mouse; see the README for the list.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "host.h"

namespace glidepanel {

// A bad line: "NAME:LINE: fault".
class ScriptError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct ScriptCommand {
  int line = 0;
  std::string verb;
  std::string module;  // load, click, hold, hover and the lifecycle verbs
  std::string path;    // load: an explicit plug-in file
  std::uint32_t id = 0;          // set
  double value = 0.0;            // set
  std::int64_t number = 0;       // advance, period, frame, hold count
  int x = 0, y = 0;              // mouse
  bool right = false;            // click
};

// Parses and checks every line before anything runs, so a typo on line 90
// does not stop a run half-way. Throws ScriptError.
std::vector<ScriptCommand> ParseScript(std::string_view text, const std::string& name);

// `set ID VALUE` from its two texts, checked as a script line's are; a fault
// is a ScriptError "WHERE: fault".
ScriptCommand ParseSet(const std::string& id, const std::string& value, const std::string& where);

// A face pixel of one gauge.
struct GaugePoint {
  std::string module;
  int x = 0, y = 0;
};

// What a script's drawing commands need: `light`, `snapshot` and `panel`, and
// a mouse command at a point of the panel. Kept apart from the rest, so that a
// host without the drawing layer (the 32-bit one) runs every other command.
class ScriptDrawing {
 public:
  virtual ~ScriptDrawing() = default;
  // Runs a `light`, `snapshot` or `panel` command.
  virtual void Run(const ScriptCommand& command, Host& host) = 0;
  // The gauge and face pixel under panel pixel (x, y); none where the panel
  // itself is.
  virtual std::optional<GaugePoint> GaugeAt(int x, int y) const = 0;
};

// Runs the commands. A fault while running (a bad plug-in, a missing bitmap,
// an unknown gauge) is thrown as ScriptError naming the line.
void RunScript(const std::vector<ScriptCommand>& commands, const std::string& name, Host& host,
               ScriptDrawing& drawing);
// The same with the drawing layer: panels, lights and snapshots as PNG files.
void RunScript(const std::vector<ScriptCommand>& commands, const std::string& name, Host& host);

// Where a script's run writes its trace and runs.
struct ScriptRun {
  std::optional<std::string> trace;  // a file, which appears only once the run has finished
  std::string workdir;               // run there when given (made if missing): the variometer writes its state file there
};

// Runs the commands in a host made from `host_options`, inside `run.workdir`,
// the trace into `run.trace` or else `out`; the working directory is
// restored afterwards. A failed run never leaves a trace that looks complete.
void RunScriptIn(const std::vector<ScriptCommand>& commands, const std::string& name, const HostOptions& host_options,
                 const ScriptRun& run, std::ostream& out, ScriptDrawing& drawing);
// The same with the drawing layer.
void RunScriptIn(const std::vector<ScriptCommand>& commands, const std::string& name, const HostOptions& host_options,
                 const ScriptRun& run, std::ostream& out);

// The script `glidepanel` runs when given none.
std::string_view DefaultScript();

}  // namespace glidepanel
