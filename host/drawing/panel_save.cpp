/*
 * Saves a panel document either over its own file or into a new folder beside it. Each write first
 * checks that whatever stands at the target is a regular file or nothing; names and targets it
 * must not replace raise PanelSaveError with Refused true, while file-system faults raise it with
 * Refused false. Saving as a new panel copies each window's background beside the new panel.cfg
 * and rewrites the layout so each window names its background by bare file name.
 */
#include "panel_save.h"

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "binary_file.h"
#include "output_file.h"
#include "text_fields.h"

namespace glidepanel {

namespace {

namespace fs = std::filesystem;

constexpr std::uintmax_t kMaxBackgroundBytes = 64u << 20;

// Only a regular file of ours, or nothing, may stand where we write.
void CheckReplaceable(const fs::path& target) {
  std::error_code error;
  // symlink_status does not follow links, so a symbolic link at the target counts as not a regular
  // file and is left alone.
  const fs::file_status status = fs::symlink_status(target, error);
  if (fs::exists(status) && !fs::is_regular_file(status))
    throw PanelSaveError(target.string() + ": not a regular file, left as it is", true);
}

void WriteText(const fs::path& target, std::string_view text) {
  CheckReplaceable(target);
  try {
    WriteOutputFile(target, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  } catch (const OutputError& error) {
    throw PanelSaveError(error.what(), false);
  }
}

void CopyBackground(const fs::path& from, const fs::path& to) {
  // Saving into the panel's own folder names one file twice, so copying it onto itself is skipped.
  if (fs::weakly_canonical(from) == fs::weakly_canonical(to)) return;
  std::vector<std::uint8_t> bytes;
  try {
    bytes = ReadBinaryFile<PanelError>(from, kMaxBackgroundBytes);
  } catch (const std::exception& error) {
    throw PanelSaveError(error.what(), false);
  }
  CheckReplaceable(to);
  try {
    WriteOutputFile(to, bytes);
  } catch (const OutputError& error) {
    throw PanelSaveError(error.what(), false);
  }
}

}  // namespace

std::optional<std::string> PanelNameFault(std::string_view name) {
  if (name.empty()) return "is empty";
  if (name.size() > kMaxPanelName) return "is longer than " + std::to_string(kMaxPanelName) + " characters";
  // A leading '.' rules out "." and "..", and the allowed characters hold no separator, so the
  // name cannot leave the panels folder.
  if (name.front() == '.') return "starts with '.'";
  const bool plain = std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.';
  });
  if (!plain) return "may hold only letters, digits, '-', '_' and '.'";
  return std::nullopt;
}

void SavePanel(const PanelDocument& document) { WriteText(document.File(), document.Text()); }

fs::path SavePanelAs(const PanelDocument& document, std::string_view name) {
  if (const auto fault = PanelNameFault(name))
    throw PanelSaveError("panel name '" + Excerpt(name, Escape::kNonAscii) + "' " + *fault, true);
  // A sibling of the document's folder: panels/glider/panel.cfg saved as "glider2" goes to
  // panels/glider2/panel.cfg.
  const fs::path folder = document.File().parent_path().parent_path() / std::string(name);
  std::error_code error;
  const fs::file_status status = fs::symlink_status(folder, error);
  if (fs::exists(status) && !fs::is_directory(status))
    throw PanelSaveError(folder.string() + ": not a folder, left as it is", true);
  if (!fs::exists(status) && !fs::create_directory(folder, error))
    throw PanelSaveError(folder.string() + ": cannot make the folder: " + error.message(), false);

  std::vector<EditedWindow> windows = document.Windows();
  for (std::size_t w = 0; w < windows.size(); ++w) {
    if (windows[w].background.empty()) continue;
    const fs::path from = document.Config().windows[w].background;
    const std::string file_name = from.filename().string();
    CopyBackground(from, folder / file_name);
    windows[w].background = file_name;
  }
  const fs::path file = folder / "panel.cfg";
  // Parsed at the new file, backgrounds resolve against the new folder: an old "bg.bmp" already
  // matches the copied name and stays untouched, while "../shared/bg.bmp" differs and is rewritten
  // to "bg.bmp".
  WriteText(file, PanelDocument(document.Text(), file).Render(windows));
  return file;
}

}  // namespace glidepanel
