// Outputs the user names: complete or absent, and never a replacement of
// something that is not ours (a device, a pipe, a link).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <string>

#include "output_file.h"
#include "text_fields.h"
#include "temporary_folder.h"

namespace glidepanel {
namespace {

namespace fs = std::filesystem;

std::string Contents(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void Write(const fs::path& target, const std::string& text) {
  OutputFile out(target);
  out.Stream() << text;
  out.Commit();
}

class Output : public ::testing::Test {
 protected:
  // What is in the folder besides the named entries: a left-over partial file.
  std::size_t Entries() const { return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir), {})); }
  TemporaryFolder scratch{fs::temp_directory_path(), "glidepanel_output."};
  const fs::path& dir = scratch.Path();
};

TEST_F(Output, ReplacesARegularFileOnlyWhenComplete) {
  const fs::path file = dir / "trace.jsonl";
  std::ofstream(file) << "old";
  {
    OutputFile out(file);
    out.Stream() << "half";
    EXPECT_EQ(Contents(file), "old");  // the new text is beside it until committed
  }
  EXPECT_EQ(Contents(file), "old");
  EXPECT_EQ(Entries(), 1u);
  Write(file, "new");
  EXPECT_EQ(Contents(file), "new");
  EXPECT_EQ(Entries(), 1u);
  Write(dir / "fresh.png", "made");
  EXPECT_EQ(Contents(dir / "fresh.png"), "made");
}

TEST_F(Output, FollowsALinkAndKeepsIt) {
  std::ofstream(dir / "real.txt") << "old";
  fs::create_symlink(dir / "real.txt", dir / "link.txt");
  Write(dir / "link.txt", "new");
  EXPECT_TRUE(fs::is_symlink(dir / "link.txt"));
  EXPECT_EQ(Contents(dir / "real.txt"), "new");
}

TEST_F(Output, WritesAPipeDirectly) {
  const fs::path fifo = dir / "pipe";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  auto reader = std::async(std::launch::async, [&] { return Contents(fifo); });
  Write(fifo, "through the pipe");
  EXPECT_EQ(reader.get(), "through the pipe");
  EXPECT_EQ(fs::status(fifo).type(), fs::file_type::fifo);
  EXPECT_EQ(Entries(), 1u);
}

// A device node of our own, the same as /dev/null: written, never replaced
// by a regular file (which, done to the system's /dev/null, breaks the machine).
TEST_F(Output, WritesADeviceDirectly) {
  const fs::path null = dir / "null";
  if (mknod(null.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) GTEST_SKIP() << "cannot make a device node here";
  Write(null, "nothing");
  EXPECT_EQ(fs::status(null).type(), fs::file_type::character);
  fs::create_symlink(null, dir / "stdout");
  Write(dir / "stdout", "nothing");
  EXPECT_TRUE(fs::is_symlink(dir / "stdout"));
  EXPECT_EQ(fs::status(null).type(), fs::file_type::character);
}

TEST_F(Output, RefusesWhatItCannotWrite) {
  fs::create_directories(dir / "folder");
  fs::create_symlink(dir / "nowhere", dir / "dangling");
  const struct {
    fs::path target;
    const char* fault;
  } cases[] = {
      {dir / "folder", ": is a folder"},
      {dir / "dangling", ": is a symbolic link that leads nowhere; not written"},
      {dir / "no such folder" / "x.png", ": cannot write: No such file or directory"},
      {"", "an output needs a file name"},
  };
  for (const auto& c : cases) {
    try {
      Write(c.target, "x");
      ADD_FAILURE() << c.target << " written";
    } catch (const OutputError& error) {
      EXPECT_EQ(std::string(error.what()), c.target.string() + c.fault);
    }
  }
  EXPECT_FALSE(fs::exists(dir / "nowhere"));
}

TEST_F(Output, AFailedWriteIsReportedNotCommitted) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  EXPECT_THROW(Write("/dev/full", std::string(1 << 16, 'x')), OutputError);
}

TEST(ReadTextFile, StopsAtItsCapAndNamesTheFile) {
  const struct {
    fs::path file;
    const char* fault;
  } cases[] = {
      {"/dev/zero", "/dev/zero: larger than 1 MiB"},  // endless: refused at the cap, not when memory runs out
      {fs::temp_directory_path(), ": is a folder, not a file"},
      {"/no/such/file", "/no/such/file: cannot open"},
  };
  for (const auto& c : cases) {
    try {
      ReadTextFile<std::runtime_error>(c.file, kMiB);
      ADD_FAILURE() << c.file << " read";
    } catch (const std::runtime_error& error) {
      const std::string message = error.what();
      EXPECT_NE(message.find(c.fault), std::string::npos) << message;
      EXPECT_EQ(message.rfind(c.file.string(), 0), 0u) << message;
    }
  }
}

TEST(Excerpt, CutsLongTextsOnACharacterBoundary) {
  EXPECT_EQ(Excerpt("short"), "short");
  EXPECT_EQ(Excerpt(std::string(kMaxExcerpt, 'x')), std::string(kMaxExcerpt, 'x'));
  EXPECT_EQ(Excerpt(std::string(kMaxExcerpt + 1, 'x')), std::string(kMaxExcerpt, 'x') + "...");
  // "é" is two bytes; one straddling the cut is left out whole.
  const std::string accents = std::string(kMaxExcerpt - 1, 'x') + "\xC3\xA9" + "tail";
  EXPECT_EQ(Excerpt(accents), std::string(kMaxExcerpt - 1, 'x') + "...");
  // A message stays on one line.
  EXPECT_EQ(Excerpt("61=1\nload x\t\r\x7f"), "61=1\\nload x\\t\\x0d\\x7f");
}

}  // namespace
}  // namespace glidepanel
