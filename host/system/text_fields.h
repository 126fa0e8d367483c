// Reading the text of our input files (scripts, panel layouts, recorded
// flights): the whole file, blanks trimmed, fields split on commas.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "binary_file.h"

namespace glidepanel {

inline constexpr std::string_view kBlanks = " \t";

// `text` without the blanks and tabs at its ends.
inline std::string_view Trim(std::string_view text) {
  const auto first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

// The fields between commas, each trimmed; an empty text is one empty field.
inline std::vector<std::string_view> Fields(std::string_view line) {
  std::vector<std::string_view> fields;
  for (std::size_t start = 0;;) {
    const auto comma = line.find(',', start);
    fields.push_back(Trim(line.substr(start, comma == std::string_view::npos ? comma : comma - start)));
    if (comma == std::string_view::npos) return fields;
    start = comma + 1;
  }
}

// At most this much of a bad text is quoted in a message: enough to find it,
// never a whole gigabyte line echoed to the terminal.
inline constexpr std::size_t kMaxExcerpt = 48;

// Which bytes an excerpt shows escaped: control characters only (text from a
// file, which may be UTF-8), or every byte that is not printable ASCII (text
// from the network, which need not be text at all).
enum class Escape { kControls, kNonAscii };

// `text`, or its start and "..." when it is longer than kMaxExcerpt, never
// cut inside a UTF-8 character; control characters (and with kNonAscii every
// byte from 0x80 up) are shown as \n, \t or \xNN, so that a message stays one
// line, and with kNonAscii valid UTF-8 whatever the bytes.
inline std::string Excerpt(std::string_view text, Escape escape = Escape::kControls) {
  std::size_t end = text.size();
  if (end > kMaxExcerpt) {
    end = kMaxExcerpt;
    while (escape == Escape::kControls && end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  }
  std::string shown;
  for (const char c : text.substr(0, end)) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\n') shown += "\\n";
    else if (c == '\t') shown += "\\t";
    else if (byte < 0x20 || byte == 0x7F || (escape == Escape::kNonAscii && byte >= 0x80))
      shown += "\\x" + std::string{"0123456789abcdef"[byte >> 4], "0123456789abcdef"[byte & 15]};
    else shown += c;
  }
  return end < text.size() ? shown + "..." : shown;
}

// How large each kind of input file may be. The reader stops at the cap, so
// an endless file (/dev/zero) is refused at once and memory stays bounded.
inline constexpr std::size_t kMaxScriptBytes = 16 * kMiB;
inline constexpr std::size_t kMaxPanelConfigBytes = 1 * kMiB;
inline constexpr std::size_t kMaxFlightBytes = 512 * kMiB;

// The whole file as text, or `Error` naming the file (see ReadCappedFile).
template <typename Error>
std::string ReadTextFile(const std::filesystem::path& file, std::size_t max_bytes) {
  return ReadCappedFile<Error, std::string>(file, max_bytes);
}

}  // namespace glidepanel
