// Writing a file the user named (a trace, a picture): it appears only when
// complete, and nothing that is not ours is ever replaced.
//
//   a new name or a regular file   written into a fresh file of our own beside
//                                  it (NAME.partial-XXXXXX, created exclusively),
//                                  renamed over the name when complete
//   a symbolic link                followed: what it leads to is the target,
//                                  handled as here; the link itself stays
//   a device, FIFO or socket       written directly (/dev/null, /dev/stdout,
//                                  a pipe): it cannot be replaced by a file
//   a folder, a link to nowhere    refused
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <ostream>
#include <span>
#include <stdexcept>

namespace glidepanel {

// A fault of an output: "TARGET: fault".
class OutputError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class OutputFile {
 public:
  // Opens the output; throws OutputError naming `target`.
  explicit OutputFile(const std::filesystem::path& target);
  // Without Commit the fresh file is removed: a failed run leaves nothing.
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  std::ostream& Stream();
  // Flushes, checks every write and puts the file in place. Throws OutputError.
  void Commit();

 private:
  struct Open;
  std::filesystem::path target_;   // as named, for messages
  std::filesystem::path final_;    // where the file ends up (links followed)
  std::filesystem::path partial_;  // empty when written directly
  std::unique_ptr<Open> open_;
};

// The whole of `bytes` as the output `target`, the same way.
void WriteOutputFile(const std::filesystem::path& target, std::span<const std::uint8_t> bytes);

}  // namespace glidepanel
