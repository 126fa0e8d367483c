/*
 * Parses a 32-bit i386 PE DLL into a flat image laid out at its section addresses, checking each
 * offset against the file or image before reading, and failing with a PeError whose message starts
 * with the file's name. The constructor copies the headers and sections, then collects relocation
 * sites, import slots, named exports, and the TLS and resource locations. Relocate and Bind then
 * patch those sites and slots in place, and Export, Bitmap and Word read the result.
 */
#include "pe_image.h"

#include <algorithm>
#include <cstdio>

namespace glidepanel {

namespace {

constexpr std::uint16_t kMachineI386 = 0x14C;
constexpr std::uint16_t kFileDll = 0x2000;
constexpr std::uint16_t kMagicPe32 = 0x10B;
constexpr std::uint32_t kCoffHeaderBytes = 20;
constexpr std::uint32_t kSectionHeaderBytes = 40;
constexpr std::uint32_t kImportDescriptorBytes = 20;
constexpr std::uint32_t kExportDirectoryBytes = 40;
constexpr std::uint32_t kRelocationHighLow = 3;
constexpr std::uint32_t kRelocationPadding = 0;
constexpr std::uint32_t kImportByOrdinal = 0x80000000u;
// Larger than any gauge module by far; a file's sizes beyond it are a fault.
constexpr std::uint32_t kMaxImageBytes = 64u << 20;

// The data directories the loader reads, by index.
enum Directory : std::uint32_t { kExports = 0, kImportTable = 1, kResources = 2, kRelocations = 5, kTls = 9 };

// Little-endian reads with no bounds check of their own; callers check with Inside first.
std::uint32_t Read16(const std::vector<std::uint8_t>& bytes, std::size_t at) {
  return std::uint32_t{bytes[at]} | std::uint32_t{bytes[at + 1]} << 8;
}

std::uint32_t Read32(const std::vector<std::uint8_t>& bytes, std::size_t at) {
  return Read16(bytes, at) | Read16(bytes, at + 2) << 16;
}

std::string Hex(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%X", value);
  return text;
}

// Written as size <= total - start so that start + size cannot overflow: with total 12, start 8
// holds size 4 but not size 5.
bool Inside(std::uint64_t start, std::uint64_t size, std::uint64_t total) { return start <= total && size <= total - start; }

}  // namespace

// Always throws, so callers may go on as if the check passed.
void PeImage::Fail(const std::string& fault) const { throw PeError(name_ + ": " + fault); }

std::uint32_t PeImage::Word(std::uint32_t offset, const char* what) const {
  if (!Inside(offset, 4, image_.size())) Fail(std::string(what) + " points outside the image (" + Hex(offset) + ")");
  return Read32(image_, offset);
}

// The string must end with a zero byte inside the image.
std::string PeImage::Text(std::uint32_t offset, const char* what) const {
  if (offset >= image_.size()) Fail(std::string(what) + " points outside the image (" + Hex(offset) + ")");
  const auto start = image_.begin() + offset;
  const auto end = std::find(start, image_.end(), std::uint8_t{0});
  if (end == image_.end()) Fail(std::string(what) + " runs past the end of the image");
  return std::string(start, end);
}

PeImage::PeImage(const std::vector<std::uint8_t>& file, std::string name) : name_(std::move(name)) {
  // At least 0x40 bytes are required so that the word at 0x3C, the offset of the PE signature, can
  // be read.
  if (file.size() < 0x40 || file[0] != 'M' || file[1] != 'Z') Fail("not a PE file (no MZ header)");
  const std::uint32_t pe = Read32(file, 0x3C);
  if (!Inside(pe, 4 + kCoffHeaderBytes, file.size()) || Read32(file, pe) != 0x00004550u)
    Fail("not a PE file (no PE signature)");
  const std::uint32_t coff = pe + 4;
  if (const std::uint32_t machine = Read16(file, coff); machine != kMachineI386)
    Fail("not for i386 (machine " + Hex(machine) + ")");
  if ((Read16(file, coff + 18) & kFileDll) == 0) Fail("not a DLL");
  const std::uint32_t optional = coff + kCoffHeaderBytes;
  const std::uint32_t optional_size = Read16(file, coff + 16);
  // The PE32 fields before the data directories take 96 bytes, so every fixed read below, up to
  // offset 92, stays inside the header.
  if (optional_size < 96 || !Inside(optional, optional_size, file.size()) || Read16(file, optional) != kMagicPe32)
    Fail("not a PE32 file (optional header missing, short or not 32-bit)");
  entry_ = Read32(file, optional + 16);
  preferred_base_ = base_ = Read32(file, optional + 28);
  const std::uint32_t image_size = Read32(file, optional + 56);
  const std::uint32_t headers_size = Read32(file, optional + 60);
  if (image_size == 0 || image_size > kMaxImageBytes) Fail("image size " + Hex(image_size) + " is absurd");
  if (headers_size > image_size || headers_size > file.size()) Fail("headers are larger than the image or the file");
  // The image is zero-filled, so any part that no section copies into reads as zero.
  image_.assign(image_size, 0);
  std::copy_n(file.begin(), headers_size, image_.begin());

  // Only as many directories as fit in the header are used, at 8 bytes each: a 224-byte header
  // allows (224 - 96) / 8 = 16.
  const std::uint32_t directories = std::min<std::uint32_t>(Read32(file, optional + 92), (optional_size - 96) / 8);
  const auto directory = [&](Directory index) -> std::pair<std::uint32_t, std::uint32_t> {
    // An absent directory reads as {0, 0}, which each reader takes as none.
    if (index >= directories) return {0, 0};
    return {Read32(file, optional + 96 + 8 * index), Read32(file, optional + 100 + 8 * index)};
  };
  // The section table follows the optional header, and its count is at offset 2 of the COFF
  // header.
  ReadSections(file, optional + optional_size, Read16(file, coff + 2));
  // An entry point of 0 means none and is allowed.
  if (entry_ != 0 && entry_ >= image_size) Fail("entry point " + Hex(entry_) + " lies outside the image");
  // Relocations, imports and exports are read from the image, not the file, so they must come
  // after ReadSections has copied the sections in.
  const auto [relocations, relocations_size] = directory(kRelocations);
  ReadRelocations(relocations, relocations_size);
  ReadImports(directory(kImportTable).first);
  const auto [exports, exports_size] = directory(kExports);
  ReadExports(exports, exports_size);
  // Only the TLS address is kept; whoever reads the record checks each word through Word.
  tls_ = directory(kTls).first;
  std::tie(resources_, resources_size_) = directory(kResources);
  // The resource span is checked once here; ResourceEntry still reads each word through Word.
  if (resources_ != 0 && !Inside(resources_, resources_size_, image_size)) Fail("resources point outside the image");
}

void PeImage::ReadSections(const std::vector<std::uint8_t>& file, std::uint32_t table, unsigned count) {
  if (!Inside(table, std::uint64_t{count} * kSectionHeaderBytes, file.size())) Fail("section table is cut short");
  struct Span {
    std::string name;
    std::uint64_t start, end;
  };
  std::vector<Span> placed;
  for (unsigned i = 0; i < count; ++i) {
    const std::uint32_t header = table + i * kSectionHeaderBytes;
    const auto first = file.begin() + header;
    std::string name(first, std::find(first, first + 8, std::uint8_t{0}));
    const std::uint32_t virtual_size = Read32(file, header + 8);
    const std::uint32_t address = Read32(file, header + 12);
    const std::uint32_t raw_size = Read32(file, header + 16);
    const std::uint32_t raw_offset = Read32(file, header + 20);
    // A section takes whichever of its two sizes is larger, but at most its raw data is copied:
    // with virtual 0x100 and raw 0x200, 0x100 bytes are copied; with virtual 0x300 and raw 0x200,
    // 0x200 bytes are copied and the rest stays zero.
    const std::uint32_t size = std::max(virtual_size, raw_size);
    const std::uint32_t copied = std::min(virtual_size != 0 ? virtual_size : raw_size, raw_size);
    if (!Inside(raw_offset, raw_size, file.size()))
      Fail("section " + name + " is truncated: its data ends at " + Hex(raw_offset + raw_size) + ", the file at " +
           Hex(static_cast<std::uint32_t>(file.size())));
    // The placement check uses the virtual size, or the raw size when the virtual one is 0.
    if (!Inside(address, virtual_size != 0 ? virtual_size : raw_size, image_.size()))
      Fail("section " + name + " lies outside the image");
    const std::uint64_t end = std::uint64_t{address} + (virtual_size != 0 ? virtual_size : size);
    for (const Span& other : placed)
      if (address < other.end && other.start < end) Fail("sections " + other.name + " and " + name + " overlap");
    std::copy_n(file.begin() + raw_offset, copied, image_.begin() + address);
    placed.push_back({std::move(name), address, end});
  }
}

void PeImage::ReadRelocations(std::uint32_t start, std::uint32_t size) {
  if (start == 0) return;
  if (!Inside(start, size, image_.size())) Fail("base relocations point outside the image");
  // Each block holds a page address, its own size, then 16-bit entries whose top four bits give
  // the type and whose low twelve bits give the offset: word 0x3123 in page 0x1000 marks the site
  // 0x1123.
  for (std::uint32_t block = start; block + 8 <= start + size;) {
    const std::uint32_t page = Read32(image_, block);
    const std::uint32_t block_size = Read32(image_, block + 4);
    // A size below 8 would keep the loop from getting past the block header.
    if (block_size < 8 || block_size > start + size - block) Fail("a base relocation block runs past its table");
    for (std::uint32_t entry = block + 8; entry + 2 <= block + block_size; entry += 2) {
      const std::uint32_t word = Read16(image_, entry);
      const std::uint32_t type = word >> 12;
      // Padding entries only align the blocks and carry no site.
      if (type == kRelocationPadding) continue;
      if (type != kRelocationHighLow) Fail("base relocation of type " + std::to_string(type) + " is not for i386");
      const std::uint64_t site = std::uint64_t{page} + (word & 0xFFFu);
      if (!Inside(site, 4, image_.size())) Fail("base relocation points outside the image (" + Hex(page) + ")");
      relocations_.push_back(static_cast<std::uint32_t>(site));
    }
    block += block_size;
  }
}

void PeImage::ReadImports(std::uint32_t start) {
  if (start == 0) return;
  // Descriptors are 20 bytes each, and the list ends with one that has neither a DLL name nor
  // slots.
  for (std::uint32_t descriptor = start;; descriptor += kImportDescriptorBytes) {
    if (!Inside(descriptor, kImportDescriptorBytes, image_.size())) Fail("import table points outside the image");
    const std::uint32_t names = Word(descriptor, "import table");
    const std::uint32_t dll_name = Word(descriptor + 12, "import table");
    const std::uint32_t slots = Word(descriptor + 16, "import table");
    if (dll_name == 0 && slots == 0) return;
    const std::string dll = Text(dll_name, "import table's DLL name");
    // Names are looked up in the name table, or in the slots themselves when the name table is 0.
    const std::uint32_t lookup = names != 0 ? names : slots;
    for (std::uint32_t i = 0;; i += 4) {
      const std::uint32_t thunk = Word(lookup + i, "import table");
      // Each slot is checked as well, since Bind later writes the resolved address there.
      Word(slots + i, "import table");
      if (thunk == 0) break;
      if ((thunk & kImportByOrdinal) != 0) Fail("imports from " + dll + " by ordinal, which this host does not provide");
      // The name starts 2 bytes after the thunk's address, past a 16-bit hint.
      imports_.push_back({dll, Text(thunk + 2, "import table's function name"), slots + i});
    }
  }
}

void PeImage::ReadExports(std::uint32_t start, std::uint32_t size) {
  if (start == 0) return;
  // At least the 40 fixed bytes must lie inside, even when the stated size is smaller.
  if (!Inside(start, std::max(size, kExportDirectoryBytes), image_.size())) Fail("export table points outside the image");
  const std::uint32_t functions = Word(start + 20, "export table");
  const std::uint32_t count = Word(start + 24, "export table");
  const std::uint32_t addresses = Word(start + 28, "export table");
  const std::uint32_t names = Word(start + 32, "export table");
  const std::uint32_t ordinals = Word(start + 36, "export table");
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint32_t name = Word(names + 4 * i, "export table");
    const std::uint64_t ordinal_at = ordinals + std::uint64_t{2} * i;
    if (!Inside(ordinal_at, 2, image_.size())) Fail("export table points outside the image");
    const std::uint32_t ordinal = Read16(image_, static_cast<std::size_t>(ordinal_at));
    // The ordinal indexes the address table, which holds `functions` entries.
    if (ordinal >= functions) Fail("export table names a function it does not hold");
    // Addresses are stored as image offsets; a repeated name keeps the last one, and Export checks
    // the range.
    exports_[Text(name, "export name")] = Word(addresses + 4 * ordinal, "export table");
  }
}

