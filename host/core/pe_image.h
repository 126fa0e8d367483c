// A 32-bit Windows DLL (PE32) read and checked, and laid out as it sits in
// memory: headers and sections at their addresses, relative to the image's
// start. Everything here is plain byte work on a copy, so any host can check a
// module; running its code is the 32-bit host's business (pe_module.h).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace glidepanel {

// A fault of the file: "NAME: fault", one line.
class PeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct PeImport {
  std::string dll;
  std::string function;
  std::uint32_t slot = 0;  // where the function's address goes, relative to the image's start
};

// The address of a function a module imports, or none when the host lacks it.
using PeResolver = std::function<std::optional<std::uint32_t>(std::string_view dll, std::string_view function)>;

class PeImage {
 public:
  // Checks the headers, sections, relocations, imports and exports. Throws
  // PeError naming the file: not a PE file, not for i386, not a DLL, a
  // section cut short by the end of the file, outside the image or
  // overlapping another, relocations or import tables pointing outside the
  // image, an import by ordinal.
  PeImage(const std::vector<std::uint8_t>& file, std::string name);

  const std::string& Name() const { return name_; }
  std::uint32_t PreferredBase() const { return preferred_base_; }
  std::uint32_t Base() const { return base_; }
  std::uint32_t EntryPoint() const { return entry_; }  // relative; 0: none
  const std::vector<PeImport>& Imports() const { return imports_; }
  // An export's address relative to the image's start; throws PeError when
  // the module does not export the name.
  std::uint32_t Export(std::string_view name) const;
  // The TLS directory's place, or 0 when there is none.
  std::uint32_t TlsDirectory() const { return tls_; }
  // Bitmap resource `number` (RT_BITMAP, US English), as a BMP file: the
  // resource holds the picture without the file header, which is put in
  // front. Throws PeError when the module lacks it or its directory points
  // outside the image.
  std::vector<std::uint8_t> Bitmap(std::uint32_t number) const;

  // Moves the image to `base`: every relocation site gets the difference.
  void Relocate(std::uint32_t base);
  // Writes each import's address into its slot. Throws PeError naming the
  // first import the resolver lacks, DLL and function.
  void Bind(const PeResolver& resolve);

  std::vector<std::uint8_t>& Bytes() { return image_; }
  const std::vector<std::uint8_t>& Bytes() const { return image_; }
  // A little-endian word of the image; throws PeError with `what` when it is
  // not inside.
  std::uint32_t Word(std::uint32_t offset, const char* what) const;
  // The text at `offset` up to its zero; throws PeError with `what` when it
  // runs outside.
  std::string Text(std::uint32_t offset, const char* what) const;
  [[noreturn]] void Fail(const std::string& fault) const;

 private:
  void ReadSections(const std::vector<std::uint8_t>& file, std::uint32_t table, unsigned count);
  void ReadRelocations(std::uint32_t start, std::uint32_t size);
  void ReadImports(std::uint32_t start);
  void ReadExports(std::uint32_t start, std::uint32_t size);

  std::string name_;
  std::vector<std::uint8_t> image_;
  std::uint32_t preferred_base_ = 0;
  std::uint32_t base_ = 0;
  std::uint32_t entry_ = 0;
  std::uint32_t tls_ = 0;
  std::uint32_t resources_ = 0;
  std::uint32_t resources_size_ = 0;

  // The entry `id` of the resource directory at `directory` (relative to the
  // resource section): a subdirectory's or a data record's place, or none.
  std::optional<std::uint32_t> ResourceEntry(std::uint32_t directory, std::uint32_t id) const;
  std::vector<std::uint32_t> relocations_;  // places of 32-bit absolute addresses
  std::vector<PeImport> imports_;
  std::map<std::string, std::uint32_t, std::less<>> exports_;
};

}  // namespace glidepanel
