// glidepanel: the bench host's command line.
//
//   glidepanel                     runs the built-in script, trace to the terminal
//   glidepanel script FILE [...]   runs a script file
//   glidepanel script FILE --gau   runs it on the Windows modules, through the 32-bit host
//   glidepanel render [...] -o PNG draws a panel with the given variables
//   glidepanel fly [...]           flies a flight through the panel into out/
//   glidepanel serve [...]         a live panel in the browser
#include <malloc.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <charconv>
#include <chrono>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <iomanip>
#include <iostream>
#include <optional>
#include <sstream>
#include <thread>
#include <vector>

#include "flight_csv.h"
#include "folder_watch.h"
#include "fly.h"
#include "host.h"
#include "access_token.h"
#include "interrupt.h"
#include "listening.h"
#include "output_file.h"
#include "panel.h"
#include "qr_text.h"
#include "reload.h"
#include "script.h"
#include "server.h"
#include "settings.h"
#include "session.h"
#include "temporary_folder.h"
#include "text_fields.h"

namespace {

struct RunOptions {
  std::string script;                         // empty: the built-in one
  std::string name;                           // names the commands in messages
  std::vector<glidepanel::ScriptCommand> commands;  // run these when given, read no script
  bool quiet = false;                         // no trace at all when none is asked for
  std::optional<std::string> trace;           // none: standard output
  std::string workdir;
  std::string plugins;
  std::string resources;
  std::uint32_t start_tick = 0;
  bool gau = false;  // the Windows modules, through the 32-bit host under qemu-i386
};

std::vector<glidepanel::ScriptCommand> Commands(const RunOptions& options) {
  if (!options.commands.empty()) return options.commands;
  if (options.script.empty()) return glidepanel::ParseScript(glidepanel::DefaultScript(), "default.script");
  return glidepanel::ParseScript(glidepanel::ReadTextFile<glidepanel::ScriptError>(options.script, glidepanel::kMaxScriptBytes),
                                 options.script);
}

int Run(const RunOptions& options) {
  namespace fs = std::filesystem;
  const std::string name = !options.name.empty() ? options.name : options.script.empty() ? "default.script" : options.script;
  const auto commands = Commands(options);
  glidepanel::HostOptions host_options;
  host_options.plugin_dir = options.plugins.empty() ? fs::path() : fs::absolute(options.plugins);
  host_options.resource_dir = options.resources.empty() ? fs::path() : fs::absolute(options.resources);
  host_options.start_tick = options.start_tick;
  std::ostringstream discarded;
  glidepanel::RunScriptIn(commands, name, host_options, {options.trace, options.workdir},
                          options.quiet ? static_cast<std::ostream&>(discarded) : std::cout);
  return 0;
}

// The shipped Windows modules run in the 32-bit host, an i386 program run by
// qemu-i386: this process becomes that one, with the same options, so the
// trace, the messages and the exit code are the 32-bit host's.
int RunGau(const RunOptions& options) {
  namespace fs = std::filesystem;
  if (!fs::exists(GLIDEPANEL_HOST32_BINARY))
    throw glidepanel::ScriptError(std::string("--gau needs the 32-bit host, ") + GLIDEPANEL_HOST32_BINARY +
                                  ", which is not built: scripts/build.sh build-i386 "
                                  "-DCMAKE_TOOLCHAIN_FILE=cmake/i686-linux.cmake (./test.sh builds it)");
  std::vector<std::string> args{"qemu-i386", GLIDEPANEL_HOST32_BINARY, "script", options.script, "--plugins",
                                options.plugins.empty() ? GLIDEPANEL_GAU_DIST : options.plugins,
                                "--start-tick", std::to_string(options.start_tick)};
  if (!options.resources.empty())
    throw glidepanel::ScriptError("--resources does not go with --gau: the Windows modules carry their own bitmaps");
  for (const auto& [flag, value] : {std::pair{"--trace", options.trace.value_or("")}, std::pair{"--workdir", options.workdir}})
    if (!value.empty()) args.insert(args.end(), {flag, value});
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  execvp(argv[0], argv.data());
  throw glidepanel::ScriptError(std::string("--gau: cannot run qemu-i386 (scripts/install-deps.sh installs qemu-user): ") +
                                std::strerror(errno));
}

struct RenderOptions {
  std::string panel;                 // empty: the default panel
  std::vector<std::string> settings;  // "ID=VALUE"
  std::string light = "day";
  double seconds = 1.0;
  std::string out;
};

glidepanel::ScriptCommand Command(std::string verb, std::string path = {}, std::int64_t number = 0) {
  glidepanel::ScriptCommand command;
  command.verb = std::move(verb);
  command.path = std::move(path);
  command.number = number;
  return command;
}

// A picture of a panel is a short run: the panel, the variables, frames for
// the given time, the snapshot. The commands are built as data, so a path or
// a value is taken as it is, whatever characters it holds. The run's state
// file goes to the working directory, which is a fresh temporary one unless
// --workdir is given, so that drawing a picture leaves nothing else behind.
std::vector<glidepanel::ScriptCommand> RenderCommands(const RenderOptions& render) {
  namespace fs = std::filesystem;
  if (render.out.empty()) throw glidepanel::ScriptError("-o needs a file name");
  std::vector<glidepanel::ScriptCommand> commands;
  commands.push_back(
      Command("panel", fs::absolute(render.panel.empty() ? glidepanel::DefaultPanel() : fs::path(render.panel)).string()));
  for (const std::string& setting : render.settings) {
    const auto equals = setting.find('=');
    const std::string where = "--set " + glidepanel::Excerpt(setting);
    if (equals == std::string::npos) throw glidepanel::ScriptError(where + ": expected ID=VALUE");
    commands.push_back(glidepanel::ParseSet(setting.substr(0, equals), setting.substr(equals + 1), where));
  }
  // At least three frames, so that every routine has run and the variometer
  // has taken a sample; a frame is 55 ms.
  commands.push_back(Command("frame", {}, std::max(3L, std::lround(render.seconds * 1000.0 / 55.0))));
  commands.push_back(Command("light", render.light));
  commands.push_back(Command("snapshot", fs::absolute(render.out).string()));
  return commands;
}

// A bar on the terminal while the frames are drawn; nothing when standard
// error is not a terminal, so logs stay clean.
glidepanel::FlyProgress ProgressBar() {
  if (isatty(STDERR_FILENO) == 0) return {};
  return [last = -1](std::uint64_t done, std::uint64_t total) mutable {
    const int percent = static_cast<int>(done * 100 / std::max<std::uint64_t>(total, 1));
    if (percent == last) return;
    last = percent;
    constexpr int kWidth = 40;
    const int filled = percent * kWidth / 100;
    std::cerr << "\rflying [" << std::string(static_cast<std::size_t>(filled), '#')
              << std::string(static_cast<std::size_t>(kWidth - filled), ' ') << "] " << percent << "%" << std::flush;
    if (done >= total) std::cerr << '\n';
  };
}

int RunFly(const glidepanel::FlyOptions& options) {
  const auto started = std::chrono::steady_clock::now();
  const glidepanel::FlySummary summary = glidepanel::Fly(options, ProgressBar());
  if (isatty(STDERR_FILENO) != 0) std::cerr << "\r\033[K";
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
  std::cout << "glidepanel fly: " << (options.flight.empty() ? "the built-in flight" : options.flight.string())
            << '\n';
  for (const std::string& line : summary.lines) std::cout << "  " << line << '\n';
  std::cout << "  drawn and written in " << std::fixed << std::setprecision(1) << took.count() << " s\n";
  const auto out = std::filesystem::absolute(options.out);
  std::cout << "  open " << (out / "index.html").string() << "\n  beside it: flight.webp, still-*.png, trace.jsonl, "
            << "flight.csv, TQ-417.DAT\n";
  return 0;
}

struct ServeOptions {
  glidepanel::ServerOptions server = [] {
    glidepanel::ServerOptions defaults;
    defaults.port = 8080;  // fixed, so a bookmark survives a restart
    return defaults;
  }();
  bool lan = false;        // every interface, with the access token
  bool new_token = false;  // replace the kept token
  std::string panel;   // empty: the default panel
  std::string flight;  // a recording offered as a source
  std::optional<std::uint16_t> sim_udp;  // the simulators' UDP port, offered as a source
  std::string workdir;
  std::string plugins;  // empty: the build's
  bool watch = false;   // reload a plug-in when a new build of it is written
  double fps = 1000.0 / 55.0;
};

// The time of day for the pilot, in the reload log; the frames keep their own clock.
std::uint64_t WallMs() {
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::chrono::system_clock::now().time_since_epoch())
                                        .count());
}

