/*
 * Reads uncompressed 8-bit palettised BMP bytes into an IndexedImage, throwing BmpError with the
 * source name for any other layout. It also builds the paths the host looks in: the resource file
 * of a module's numbered bitmap and the 2x/3x sharper sets beside it. ChooseZoom then picks which
 * of the sets that exist to draw at a given display scale. ParseBmp works from a byte vector, so
 * bitmaps carried inside a module go through it as well as files read by ReadBmp.
 */
#include "bmp.h"

#include <cstdio>

#include "binary_file.h"

namespace glidepanel {

namespace {

constexpr std::size_t kFileHeaderSize = 14;
constexpr std::uint32_t kInfoHeaderSize = 40;

// Bounds checks and little-endian field reads over the byte vector. It holds references, so it
// must not outlive the bytes or the name; ParseBmp keeps it local.
class Reader {
 public:
  Reader(const std::vector<std::uint8_t>& bytes, const std::string& name) : bytes_(bytes), name_(name) {}

  [[noreturn]] void Fail(const std::string& fault) const { throw BmpError(name_ + ": " + fault); }

  void Need(std::size_t offset, std::size_t length, const char* what) const {
    // Written as a subtraction so that offset + length cannot overflow: offset is first known to
    // be within the vector.
    if (offset > bytes_.size() || length > bytes_.size() - offset)
      Fail(std::string("truncated: the file ends inside the ") + what);
  }
  std::uint16_t U16(std::size_t offset) const {
    return static_cast<std::uint16_t>(bytes_[offset] | bytes_[offset + 1] << 8);
  }
  std::uint32_t U32(std::size_t offset) const {
    return static_cast<std::uint32_t>(bytes_[offset]) | static_cast<std::uint32_t>(bytes_[offset + 1]) << 8 |
           static_cast<std::uint32_t>(bytes_[offset + 2]) << 16 | static_cast<std::uint32_t>(bytes_[offset + 3]) << 24;
  }
  std::int32_t I32(std::size_t offset) const { return static_cast<std::int32_t>(U32(offset)); }

