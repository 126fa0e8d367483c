// Reading the text of our input files (scripts, panel layouts, recorded
// flights): the whole file, blanks trimmed, fields split on commas.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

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

// The whole file as it is, or `Error` naming the file when it cannot be
// opened or read (a folder, for one, fails only when read).
template <typename Error>
std::string ReadTextFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw Error(file.string() + ": cannot open");
  std::string text;
  try {
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  } catch (const std::exception&) {
    throw Error(file.string() + ": cannot read");
  }
  if (in.bad()) throw Error(file.string() + ": cannot read");
  return text;
}

}  // namespace glidepanel
