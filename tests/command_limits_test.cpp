// The glidepanel command itself, started as a user starts it: numbers it
// must refuse, and signals that must stop it without leaving a staging
// folder, a temporary folder or a partial file behind.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

const fs::path kCommand = GLIDEPANEL_COMMAND;

class CommandLimits : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("glidepanel_command_test." + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "tmp");
  }
  void TearDown() override { fs::remove_all(dir); }

  // Starts the command with TMPDIR in the test's folder, the two signals at
  // their default (a test runner may have been started ignoring SIGINT),
  // standard output and error into a file.
  pid_t Start(const std::vector<std::string>& arguments) {
    std::vector<std::string> environment{"TMPDIR=" + (dir / "tmp").string()};
    for (char** e = environ; *e != nullptr; ++e)
      if (std::string(*e).rfind("TMPDIR=", 0) != 0) environment.emplace_back(*e);
    std::vector<std::string> words{kCommand.string()};
    words.insert(words.end(), arguments.begin(), arguments.end());
    const auto pointers = [](std::vector<std::string>& strings) {
      std::vector<char*> p;
      for (auto& s : strings) p.push_back(s.data());
      p.push_back(nullptr);
      return p;
    };
    auto argv = pointers(words);
    auto envp = pointers(environment);

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t signals;
    sigemptyset(&signals);
    posix_spawnattr_setsigmask(&attributes, &signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    posix_spawnattr_setsigdefault(&attributes, &signals);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    const std::string log = (dir / "output.txt").string();
    posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&files, STDOUT_FILENO, STDERR_FILENO);
    pid_t pid = 0;
    const int error = posix_spawn(&pid, argv[0], &files, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&files);
    posix_spawnattr_destroy(&attributes);
    EXPECT_EQ(error, 0) << kCommand;
    return pid;
  }

  static int Wait(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
  }

  std::string Output() const {
    std::ifstream in(dir / "output.txt");
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // Every path under the test's folder but the command's own output.
  std::vector<std::string> Everything() const {
    std::vector<std::string> paths;
    for (const auto& entry : fs::recursive_directory_iterator(dir))
      if (entry.path().filename() != "output.txt") paths.push_back(fs::relative(entry.path(), dir).string());
    std::sort(paths.begin(), paths.end());
    return paths;
  }

  fs::path dir;
};

TEST_F(CommandLimits, RefusesNumbersThatAreNotFinite) {
  const std::vector<std::vector<std::string>> cases = {
      {"fly", "--seconds", "nan"},      {"fly", "--seconds", "inf"},    {"fly", "--speedup", "nan"},
      {"fly", "--speedup", "-inf"},     {"fly", "--seconds", "1e400"},  {"fly", "--fps", "nan"},
      {"fly", "--width", "nan"},        {"render", "--seconds", "nan"}, {"render", "--seconds", "infinity"},
      {"render", "--start-tick", "nan"}};
  for (auto arguments : cases) {
    const std::string shown = arguments[0] + " " + arguments[1] + " " + arguments[2];
    SCOPED_TRACE(shown);
    arguments.insert(arguments.end(), {arguments[0] == "fly" ? "--out" : "-o", (dir / "out").string()});
    const int status = Wait(Start(arguments));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_NE(WEXITSTATUS(status), 0);
    EXPECT_NE(Output().find(arguments[1] + ": '" + arguments[2] + "' is not a finite number"), std::string::npos)
        << Output();
    EXPECT_EQ(Everything(), std::vector<std::string>{"tmp"});
  }
}

TEST_F(CommandLimits, SignalStopsItLeavingNothingBehind) {
  const struct {
    const char* command;
    int signal;
  } cases[] = {{"fly", SIGTERM}, {"fly", SIGINT}, {"render", SIGTERM}, {"render", SIGINT}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + sigabbrev_np(c.signal));
    TearDown();
    SetUp();
    // An earlier flight's folder, which an interrupted one must leave alone.
    const fs::path out = dir / "out";
    fs::create_directories(out);
    std::ofstream(out / "index.html") << "earlier";
    const bool fly = std::string(c.command) == "fly";
    const pid_t pid = fly ? Start({"fly", "--out", out.string()})
                          : Start({"render", "--seconds", "3600", "--trace", (dir / "trace.jsonl").string(), "-o",
                                   (dir / "panel.png").string()});
    // Working: the staging folder beside the output, or the temporary folder.
    const fs::path where = fly ? dir : dir / "tmp";
    const std::string mark = fly ? ".out.writing." : "glidepanel.";
    const auto working = [&] {
      for (const auto& entry : fs::directory_iterator(where))
        if (entry.path().filename().string().rfind(mark, 0) == 0) return true;
      return false;
    };
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!working() && std::chrono::steady_clock::now() < give_up)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_TRUE(working()) << Output();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // into the frames
    kill(pid, c.signal);
    const int status = Wait(pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << "status " << status << ": " << Output();
    EXPECT_EQ(Everything(), (std::vector<std::string>{"out", "out/index.html", "tmp"}));
    std::ifstream page(out / "index.html");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(page), {}), "earlier");
  }
}

// The live server runs until a signal, then ends the gauges (the variometer
// writes its state file) and ends by that signal.
TEST_F(CommandLimits, ServeStopsOnASignalLeavingTheStateFile) {
  for (const int signal : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(sigabbrev_np(signal));
    TearDown();
    SetUp();
    const pid_t pid = Start({"serve", "--port", "0", "--workdir", (dir / "work").string()});
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (Output().find("http://127.0.0.1:") == std::string::npos && std::chrono::steady_clock::now() < give_up)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_NE(Output().find("http://127.0.0.1:"), std::string::npos) << Output();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // into the frames
    kill(pid, signal);
    const int status = Wait(pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << "status " << status << ": " << Output();
    // The variometer's state and the pilot's settings, nothing half-written.
    EXPECT_EQ(Everything(), (std::vector<std::string>{"tmp", "work", "work/TQ-417.DAT", "work/pilot-settings.json"}));
  }
}

}  // namespace
