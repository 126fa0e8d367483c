// Writing an edited panel: the panel.cfg it was read from, or a new panel
// folder of its own beside it. A file appears only whole (a fresh file of ours
// renamed into place) and only ever replaces a regular file; a new panel's
// name is a name, never a path, so it lands in the panels folder and nowhere
// else, with copies of the backgrounds its windows show.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <stdexcept>
#include <string_view>

#include "panel_document.h"

namespace glidepanel {

// A panel that cannot be saved there: `refused` for a bad name or a target
// that is not ours to replace, else a fault of the file system.
class PanelSaveError : public std::runtime_error {
 public:
  PanelSaveError(const std::string& what, bool refused) : std::runtime_error(what), refused_(refused) {}
  bool Refused() const { return refused_; }

 private:
  bool refused_;
};

inline constexpr std::size_t kMaxPanelName = 64;

// What is wrong with a panel's folder name (none: it is a plain name that
// stays in the panels folder).
std::optional<std::string> PanelNameFault(std::string_view name);

// Writes the document's text over its own file.
void SavePanel(const PanelDocument& document);

// Writes the document as PANELS/NAME/panel.cfg, where PANELS is the folder
// holding the document's folder, with its backgrounds copied beside it; the
// saved file names each background by its file name. Returns the new file.
std::filesystem::path SavePanelAs(const PanelDocument& document, std::string_view name);

}  // namespace glidepanel
