/*
 * Loads and checks a gauge plug-in. ModuleNameFault vets a module name on its own. Plugin's
 * constructor opens the file through OpenModuleFile, finds the exported Linkage and ImportTable
 * records, checks the single gauge header and its seven routines, then writes the host's service
 * table into the import table. Every fault throws PluginError prefixed with the file path.
 */
#include "plugin.h"

#include <string>

namespace glidepanel {

namespace {

// An import table longer than this is taken as missing its end record.
constexpr int kMaxImports = 64;

}  // namespace

std::optional<std::string> ModuleNameFault(std::string_view name) {
  // Emptiness is tested first, so front() and back() below always have a character to read.
  if (name.empty()) return "is empty";
  if (name.size() > kMaxModuleName) return "is longer than " + std::to_string(kMaxModuleName) + " characters";
  if (name.find_first_of("/\\") != std::string_view::npos) return "contains a path separator";
  // This runs before the leading-dot test, so "..x" reports "contains '..'" while ".x" reports the
  // dot.
  if (name.find("..") != std::string_view::npos) return "contains '..'";
  if (name.front() == '.') return "starts with a dot";
  if (name.front() == ' ' || name.back() == ' ') return "starts or ends with a blank";
  // The cast keeps bytes 0x80 and up, such as UTF-8, from reading as negative. Only 0x00-0x1F and
  // 0x7F are refused.
  for (const char c : name)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return "contains a control character";
  return std::nullopt;
}

Plugin::Plugin(const std::filesystem::path& path, HostServices* services, const LoadOptions& options) : path_(path) {
  const std::string name = path.string();
  // Unloads the module as soon as a fault is found, before the error is thrown.
  const auto fail = [&](const std::string& fault) -> PluginError {
    file_.reset();
    return PluginError(name + ": " + fault);
  };

  if (!std::filesystem::exists(path)) throw fail("no such plug-in file");
  file_ = OpenModuleFile(path, options);

  auto* linkage = static_cast<ModuleLinkage*>(file_->Find("Linkage"));
  if (linkage == nullptr) throw fail("does not export Linkage");
  auto* imports = static_cast<HostImportTable*>(file_->Find("ImportTable"));
  if (imports == nullptr) throw fail("does not export ImportTable");

  if (linkage->module_identifier != kModuleIdentifier)
    throw fail("module identifier is " + std::to_string(linkage->module_identifier) + ", not 19 (0x13)");
  // The gauge list ends at its first null, so exactly one header means slot 0 is set and slot 1 is
  // null.
  if (linkage->gauges[0] == nullptr) throw fail("gauge list is empty");
  if (linkage->gauges[1] != nullptr) throw fail("gauge list holds more than one gauge header");

  GaugeHeader* header = linkage->gauges[0];
  if (header->version != kGaugeHeaderVersion)
    throw fail("gauge header version is " + std::to_string(header->version) + ", not 610");
  if (header->name == nullptr) throw fail("gauge header has no name");
  if (header->element_list == nullptr || header->element_list[0] == nullptr)
    throw fail("gauge header has no element list");
  const struct {
    bool present;
    const char* routine;
  } routines[] = {{header->query != nullptr, "query"},       {header->install != nullptr, "install"},
                  {header->initialize != nullptr, "initialize"}, {header->update != nullptr, "update"},
                  {header->generate != nullptr, "generate"}, {header->draw != nullptr, "draw"},
                  {header->kill != nullptr, "kill"}};
  for (const auto& routine : routines)
    if (!routine.present) throw fail(std::string("gauge routine ") + routine.routine + " is null");

  // ImportTable is a list of (identifier, pointer) pairs ended by (0, null);
  // entry 0x0F receives the service table.
  auto* entry = &imports->host_services;
  bool linked = false;
  // Stops at the (0, null) end record or after kMaxImports entries, whichever comes first. Every
  // entry with the services identifier within that range gets the table.
  for (int i = 0; i < kMaxImports && entry[i].identifier != 0; ++i) {
    if (entry[i].identifier == kHostServicesImport) {
      entry[i].services = services;
      linked = true;
    }
  }
  if (!linked) throw fail("ImportTable has no entry 0x0F for the host services");
  header_ = header;
}

Plugin::~Plugin() = default;

}  // namespace glidepanel
