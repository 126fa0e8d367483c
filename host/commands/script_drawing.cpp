// A script's drawing commands with the drawing layer: panels, lights and
// snapshots written as PNG files.
#include <iostream>
#include <optional>

#include "panel.h"
#include "render.h"
#include "script.h"

namespace glidepanel {

namespace {

// Gauges side by side on a dark panel, for a snapshot without a panel layout;
// each gets room for everything it may draw beyond its face.
void SnapshotAll(Host& host, GaugeRenderer& renderer, Tint tint, const std::filesystem::path& file) {
  constexpr int kGap = 16;
  int width = kGap;
  int height = 0;
  for (const auto& gauge : host.Gauges()) {
    const PixelBox extent = GaugeRenderer::Extent(*gauge);
    width += extent.width + kGap;
    height = std::max(height, extent.height);
  }
  Canvas panel(std::max(width, 1), height + 2 * kGap);
  panel.Clear(0xFF202326);
  int x = kGap;
  for (const auto& gauge : host.Gauges()) {
    const PixelBox extent = GaugeRenderer::Extent(*gauge);
    renderer.Draw(*gauge, tint, panel, View{1.0, 1.0, static_cast<double>(x - extent.x), static_cast<double>(kGap - extent.y)});
    x += extent.width + kGap;
  }
  WritePng(panel, file);
}

void Snapshot(Host& host, std::optional<Panel>& panel, GaugeRenderer& renderer, Lighting light,
              const ScriptCommand& c) {
  const Tint tint = LightingTint(light, host.PanelLights());
  if (c.module.empty()) {
    if (!panel) return SnapshotAll(host, renderer, tint, c.path);
    Canvas picture(panel->Width(), panel->Height());
    panel->Draw(renderer, light, host.PanelLights(), picture);
    return WritePng(picture, c.path);
  }
  // One gauge at its face size, with room for what reaches beyond the face.
  const Gauge& gauge = host.GaugeOf(c.module);
  const PixelBox extent = GaugeRenderer::Extent(gauge);
  Canvas picture(extent.width, extent.height);
  picture.Clear();
  renderer.Draw(gauge, tint, picture, View{1.0, 1.0, static_cast<double>(-extent.x), static_cast<double>(-extent.y)});
  WritePng(picture, c.path);
}

class PanelDrawing : public ScriptDrawing {
 public:
  void Run(const ScriptCommand& c, Host& host) override {
    if (c.verb == "light") {
      light_ = ParseLighting(c.path);
    } else if (c.verb == "snapshot") {
      Snapshot(host, panel_, renderer_, light_, c);
    } else if (c.verb == "panel") {
      panel_.reset();
      panel_.emplace(c.path, host);
      for (const std::string& warning : panel_->Warnings()) std::cerr << "glidepanel: warning: " << warning << '\n';
    }
  }

  std::optional<GaugePoint> GaugeAt(int x, int y) const override {
    if (!panel_) throw ScriptError("no panel is loaded");
    const auto hit = panel_->GaugeAtPixel(x, y);
    if (!hit) return std::nullopt;
    return GaugePoint{hit->module, hit->x, hit->y};
  }

 private:
  GaugeRenderer renderer_;
  Lighting light_ = Lighting::kDay;
  std::optional<Panel> panel_;
};

}  // namespace

void RunScript(const std::vector<ScriptCommand>& commands, const std::string& name, Host& host) {
  PanelDrawing drawing;
  RunScript(commands, name, host, drawing);
}

void RunScriptIn(const std::vector<ScriptCommand>& commands, const std::string& name, const HostOptions& host_options,
                 const ScriptRun& run, std::ostream& out) {
  PanelDrawing drawing;
  RunScriptIn(commands, name, host_options, run, out, drawing);
}

}  // namespace glidepanel