// Returns an offset into the image, not an address; the caller adds the mapped base.
std::uint32_t PeImage::Export(std::string_view name) const {
  const auto found = exports_.find(name);
  if (found == exports_.end()) Fail("does not export " + std::string(name));
  if (found->second >= image_.size()) Fail("export " + std::string(name) + " lies outside the image");
  return found->second;
}

// A directory's entry counts sit at +12: named entries in the low half, numbered ones in the high
// half. Its 8-byte entries start at +16, and clearing the top bit of an entry's second word gives
// the offset of its subdirectory or data record.
std::optional<std::uint32_t> PeImage::ResourceEntry(std::uint32_t directory, std::uint32_t id) const {
  const std::uint32_t at = resources_ + directory;
  const std::uint32_t counts = Word(at + 12, "resource directory");
  const std::uint32_t entries = (counts & 0xFFFFu) + (counts >> 16);  // named entries, then numbered ones
  for (std::uint32_t i = 0; i < entries; ++i) {
    const std::uint32_t entry = at + 16 + 8 * i;
    if (Word(entry, "resource directory") == id) return Word(entry + 4, "resource directory") & 0x7FFFFFFFu;
  }
  return std::nullopt;
}

std::vector<std::uint8_t> PeImage::Bitmap(std::uint32_t number) const {
  constexpr std::uint32_t kBitmapType = 2, kUsEnglish = 0x409, kFileHeaderBytes = 14;
  const auto missing = [&] { return "bitmap " + Hex(number) + " is not among its resources (RT_BITMAP, language 0x409)"; };
  if (resources_ == 0) Fail(missing());
  // The path through the tree goes by type, then by bitmap number, then by language.
  std::optional<std::uint32_t> entry = ResourceEntry(0, kBitmapType);
  if (entry) entry = ResourceEntry(*entry, number);
  if (entry) entry = ResourceEntry(*entry, kUsEnglish);
  if (!entry) Fail(missing());
  const std::uint32_t record = resources_ + *entry;
  const std::uint32_t data = Word(record, "resource data");
  const std::uint32_t size = Word(record + 4, "resource data");
  // 40 bytes is the smallest size read here, since the fields at offsets 14 and 32 of the picture
  // header are read next.
  if (!Inside(data, size, image_.size()) || size < 40) Fail("bitmap " + Hex(number) + " points outside the image");
  // The palette follows the picture's header: its stated colour count, or
  // all the colours of its depth up to 8 bits.
  const std::uint32_t header = Read32(image_, data), bits = Read16(image_, data + 14u), used = Read32(image_, data + 32u);
  // An 8-bit picture with no stated count has 256 colours, so its pixels start at 14 + 40 + 1024 =
  // 1078; a 24-bit picture has no palette.
  const std::uint32_t colours = used != 0 ? used : bits <= 8 ? 1u << bits : 0u;
  const std::uint32_t pixels = kFileHeaderBytes + header + 4 * colours;
  // Builds the 14-byte file header in front of the resource: "BM", the total size, a zero word,
  // then the pixel offset.
  std::vector<std::uint8_t> file{'B', 'M'};
  for (const std::uint32_t word : {kFileHeaderBytes + size, 0u, pixels})
    for (int i = 0; i < 4; ++i) file.push_back(static_cast<std::uint8_t>(word >> (8 * i)));
  file.insert(file.end(), image_.begin() + data, image_.begin() + data + size);
  return file;
}

void PeImage::Relocate(std::uint32_t base) {
  // With a preferred base of 0x10000000 loaded at 0x00400000, delta is 0xF0400000, and the site
  // value 0x10001234 becomes 0x00401234.
  const std::uint32_t delta = base - base_;  // unsigned: addresses wrap as the processor's do
  for (const std::uint32_t site : relocations_) {
    const std::uint32_t moved = Read32(image_, site) + delta;
    for (int i = 0; i < 4; ++i) image_[site + static_cast<std::uint32_t>(i)] = static_cast<std::uint8_t>(moved >> (8 * i));
  }
  // Recording the new base makes a later Relocate move the image relative to where it now is.
  base_ = base;
}

void PeImage::Bind(const PeResolver& resolve) {
  for (const PeImport& import : imports_) {
    const auto address = resolve(import.dll, import.function);
    // Every import must resolve, or the whole bind fails at the first one that does not.
    if (!address) Fail("imports " + import.dll + "!" + import.function + ", which this host does not provide");
    for (int i = 0; i < 4; ++i)
      image_[import.slot + static_cast<std::uint32_t>(i)] = static_cast<std::uint8_t>(*address >> (8 * i));
  }
}

}  // namespace glidepanel