// New builds of the plug-ins in the watched folder, each once it has been
// quiet a while, put in place and told on the terminal as on the page.
void ReloadWritten(glidepanel::FolderWatch& watch, glidepanel::QuietFiles& written, glidepanel::LiveServer& live,
                   std::uint64_t now_ms) {
  for (const std::string& file : watch.Take()) written.Written(file, now_ms);
  const std::vector<std::string> due = written.Due(now_ms);
  if (due.empty()) return;
  for (const glidepanel::LoggedEvent& reload : live.ReloadPlugins(due, WallMs()))
    (reload.reload->ok ? std::cout : std::cerr) << "glidepanel serve: " << reload.module << ' ' << reload.text << std::endl;
}

// Where a browser finds the panel: each address as a URL (with the token when
// one is needed), and beyond loopback a QR code of the first for a tablet.
void PrintAddresses(const glidepanel::Listening& listening, const glidepanel::ServerOptions& server, int port) {
  const std::string scheme = server.tls_cert.empty() ? "http://" : "https://";
  const std::string key = server.token.empty() ? "" : "?token=" + server.token;
  std::vector<std::string> urls;
  for (const std::string& address : listening.shown) urls.push_back(scheme + address + ":" + std::to_string(port) + "/");
  std::cout << "glidepanel serve: " << urls.front() << key << "  (the cockpit: /cockpit; Ctrl-C stops)\n";
  for (std::size_t i = 1; i < urls.size(); ++i) std::cout << "  also " << urls[i] << key << '\n';
  if (!server.token.empty()) {
    std::cout << "  the token (kept in " << glidepanel::kTokenFile << ", --new-token replaces it) is needed by every "
              << "browser; open the address once and it stays in the browser\n"
              << glidepanel::QrText(urls.front() + key);
  }
  std::cout << std::flush;
}

