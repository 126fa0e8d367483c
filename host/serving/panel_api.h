// The panel editor's side of the API: the panel as JSON, a new layout put in
// place on the running session, the layout saved as a panel.cfg (the one the
// server was started with, or a new panel folder beside it), the gauges the
// loaded plug-ins offer with a picture of each, and the panels in the panels
// folder. Every layout is checked whole, and goes through the same panel.cfg
// reader and loader as a file, before anything changes: a bad one is a 400
// naming the fault. The editor's page is served with the others (/edit).
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "api.h"
#include "panel_document.h"
#include "session.h"

namespace glidepanel {

// Caps of an edited layout.
inline constexpr std::size_t kMaxPanelGauges = 256;
inline constexpr int kMaxPlacement = 100'000;  // |x|, |y|, width and height
inline constexpr std::size_t kMaxPanelsListed = 256;

class PanelEditor {
 public:
  // Edits the layout `session` was started with; a panel started from the
  // built-in one is saved only under a new name.
  explicit PanelEditor(const LiveSession& session);

  // Answers the paths under /api/ that are the editor's: "panel" (GET, PUT),
  // "panel/save" (POST), "panel/open" (POST: another panel of the panels
  // folder in place of this one, edited and saved from then on), "gauges"
  // (GET), "gauges/MODULE.png" (GET) and "panels" (GET); none for any other
  // path.
  std::optional<ApiResponse> Handle(LiveSession& session, std::string_view method, std::string_view path,
                                    std::string_view body);

 private:
  ApiResponse Put(LiveSession& session, std::string_view body);
  ApiResponse Save(std::string_view body) const;
  ApiResponse Open(LiveSession& session, std::string_view body);

  PanelDocument document_;
  bool built_in_;
};

}  // namespace glidepanel
