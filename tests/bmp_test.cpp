// The BMP reader: what it reads back, and the files it refuses.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bmp.h"

namespace glidepanel {
namespace {

void Put32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
}
void Put16(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint16_t value) {
  bytes[at] = static_cast<std::uint8_t>(value);
  bytes[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

// A 3 x 2 picture, bottom-up, palette entry i = (i, 2i, 3i) mod 256, pixel
// (x, y) = colour 10 * y + x.
std::vector<std::uint8_t> SmallBmp(std::int32_t height = 2) {
  constexpr std::size_t kOffset = 14 + 40 + 1024;
  constexpr std::size_t kStride = 4;
  std::vector<std::uint8_t> bytes(kOffset + kStride * 2, 0);
  bytes[0] = 'B';
  bytes[1] = 'M';
  Put32(bytes, 2, static_cast<std::uint32_t>(bytes.size()));
  Put32(bytes, 10, kOffset);
  Put32(bytes, 14, 40);
  Put32(bytes, 18, 3);
  Put32(bytes, 22, static_cast<std::uint32_t>(height));
  Put16(bytes, 26, 1);
  Put16(bytes, 28, 8);
  for (std::size_t i = 0; i < 256; ++i) {
    bytes[54 + 4 * i] = static_cast<std::uint8_t>(3 * i);
    bytes[54 + 4 * i + 1] = static_cast<std::uint8_t>(2 * i);
    bytes[54 + 4 * i + 2] = static_cast<std::uint8_t>(i);
  }
  for (std::size_t y = 0; y < 2; ++y) {
    const std::size_t stored_row = height > 0 ? 1 - y : y;
    for (std::size_t x = 0; x < 3; ++x) bytes[kOffset + stored_row * kStride + x] = static_cast<std::uint8_t>(10 * y + x);
  }
  return bytes;
}

TEST(ReadBmp, ReadsBottomUpAndTopDown) {
  for (const std::int32_t height : {2, -2}) {
    const IndexedImage image = ParseBmp(SmallBmp(height), "small.bmp");
    EXPECT_EQ(image.width, 3);
    EXPECT_EQ(image.height, 2);
    EXPECT_EQ(image.indices[0 * 3 + 2], 2);
    EXPECT_EQ(image.indices[1 * 3 + 1], 11);
    EXPECT_EQ(image.At(1, 1), (Rgb{11, 22, 33}));
  }
}

TEST(ReadBmp, RefusesOtherFormatsAndDamagedFiles) {
  const struct {
    const char* name;
    void (*damage)(std::vector<std::uint8_t>&);
    const char* message;
  } cases[] = {
      {"no signature", [](auto& b) { b[0] = 'P'; }, "not a BMP file"},
      {"24-bit", [](auto& b) { Put16(b, 28, 24); }, "24 bits per pixel"},
      {"compressed", [](auto& b) { Put32(b, 30, 1); }, "compressed"},
      {"zero width", [](auto& b) { Put32(b, 18, 0); }, "absurd size"},
      {"huge height", [](auto& b) { Put32(b, 22, 100000); }, "absurd size"},
      {"most negative height", [](auto& b) { Put32(b, 22, 0x80000000u); }, "absurd height"},
      {"truncated pixels", [](auto& b) { b.resize(b.size() - 3); }, "truncated"},
      {"truncated header", [](auto& b) { b.resize(20); }, "truncated"},
      {"small palette", [](auto& b) { Put32(b, 46, 4); }, "beyond the palette"},
      {"old header", [](auto& b) { Put32(b, 14, 12); }, "unsupported BMP header"},
  };
  for (const auto& c : cases) {
    auto bytes = SmallBmp();
    c.damage(bytes);
    try {
      ParseBmp(bytes, "gauge.bmp");
      ADD_FAILURE() << c.name << ": accepted";
    } catch (const BmpError& error) {
      const std::string message = error.what();
      EXPECT_NE(message.find("gauge.bmp: "), std::string::npos) << c.name << ": " << message;
      EXPECT_NE(message.find(c.message), std::string::npos) << c.name << ": " << message;
    }
  }
}

TEST(ReadBmp, MissingFileIsNamed) {
  EXPECT_THROW(ReadBmp("/nonexistent/1000.bmp"), BmpError);
}

// What is not a bitmap file at all is refused by name, and at once: the
// reader stops at the size cap rather than read /dev/zero until memory runs out.
TEST(ReadBmp, RefusesFoldersAndFilesOverTheCap) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("glidepanel_bmp_test." + std::to_string(getpid()));
  fs::create_directories(dir / "folder.bmp");
  for (const auto& [name, size] : {std::pair{"at-cap.bmp", kMaxBitmapFileBytes}, {"over-cap.bmp", kMaxBitmapFileBytes + 1}}) {
    std::ofstream(dir / name).put('\0');
    fs::resize_file(dir / name, size);  // sparse: no disk space taken
  }
  const struct {
    fs::path path;
    const char* fault;
  } cases[] = {
      {dir / "folder.bmp", "is a folder"},
      {dir / "at-cap.bmp", "not a BMP file"},  // read whole, then judged by its contents
      {dir / "over-cap.bmp", "larger than"},
      {"/dev/zero", "larger than"},
  };
  for (const auto& c : cases) {
    try {
      ReadBmp(c.path);
      ADD_FAILURE() << c.path << ": accepted";
    } catch (const BmpError& error) {
      const std::string message = error.what();
      EXPECT_EQ(message.rfind(c.path.string() + ": ", 0), 0u) << message;
      EXPECT_NE(message.find(c.fault), std::string::npos) << message;
    }
  }
  fs::remove_all(dir);
}

TEST(ResourcePath, LowerCaseHexNumber) {
  EXPECT_EQ(ResourcePath("res", "Orkelo", 0x2003), std::filesystem::path("res/Orkelo/2003.bmp"));
}

// Up to 1:1 the 1x picture; beyond, the smallest set at least as large as
// the scale, else the largest there is.
TEST(ChooseZoom, SmallestSetAtLeastTheScaleElseTheLargest) {
  const std::vector<int> both{2, 3}, only_two{2}, only_three{3}, none{};
  const struct {
    double scale;
    const std::vector<int>& zooms;
    int chosen;
  } cases[] = {
      {0.5, both, 1},        {1.0, both, 1},       {1.01, both, 2},      {2.0, both, 2},
      {2.01, both, 3},       {3.0, both, 3},       {7.5, both, 3},       {1.5, only_three, 3},
      {2.5, only_two, 2},    {5.0, none, 1},       {std::nan(""), both, 1}, {-2.0, both, 1},
  };
  for (const auto& c : cases) EXPECT_EQ(ChooseZoom(c.scale, c.zooms), c.chosen) << c.scale << " of " << c.zooms.size();
}

// The sets beside a picture are found in its 2x/ and 3x/ folders, smallest
// first; a folder in a set's place is no set.
TEST(SharperFiles, FindsTheSetsBesideThePicture) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("glidepanel_sharper_test." + std::to_string(getpid()));
  const fs::path picture = ResourcePath(dir, "Probe", 0x2003);
  EXPECT_EQ(SharperFile(picture, 2), dir / "Probe" / "2x" / "2003.bmp");
  fs::create_directories(dir / "Probe" / "2x");
  fs::create_directories(dir / "Probe" / "3x");
  EXPECT_TRUE(SharperFiles(picture).empty());
  std::ofstream(dir / "Probe" / "3x" / "2003.bmp") << "BM";
  fs::create_directories(dir / "Probe" / "2x" / "2003.bmp");
  const auto sets = SharperFiles(picture);
  ASSERT_EQ(sets.size(), 1u);
  EXPECT_EQ(sets[0].zoom, 3);
  EXPECT_EQ(sets[0].file, dir / "Probe" / "3x" / "2003.bmp");
  fs::remove_all(dir);
}

}  // namespace
}  // namespace glidepanel
