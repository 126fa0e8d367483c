/*
 * Turns an indexed picture into the bytes of an uncompressed 8-bit BMP and puts them on disk.
 * EncodeBmp sizes one byte vector up front and appends the file header, the info header, the
 * colour table and the padded pixel rows in that order. WriteBmp calls it, writes the bytes to a
 * temporary file beside the target, then renames that file over the target.
 */
#include "bmp_writer.h"

#include <fstream>
#include <stdexcept>
#include <system_error>

namespace artwork {
namespace {

constexpr std::uint32_t kFileHeaderSize = 14;
constexpr std::uint32_t kInfoHeaderSize = 40;
constexpr std::uint32_t kPaletteSize = 256 * 4;
constexpr std::int32_t kPixelsPerMetre = 2835;  // 72 dots per inch

// Both helpers store the low byte first, the little-endian order every BMP header field uses;
// 0x0436 becomes 0x36, 0x04.
void Put16(std::vector<std::uint8_t>& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v & 0xFF));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>((v >> shift) & 0xFF));
}

}  // namespace

std::vector<std::uint8_t> EncodeBmp(const IndexedPicture& picture) {
  const auto width = static_cast<std::uint32_t>(picture.width);
  const auto height = static_cast<std::uint32_t>(picture.height);
  // Width rounded up to a multiple of 4 bytes: a width of 41 gives a stride of 44, so three zero
  // bytes follow each row.
  const std::uint32_t stride = (width + 3) / 4 * 4;
  // 14 + 40 + 1024 = 1078: the pixels start right after a colour table of 256 four-byte entries.
  const std::uint32_t data_offset = kFileHeaderSize + kInfoHeaderSize + kPaletteSize;
  const std::uint32_t data_size = stride * height;

  std::vector<std::uint8_t> out;
  out.reserve(data_offset + data_size);
  // BITMAPFILEHEADER
  out.push_back('B');
  out.push_back('M');
  // The file size field counts the headers, the colour table and the padded rows.
  Put32(out, data_offset + data_size);
  Put16(out, 0);
  Put16(out, 0);
  Put32(out, data_offset);
  // BITMAPINFOHEADER; a positive height means the rows are stored bottom-up.
  Put32(out, kInfoHeaderSize);
  Put32(out, width);
  Put32(out, height);
  Put16(out, 1);  // planes
  Put16(out, 8);  // bits per pixel
  Put32(out, 0);  // BI_RGB
  Put32(out, data_size);
  Put32(out, static_cast<std::uint32_t>(kPixelsPerMetre));
  Put32(out, static_cast<std::uint32_t>(kPixelsPerMetre));
  Put32(out, 256);  // colours used
  Put32(out, 0);    // all colours important
  for (const Rgb& c : picture.palette) {
    out.push_back(c.b);
    out.push_back(c.g);
    out.push_back(c.r);
    out.push_back(0);
  }
  // Walks from the last row to the first because the positive height above makes readers expect
  // the bottom row first; `row-- > 0` stops after row 0 without wrapping the unsigned counter.
  for (std::uint32_t row = height; row-- > 0;) {
    // The indices hold `width` bytes per row, top row first, with no padding.
    const auto begin = picture.indices.begin() + static_cast<std::ptrdiff_t>(row * width);
    out.insert(out.end(), begin, begin + static_cast<std::ptrdiff_t>(width));
    for (std::uint32_t pad = width; pad < stride; ++pad) out.push_back(0);
  }
  return out;
}

void WriteBmp(const IndexedPicture& picture, const std::filesystem::path& path) {
  const std::vector<std::uint8_t> bytes = EncodeBmp(picture);
  std::filesystem::path temporary = path;
  temporary += ".tmp";
  {
    std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    file.close();
    // The stream is closed before its state is checked, so a failure while flushing the last bytes
    // also counts.
    if (!file) {
      std::error_code ignored;
      std::filesystem::remove(temporary, ignored);
      throw std::runtime_error(path.string() + ": cannot write the bitmap");
    }
  }
  std::error_code error;
  // With the error_code overload, a failed rename is reported here instead of thrown, and the
  // temporary file can be removed before throwing.
  std::filesystem::rename(temporary, path, error);
  if (error) {
    std::filesystem::remove(temporary, error);
    throw std::runtime_error(path.string() + ": cannot move the bitmap into place");
  }
}

}  // namespace artwork
