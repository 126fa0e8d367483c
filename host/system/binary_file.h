// Reading a binary input file (a bitmap, a panel background) whole, but never
// more than the largest such file can be: /dev/zero or a runaway file given by
// mistake is refused after the cap, not read until memory runs out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

namespace glidepanel {

// The bytes of `file`, or `Error` naming the file when it is a folder, cannot
// be opened or read, or holds more than `cap` bytes.
template <typename Error>
std::vector<std::uint8_t> ReadBinaryFile(const std::filesystem::path& file, std::size_t cap) {
  std::error_code ignored;
  if (std::filesystem::is_directory(file, ignored)) throw Error(file.string() + ": is a folder, not a file");
  std::ifstream in(file, std::ios::binary);
  if (!in) throw Error(file.string() + ": cannot open");
  constexpr std::size_t kChunk = 1 << 16;
  std::vector<std::uint8_t> bytes;
  while (in) {
    const std::size_t had = bytes.size();
    bytes.resize(had + kChunk);
    in.read(reinterpret_cast<char*>(bytes.data() + had), static_cast<std::streamsize>(kChunk));
    bytes.resize(had + static_cast<std::size_t>(in.gcount()));
    if (bytes.size() > cap)
      throw Error(file.string() + ": larger than " + std::to_string(cap) + " bytes, the most this reader takes");
  }
  if (in.bad()) throw Error(file.string() + ": cannot read");
  return bytes;
}

}  // namespace glidepanel
