// The PE reader checks a Windows module before any of its code could run:
// a small DLL built here byte by byte, then damaged one fault at a time.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "bmp.h"
#include "pe_image.h"

namespace glidepanel {
namespace {

// A PE32 DLL of one section: an export "Linkage" at 0x1100 holding its own
// absolute address (one relocation), one import KERNEL32.dll!GetTickCount,
// one bitmap resource 0x1000 (1 x 1 pixel, two colours, US English).
class TinyDll {
 public:
  // Written as the preferred base; the word at kLinkage starts out holding kBase + kLinkage,
  // 0x10001100, which is the value that relocation shifts.
  static constexpr std::uint32_t kBase = 0x10000000;
  // The offsets chain together. e_lfanew at 0x3C points to kPe, and the 20-byte COFF header
  // follows the 4-byte signature. The section table starts 0xE0 bytes, the optional header size
  // written below, after kOptional: 0x58 + 0xE0 = 0x138.
  static constexpr std::uint32_t kPe = 0x40, kCoff = 0x44, kOptional = 0x58, kSections = 0x138;
  static constexpr std::uint32_t kRaw = 0x200;  // the section's file offset; it sits at 0x1000 in the image
  // kSlot is the import address table entry that Bind overwrites.
  static constexpr std::uint32_t kLinkage = 0x1100, kSlot = 0x10D0;

  // 0x600 bytes: 0x200 of headers, then the section's 0x400 raw bytes. The cut-short case trims
  // this to 0x500.
  TinyDll() : bytes(0x600, 0) {
    Put(0, 'M' | 'Z' << 8, 2);
    Put(0x3C, kPe);
    // The signature bytes PE followed by two zeros, written low byte first.
    Put(kPe, 0x00004550);
    Put(kCoff, 0x14C, 2);
    Put(kCoff + 2, 1, 2);
    Put(kCoff + 16, 0xE0, 2);
    Put(kCoff + 18, 0x2102, 2);  // executable, 32-bit, DLL
    Put(kOptional, 0x10B, 2);
    // PE32 optional header fields: image base, section and file alignment, image size 0x2000,
    // header size and 16 data directories. With an image size of 0x2000, the section at 0x1000 of
    // size 0x1000 ends exactly at the image's end.
    Put(kOptional + 28, kBase);
    Put(kOptional + 32, 0x1000);
    Put(kOptional + 36, 0x200);
    Put(kOptional + 56, 0x2000);
    Put(kOptional + 60, 0x200);
    Put(kOptional + 92, 16);
    // Directories by their standard index: 0 exports, 1 imports (two 20-byte descriptors), 5 base
    // relocations (one 12-byte block) and 2 resources.
    Directory(0, 0x1000, 0x60);
    Directory(1, 0x1080, 40);
    Directory(5, 0x1200, 12);
    Directory(2, 0x1300, 0xB4);
    AddSection(".data", 0x1000, 0x1000, kRaw, 0x400);
    Body();
  }

