/*
 * Loads gauge plug-ins and drives them through their lifecycle: query, install and initialize on
 * load, then update and draw each frame, and kill on unload or reload. Plug-ins reach the host
 * only through a table of plain function pointers, so those services find the single live Host
 * through a global and the gauge through the root or header pointer they pass. A service never
 * throws into plug-in code: it stores the fault in pending_error_, and Run raises it after the
 * module's routine returns. Along the way the host caches bitmaps, tracks element pictures,
 * variables and mouse areas, and writes every call and value to the trace sink.
 */
#include "host.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <map>
#include <optional>
#include <span>

#include "gauge_math.h"
#include "host_clock.h"
#include "temporary_folder.h"

#ifndef GLIDEPANEL_GAUGE_DIR
#error "the build names the folder of the built plug-ins"
#endif
#ifndef GLIDEPANEL_RESOURCE_DIR
#error "the build names the folder of the gauge bitmaps"
#endif

namespace glidepanel {

// Both folders come from macros the build must define; the #error checks above stop a build
// without them.
std::filesystem::path DefaultPluginDir() { return GLIDEPANEL_GAUGE_DIR; }
std::filesystem::path DefaultResourceDir() { return GLIDEPANEL_RESOURCE_DIR; }

namespace {

// The one host whose services the loaded plug-ins call.
Host* ActiveHost = nullptr;

// Mouse action bits the host passes to handlers. The right button is the host's own.
constexpr std::uint32_t kMouseRightSingle = 0x80000000;

const char* KindName(std::uint32_t kind) {
  switch (kind) {
    case kNeedle: return "needle";
    case kSlider: return "slider";
    case kIcon: return "icon";
    case kSprite: return "sprite";
    // Any kind value not listed is traced as "static".
    default: return "static";
  }
}

// The element tree in drawing order: each element, then the elements of its
// child list (a chain in every gauge, but any tree is walked the same way).
void Walk(ElementHeader* element, std::vector<ElementHeader*>& out, int depth = 0) {
  // The depth limit stops a cyclic or runaway child list from recursing without end. Elements
  // deeper than 64 levels are left out. Each children array ends with a null pointer.
  constexpr int kMaxDepth = 64;
  if (element == nullptr || depth > kMaxDepth) return;
  out.push_back(element);
  if (element->children == nullptr) return;
  for (int i = 0; element->children[i] != nullptr; ++i) Walk(element->children[i], out, depth + 1);
}

// Always yields at least one number, so the element's first image exists. Icon states are three
// numbers apart: image 0x2000 with 3 states gives 0x2000, 0x2003 and 0x2006. A state count of 0 is
// treated as 1.
std::vector<std::uint32_t> ImageNumbers(const ElementHeader& element) {
  switch (element.kind) {
    case kIcon: {
      const auto& icon = reinterpret_cast<const Icon&>(element);
      std::vector<std::uint32_t> numbers;
      for (std::uint32_t state = 0; state < std::max<std::uint32_t>(icon.state_count, 1); ++state)
        numbers.push_back(element.image + 3 * state);
      return numbers;
    }
    case kSprite: return {element.image, element.image + 3};  // texture, window mask
    default: return {element.image};
  }
}

// `text` with every `from` written as `to`.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  // The search resumes past the inserted text, so a `to` that contains `from` is not replaced
  // again. An empty `from` leaves the text unchanged.
  for (auto at = text.find(from); !from.empty() && at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

}  // namespace

// ---------------------------------------------------------------------------

Gauge::Gauge(std::string module, std::unique_ptr<Plugin> plugin)
    : module_(std::move(module)), plugin_(std::move(plugin)) {}

// A linear search by element pointer; returns null for an element the gauge did not install.
ElementInfo* Gauge::Find(const ElementHeader* element) {
  for (auto& info : elements_)
    if (info.element == element) return &info;
  return nullptr;
}

PixelSize Gauge::FaceSize() const { return ::FaceSize(*Root()); }

// ---------------------------------------------------------------------------
// The service table. Every service finds its gauge, logs the call and does
// its work; a fault is kept and raised once the module's routine has returned,
// so no exception ever crosses the plug-in's code.

struct Host::ServiceAccess {
  // An unknown root stores a pending error and returns null, so the service then does nothing but
  // let Run raise the error.
  static Gauge* GaugeOfRoot(ElementHeader* root) {
    for (auto& gauge : ActiveHost->gauges_)
      if (gauge->Root() == root) return gauge.get();
    ActiveHost->pending_error_ = "a gauge called a host service with an element tree the host does not know";
    return nullptr;
  }
  static Gauge* GaugeOfHeader(GaugeHeader* header) {
    for (auto& gauge : ActiveHost->gauges_)
      if (&gauge->Header() == header) return gauge.get();
    ActiveHost->pending_error_ = "a gauge called a host service with a gauge header the host does not know";
    return nullptr;
  }
  // A "call" event naming the module and the service; callers add their own fields to it.
  static TraceEvent Call(const Gauge& gauge, const char* service) {
    TraceEvent event("call");
    event.Add("module", gauge.Module()).Add("service", service);
    return event;
  }
  template <typename Work>
  static void Guard(Work work) {
    try {
      work();
    } catch (const std::exception& error) {
      ActiveHost->pending_error_ = error.what();
    }
  }