// Waits until the next frame is due, or until new input may start one at
// once: the pilot's hand, or a datagram of the simulator in use. Input that
// comes too soon after the last waits for its earliest; true when input came.
template <typename NowMs>
bool WaitForInput(glidepanel::LiveServer& live, const glidepanel::FlightGearSource* flightgear, const NowMs& now_ms) {
  const glidepanel::LiveServer::NextTick next = live.Next();
  const int socket = next.source_delivers && flightgear != nullptr ? flightgear->Socket() : -1;
  for (std::uint64_t now = now_ms(); now < next.due_ms; now = now_ms()) {
    if (now < next.input_ms) {
      std::this_thread::sleep_for(std::chrono::milliseconds(std::min(next.input_ms, next.due_ms) - now));
      continue;
    }
    const glidepanel::Wakeup::Woken woken = live.Input().Wait(static_cast<int>(next.due_ms - now), socket);
    if (woken.raised || woken.readable) return true;
    if (glidepanel::InterruptSignal() != 0) return false;
  }
  return false;
}

// The live panel until Ctrl-C or SIGTERM. This loop is the one place that
// reads the clock: every frame's time is passed in from here. The server
// stops first, then the session, whose host ends the gauges so that the
// variometer writes its state file.
int RunServe(const ServeOptions& options) {
  using Clock = std::chrono::steady_clock;
  // Each viewer's threads would otherwise get a malloc arena of their own,
  // several MB apiece for the few frames they pass on: with twenty viewers
  // the server took 150 MB instead of 46.
  mallopt(M_ARENA_MAX, 2);
  glidepanel::SessionOptions session_options;
  session_options.panel = options.panel.empty() ? glidepanel::DefaultPanel() : std::filesystem::absolute(options.panel);
  session_options.frame_ms = static_cast<std::uint32_t>(std::lround(1000.0 / options.fps));
  const std::filesystem::path plugins =
      options.plugins.empty() ? glidepanel::DefaultPluginDir() : std::filesystem::absolute(options.plugins);
  session_options.host.plugin_dir = plugins;
  // A build rewriting a plug-in's file in place must not change the running module under it.
  session_options.host.private_copies = true;
  std::optional<glidepanel::FolderWatch> watch;
  glidepanel::QuietFiles written;
  if (options.watch) watch.emplace(plugins);
  if (!options.flight.empty()) {
    session_options.recording = glidepanel::ReadFlightCsv(options.flight);
    for (const std::string& warning : session_options.recording->warnings)
      std::cerr << "glidepanel: warning: " << warning << '\n';
  }
  const glidepanel::Listening listening =
      glidepanel::PlanListening(options.server.bind, options.lan, glidepanel::ReadMachineAddresses());
  const glidepanel::FlightGearSource* flightgear = nullptr;  // waited on between frames
  if (options.sim_udp) {
    session_options.flightgear = std::make_unique<glidepanel::FlightGearSource>(*options.sim_udp, listening.address);
    flightgear = session_options.flightgear.get();
    std::cout << "glidepanel serve: FlightGear, Condor and Silent Wings in on udp://" << listening.address << ':'
              << session_options.flightgear->Port() << std::endl;
  }
  if (!options.workdir.empty()) {
    std::filesystem::create_directories(options.workdir);
    std::filesystem::current_path(options.workdir);
  }
  glidepanel::ServerOptions server = options.server;
  server.bind = listening.address;
  server.names = listening.names;
  if (listening.needs_token) server.token = glidepanel::LoadOrMakeToken(glidepanel::kTokenFile, options.new_token);
  const auto start = Clock::now();
  const auto now_ms = [&] {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
  };
  {
    glidepanel::LiveSession session(std::move(session_options), now_ms());
    // The pilot's settings live in the working folder he named, and only there.
    std::optional<glidepanel::SettingsFile> settings;
    if (!options.workdir.empty()) settings.emplace(std::filesystem::absolute(glidepanel::SettingsFile::kName));
    if (settings) settings->Load(session, std::cerr);
    glidepanel::LiveServer live(session, server, now_ms());
    PrintAddresses(listening, server, live.Port());
    if (watch) std::cout << "  reloading a plug-in when a new build of it lands in " << plugins.string() << std::endl;
    constexpr std::uint64_t kSaveEveryMs = 2000;
    std::uint64_t saved_ms = 0;
    for (bool input = false; glidepanel::InterruptSignal() == 0;) {
      if (watch) ReloadWritten(*watch, written, live, now_ms());
      live.Tick(now_ms(), input);
      if (settings && now_ms() - saved_ms >= kSaveEveryMs) {
        live.WithSession([&](const glidepanel::LiveSession& kept) { settings->Save(kept, std::cerr); });
        saved_ms = now_ms();
      }
      input = WaitForInput(live, flightgear, now_ms);
    }
    if (settings) live.WithSession([&](const glidepanel::LiveSession& kept) { settings->Save(kept, std::cerr); });
  }
  glidepanel::ThrowIfInterrupted();
  return 0;
}

