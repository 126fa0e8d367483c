/*
 * Loads the access token from its file, or makes a fresh one from getrandom and stores it so that
 * only the owner can read it. MakeToken supplies both the token and the random suffix of the
 * temporary file, IsToken checks the shape of a stored token, and WritePrivately creates the file
 * exclusively with mode 0600 and then renames it into place.
 */
#include "access_token.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <stdexcept>


namespace glidepanel {
namespace {

// 20 bytes give 40 hex digits, the length IsToken demands.
constexpr std::size_t kTokenBytes = 20;

std::string MakeToken() {
  std::array<unsigned char, kTokenBytes> bytes{};
  std::size_t got = 0;
  // getrandom may return fewer bytes than asked for, so the loop fills in the rest; a zero or
  // failing return throws rather than leaving zeroed bytes in the token.
  while (got < bytes.size()) {
    const ssize_t n = getrandom(bytes.data() + got, bytes.size() - got, 0);
    if (n <= 0) throw std::runtime_error("the system gave no random bytes for the access token");
    got += static_cast<std::size_t>(n);
  }
  constexpr char kHex[] = "0123456789abcdef";
  std::string token;
  for (const unsigned char byte : bytes) {
    // High nibble first: the byte 0x3c becomes "3c".
    token.push_back(kHex[byte >> 4]);
    token.push_back(kHex[byte & 0xF]);
  }
  return token;
}

bool IsToken(const std::string& text) {
  return text.size() == 2 * kTokenBytes &&
         std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// Written into a fresh file of our own that no one else may read, then renamed
// over the name, so the file is never seen half written nor readable by others.
void WritePrivately(const std::filesystem::path& file, const std::string& text) {
  // The random suffix keeps two writers apart; O_EXCL and O_NOFOLLOW refuse any file or link
  // already at that name.
  const std::string partial = file.string() + ".partial-" + MakeToken().substr(0, 8);
  const int fd = ::open(partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) throw std::runtime_error(file.string() + ": cannot be written: " + std::strerror(errno));
  const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  const bool closed = ::close(fd) == 0;
  if (!written || !closed || ::rename(partial.c_str(), file.c_str()) != 0) {
    // errno is taken before unlink can overwrite it, so the reason names the step that failed.
    const std::string reason = std::strerror(errno);
    ::unlink(partial.c_str());
    throw std::runtime_error(file.string() + ": cannot be written: " + reason);
  }
}

}  // namespace

std::string LoadOrMakeToken(const std::filesystem::path& file, bool renew) {
  std::error_code error;
  // symlink_status does not follow a link, so a link at the token's name is refused below instead
  // of being read through.
  if (!renew && std::filesystem::exists(std::filesystem::symlink_status(file, error))) {
    if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(file)))
      throw std::runtime_error(file.string() + ": not a regular file");
    std::ifstream in(file);
    std::string token;
    std::getline(in, token, '\n');
    // A file whose token has no trailing newline ends at EOF and is accepted; only a real read
    // failure throws.
    if (!in && !in.eof()) throw std::runtime_error(file.string() + ": cannot be read");
    if (!IsToken(token))
      throw std::runtime_error(file.string() + ": not an access token (40 hex digits); serve --new-token makes a new one");
    return token;
  }
  const std::string token = MakeToken();
  WritePrivately(file, token + "\n");
  return token;
}

}  // namespace glidepanel
