// The bench host: loads gauge plug-ins, links them to its services, runs their
// lifecycle and frames on a virtual clock, feeds them host variables and mouse
// actions, and reports everything they do to a trace. It stands in for the
// simulator; every input (time, variables, clicks) is passed in, so a run
// replays exactly.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "bmp.h"
#include "clock.h"
#include "gauge_module.h"
#include "mouse.h"
#include "picture.h"
#include "plugin.h"
#include "trace.h"
#include "variables.h"

namespace glidepanel {

// A fault of the input the host was given (a plug-in, a bitmap, a name);
// the message names the file or module and the fault, on one line.
class HostError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct HostOptions {
  std::filesystem::path plugin_dir;    // where `Load(name)` finds NAME.so (NAME.gau); empty: the build's
  std::filesystem::path resource_dir;  // holds one folder of bitmaps per module; empty: the source's
  std::uint32_t start_tick = 0;        // the tick count when the host starts
  std::uint32_t frame_period_ms = 55;
  bool away_from_base = false;  // 32-bit host: map every Windows module away from its preferred address
  // Load every plug-in from a copy of its own, as Reload always does, so that
  // a build may rewrite a loaded plug-in's file in place: the running module
  // is mapped from that file, and would change under it.
  bool private_copies = false;
};

// The build's own folders, the defaults of HostOptions.
std::filesystem::path DefaultPluginDir();
std::filesystem::path DefaultResourceDir();

// One element of a loaded gauge as the host sees it.
struct ElementInfo {
  ElementHeader* element = nullptr;
  int index = 0;  // place in the chain, face 0
  ElementPicture picture;
  std::vector<std::shared_ptr<const IndexedImage>> images;  // loaded at install
  // For each image, the sharper sets of it in the resource folder (see
  // SharperFiles), found at install and read by whoever draws the gauge
  // larger than 1:1.
  std::vector<std::vector<SharperPicture>> sharper;
};

class Gauge {
 public:
  Gauge(std::string module, std::unique_ptr<Plugin> plugin);

  const std::string& Module() const { return module_; }
  std::string_view Name() const { return Header().name; }
  GaugeHeader& Header() const { return plugin_->Header(); }
  const Plugin& PluginFile() const { return *plugin_; }
  ElementHeader* Root() const { return Header().element_list[0]; }
  std::vector<ElementInfo>& Elements() { return elements_; }
  const std::vector<ElementInfo>& Elements() const { return elements_; }
  ElementInfo* Find(const ElementHeader* element);
  MouseAreas& Mouse() { return mouse_; }
  const MouseAreas& Mouse() const { return mouse_; }
  PixelSize FaceSize() const;

 private:
  std::string module_;
  std::unique_ptr<Plugin> plugin_;
  std::vector<ElementInfo> elements_;
  MouseAreas mouse_;
};

enum class MouseButton { kLeft, kRight };

// Host-side effects of the key events the gauges send.
inline constexpr std::uint32_t kEventPanelLights = 0x10154;
inline constexpr std::uint32_t kEventPressureUp = 0x1015B;
inline constexpr std::uint32_t kEventPressureDown = 0x1015C;

// Hold timing: the first repeat comes this long after the press, then one per interval.
inline constexpr std::uint32_t kRepeatDelayMs = 400;
inline constexpr std::uint32_t kRepeatIntervalMs = 100;

class Host {
 public:
  explicit Host(HostOptions options = {}, TraceSink* trace = nullptr);
  ~Host();
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  // Loads a plug-in (from `path`, or NAME.so in the plug-in folder), links it,
  // then runs query, install and initialize. Throws HostError for a bad plug-in
  // or a module name that is not a plain name (see ModuleNameFault), before
  // anything is opened.
  Gauge& Load(std::string_view module, const std::filesystem::path& path = {});
  void Unload(std::string_view module);
  // Puts another build of a loaded module in its place (from `path`, or
  // NAME.so in the plug-in folder): the file is copied and the copy checked
  // and linked first; only then is the old gauge killed and unloaded and the
  // new one queried, installed and initialized, keeping its place in the
  // frame order. A file the loader refuses changes nothing; a build whose
  // routines fail is let go and the old one installed and initialized again.
  // Either throws HostError naming the file (not the copy) and the fault.
  Gauge& Reload(std::string_view module, const std::filesystem::path& path = {});

