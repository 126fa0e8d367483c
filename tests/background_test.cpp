// Panel backgrounds in PNG: what the reader decodes, and the pictures and
// files it refuses before decoding them, since a small file may declare a
// picture of gigabytes.
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "background.h"
#include "host.h"
#include "panel.h"

namespace glidepanel {
namespace {

namespace fs = std::filesystem;

// A PNG of `width` x `height` pixels, every pixel the RGBA bytes given.
std::vector<std::uint8_t> EncodePng(std::uint32_t width, std::uint32_t height, std::vector<std::uint8_t> rgba) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = width;
  image.height = height;
  image.format = PNG_FORMAT_RGBA;
  std::vector<std::uint8_t> pixels;
  for (std::size_t i = 0; i < std::size_t{width} * height; ++i) pixels.insert(pixels.end(), rgba.begin(), rgba.end());
  png_alloc_size_t size = 0;
  png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr);
  std::vector<std::uint8_t> bytes(size);
  if (png_image_write_to_memory(&image, bytes.data(), &size, 0, pixels.data(), 0, nullptr) == 0)
    throw std::runtime_error(image.message);
  bytes.resize(size);
  return bytes;
}

// `png` with its header saying `width` x `height`, checksum mended: what a
// file declaring a picture far larger than its data looks like.
std::vector<std::uint8_t> Declaring(std::vector<std::uint8_t> png, std::uint32_t width, std::uint32_t height) {
  constexpr std::size_t kHeaderType = 12, kHeaderData = 16, kHeaderCrc = 29;
  for (int i = 0; i < 4; ++i) {
    png[kHeaderData + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(width >> (24 - 8 * i));
    png[kHeaderData + 4 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(height >> (24 - 8 * i));
  }
  std::uint32_t crc = 0xFFFFFFFF;
  for (std::size_t at = kHeaderType; at < kHeaderCrc; ++at) {
    crc ^= png[at];
    for (int bit = 0; bit < 8; ++bit) crc = crc >> 1 ^ (crc & 1 ? 0xEDB88320u : 0u);
  }
  crc = ~crc;
  for (int i = 0; i < 4; ++i) png[kHeaderCrc + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(crc >> (24 - 8 * i));
  return png;
}

TEST(DecodePng, PremultipliesStraightAlpha) {
  const BackgroundPixels picture = DecodePng(EncodePng(2, 1, {200, 100, 50, 128}), "half.png");
  ASSERT_EQ(picture.width, 2);
  ASSERT_EQ(picture.height, 1);
  ASSERT_EQ(picture.argb.size(), 2u);
  // 200 x 128 / 255 = 100.4, 100 x 128 / 255 = 50.2, 50 x 128 / 255 = 25.1
  EXPECT_EQ(picture.argb[1], 0x80643219u);
}

struct ScratchDir {
  ScratchDir() : path(fs::temp_directory_path() / ("glidepanel_background_test." + std::to_string(getpid()))) {
    fs::create_directories(path);
  }
  ~ScratchDir() { fs::remove_all(path); }
  fs::path path;
};

// Refused through the panel that names the background, with the file's name.
TEST(PanelBackground, RefusesPicturesAndFilesOverTheCaps) {
  const ScratchDir scratch;
  const fs::path& dir = scratch.path;
  const auto write = [&](const char* name, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(dir / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  };
  const std::vector<std::uint8_t> grey = {90, 90, 90, 255};
  write("widest.png", EncodePng(kMaxBackgroundSide, 1, grey));
  write("wide.png", EncodePng(kMaxBackgroundSide + 1, 1, grey));
  write("tall.png", EncodePng(1, kMaxBackgroundSide + 1, grey));
  write("huge.png", Declaring(EncodePng(1, 1, grey), 16384, 16384));
  write("damaged.png", Declaring(EncodePng(4, 4, grey), 4, 400));
  write("over-cap.png", EncodePng(1, 1, grey));
  fs::resize_file(dir / "over-cap.png", kMaxBackgroundFileBytes + 1);
  fs::create_directories(dir / "folder.png");
  const struct {
    const char* file;
    const char* fault;  // empty: read
  } cases[] = {
      {"widest.png", ""},
      {"wide.png", "4097 x 1 pixels; at most 4096 a side"},
      {"tall.png", "1 x 4097 pixels; at most 4096 a side"},
      {"huge.png", "16384 x 16384 pixels; at most 4096 a side"},
      {"damaged.png", "cannot read the background"},
      {"over-cap.png", "larger than"},
      {"folder.png", "is a folder"},
  };
  for (const auto& c : cases) {
    std::ofstream(dir / "panel.cfg") << "[Window00]\nfile=" << c.file << "\nsize_mm=100,50\n";
    Host host;
    try {
      Panel panel(dir / "panel.cfg", host);
      EXPECT_STREQ(c.fault, "") << c.file << ": accepted";
    } catch (const PanelError& error) {
      const std::string message = error.what();
      EXPECT_EQ(message.rfind((dir / c.file).string() + ": ", 0), 0u) << message;
      EXPECT_NE(std::string(c.fault), "") << message;
      EXPECT_NE(message.find(c.fault), std::string::npos) << message;
    }
  }
}

// A window drawn larger than its picture takes the sharper set beside it:
// the 2x picture as it is at twice the size, shrunk a little at 1.5 times;
// up to 1:1, or without a set, the picture itself; a set of the wrong size
// is refused naming it.
TEST(PanelBackground, DrawnLargerUsesTheSharperSet) {
  const ScratchDir scratch;
  const fs::path& dir = scratch.path;
  const auto write = [&](const fs::path& file, std::uint32_t width, std::uint32_t height, std::uint8_t grey) {
    fs::create_directories(file.parent_path());
    const auto bytes = EncodePng(width, height, {grey, grey, grey, 255});
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  };
  write(dir / "main.png", 40, 20, 100);
  write(dir / "2x" / "main.png", 80, 40, 200);  // told apart by its grey
  write(dir / "alone.png", 40, 20, 100);
  write(dir / "odd.png", 40, 20, 100);
  write(dir / "2x" / "odd.png", 81, 40, 200);
  const struct {
    const char* file;
    int width, height;
    std::uint8_t grey;  // in the middle of the picture
  } cases[] = {
      {"main.png", 40, 20, 100}, {"main.png", 20, 10, 100}, {"main.png", 80, 40, 200},
      {"main.png", 60, 30, 200}, {"main.png", 160, 80, 200}, {"alone.png", 80, 40, 100},
  };
  for (const auto& c : cases) {
    const Canvas picture = ReadBackgroundAt(dir / c.file, c.width, c.height);
    ASSERT_EQ(picture.Width(), c.width);
    EXPECT_EQ(picture.At(c.width / 2, c.height / 2), 0xFF000000u | c.grey * 0x010101u) << c.file << " at " << c.width;
  }
  try {
    ReadBackgroundAt(dir / "odd.png", 80, 40);
    ADD_FAILURE() << "a set of the wrong size was drawn";
  } catch (const PanelError& error) {
    EXPECT_NE(std::string(error.what()).find((dir / "2x" / "odd.png").string() + ": 81 x 40 pixels, not 2 times"),
              std::string::npos)
        << error.what();
  }
}

}  // namespace
}  // namespace glidepanel