  // Little-endian: 0x14C with size 2 becomes the bytes 4C 01.
  void Put(std::uint32_t at, std::uint32_t value, int size = 4) {
    for (int i = 0; i < size; ++i) bytes[at + static_cast<std::uint32_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
  }
  // At an address of the image, through the section's place in the file.
  void PutImage(std::uint32_t address, std::uint32_t value, int size = 4) { Put(address - 0x1000 + kRaw, value, size); }
  // Copies the terminating zero too, so each name ends inside the image.
  void PutText(std::uint32_t address, const char* text) {
    std::memcpy(&bytes[address - 0x1000 + kRaw], text, std::strlen(text) + 1);
  }
  // Each directory entry is eight bytes, address then size, placed after the optional header's
  // first 96 bytes.
  void Directory(std::uint32_t index, std::uint32_t address, std::uint32_t size) {
    Put(kOptional + 96 + 8 * index, address);
    Put(kOptional + 100 + 8 * index, size);
  }
  // Fills the next 40-byte section header (name, virtual size, address, raw size, raw offset) and
  // rewrites the COFF section count, so the overlap case ends with two sections.
  void AddSection(const char* name, std::uint32_t address, std::uint32_t size, std::uint32_t raw, std::uint32_t raw_size) {
    const std::uint32_t header = kSections + 40 * sections_++;
    std::memcpy(&bytes[header], name, std::strlen(name));
    Put(header + 8, size);
    Put(header + 12, address);
    Put(header + 16, raw_size);
    Put(header + 20, raw);
    Put(kCoff + 2, sections_, 2);
  }

  // Public so each fault case can damage the bytes directly.
  std::vector<std::uint8_t> bytes;

 private:
  void Body() {
    // Exports: one function, one name, ordinal 0.
    PutImage(0x1000 + 20, 1);
    // One name, with the function, name and ordinal tables at 0x1040, 0x1044 and 0x1048. The
    // ordinal entry and the ordinal base stay zero, so the name maps to function index 0.
    PutImage(0x1000 + 24, 1);
    PutImage(0x1000 + 28, 0x1040);
    PutImage(0x1000 + 32, 0x1044);
    PutImage(0x1000 + 36, 0x1048);
    PutImage(0x1040, kLinkage);
    PutImage(0x1044, 0x1050);
    PutText(0x1050, "Linkage");
    // Imports: one descriptor, then the empty one that ends the list.
    PutImage(0x1080, 0x10C0);
    PutImage(0x1080 + 12, 0x10E0);
    PutImage(0x1080 + 16, kSlot);
    // The lookup and address entries both point at the hint/name record at 0x10F0. Its zero 2-byte
    // hint puts the name at 0x10F2, and the zero word after each entry ends both lists.
    PutImage(0x10C0, 0x10F0);
    PutImage(kSlot, 0x10F0);
    PutText(0x10E0, "KERNEL32.dll");
    PutText(0x10F2, "GetTickCount");
    // The data, and its relocation.
    PutImage(kLinkage, kBase + kLinkage);
    // One block for page 0x1000, 12 bytes long: the 8-byte header, this entry and a zero entry,
    // which the PE format treats as padding.
    PutImage(0x1200, 0x1000);
    PutImage(0x1204, 12);
    // Type 3, a full 32-bit address, goes in the top four bits and the page offset 0x100 below
    // them: 0x3100.
    PutImage(0x1208, 3u << 12 | (kLinkage - 0x1000), 2);
    // Resources: type 2 (bitmap), number 0x1000, language 0x409, each a
    // directory of one numbered entry; then the data record and the picture.
    const std::uint32_t levels[][2] = {{2, 0x80000018}, {0x1000, 0x80000030}, {0x409, 0x48}};
    // Each level is a 16-byte directory header with one ID entry, 0x18 bytes in all. An entry's
    // high bit marks a further directory at that offset from the resource start, so 0x18 and 0x30
    // lead to the next levels and 0x48 is the data record.
    for (std::uint32_t level = 0; level < 3; ++level) {
      PutImage(0x1300 + 0x18 * level + 14, 1, 2);
      PutImage(0x1300 + 0x18 * level + 16, levels[level][0]);
      PutImage(0x1300 + 0x18 * level + 20, levels[level][1]);
    }
    // The data record points at the picture at 0x1380. Its 52 bytes are the 40-byte header, two
    // 4-byte colours and one pixel row padded to 4 bytes.
    PutImage(0x1348, 0x1380);
    PutImage(0x134C, 52);
    PutImage(0x1380, 40);       // header size
    PutImage(0x1384, 1);        // width
    PutImage(0x1388, 1);        // height
    PutImage(0x138C, 1, 2);     // planes
    PutImage(0x138E, 8, 2);     // bits a pixel
    PutImage(0x13A0, 2);        // colours used
    PutImage(0x13AC, 0x00FF8040);  // colour 1: blue 0x40, green 0x80, red 0xFF
    PutImage(0x13B0, 1, 1);     // the pixel
  }
  // Count of headers written so far; it picks the next header slot and the COFF count.
  std::uint32_t sections_ = 0;
};

// Reads back an image word after Relocate or Bind has changed it.
std::uint32_t WordAt(const PeImage& image, std::uint32_t at) { return image.Word(at, "test"); }

// A host that offers only KERNEL32.dll!GetTickCount; any other pair yields no address.
std::optional<std::uint32_t> Kernel(std::string_view dll, std::string_view function) {
  if (dll == "KERNEL32.dll" && function == "GetTickCount") return 0xCAFE0000;
  return std::nullopt;
}

TEST(PeImage, ReadsRelocatesAndBindsAGoodModule) {
  PeImage image(TinyDll().bytes, "tiny.gau");
  EXPECT_EQ(image.PreferredBase(), TinyDll::kBase);
  EXPECT_EQ(image.Export("Linkage"), TinyDll::kLinkage);
  ASSERT_EQ(image.Imports().size(), 1u);
  EXPECT_EQ(image.Imports()[0].function, "GetTickCount");
  // Moving from 0x10000000 to 0x400000 adds 0xF0400000 modulo 2^32, which turns 0x10001100 into
  // 0x00401100.
  image.Relocate(0x00400000);
  EXPECT_EQ(WordAt(image, TinyDll::kLinkage), 0x00400000 + TinyDll::kLinkage);
  image.Relocate(0xFFFF0000);  // a move down: the difference wraps as addresses do
  // This matches only if the second move is measured from 0x400000, where the image now is.
  // Measured from the preferred base, it would give 0xF0401100.
  EXPECT_EQ(WordAt(image, TinyDll::kLinkage), 0xFFFF0000 + TinyDll::kLinkage);
  // Bind writes the host's address into the import's address table slot.
  image.Bind(Kernel);
  EXPECT_EQ(WordAt(image, TinyDll::kSlot), 0xCAFE0000);
}

TEST(PeImage, BitmapResourceBecomesABmpFile) {
  const PeImage image(TinyDll().bytes, "tiny.gau");
  const IndexedImage bitmap = ParseBmp(image.Bitmap(0x1000), "tiny.gau#4096");
  EXPECT_EQ(bitmap.width, 1);
  EXPECT_EQ(bitmap.height, 1);
  // Colour 1 is stored blue, green, red, and pixel index 1 picks it.
  EXPECT_EQ(bitmap.At(0, 0), (Rgb{0xFF, 0x80, 0x40}));
  // 0x1001 is a missing number. 2, the bitmap type's own ID, is not a number at the name level
  // either.
  for (const std::uint32_t number : {0x1001u, 0x2u}) {
    try {
      image.Bitmap(number);
      ADD_FAILURE() << "found bitmap " << number;
    } catch (const PeError& error) {
      EXPECT_NE(std::string(error.what()).find("is not among its resources"), std::string::npos) << error.what();
    }
  }
}

TEST(PeImage, RefusesBrokenModulesWithOneLine) {
  using Damage = std::function<void(TinyDll&)>;
  // Worked faults: e_lfanew 0x7FFFFFF0 lies past the 0x600-byte file, and 0x0102 drops the DLL
  // flag 0x2000. .data moved to 0x1800 ends at 0x2800, past image size 0x2000, and .more at 0x1800
  // falls inside .data's 0x1000 to 0x2000. A block page of 0x7000 puts its site past 0x2000, and
  // 0x1FFC + 12 also passes 0x2000. A block size of 0x100 exceeds the 12-byte directory. A lookup
  // entry with its high bit set is an ordinal import.
  const struct {
    const char* what;
    Damage damage;
    const char* fault;
  } cases[] = {
      {"text file", [](TinyDll& d) { d.bytes.assign(100, 'x'); }, "not a PE file (no MZ header)"},
      {"no signature", [](TinyDll& d) { d.Put(TinyDll::kPe, 0x4550454E); }, "not a PE file (no PE signature)"},
      {"signature past the end", [](TinyDll& d) { d.Put(0x3C, 0x7FFFFFF0); }, "not a PE file (no PE signature)"},
      {"x86-64", [](TinyDll& d) { d.Put(TinyDll::kCoff, 0x8664, 2); }, "not for i386 (machine 0x8664)"},
      {"program", [](TinyDll& d) { d.Put(TinyDll::kCoff + 18, 0x0102, 2); }, "not a DLL"},
      {"PE32+", [](TinyDll& d) { d.Put(TinyDll::kOptional, 0x20B, 2); }, "not a PE32 file"},
      {"cut short", [](TinyDll& d) { d.bytes.resize(0x500); }, "section .data is truncated: its data ends at 0x600, the file at 0x500"},
      {"beyond the image", [](TinyDll& d) { d.Put(TinyDll::kSections + 12, 0x1800); }, "section .data lies outside the image"},
      {"overlap", [](TinyDll& d) { d.AddSection(".more", 0x1800, 0x100, 0x200, 0x100); }, "sections .data and .more overlap"},
      {"relocation site outside",
       [](TinyDll& d) { d.PutImage(0x1200, 0x7000); }, "base relocation points outside the image (0x7000)"},
      {"relocations outside", [](TinyDll& d) { d.Directory(5, 0x1FFC, 12); }, "base relocations point outside the image"},
      {"relocation block too long", [](TinyDll& d) { d.PutImage(0x1204, 0x100); }, "a base relocation block runs past its table"},
      {"imports outside", [](TinyDll& d) { d.Directory(1, 0x1FF0, 40); }, "import table points outside the image"},
      {"DLL name outside", [](TinyDll& d) { d.PutImage(0x1080 + 12, 0x9000); }, "import table's DLL name points outside the image"},
      {"function name outside",
       [](TinyDll& d) { d.PutImage(0x10C0, 0x7FFF0000); }, "import table's function name points outside the image"},
      {"import by ordinal", [](TinyDll& d) { d.PutImage(0x10C0, 0x80000005); }, "imports from KERNEL32.dll by ordinal"},
      {"exports outside", [](TinyDll& d) { d.Directory(0, 0x1FF0, 0x60); }, "export table points outside the image"},
      {"resources outside", [](TinyDll& d) { d.Directory(2, 0x1F00, 0x200); }, "resources point outside the image"},
  };
  for (const auto& c : cases) {
    // A fresh module each time, so each case carries exactly one fault.
    TinyDll dll;
    c.damage(dll);
    try {
      PeImage image(dll.bytes, "broken.gau");
      ADD_FAILURE() << c.what << ": accepted";
    } catch (const PeError& error) {
      const std::string message = error.what();
      // rfind from position 0 can only match at the start, so the message must begin with the file
      // name.
      EXPECT_EQ(message.rfind("broken.gau: ", 0), 0u) << c.what << ": " << message;
      EXPECT_NE(message.find(c.fault), std::string::npos) << c.what << ": " << message;
      // The message must fit on one line.
      EXPECT_EQ(message.find('\n'), std::string::npos) << c.what << ": " << message;
    }
  }
}

TEST(PeImage, NamesTheExportOrImportItLacks) {
  PeImage image(TinyDll().bytes, "tiny.gau");
  try {
    image.Export("ImportTable");
    ADD_FAILURE() << "found an export the module lacks";
  } catch (const PeError& error) {
    EXPECT_STREQ(error.what(), "tiny.gau: does not export ImportTable");
  }
  try {
    // A host that provides nothing, so the only import fails and its DLL and function are named.
    image.Bind([](std::string_view, std::string_view) { return std::optional<std::uint32_t>(); });
    ADD_FAILURE() << "bound an import the host lacks";
  } catch (const PeError& error) {
    EXPECT_STREQ(error.what(), "tiny.gau: imports KERNEL32.dll!GetTickCount, which this host does not provide");
  }
}

}  // namespace
}  // namespace glidepanel