  static void GAUGE_CALL QueryElements(ElementHeader* root) {
    Guard([&] {
      if (Gauge* gauge = GaugeOfRoot(root)) ActiveHost->Trace(Call(*gauge, "QueryElements"));
    });
  }

  static void GAUGE_CALL InstallElements(ElementHeader* root, std::uint32_t parameter) {
    Guard([&] {
      Gauge* gauge = GaugeOfRoot(root);
      if (gauge == nullptr) return;
      ActiveHost->Trace(Call(*gauge, "InstallElements").Add("parameter", std::int64_t{parameter}));
      // The element info is rebuilt from scratch on each install. A missing bitmap throws out of
      // the loop, leaving only the elements handled so far.
      std::vector<ElementHeader*> chain;
      Walk(root, chain);
      auto& elements = gauge->Elements();
      elements.clear();
      for (std::size_t i = 0; i < chain.size(); ++i) {
        ElementInfo info;
        info.element = chain[i];
        info.index = static_cast<int>(i);
        for (const std::uint32_t number : ImageNumbers(*chain[i])) {
          info.images.push_back(ActiveHost->Image(*gauge, number));
          info.sharper.push_back(ActiveHost->Sharper(*gauge, number));
        }
        const auto& face = *info.images.front();
        // The reported image size is that of the first image, the face for needles and the texture
        // for sprites.
        chain[i]->image_size = PackImageSize(static_cast<std::uint32_t>(face.width), static_cast<std::uint32_t>(face.height));
        if (chain[i]->kind == kNeedle) {
          auto& needle = reinterpret_cast<Needle&>(*chain[i]);
          // Each table point's degrees value is filled in as the rounded direction from the
          // needle's position to that point.
          for (std::uint32_t k = 0; needle.table != nullptr && k < needle.table_entries; ++k)
            needle.table[k].degrees = static_cast<std::int32_t>(std::lround(DirectionDegrees(chain[i]->position, needle.table[k].point)));
        }
        elements.push_back(std::move(info));
      }
    });
  }

  static void GAUGE_CALL InitializeElements(ElementHeader* root) {
    Guard([&] {
      if (Gauge* gauge = GaugeOfRoot(root)) ActiveHost->Trace(Call(*gauge, "InitializeElements"));
    });
  }

  static void GAUGE_CALL UpdateElements(ElementHeader* root) {
    Guard([&] {
      Gauge* gauge = GaugeOfRoot(root);
      if (gauge == nullptr) return;
      ActiveHost->Trace(Call(*gauge, "UpdateElements"));
      // Elements are updated in drawing order, as Walk listed them.
      for (auto& info : gauge->Elements()) ActiveHost->UpdateElement(*gauge, info);
    });
  }

