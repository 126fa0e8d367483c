// A panel.cfg as a document that can be edited and written back: the text is
// kept line by line, read through the same reader the panel loads with, and a
// new layout is applied by rewriting only the lines whose values changed, in
// the form they were written (spacing, key spelling, comments after the value,
// line endings). Comments, blank lines, unknown keys and sections and the
// order of the lines stay as they were; gauges added go after the window's
// last gauge, windows added at the end.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "panel_config.h"

namespace glidepanel {

// A window as the editor changes it: the layout's fields, the background as
// written in the file (relative to the panel.cfg's folder; empty: none).
struct EditedWindow {
  std::string title, ident, position, background;
  int width = 0, height = 0;
  bool visible = true;
  std::vector<PanelGauge> gauges;  // `line` is not used
};

class PanelDocument {
 public:
  // Throws PanelError as the reader does; `file` names it in messages and is
  // where backgrounds are found relative to.
  PanelDocument(std::string_view text, std::filesystem::path file);
  static PanelDocument Read(const std::filesystem::path& file);

  const PanelConfig& Config() const { return config_; }
  const std::filesystem::path& File() const { return file_; }
  std::string Text() const;
  // The layout's windows in the editor's form.
  std::vector<EditedWindow> Windows() const;

  // The text with `windows` as the layout: parsed again before it is
  // returned, so a layout the reader would refuse throws PanelError and the
  // document stays as it was. Apply keeps it.
  std::string Render(const std::vector<EditedWindow>& windows) const;
  void Apply(const std::vector<EditedWindow>& windows);

 private:
  struct Line {
    std::string text;    // without its ending
    std::string ending;  // "\n", "\r\n" or "" for the last
  };
  std::filesystem::path file_;
  std::vector<Line> lines_;
  PanelConfig config_;
};

}  // namespace glidepanel
