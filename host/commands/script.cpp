/*
 * Turns a script's text into checked commands and runs them against a Host. ParseScript reads
 * every line first, matching the verb against a table of word counts and checking each number's
 * range, so a fault names NAME:LINE before anything runs. RunScript dispatches each command to the
 * host, routing panel-point mouse commands and the drawing verbs through a ScriptDrawing.
 * RunScriptIn adds the trace file and working directory around a run.
 */
#include "script.h"

#include <charconv>
#include <filesystem>
#include <cmath>
#include <limits>
#include <optional>
#include <sstream>

#include "interrupt.h"
#include "output_file.h"
#include "lighting.h"
#include "text_fields.h"

namespace glidepanel {

namespace {

// Splits on any run of whitespace, so tabs and repeated spaces separate words alike and leading or
// trailing blanks give no empty words.
std::vector<std::string> Words(std::string_view line) {
  std::vector<std::string> words;
  std::istringstream in{std::string(line)};
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// Every fault it reports is prefixed with a fixed location, "NAME:LINE" for script lines or a
// caller's own text.
class LineParser {
 public:
  LineParser(const std::string& name, int line) : where_(name + ":" + std::to_string(line)) {}
  explicit LineParser(std::string where) : where_(std::move(where)) {}

  [[noreturn]] void Fail(const std::string& fault) const { throw ScriptError(where_ + ": " + fault); }

  // from_chars must consume the whole word, so "12ms", "+5" and numbers beyond int64 all fail; the
  // range check is inclusive at both ends.
  std::int64_t Integer(const std::string& word, const char* what, std::int64_t lowest, std::int64_t highest) const {
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    if (error != std::errc() || end != word.data() + word.size())
      Fail(std::string(what) + " must be a whole number, not '" + Excerpt(word) + "'");
    if (value < lowest || value > highest)
      Fail(std::string(what) + " " + Excerpt(word) + " is out of range " + std::to_string(lowest) + " to " +
           std::to_string(highest));
    return value;
  }

  double Real(const std::string& word) const {
    // Only these three exact spellings give non-finite values: forms such as "INF" or "infinity"
    // that from_chars also reads are rejected by the isfinite check, and an overflow like "1e400"
    // fails as a range error.
    if (word == "nan") return std::numeric_limits<double>::quiet_NaN();
    if (word == "inf") return std::numeric_limits<double>::infinity();
    if (word == "-inf") return -std::numeric_limits<double>::infinity();
    double value = 0.0;
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    if (error != std::errc() || end != word.data() + word.size() || !std::isfinite(value))
      Fail("value must be a decimal number, nan, inf or -inf, not '" + Excerpt(word) + "'");
    return value;
  }

 private:
  std::string where_;
};

struct Verb {
  const char* name;
  std::size_t min_words;  // including the verb
  std::size_t max_words;
  const char* usage;
};

// The word counts are checked before any argument is read, so the parser may index words up to
// max_words - 1 unchecked; `click a 1 2` has four words, while `click a 1 2 left right` has six
// and fails.
constexpr Verb kVerbs[] = {
    {"load", 2, 3, "load NAME [PATH]"},
    {"set", 3, 3, "set ID VALUE"},
    {"advance", 2, 2, "advance MS"},
    {"period", 2, 2, "period MS"},
    {"frame", 1, 2, "frame [N]"},
    {"click", 4, 5, "click NAME X Y [left|right]"},
    {"hold", 5, 5, "hold NAME X Y COUNT"},
    {"hover", 4, 4, "hover NAME X Y"},
    {"generate", 2, 2, "generate NAME"},
    {"kill", 2, 2, "kill NAME"},
    {"install", 2, 2, "install NAME"},
    {"initialize", 2, 2, "initialize NAME"},
    {"unload", 2, 2, "unload NAME"},
    {"light", 2, 2, "light day|dusk|night"},
    {"snapshot", 2, 3, "snapshot FILE.png [NAME]"},
    {"panel", 2, 2, "panel FILE"},
};

// The largest uint32 value, so advance, period and set ids cast to std::uint32_t later without
// loss.
constexpr std::int64_t kMaxMilliseconds = std::numeric_limits<std::uint32_t>::max();
// Cap frame and hold counts and mouse coordinates; coordinates within 100000 either way also fit
// an int.
constexpr std::int64_t kMaxCount = 10'000'000;
constexpr std::int64_t kMaxCoordinate = 100'000;

// Shared by script lines and ParseSet, so both check a set alike; an unknown id fails with every
// known id listed, joined by commas.
void ReadSet(const LineParser& parse, const std::string& id, const std::string& value, ScriptCommand& command) {
  command.verb = "set";
  command.id = static_cast<std::uint32_t>(parse.Integer(id, "variable id", 0, kMaxMilliseconds));
  if (!HostVariables::Known(command.id)) {
    std::string known;
    for (const auto known_id : HostVariables::KnownIds()) known += (known.empty() ? "" : ", ") + std::to_string(known_id);
    parse.Fail("unknown host variable " + Excerpt(id) + " (known: " + known + ")");
  }
  command.value = parse.Real(value);
}

}  // namespace

ScriptCommand ParseSet(const std::string& id, const std::string& value, const std::string& where) {
  ScriptCommand command;
  ReadSet(LineParser(where), id, value, command);
  return command;
}

std::vector<ScriptCommand> ParseScript(std::string_view text, const std::string& name) {
  std::vector<ScriptCommand> commands;
  int line_number = 0;
  std::size_t start = 0;
  // `<=` lets a last line without a newline be read; a text ending in a newline yields one more,
  // empty line, which is skipped.
  while (start <= text.size()) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    // Blank and comment lines still count, so faults name the line as an editor numbers it.
    ++line_number;
    // A `#` anywhere ends the line, so no word can contain one.
    if (const auto hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
    const auto words = Words(line);
    if (words.empty()) continue;

    const LineParser parse(name, line_number);
    const Verb* verb = nullptr;
    for (const auto& candidate : kVerbs)
      if (words[0] == candidate.name) verb = &candidate;
    if (verb == nullptr) parse.Fail("unknown command '" + Excerpt(words[0]) + "'");
    if (words.size() < verb->min_words || words.size() > verb->max_words)
      parse.Fail(std::string("expected '") + verb->usage + "'");

    ScriptCommand command;
    command.line = line_number;
    command.verb = words[0];
    const std::string& v = command.verb;
    if (v == "set") {
      ReadSet(parse, words[1], words[2], command);
    } else if (v == "advance" || v == "period") {
      command.number = parse.Integer(words[1], "milliseconds", 0, kMaxMilliseconds);
    } else if (v == "light") {
      try {
        // Called only to check the word now, turning its invalid_argument into a located
        // ScriptError; the word is kept in path and parsed again when run.
        ParseLighting(words[1]);
      } catch (const std::invalid_argument& error) {
        parse.Fail(error.what());
      }
      command.path = words[1];
    } else if (v == "panel") {
      command.path = words[1];
    } else if (v == "snapshot") {
      command.path = words[1];
      if (words.size() > 2) command.module = words[2];
    } else if (v == "frame") {
      command.number = words.size() > 1 ? parse.Integer(words[1], "frame count", 1, kMaxCount) : 1;
    } else {
      // Every remaining verb names a module as its second word: load, the mouse verbs and the
      // lifecycle verbs.
      command.module = words[1];
      if (v == "load") {
        if (const auto fault = ModuleNameFault(command.module))
          parse.Fail("module name '" + Excerpt(command.module) + "' " + *fault);
        if (words.size() > 2) command.path = words[2];
      }
      if (v == "click" || v == "hold" || v == "hover") {
        command.x = static_cast<int>(parse.Integer(words[2], "x", -kMaxCoordinate, kMaxCoordinate));
        command.y = static_cast<int>(parse.Integer(words[3], "y", -kMaxCoordinate, kMaxCoordinate));
      }
      // Without a button word, right stays false and the click is a left one.
      if (v == "click" && words.size() > 4) {
        if (words[4] != "left" && words[4] != "right") parse.Fail("button must be left or right, not '" + Excerpt(words[4]) + "'");
        command.right = words[4] == "right";
      }
      if (v == "hold") command.number = parse.Integer(words[4], "count", 1, kMaxCount);
    }
    commands.push_back(std::move(command));
  }
  return commands;
}

namespace {

// A mouse command: on one gauge's face, or, with the name `panel`, at a point
// of the panel, routed to the gauge under it.
template <typename Action>
void Mouse(const ScriptDrawing& drawing, const ScriptCommand& c, Action action) {
  if (c.module != "panel") return action(c.module, c.x, c.y);
  // The drawing layer turns a panel point into a gauge name and face pixel, so the action always
  // gets gauge coordinates.
  const auto hit = drawing.GaugeAt(c.x, c.y);
  if (!hit) return;  // the panel itself takes no clicks
  action(hit->module, hit->x, hit->y);
}

}  // namespace

void RunScript(const std::vector<ScriptCommand>& commands, const std::string& name, Host& host,
               ScriptDrawing& drawing) {
  for (const auto& c : commands) {
    // Checked before every command and again between frames, so an interrupt stops even a long
    // `frame N` loop.
    ThrowIfInterrupted();
    try {
      const std::string& v = c.verb;
      if (v == "load") host.Load(c.module, c.path);
      else if (v == "set") host.SetVariable(c.id, c.value);
      else if (v == "advance") host.Advance(static_cast<std::uint32_t>(c.number));
      else if (v == "period") host.SetFramePeriod(static_cast<std::uint32_t>(c.number));
      else if (v == "frame")
        for (std::int64_t i = 0; i < c.number; ++i) {
          ThrowIfInterrupted();
          host.Frame();
        }
      else if (v == "click")
        Mouse(drawing, c, [&](const std::string& m, int x, int y) {
          host.Click(m, x, y, c.right ? MouseButton::kRight : MouseButton::kLeft);
        });
      else if (v == "hold")
        Mouse(drawing, c, [&](const std::string& m, int x, int y) { host.Hold(m, x, y, static_cast<int>(c.number)); });
      else if (v == "hover")
        Mouse(drawing, c, [&](const std::string& m, int x, int y) { host.Hover(m, x, y); });
      else if (v == "generate") host.Generate(c.module);
      else if (v == "kill") host.Kill(c.module);
      else if (v == "install") host.Install(c.module);
      else if (v == "initialize") host.Initialize(c.module);
      else if (v == "unload") host.Unload(c.module);
      else if (v == "light" || v == "snapshot" || v == "panel") drawing.Run(c, host);
    } catch (const ScriptError&) {
      // ScriptErrors already carry their location and Interrupted must reach the caller as itself,
      // so both pass unchanged; anything else is wrapped with NAME:LINE.
      throw;
    } catch (const Interrupted&) {
      throw;
    } catch (const std::exception& error) {
      // Commands built as data (by `render`) have no line to name.
      throw ScriptError(name + (c.line > 0 ? ":" + std::to_string(c.line) : "") + ": " + error.what());
    }
  }
}

void RunScriptIn(const std::vector<ScriptCommand>& commands, const std::string& name, const HostOptions& host_options,
                 const ScriptRun& run, std::ostream& out, ScriptDrawing& drawing) {
  namespace fs = std::filesystem;
  // An empty trace name is refused before any file or directory is touched.
  if (run.trace && run.trace->empty()) throw ScriptError("--trace needs a file name");
  std::optional<OutputFile> trace_file;
  // Made absolute before the directory changes, so a relative trace path is taken from the
  // starting directory, not the workdir.
  if (run.trace) trace_file.emplace(fs::absolute(*run.trace));
  StreamTrace trace(trace_file ? trace_file->Stream() : out);
  const fs::path previous = fs::current_path();
  try {
    if (!run.workdir.empty()) {
      fs::create_directories(run.workdir);
      fs::current_path(run.workdir);
    }
    {
      // The host lives in its own block, so it is destroyed before the old directory is restored.
      Host host(host_options, &trace);
      RunScript(commands, name, host, drawing);
    }
    fs::current_path(previous);
  } catch (...) {
    fs::current_path(previous);
    throw;
  }
  // Reached only when the run succeeded; after a throw the trace file is left uncommitted.
  if (trace_file) trace_file->Commit();
}

}  // namespace glidepanel