  static void GAUGE_CALL GenerateElements(ElementHeader* root, std::uint32_t parameter) {
    Guard([&] {
      if (Gauge* gauge = GaugeOfRoot(root))
        ActiveHost->Trace(Call(*gauge, "GenerateElements").Add("parameter", std::int64_t{parameter}));
    });
  }

  static void GAUGE_CALL DrawElements(ElementHeader* root) {
    Guard([&] {
      if (Gauge* gauge = GaugeOfRoot(root)) ActiveHost->Trace(Call(*gauge, "DrawElements"));
    });
  }

  static void GAUGE_CALL KillElements(ElementHeader* root) {
    Guard([&] {
      Gauge* gauge = GaugeOfRoot(root);
      if (gauge == nullptr) return;
      ActiveHost->Trace(Call(*gauge, "KillElements"));
      // Clearing the elements matters: Unload and Reload decide whether to call kill by checking
      // for elements or registered mouse areas.
      gauge->Elements().clear();
    });
  }

  static void GAUGE_CALL InstallMouseAreas(MouseArea* areas, GaugeHeader* header, PixelSize face) {
    Guard([&] {
      Gauge* gauge = GaugeOfHeader(header);
      if (gauge == nullptr) return;
      ActiveHost->Trace(Call(*gauge, "InstallMouseAreas")
                            .Add("width", std::int64_t{face.width})
                            .Add("height", std::int64_t{face.height}));
      // The gauge is found by its header here, not by an element root.
      gauge->Mouse().Install(areas, face);
    });
  }

  // The area pointer passed in is ignored; the gauge's mouse state registers the areas it got from
  // InstallMouseAreas.
  static void GAUGE_CALL RegisterMouseAreas(MouseArea*, GaugeHeader* header) {
    Guard([&] {
      Gauge* gauge = GaugeOfHeader(header);
      if (gauge == nullptr) return;
      ActiveHost->Trace(Call(*gauge, "RegisterMouseAreas"));
      gauge->Mouse().Register();
    });
  }

  static void GAUGE_CALL UnregisterMouseAreas(MouseArea*, GaugeHeader* header) {
    Guard([&] {
      Gauge* gauge = GaugeOfHeader(header);
      if (gauge == nullptr) return;
      ActiveHost->Trace(Call(*gauge, "UnregisterMouseAreas"));
      gauge->Mouse().Unregister();
    });
  }

  static void GAUGE_CALL TriggerKeyEvent(std::uint32_t event, std::uint32_t value) {
    Guard([&] { ActiveHost->KeyEvent(event, value); });
  }

  static void GAUGE_CALL InitializeVariable(ModuleVariable* variable) {
    Guard([&] {
      TraceEvent event("call");
      // calling_ is null when the service is called outside Run, and the module field is then left
      // out.
      if (ActiveHost->calling_ != nullptr) event.Add("module", ActiveHost->calling_->Module());
      event.Add("service", "InitializeVariable").Add("variable", std::int64_t{variable->identifier});
      ActiveHost->Trace(std::move(event));
      // host_type becomes 1 only for identifiers HostVariables knows.
      variable->host_type = HostVariables::Known(variable->identifier) ? 1 : 0;
    });
  }

  static void GAUGE_CALL LookupVariable(ModuleVariable* variable) {
    Guard([&] {
      // The lookup comes first, so the trace shows the freshly fetched value.
      ActiveHost->Lookup(*variable);
      TraceEvent event("call");
      if (ActiveHost->calling_ != nullptr) event.Add("module", ActiveHost->calling_->Module());
      event.Add("service", "LookupVariable")
          .Add("variable", std::int64_t{variable->identifier})
          .Add("value", variable->value);
      ActiveHost->Trace(std::move(event));
    });
  }