 private:
  const std::vector<std::uint8_t>& bytes_;
  const std::string& name_;
};

}  // namespace

IndexedImage ParseBmp(const std::vector<std::uint8_t>& bytes, const std::string& name) {
  const Reader in(bytes, name);
  // The 14-byte file header plus the 4-byte size field of the info header, which is read next.
  in.Need(0, kFileHeaderSize + 4, "file header");
  if (bytes[0] != 'B' || bytes[1] != 'M') in.Fail("not a BMP file (no BM signature)");
  const std::uint32_t pixel_offset = in.U32(10);
  const std::uint32_t info_size = in.U32(kFileHeaderSize);
  if (info_size < kInfoHeaderSize) in.Fail("unsupported BMP header of " + std::to_string(info_size) + " bytes");
  in.Need(kFileHeaderSize, kInfoHeaderSize, "bitmap header");

  const std::int32_t width = in.I32(18);
  const std::int32_t raw_height = in.I32(22);
  const std::uint16_t bits = in.U16(28);
  const std::uint32_t compression = in.U32(30);
  const std::uint32_t colours_used = in.U32(46);
  if (bits != 8) in.Fail(std::to_string(bits) + " bits per pixel; gauge bitmaps must be 8-bit palettised");
  if (compression != 0) in.Fail("compressed BMP (compression " + std::to_string(compression) + "); only uncompressed is read");
  // Negating INT32_MIN would overflow, so it is refused before the absolute value is taken.
  if (raw_height == INT32_MIN) in.Fail("absurd height");
  const std::int32_t height = raw_height < 0 ? -raw_height : raw_height;
  if (width <= 0 || height <= 0 || width > kMaxBitmapSide || height > kMaxBitmapSide)
    in.Fail("absurd size " + std::to_string(width) + " x " + std::to_string(raw_height));
  // Zero in the colours-used field means a full 256-entry palette.
  const std::uint32_t colours = colours_used == 0 ? 256 : colours_used;
  if (colours > 256) in.Fail("palette of " + std::to_string(colours) + " colours; at most 256");

  IndexedImage image;
  image.width = width;
  image.height = height;
  const std::size_t palette_offset = kFileHeaderSize + info_size;
  in.Need(palette_offset, colours * 4, "palette");
  for (std::uint32_t i = 0; i < colours; ++i) {
    const std::size_t at = palette_offset + i * 4;
    // Each palette entry is four bytes stored blue, green, red, then one unused byte.
    image.palette[i] = {bytes[at + 2], bytes[at + 1], bytes[at]};
  }

  const auto w = static_cast<std::size_t>(width);
  const auto h = static_cast<std::size_t>(height);
  // Rows are padded to a multiple of four bytes: width 5 gives (5 + 3) / 4 * 4 = 8.
  const std::size_t stride = (w + 3) / 4 * 4;
  if (pixel_offset < palette_offset + colours * 4) in.Fail("pixel data overlaps the palette");
  // Within kMaxBitmapSide, stride * h is at most about 8192 * 8192, so the product does not
  // overflow std::size_t.
  in.Need(pixel_offset, stride * h, "pixel data");
  image.indices.resize(w * h);
  for (std::size_t row = 0; row < h; ++row) {
    const std::size_t source_row = raw_height > 0 ? h - 1 - row : row;  // positive height: bottom-up
    const std::uint8_t* source = bytes.data() + pixel_offset + source_row * stride;
    for (std::size_t x = 0; x < w; ++x) {
      // Indices are checked against the palette actually read, so every pixel names an entry
      // ParseBmp filled in.
      if (source[x] >= colours)
        in.Fail("pixel (" + std::to_string(x) + ", " + std::to_string(row) + ") uses colour " +
                std::to_string(source[x]) + " beyond the palette of " + std::to_string(colours));
      image.indices[row * w + x] = source[x];
    }
  }
  return image;
}

IndexedImage ReadBmp(const std::filesystem::path& path) {
  return ParseBmp(ReadBinaryFile<BmpError>(path, kMaxBitmapFileBytes), path.string());
}

std::filesystem::path ResourcePath(const std::filesystem::path& resource_dir, const std::string& module,
                                   std::uint32_t number) {
  char name[16];
  // Lowercase hex with no prefix: resource 0x2003 becomes "2003.bmp". Eight hex digits plus ".bmp"
  // and the terminator fit in the 16 bytes.
  std::snprintf(name, sizeof name, "%x.bmp", number);
  return resource_dir / module / name;
}

std::filesystem::path SharperFile(const std::filesystem::path& file, int zoom) {
  // resources/M/2003.bmp with zoom 2 gives resources/M/2x/2003.bmp.
  return file.parent_path() / (std::to_string(zoom) + "x") / file.filename();
}

std::vector<SharperPicture> SharperFiles(const std::filesystem::path& file) {
  std::vector<SharperPicture> found;
  for (const int zoom : kSharperZooms) {
    // With the error_code overload, a failed check counts as absent instead of throwing. Results
    // follow the order of kSharperZooms.
    std::error_code unknown;
    if (auto sharper = SharperFile(file, zoom); std::filesystem::is_regular_file(sharper, unknown))
      found.push_back({zoom, std::move(sharper)});
  }
  return found;
}

int ChooseZoom(double scale, std::span<const int> zooms) {
  // The negated comparison also sends NaN to 1. For zooms {2, 3}: scale 1.5 gives 2, scale 2.5
  // gives 3, and scale 4 gives 3 from the final fallback.
  if (!(scale > 1.0) || zooms.empty()) return 1;  // not larger than 1:1 (or not a number)
  for (const int zoom : zooms)
    if (zoom >= scale) return zoom;
  return zooms.back();
}

}  // namespace glidepanel