// Every number on the command line is a finite decimal: CLI11's Range lets
// NaN through (it compares false with both ends), and no count or duration
// is infinite.
const CLI::Validator kFiniteNumber(
    [](std::string& text) {
      double value = 0.0;
      const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
      if (error == std::errc() && end == text.data() + text.size() && std::isfinite(value)) return std::string();
      return "'" + text + "' is not a finite number";
    },
    "");

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"glidepanel bench host: loads the gauge plug-ins, drives them and traces what they do"};
  app.require_subcommand(0, 1);
  RunOptions options;
  const auto add_common = [&options](CLI::App* command) {
    command->add_option("--trace", options.trace, "write the trace (JSON Lines) to this file instead of the terminal");
    command->add_option("--workdir", options.workdir, "run in this directory (the variometer writes its state file there)");
    command->add_option("--plugins", options.plugins, "folder of the plug-ins NAME.so (default: the build's)");
    command->add_option("--resources", options.resources, "folder of the gauge bitmaps (default: the source's)");
    command->add_option("--start-tick", options.start_tick, "the millisecond tick count when the run starts")
        ->check(kFiniteNumber);
  };
  add_common(&app);
  CLI::App* script = app.add_subcommand("script", "run a script file");
  script->add_option("FILE", options.script, "the script")->required()->check(CLI::ExistingFile);
  add_common(script);
  script->add_flag("--gau", options.gau,
                   "run it on the Windows modules (.gau; --plugins default: dist/gauges) through the 32-bit host");

  RenderOptions render;
  CLI::App* render_command = app.add_subcommand("render", "draw a panel with the given host variables into a PNG file");
  render_command->add_option("--panel", render.panel, "the panel.cfg (default: the built-in glider panel)")
      ->check(CLI::ExistingFile);
  render_command->add_option("--set", render.settings, "host variable ID to VALUE before the frames, e.g. --set 61=60")
      ->type_name("ID=VALUE");
  render_command->add_option("--light", render.light, "day, dusk or night")
      ->check(CLI::IsMember({"day", "dusk", "night"}));
  render_command->add_option("--seconds", render.seconds, "virtual time to run frames for before drawing (default 1)")
      ->check(kFiniteNumber)
      ->check(CLI::Range(0.0, 3600.0));
  render_command->add_option("-o,--out", render.out, "the PNG file to write")->required();
  add_common(render_command);

  glidepanel::FlyOptions fly;
  std::string fly_out = "out";
  std::string fly_flight;
  std::string fly_panel;
  CLI::App* fly_command = app.add_subcommand("fly", "fly a glider flight through the panel: animation, stills, plots");
  fly_command->add_option("--out", fly_out, "the folder to write into (default: out)");
  fly_command->add_option("--flight", fly_flight, "replay this recorded flight (CSV) instead of the built-in one")
      ->check(CLI::ExistingFile);
  fly_command->add_option("--panel", fly_panel, "the panel.cfg (default: the built-in glider panel)")
      ->check(CLI::ExistingFile);
  fly_command->add_option("--seconds", fly.seconds, "stop after this much flight (default: all of it)")
      ->check(kFiniteNumber)
      ->check(CLI::Range(0.0, glidepanel::kMaxFlightSeconds));
  fly_command->add_option("--speedup", fly.speedup, "flight seconds per second of animation (default 5)")
      ->check(kFiniteNumber)
      ->check(CLI::Range(0.25, 100.0));
  fly_command->add_option("--fps", fly.animation_fps, "animation frames a second (default 10)")->check(kFiniteNumber)
      ->check(CLI::Range(1, 30));
  fly_command->add_option("--width", fly.animation_width, "the animation's width in pixels (default 1120)")
      ->check(kFiniteNumber)
      ->check(CLI::Range(100, 4000));

  ServeOptions serve;
  CLI::App* serve_command = app.add_subcommand("serve", "a live panel in the browser, until Ctrl-C");
  serve_command->add_option("--port", serve.server.port, "the TCP port (default 8080; 0: any free port)")
      ->check(kFiniteNumber)
      ->check(CLI::Range(0, 65535));
  serve_command->add_option("--bind", serve.server.bind,
                            "the address of this machine to listen on (default 127.0.0.1; another needs the token)");
  serve_command->add_flag("--lan", serve.lan,
                          "listen on every network of this machine, for a tablet: each request needs the access token");
  serve_command->add_flag("--new-token", serve.new_token, "replace the kept access token (locks out old bookmarks)");
  CLI::Option* tls_cert = serve_command->add_option("--tls-cert", serve.server.tls_cert,
                                                    "serve HTTPS with this certificate (PEM)")->check(CLI::ExistingFile);
  serve_command->add_option("--tls-key", serve.server.tls_key, "the certificate's private key (PEM)")
      ->check(CLI::ExistingFile)
      ->needs(tls_cert);
  tls_cert->needs(serve_command->get_option("--tls-key"));
  serve_command->add_option("--panel", serve.panel, "the panel.cfg (default: the built-in glider panel)")
      ->check(CLI::ExistingFile);
  serve_command->add_option("--flight", serve.flight, "a recorded flight (CSV) to offer as a source")
      ->check(CLI::ExistingFile);
  serve_command->add_option("--sim-udp,--fg-udp", serve.sim_udp,
                            "the simulators' instruments on this UDP port: FlightGear's generic protocol "
                            "(integrations/flightgear/glidepanel.xml) and the TAG=VALUE text of Condor and Silent Wings")
      ->check(CLI::Range(0, 65535));
  serve_command->add_option("--fps", serve.fps, "host frames a second (default 18.2: a frame every 55 ms)")
      ->check(kFiniteNumber)
      ->check(CLI::Range(1.0, 60.0));
  serve_command->add_option("--workdir", serve.workdir, "run in this directory (the variometer writes its state file there)");
  serve_command->add_option("--plugins", serve.plugins, "folder of the plug-ins NAME.so (default: the build's)")
      ->check(CLI::ExistingDirectory);
  serve_command->add_flag("--watch", serve.watch,
                          "reload a gauge when a new build of its plug-in is written into the plug-in folder");

  CLI11_PARSE(app, argc, argv);
  glidepanel::CatchInterrupts();
  try {
    if (fly_command->parsed()) {
      fly.out = fly_out;
      fly.flight = fly_flight;
      fly.panel = fly_panel;
      return RunFly(fly);
    }
    if (serve_command->parsed()) return RunServe(serve);
    if (options.gau) return RunGau(options);
    if (render_command->parsed()) {
      options.commands = RenderCommands(render);
      options.name = "render";
      options.quiet = !options.trace;
      std::optional<glidepanel::TemporaryFolder> scratch;
      if (options.workdir.empty()) {
        scratch.emplace(std::filesystem::temp_directory_path(), "glidepanel.");
        options.workdir = scratch->Path().string();
      }
      return Run(options);
    }
    return Run(options);
  } catch (const std::exception& error) {
    // After a signal, whatever failed (a write cut short by it, say) the
    // signal is the cause: the stack has unwound and cleaned up, and the
    // process ends by that signal.
    if (const int signal = glidepanel::InterruptSignal(); signal != 0) {
      std::cerr << "glidepanel: " << glidepanel::Interrupted(signal).what() << '\n';
      glidepanel::EndBySignal(signal);
    }
    std::cerr << "glidepanel: " << error.what() << '\n';
    return 1;
  }
}