  static HostServices Table() {
    // Value-initialised first, so any slot not assigned below stays null.
    HostServices table{};
    table.QueryElements = QueryElements;
    table.InstallElements = InstallElements;
    table.InitializeElements = InitializeElements;
    table.UpdateElements = UpdateElements;
    table.GenerateElements = GenerateElements;
    table.DrawElements = DrawElements;
    table.KillElements = KillElements;
    table.InstallMouseAreas = InstallMouseAreas;
    table.RegisterMouseAreas = RegisterMouseAreas;
    table.UnregisterMouseAreas = UnregisterMouseAreas;
    table.TriggerKeyEvent = TriggerKeyEvent;
    table.InitializeVariable = InitializeVariable;
    table.LookupVariable = LookupVariable;
    return table;
  }
};

namespace {
// One static table for the process; each Plugin gets its address.
HostServices ServiceTable = Host::ServiceAccess::Table();
}  // namespace

// ---------------------------------------------------------------------------

Host::Host(HostOptions options, TraceSink* trace)
    : options_(std::move(options)), trace_(trace), clock_(options_.start_tick) {
  // Checked before ActiveHost is set, since the services reach the host only through that one
  // pointer.
  if (ActiveHost != nullptr) throw HostError("only one bench host can run in a process at a time");
  if (options_.plugin_dir.empty()) options_.plugin_dir = DefaultPluginDir();
  if (options_.resource_dir.empty()) options_.resource_dir = DefaultResourceDir();
  ActiveHost = this;
  // The plug-ins' tick count starts at the configured start tick.
  glidepanel_set_tick_count(clock_.Tick());
}

Host::~Host() {
  // Gauges are unloaded newest first. If Unload throws, the gauge is dropped without being killed,
  // so the loop always shrinks and ends.
  while (!gauges_.empty()) {
    try {
      Unload(gauges_.back()->Module());
    } catch (const std::exception&) {
      gauges_.pop_back();
    }
  }
  ActiveHost = nullptr;
}

void Host::Trace(TraceEvent event) {
  if (trace_ == nullptr) return;
  // Every event carries where in the run it happened.
  TraceEvent stamped(event.Type());
  // The frame number and the elapsed virtual milliseconds are added first, then the event's fields
  // after its first are copied in their order.
  stamped.Add("frame", static_cast<std::int64_t>(frame_)).Add("t", static_cast<std::int64_t>(clock_.Elapsed()));
  for (std::size_t i = 1; i < event.Fields().size(); ++i) {
    const auto& field = event.Fields()[i];
    std::visit(
        [&](const auto& value) {
          using T = std::decay_t<decltype(value)>;
          if constexpr (std::is_same_v<T, std::nullptr_t>)
            stamped.AddNull(field.key);
          else
            stamped.Add(field.key, value);
        },
        field.value);
  }
  trace_->Write(stamped);
}

// A bitmap from the module's own resources when it carries them (a Windows
// module), else from its folder in the resource folder.
std::shared_ptr<const IndexedImage> Host::Image(const Gauge& gauge, std::uint32_t number) {
  const std::string& module = gauge.Module();
  // Carried bitmaps are keyed by the plug-in path, "#" and the decimal number, for example
  // "x.so#8195". Resource files are keyed by their path. Elements that share a number share one
  // parsed image.
  if (auto bytes = gauge.PluginFile().File().Bitmap(number)) {
    const std::string key = gauge.PluginFile().Path().string() + "#" + std::to_string(number);
    if (const auto found = images_.find(key); found != images_.end()) return found->second;
    auto image = std::make_shared<const IndexedImage>(ParseBmp(*bytes, key));
    images_.emplace(key, image);
    return image;
  }
  const auto path = ResourcePath(options_.resource_dir, module, number);
  const auto key = path.string();
  if (const auto found = images_.find(key); found != images_.end()) return found->second;
  // Checked here so the message names the module and the number in hex, for example 0x2003,
  // together with the path.
  if (!std::filesystem::exists(path)) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%X", number);
    throw HostError(module + ": bitmap " + hex + " missing: " + key);
  }
  auto image = std::make_shared<const IndexedImage>(ReadBmp(path));
  images_.emplace(key, image);
  return image;
}

// The sharper sets are looked for in the resource folder for a Windows module
// too: it carries its 1x bitmaps only.
std::vector<SharperPicture> Host::Sharper(const Gauge& gauge, std::uint32_t number) const {
  return SharperFiles(ResourcePath(options_.resource_dir, gauge.Module(), number));
}

void Host::Lookup(ModuleVariable& variable) {
  // The identifier is recorded as read, and the old value moves to previous_value before the new
  // one is fetched.
  read_.insert(variable.identifier);
  variable.previous_value = variable.value;
  variable.value = variables_.Get(variable.identifier);
}

void Host::KeyEvent(std::uint32_t event, std::uint32_t value) {
  TraceEvent trace("key");
  if (calling_ != nullptr) trace.Add("module", calling_->Module());
  trace.Add("event", std::int64_t{event}).Add("value", std::int64_t{value});
  // Every key event is traced. Only the three events below change host state; the rest are only
  // recorded.
  Trace(std::move(trace));
  switch (event) {
    case kEventPanelLights: panel_lights_ = value != 0; break;
    case kEventPressureUp: variables_.Nudge(75, 1.0); break;
    case kEventPressureDown: variables_.Nudge(75, -1.0); break;
    default: break;
  }
}

double Host::CallAxis(ElementAxis& axis) {
  // Identifier 0 means no variable. A routine still receives the variable as it stands.
  if (axis.variable.identifier != 0) Lookup(axis.variable);
  return axis.callback != nullptr ? axis.callback(&axis.variable) : axis.variable.value;
}

void Host::UpdateElement(Gauge& gauge, ElementInfo& info) {
  ElementHeader& element = *info.element;
  ElementPicture& picture = info.picture;
  const auto trace_value = [&](const char* axis, double value) {
    TraceEvent event("value");
    event.Add("module", gauge.Module()).Add("element", std::int64_t{info.index}).Add("kind", KindName(element.kind));
    if (axis != nullptr) event.Add("axis", axis);
    event.Add("value", value);
    return event;
  };
  // One moving axis: look its variable up, call its routine, and turn the
  // result into a shift of `scale` pixels (or degrees) per unit, kept in the
  // range a picture can show. A non-finite result keeps the previous picture;
  // a zero scale keeps the axis at rest.
  using Convert = std::optional<double> (*)(double, double);
  const auto shift = [&](ElementAxis& axis, const char* name, double& picture_value, const char* field,
                         Convert convert) {
    // An axis with neither a variable nor a routine is skipped completely and not traced.
    if (axis.variable.identifier == 0 && axis.callback == nullptr) return;
    const double value = CallAxis(axis);
    // When convert returns nothing, the previous picture value is kept.
    if (axis.scale == 0.0)
      picture_value = 0.0;
    else if (const auto converted = convert(value, axis.scale))
      picture_value = *converted;
    Trace(trace_value(name, value).Add(field, picture_value));
  };

  switch (element.kind) {
    case kNeedle: {
      auto& needle = reinterpret_cast<Needle&>(element);
      if (needle.variable.identifier != 0) Lookup(needle.variable);
      const double value = needle.callback != nullptr ? needle.callback(&needle.variable) : needle.variable.value;
      // A null table becomes an empty span, whatever table_entries says.
      const std::span<const NonlinearityPoint> table(needle.table, needle.table != nullptr ? needle.table_entries : 0);
      // With no angle returned, the previous angle is kept.
      if (const auto angle = NeedleAngle(table, element.position, value)) picture.angle = *angle;
      Trace(trace_value(nullptr, value).Add("angle", picture.angle));
      break;
    }
    case kSlider: {
      auto& slider = reinterpret_cast<Slider&>(element);
      shift(slider.x, "x", picture.offset_x, "offset", AxisShift);
      shift(slider.y, "y", picture.offset_y, "offset", AxisShift);
      break;
    }
    case kIcon: {
      auto& icon = reinterpret_cast<Icon&>(element);
      if (icon.variable.identifier != 0) Lookup(icon.variable);
      const double value = icon.callback != nullptr ? icon.callback(&icon.variable) : icon.variable.value;
      // NaN keeps the previous state. Other values are clamped to 0 through state_count - 1: 5.0
      // with 3 states shows state 2.
      if (!std::isnan(value)) {
        const std::int32_t last = static_cast<std::int32_t>(std::max<std::uint32_t>(icon.state_count, 1) - 1);
        picture.state = std::clamp(TruncateToInt32(value), 0, last);
      }
      Trace(trace_value(nullptr, value).Add("state", std::int64_t{picture.state}));
      break;
    }
    case kSprite: {
      auto& sprite = reinterpret_cast<Sprite&>(element);
      shift(sprite.x, "x", picture.offset_x, "offset", AxisShift);
      shift(sprite.y, "y", picture.offset_y, "offset", AxisShift);
      shift(sprite.rotation, "rotation", picture.rotation, "rotation", AxisRotation);
      break;
    }
    default: break;
  }
}

// ---------------------------------------------------------------------------
// Loading and the lifecycle.

Gauge& Host::GaugeOf(std::string_view module) {
  for (auto& gauge : gauges_)
    if (gauge->Module() == module) return *gauge;
  // Every module-named call reports an unknown module this way.
  throw HostError("no gauge module " + std::string(module) + " is loaded");
}

void Host::CheckPending() {
  if (pending_error_.empty()) return;
  // Moved out and cleared before throwing, so the next call does not raise the same fault again.
  const std::string error = std::move(pending_error_);
  pending_error_.clear();
  throw HostError(error);
}

template <typename Routine>
void Host::Run(Gauge& gauge, Routine routine) {
  // calling_ lets the variable and key services name the module. Faults the services stored
  // surface only once the routine has returned.
  calling_ = &gauge;
  routine();
  calling_ = nullptr;
  CheckPending();
}

Gauge& Host::Load(std::string_view module, const std::filesystem::path& path) {
  const std::string name(module);
  // The name is checked and a duplicate refused before any file is opened.
  if (const auto fault = ModuleNameFault(name)) throw HostError("module name '" + name + "' " + *fault);
  for (const auto& gauge : gauges_)
    if (gauge->Module() == name) throw HostError(name + ": already loaded");
  // With no path given, the file is the plug-in folder, the module name and kPluginSuffix.
  const auto file = path.empty() ? options_.plugin_dir / (name + kPluginSuffix) : path;
  auto plugin = options_.private_copies ? OpenCopy(file)
                                        : std::make_unique<Plugin>(file, &ServiceTable, LoadOptions{options_.away_from_base});
  gauges_.push_back(std::make_unique<Gauge>(name, std::move(plugin)));
  // If starting fails, the gauge is removed and the error passed on, so a failed load leaves
  // nothing registered.
  try {
    Start(name);
  } catch (...) {
    gauges_.pop_back();
    throw;
  }
  return *gauges_.back();
}

void Host::Start(std::string_view module) {
  // The order is fixed: query, then install (which builds the element info), then initialize.
  Query(module);
  Install(module);
  Initialize(module);
}

Gauge& Host::Reload(std::string_view module, const std::filesystem::path& path) {
  const std::string name(module);
  const auto place = std::find_if(gauges_.begin(), gauges_.end(), [&](const auto& g) { return g->Module() == name; });
  if (place == gauges_.end()) throw HostError("no gauge module " + name + " is loaded");
  const auto file = path.empty() ? options_.plugin_dir / (name + kPluginSuffix) : path;
  // The new build is opened before the old one is touched, so a copy or load failure leaves the
  // old build running untouched.
  auto other = std::make_unique<Gauge>(name, OpenCopy(file));
  Gauge& old = **place;
  if (old.Mouse().Registered() || !old.Elements().empty()) Kill(name);
  // Uses the old gauge's plug-in path, so its carried bitmaps leave the cache along with its
  // resource-folder ones.
  ForgetImages(old);
  std::swap(*place, other);  // `other` is the old build now
  try {
    Start(name);
  } catch (const std::exception& error) {
    // At this point *place is the new build, so its copy's path in the message is rewritten to the
    // real file.
    const std::string why = Replaced(error.what(), (*place)->PluginFile().Path().string(), file.string());
    std::swap(*place, other);
    other.reset();
    // The old build is started afresh, because it was killed above.
    Start(name);
    throw HostError(name + ": the new build failed, the old one runs on: " + why);
  }
  return **place;
}

// The dynamic loader hands out a library it has open again for the same file
// name, even when another file has taken that name since; so a new build is
// loaded from a copy of its own, which also holds still while a build goes on
// writing the file. The copy goes once it is mapped.
std::unique_ptr<Plugin> Host::OpenCopy(const std::filesystem::path& file) {
  const TemporaryFolder scratch(std::filesystem::temp_directory_path(), "glidepanel-plugin.");
  const auto copy = scratch.Path() / file.filename();
  // The copy keeps the original file name inside a fresh scratch folder.
  if (std::error_code error; !std::filesystem::copy_file(file, copy, error))
    throw HostError(file.string() + ": cannot read the plug-in: " + error.message());
  try {
    return std::make_unique<Plugin>(copy, &ServiceTable, LoadOptions{options_.away_from_base});
  } catch (const std::exception& error) {
    // Load errors name the file the caller gave, not the scratch copy.
    throw HostError(Replaced(error.what(), copy.string(), file.string()));
  }
}

// Bitmaps read for a module are read again for its next build, which may
// come with new artwork.
void Host::ForgetImages(const Gauge& gauge) {
  // The trailing "/" stops module "A" from also dropping the entries of module "AB".
  const std::string folder = (options_.resource_dir / gauge.Module()).string() + "/";
  const std::string carried = gauge.PluginFile().Path().string() + "#";
  std::erase_if(images_, [&](const auto& entry) {
    return entry.first.starts_with(folder) || entry.first.starts_with(carried);
  });
}

void Host::Unload(std::string_view module) {
  Gauge& gauge = GaugeOf(module);
  // Kill is called only when there is something to kill; the gauge is then removed from the list.
  if (gauge.Mouse().Registered() || !gauge.Elements().empty()) Kill(module);
  std::erase_if(gauges_, [&](const auto& g) { return g.get() == &gauge; });
}

void Host::Query(std::string_view module) {
  Gauge& gauge = GaugeOf(module);
  Run(gauge, [&] { gauge.Header().query(); });
}

void Host::Install(std::string_view module, std::uint32_t parameter) {
  Gauge& gauge = GaugeOf(module);
  Run(gauge, [&] { gauge.Header().install(parameter); });
}

void Host::Initialize(std::string_view module) {
  Gauge& gauge = GaugeOf(module);
  Run(gauge, [&] { gauge.Header().initialize(); });
}

void Host::Update(std::string_view module) {
  Gauge& gauge = GaugeOf(module);
  Run(gauge, [&] { gauge.Header().update(); });
}

void Host::Draw(std::string_view module) {
  Gauge& gauge = GaugeOf(module);
  Run(gauge, [&] { gauge.Header().draw(); });
}

void Host::Generate(std::string_view module, std::uint32_t parameter) {
  Gauge& gauge = GaugeOf(module);
  Run(gauge, [&] { gauge.Header().generate(parameter); });
}

void Host::Kill(std::string_view module) {
  Gauge& gauge = GaugeOf(module);
  Run(gauge, [&] { gauge.Header().kill(); });
}

void Host::Frame(int count) {
  for (int i = 0; i < count; ++i) {
    // In each frame, every gauge is updated and then drawn in load order. The frame number then
    // rises before the clock moves by the frame period.
    for (auto& gauge : gauges_) {
      Update(gauge->Module());
      Draw(gauge->Module());
    }
    ++frame_;
    Advance(options_.frame_period_ms);
  }
}

void Host::Advance(std::uint32_t milliseconds) {
  clock_.Advance(milliseconds);
  // The tick the plug-ins see is kept in step with the virtual clock.
  glidepanel_set_tick_count(clock_.Tick());
}

void Host::SetFramePeriod(std::uint32_t milliseconds) { options_.frame_period_ms = milliseconds; }

// ---------------------------------------------------------------------------
// The mouse.

void Host::Mouse(std::string_view module, int x, int y, std::uint32_t action, int count) {
  Gauge& gauge = GaugeOf(module);
  // An unregistered gauge, a miss, or an area with no handler is ignored silently.
  if (!gauge.Mouse().Registered()) return;
  const auto hit = gauge.Mouse().ChildAt(x, y, action);
  if (!hit || hit->child->handler == nullptr) return;
  const bool repeats = (hit->child->mouse_flags & kMouseRepeat) != 0;
  // Count 3 on a repeating area gives: call, advance kRepeatDelayMs, call with the repeat bit,
  // advance kRepeatIntervalMs, call with the repeat bit. A non-repeating area is called once
  // whatever the count.
  const int calls = repeats ? std::max(count, 1) : 1;
  for (int call = 0; call < calls; ++call) {
    if (call > 0) Advance(call == 1 ? kRepeatDelayMs : kRepeatIntervalMs);
    CallHandler(gauge, *hit, x, y, call == 0 ? action : action | kMouseRepeat);
  }
}

void Host::CallHandler(Gauge& gauge, const MouseHit& hit, int x, int y, std::uint32_t flags) {
  const PixelPoint point{x, y};
  std::uint32_t returned = 0;
  // Goes through Run so faults stored by services raise after the handler returns. The click is
  // traced only then, with the handler's result and the area index.
  Run(gauge, [&] { returned = hit.child->handler(&point, flags); });
  TraceEvent event("click");
  event.Add("module", gauge.Module())
      .Add("x", std::int64_t{x})
      .Add("y", std::int64_t{y})
      .Add("flags", std::int64_t{flags})
      .Add("returned", std::int64_t{returned})
      .Add("area", std::int64_t{hit.child_index});
  Trace(std::move(event));
}

bool Host::Repeat(std::string_view module, int x, int y) {
  Gauge& gauge = GaugeOf(module);
  if (!gauge.Mouse().Registered()) return false;
  // Looked up as a left click; sends one repeat call without moving the clock. Returns false when
  // no repeating handler is hit.
  const auto hit = gauge.Mouse().ChildAt(x, y, kMouseLeftSingle);
  if (!hit || hit->child->handler == nullptr || (hit->child->mouse_flags & kMouseRepeat) == 0) return false;
  CallHandler(gauge, *hit, x, y, kMouseLeftSingle | kMouseRepeat);
  return true;
}

void Host::Click(std::string_view module, int x, int y, MouseButton button) {
  // The right button uses the host's own action bit defined above.
  Mouse(module, x, y, button == MouseButton::kLeft ? kMouseLeftSingle : kMouseRightSingle, 1);
}

void Host::Hold(std::string_view module, int x, int y, int count) { Mouse(module, x, y, kMouseLeftSingle, count); }

void Host::Hover(std::string_view module, int x, int y) {
  Gauge& gauge = GaugeOf(module);
  // An unregistered gauge reports tooltip 0. An unknown number is traced with a null text.
  const std::uint32_t tooltip = gauge.Mouse().Registered() ? gauge.Mouse().TooltipAt(x, y) : 0;
  TraceEvent event("tooltip");
  event.Add("module", gauge.Module()).Add("x", std::int64_t{x}).Add("y", std::int64_t{y}).Add("tooltip", std::int64_t{tooltip});
  if (const char* text = TooltipText(tooltip))
    event.Add("text", text);
  else
    event.AddNull("text");
  Trace(std::move(event));
}

const char* TooltipText(std::uint32_t tooltip) {
  switch (tooltip) {
    case 0xA001: return "Altimeter";
    case 0xA01A: return "Yaw string";
    case 0xA034: return "Altimeter setting (millibars)";
    case 0xA302: return "Airspeed (km/h)";
    case 0xA306: return "Variometer";
    case 0xA51C: return "Acceleration (g)";
    // Any tooltip number not listed has no text.
    default: return nullptr;
  }
}

}  // namespace glidepanel