  void Query(std::string_view module);
  void Install(std::string_view module, std::uint32_t parameter = 0);
  void Initialize(std::string_view module);
  void Update(std::string_view module);
  void Draw(std::string_view module);
  void Generate(std::string_view module, std::uint32_t parameter = 0);
  void Kill(std::string_view module);

  // One frame of every loaded gauge, in load order: update, draw; then the
  // clock advances by the frame period.
  void Frame(int count = 1);
  void Advance(std::uint32_t milliseconds);
  void SetFramePeriod(std::uint32_t milliseconds);
  const VirtualClock& Clock() const { return clock_; }
  std::uint64_t FrameNumber() const { return frame_; }

  HostVariables& Variables() { return variables_; }
  void SetVariable(std::uint32_t id, double value) { variables_.Set(id, value); }
  double Variable(std::uint32_t id) const { return variables_.Get(id); }
  // Every host variable a gauge has read so far, by service or element.
  const std::set<std::uint32_t>& ReadVariables() const { return read_; }

  // Mouse at face pixel (x, y) of a gauge.
  void Click(std::string_view module, int x, int y, MouseButton button = MouseButton::kLeft);
  // Keeps the left button down until an area with the repeat flag has called its
  // handler `count` times (an area without the flag: once). Virtual time moves
  // on by the repeat delay and intervals; no frames run meanwhile.
  void Hold(std::string_view module, int x, int y, int count);
  // One repeat of a left button held down since a Click at (x, y), for a host
  // that keeps its own time between repeats: calls the handler of an area
  // with the repeat flag once more, with the repeat bit. Returns false, and
  // calls nothing, where no repeating area is under the point.
  bool Repeat(std::string_view module, int x, int y);
  void Hover(std::string_view module, int x, int y);

  Gauge& GaugeOf(std::string_view module);
  const std::vector<std::unique_ptr<Gauge>>& Gauges() const { return gauges_; }
  bool PanelLights() const { return panel_lights_; }

  // Called by the service table; not for other callers.
  struct ServiceAccess;

 private:
  friend struct ServiceAccess;
  void Trace(TraceEvent event);
  // Query, install and initialize.
  void Start(std::string_view module);
  // The plug-in of `file` loaded from a copy of its own; a fault names `file`.
  std::unique_ptr<Plugin> OpenCopy(const std::filesystem::path& file);
  void ForgetImages(const Gauge& gauge);
  void Mouse(std::string_view module, int x, int y, std::uint32_t action, int count);
  void CallHandler(Gauge& gauge, const MouseHit& hit, int x, int y, std::uint32_t flags);
  void CheckPending();
  template <typename Routine>
  void Run(Gauge& gauge, Routine routine);
  std::shared_ptr<const IndexedImage> Image(const Gauge& gauge, std::uint32_t number);
  std::vector<SharperPicture> Sharper(const Gauge& gauge, std::uint32_t number) const;
  void Lookup(ModuleVariable& variable);
  void KeyEvent(std::uint32_t event, std::uint32_t value);
  void UpdateElement(Gauge& gauge, ElementInfo& info);
  double CallAxis(ElementAxis& axis);

  HostOptions options_;
  TraceSink* trace_;
  VirtualClock clock_;
  HostVariables variables_;
  std::vector<std::unique_ptr<Gauge>> gauges_;
  std::uint64_t frame_ = 0;
  bool panel_lights_ = false;
  std::set<std::uint32_t> read_;
  std::string pending_error_;  // a fault found inside a service, raised after the routine returns
  Gauge* calling_ = nullptr;   // the gauge whose routine or handler is running
  std::map<std::string, std::shared_ptr<const IndexedImage>> images_;  // bitmaps by file
};

// The host's text behind a tooltip number, or null for none.
const char* TooltipText(std::uint32_t tooltip);

}  // namespace glidepanel
