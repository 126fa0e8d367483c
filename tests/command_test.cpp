// The glidepanel command as a user (or an attacker) calls it: arguments are
// taken literally, bad ones refused on one line with exit code 1, and drawing
// the worst values prints nothing from the libraries underneath.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "temporary_folder.h"

// Runs the built glidepanel binary as a child process and checks what it leaves behind: its exit
// status, what it printed and which files appeared in a fresh scratch folder. The Command fixture
// owns that folder. Run starts the binary inside it with standard output and error sent to two
// hidden files there, then reads those files back and deletes them, so Names afterwards lists only
// what the command itself wrote. environ is handed to posix_spawn so the child gets this process's
// environment.
extern char** environ;

namespace glidepanel {
namespace {

namespace fs = std::filesystem;

// status stays -1 when the spawn fails or the child ends other than by exiting, for example on a
// signal.
struct Outcome {
  int status = -1;  // exit code
  std::string out, err;
};

// Reads the whole file as raw bytes; a file that could not be opened yields an empty string.
std::string Contents(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class Command : public ::testing::Test {
 protected:

  // Runs glidepanel with `arguments` in `dir`, standard output and error to files.
  Outcome Run(std::vector<std::string> arguments) const {
    // arguments is taken by value so the binary path can become argv[0]; argv points into these
    // strings, so they must live until posix_spawn returns.
    arguments.insert(arguments.begin(), GLIDEPANEL_BINARY);
    std::vector<char*> argv;
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    // The capture files sit inside dir and are removed before Run returns, so no test sees them in
    // Names.
    const fs::path out = dir / ".out", err = dir / ".err";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // O_TRUNC gives each run empty capture files, even if an earlier run left some behind.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // File actions run in the order added, so the chdir comes after the two opens and the
    // command's relative names resolve inside the scratch folder.
    posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    pid_t pid = 0;
    Outcome outcome;
    // posix_spawn does not search PATH, so GLIDEPANEL_BINARY must be a path; if it fails there is
    // no child to wait for and status stays -1.
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
      int status = 0;
      waitpid(pid, &status, 0);
      outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    outcome.out = Contents(out);
    outcome.err = Contents(err);
    fs::remove(out);
    fs::remove(err);
    return outcome;
  }

  // The names in `dir`, sorted.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  // Members initialise in declaration order, so scratch exists before dir binds to its path.
  TemporaryFolder scratch{fs::temp_directory_path(), "glidepanel_command."};
  const fs::path& dir = scratch.Path();
};

// Any character a file name may hold is part of the name.
TEST_F(Command, RenderTakesItsOutputNameLiterally) {
  // The subfolder must exist first; the names hold '#', spaces, ';' and "$HOME", which must reach
  // the file system unchanged.
  fs::create_directories(dir / "my dir");
  for (const std::string name : {"x#1.png", "my dir/out.png", "semi;colon $HOME.png"}) {
    const Outcome run = Run({"render", "-o", name});
    EXPECT_EQ(run.status, 0) << name << ": " << run.err;
    EXPECT_TRUE(fs::is_regular_file(dir / name)) << name;
  }
  // out.png is inside "my dir", so the folder lists just three entries.
  EXPECT_EQ(Names(), (std::vector<std::string>{"my dir", "semi;colon $HOME.png", "x#1.png"}));
}

// A setting is a variable and a value, never more script.
TEST_F(Command, RenderRefusesAnythingButASetting) {
  const struct {
    std::string setting;
    std::string message;
  } cases[] = {
      {"61=60\nsnapshot " + (dir / "injected.png").string(), "glidepanel: --set 61=60\\nsnapshot /"},
      {"61\nload evil /tmp/evil.so=1",
       "glidepanel: --set 61\\nload evil /tmp/evil.so=1: variable id must be a whole number"},
      {"61", "glidepanel: --set 61: expected ID=VALUE"},
      {"66=1", "glidepanel: --set 66=1: unknown host variable 66"},
  };
  // The first case hides a second command after a newline; only the start of its message is
  // compared, since the rest holds the scratch path.
  for (const auto& c : cases) {
    const Outcome run = Run({"render", "--set", c.setting, "-o", "p.png"});
    EXPECT_EQ(run.status, 1) << c.setting;
    // rfind at position 0 returning 0 means the error begins with the expected text.
    EXPECT_EQ(run.err.rfind(c.message, 0), 0u) << run.err;
    // Exactly one newline: the embedded newline in the setting is echoed as \n, so the refusal
    // stays on one line.
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  }
  // A refused setting writes nothing, neither p.png nor injected.png.
  EXPECT_TRUE(Names().empty());
}

// Infinite, NaN and huge values for variables 74, 69 and 351, under dusk lighting, must still
// draw, exit 0 and leave standard error empty.
TEST_F(Command, TheWorstValuesDrawWithoutAWordFromPixman) {
  for (const std::string value : {"inf", "-inf", "nan", "1e308", "-1e300"}) {
    const Outcome run = Run({"render", "--set", "74=" + value, "--set", "69=" + value, "--set", "351=" + value,
                             "--light", "dusk", "-o", "p.png"});
    EXPECT_EQ(run.status, 0) << value;
    EXPECT_EQ(run.err, "") << value;
  }
}

TEST_F(Command, TraceNeedsAName) {
  // An empty string after --trace is refused rather than used as a file name.
  const Outcome run = Run({"--trace", ""});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "glidepanel: --trace needs a file name\n");
  EXPECT_EQ(run.out, "");
}

TEST_F(Command, TraceToADeviceLeavesTheDevice) {
  // /dev/stdout is the child's captured output, so the trace lines show up in run.out.
  const Outcome run = Run({"--trace", "/dev/stdout"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("\"type\":\"call\""), std::string::npos);
  // The device is still a symlink and dir is empty, so the trace was written through it and no
  // file was created.
  EXPECT_TRUE(fs::is_symlink("/dev/stdout"));
  EXPECT_TRUE(Names().empty());
}

// /dev/zero never ends, so each reader must stop at its cap: 16 MiB for a script, 1 MiB for a
// panel.
TEST_F(Command, EndlessInputsAreRefusedAtTheirCap) {
  const struct {
    std::vector<std::string> arguments;
    std::string message;
  } cases[] = {
      {{"script", "/dev/zero"}, "glidepanel: /dev/zero: larger than 16 MiB, the most this reader takes\n"},
      {{"render", "--panel", "/dev/zero", "-o", "p.png"}, "glidepanel: render: /dev/zero: larger than 1 MiB, the most this reader takes\n"},
  };
  for (const auto& c : cases) {
    const Outcome run = Run(c.arguments);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, c.message);
  }
  EXPECT_TRUE(Names().empty());
}

}  // namespace
}  // namespace glidepanel
