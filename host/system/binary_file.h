// Reading an input file whole (a script, a panel layout, a recorded flight, a
// bitmap, a panel background), but never more than the largest such file
// can be: /dev/zero or a runaway file given by mistake is refused at the cap,
// not read until memory runs out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

namespace glidepanel {

inline constexpr std::size_t kMiB = std::size_t{1} << 20;

// The contents of `file` as `Bytes` (a string or a vector of bytes), or
// `Error` naming the file when it is a folder, cannot be opened or read, or
// holds more than `cap` bytes. A regular file's room is taken at once, so
// the contents never need twice their size while they grow.
template <typename Error, typename Bytes>
Bytes ReadCappedFile(const std::filesystem::path& file, std::size_t cap) {
  const auto refuse = [&](const std::string& fault) { return Error(file.string() + ": " + fault); };
  const auto too_large = [&] { return refuse("larger than " + std::to_string(cap / kMiB) + " MiB, the most this reader takes"); };
  std::error_code unknown;
  if (std::filesystem::is_directory(file, unknown)) throw refuse("is a folder, not a file");
  std::ifstream in(file, std::ios::binary);
  if (!in) throw refuse("cannot open");
  Bytes bytes;
  if (const auto size = std::filesystem::file_size(file, unknown); !unknown) {
    if (size > cap) throw too_large();
    bytes.reserve(static_cast<std::size_t>(size));
  }
  // The chunk lives on the heap: the server reads bitmaps on its request
  // threads, whose stacks are small.
  constexpr std::size_t kChunk = 1 << 16;
  std::vector<char> chunk(kChunk);
  while (in.read(chunk.data(), kChunk) || in.gcount() > 0) {
    const auto got = static_cast<std::size_t>(in.gcount());
    if (bytes.size() + got > cap) throw too_large();
    bytes.insert(bytes.end(), chunk.data(), chunk.data() + got);
  }
  if (in.bad()) throw refuse("cannot read");
  return bytes;
}

template <typename Error>
std::vector<std::uint8_t> ReadBinaryFile(const std::filesystem::path& file, std::size_t cap) {
  return ReadCappedFile<Error, std::vector<std::uint8_t>>(file, cap);
}

}  // namespace glidepanel
