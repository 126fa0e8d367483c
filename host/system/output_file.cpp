/*
 * Writes an output either straight into an existing device, FIFO or socket, or into a fresh
 * partial file beside the resolved target. Commit renames that file into place. If Commit is never
 * reached, the destructor closes the partial file and unlinks it, so the target keeps its old
 * contents. Stream must not be used after Commit, which releases open_.
 */
#include "output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ext/stdio_filebuf.h>
#include <random>
#include <string>

namespace glidepanel {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void Fail(const fs::path& target, const std::string& fault) {
  throw OutputError(target.string() + ": " + fault);
}

std::string Why() { return std::strerror(errno); }

// A fresh file beside `final`, created here and now, so that what is renamed
// into place is always a regular file of our own.
int CreatePartial(const fs::path& target, const fs::path& final, fs::path& partial) {
  constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device entropy;
  // The upper bound leaves out the string's terminating null.
  std::uniform_int_distribution<std::size_t> pick(0, sizeof kLetters - 2);
  constexpr int kAttempts = 16;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    std::string suffix(6, ' ');
    for (char& c : suffix) c = kLetters[pick(entropy)];
    partial = final.string() + ".partial-" + suffix;
    // O_EXCL with O_NOFOLLOW fails on any existing name, a link included. A collision retries with
    // a new suffix; any other error fails at once.
    const int fd = ::open(partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd >= 0) return fd;
    if (errno != EEXIST) Fail(target, "cannot write: " + Why());
  }
  Fail(target, "cannot find a free name to write beside it");
}

}  // namespace

struct OutputFile::Open {
  explicit Open(int fd) : buffer(fd, std::ios::out), stream(&buffer) {}
  __gnu_cxx::stdio_filebuf<char> buffer;  // owns and closes the descriptor
  std::ostream stream;
};

OutputFile::OutputFile(const fs::path& target) : target_(target) {
  if (target.empty()) throw OutputError("an output needs a file name");
  std::error_code error;
  const fs::file_status status = fs::status(target, error);  // through links
  // A link whose status, followed through, does not exist leads nowhere.
  if (fs::is_symlink(fs::symlink_status(target, error)) && !fs::exists(status))
    Fail(target, "is a symbolic link that leads nowhere; not written");
  if (fs::is_directory(status)) Fail(target, "is a folder");
  int fd = -1;
  if (fs::exists(status) && !fs::is_regular_file(status)) {
    // A device, FIFO or socket: written as it is.
    final_ = target;
    fd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) Fail(target, "cannot write: " + Why());
  } else {
    // An existing target is resolved through its links, so the rename replaces the file a link
    // points at, not the link. A new target is only made absolute.
    final_ = fs::exists(status) ? fs::canonical(target, error) : fs::absolute(target, error);
    if (error) Fail(target, "cannot resolve: " + error.message());
    fd = CreatePartial(target, final_, partial_);
  }
  open_ = std::make_unique<Open>(fd);
}

OutputFile::~OutputFile() {
  // The descriptor is closed before the partial file is removed.
  open_.reset();
  if (!partial_.empty()) ::unlink(partial_.c_str());
}

std::ostream& OutputFile::Stream() { return open_->stream; }

void OutputFile::Commit() {
  open_->stream.flush();
  // Both the stream's state and the close, which flushes the buffer, must succeed.
  const bool written = static_cast<bool>(open_->stream) && open_->buffer.close() != nullptr;
  open_.reset();
  if (!written) Fail(target_, "writing failed");
  // An empty partial path means a device, FIFO or socket was written directly, so there is nothing
  // to rename.
  if (partial_.empty()) return;
  if (::rename(partial_.c_str(), final_.c_str()) != 0) Fail(target_, "cannot put the file in place: " + Why());
  // Cleared so the destructor does not try to remove the name just renamed away.
  partial_.clear();
}

void WriteOutputFile(const fs::path& target, std::span<const std::uint8_t> bytes) {
  OutputFile out(target);
  out.Stream().write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  out.Commit();
}

}  // namespace glidepanel
