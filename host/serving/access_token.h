// The key a tablet needs to use a panel served beyond this machine: 160
// random bits as 40 hex digits, kept in a file of the working folder so that
// a restarted server still answers the tablet's bookmark. Readable by the
// owner alone; replaced on demand (serve --new-token), which locks out every
// browser that had the old one.
#pragma once

#include <filesystem>
#include <string>

namespace glidepanel {

inline constexpr const char* kTokenFile = "serve-token";

// The token kept in `file`, made (and written the safe way) when the file is
// missing or `renew` is set. Throws std::runtime_error naming the file when it
// holds anything but a token, or cannot be read or written.
std::string LoadOrMakeToken(const std::filesystem::path& file, bool renew);

}  // namespace glidepanel
