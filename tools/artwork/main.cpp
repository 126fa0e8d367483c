// artwork: paints every gauge bitmap and writes it into the resource folders.
//
//   artwork [--out DIR] [--panels DIR] [--preview DIR] [--zoom N] [--backdrop RRGGBB] [--only MODULE]...
//
// --out      resource folder to write <Module>/<hex>.bmp into (default: the source tree's)
// --panels   folder for the default panel's backgrounds (default: the source tree's panels/glider)
// --preview  also write each reduced picture as <Module>-<hex>.png (<Module>-<hex>@2x.png, ...) for looking at
// --zoom     enlarge the previews N times, pixel for pixel
// --backdrop show transparent pixels in the previews in this colour instead of black
// --only     paint only this module's pictures (may be repeated); "panel" for the backgrounds
//
// Every picture is painted three times from the same drawing: the 1x bitmap
// the gauge is built on (<Module>/<hex>.bmp, compiled into the .gau files),
// and sharper sets two and three times as large in the folders 2x/ and 3x/
// beside it (<Module>/2x/<hex>.bmp, <Module>/3x/<hex>.bmp), which the bench
// host draws from when it shows a gauge larger than 1:1. Their pixel (x, y)
// covers 1x pixel (x / 2, y / 2), (x / 3, y / 3): the gauges' positions and
// pivots stay in 1x pixels. The panel backgrounds get the same sets
// (panels/glider/2x/main.png, ...).
#include <cairo.h>

#include <charconv>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "artwork.h"
#include "bmp_writer.h"
#include "paint.h"
#include "palette.h"

namespace artwork {

namespace {
std::vector<AddPictures>& Sources() {
  static std::vector<AddPictures> sources;
  return sources;
}
}  // namespace

PictureSource::PictureSource(AddPictures add) { Sources().push_back(add); }
const std::vector<AddPictures>& PictureSources() { return Sources(); }

}  // namespace artwork

namespace {

using artwork::IndexedPicture;
using artwork::Picture;
using artwork::Rgb;

struct Options {
  std::filesystem::path out = GLIDEPANEL_RESOURCE_DIR;
  std::filesystem::path panels = GLIDEPANEL_PANEL_DIR;
  std::filesystem::path preview;
  int zoom = 1;
  Rgb backdrop{0, 0, 0};
  std::set<std::string> only;
};

constexpr const char* kUsage =
    "usage: artwork [--out DIR] [--panels DIR] [--preview DIR] [--zoom N] [--backdrop RRGGBB] [--only MODULE]...\n";

Options ParseOptions(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      std::exit(0);
    }
    if (i + 1 >= argc) throw std::invalid_argument("option " + arg + " needs a value");
    const std::string value = argv[++i];
    if (arg == "--out") {
      options.out = value;
    } else if (arg == "--panels") {
      options.panels = value;
    } else if (arg == "--preview") {
      options.preview = value;
    } else if (arg == "--zoom") {
      const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), options.zoom);
      if (error != std::errc{} || end != value.data() + value.size() || options.zoom < 1 || options.zoom > 16) {
        throw std::invalid_argument("--zoom wants a whole number from 1 to 16, not '" + value + "'");
      }
    } else if (arg == "--backdrop") {
      unsigned rgb = 0;
      const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), rgb, 16);
      if (value.size() != 6 || error != std::errc{} || end != value.data() + value.size()) {
        throw std::invalid_argument("--backdrop wants six hex digits RRGGBB, not '" + value + "'");
      }
      options.backdrop = {static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>((rgb >> 8) & 0xFF),
                          static_cast<std::uint8_t>(rgb & 0xFF)};
    } else if (arg == "--only") {
      options.only.insert(value);
    } else {
      throw std::invalid_argument("unknown option " + arg);
    }
  }
  return options;
}

std::string Hex(std::uint32_t number) {
  char text[16];
  std::snprintf(text, sizeof text, "%x", number);
  return text;
}

IndexedPicture Paint(const Picture& picture, int zoom) {
  cairo_surface_t* surface = artwork::ZoomedSurface(CAIRO_FORMAT_ARGB32, picture.width, picture.height, zoom);
  cairo_t* cr = artwork::ZoomedContext(surface);
  picture.paint(cr);
  const cairo_status_t status = cairo_status(cr);
  cairo_destroy(cr);
  cairo_surface_flush(surface);
  if (status != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    throw std::runtime_error(std::string("painting failed: ") + cairo_status_to_string(status));
  }
  const int width = picture.width * zoom, height = picture.height * zoom;
  const unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  std::vector<std::uint32_t> pixels;
  pixels.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  for (int y = 0; y < height; ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
    pixels.insert(pixels.end(), row, row + width);
  }
  cairo_surface_destroy(surface);
  return artwork::Quantise(width, height, pixels, picture.exact_colours);
}

void WritePreview(const IndexedPicture& picture, const Options& options, const std::filesystem::path& path) {
  const int zoom = options.zoom;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, picture.width * zoom, picture.height * zoom);
  unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  for (int y = 0; y < picture.height * zoom; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
    for (int x = 0; x < picture.width * zoom; ++x) {
      const std::size_t i = static_cast<std::size_t>(y / zoom) * static_cast<std::size_t>(picture.width) + static_cast<std::size_t>(x / zoom);
      const Rgb c = picture.indices[i] == 0 ? options.backdrop : picture.palette[picture.indices[i]];
      row[x] = static_cast<std::uint32_t>(c.r) << 16 | static_cast<std::uint32_t>(c.g) << 8 | c.b;
    }
  }
  cairo_surface_mark_dirty(surface);
  const cairo_status_t status = cairo_surface_write_to_png(surface, path.c_str());
  cairo_surface_destroy(surface);
  if (status != CAIRO_STATUS_SUCCESS) throw std::runtime_error(path.string() + ": " + cairo_status_to_string(status));
}

// The picture painted `zoom` times larger, into its set's folder.
void WritePicture(const Picture& picture, int zoom, const Options& options) {
  const std::string set = artwork::SetFolder(zoom);
  const std::string name = picture.module + "/" + set + Hex(picture.number);
  IndexedPicture indexed;
  try {
    indexed = Paint(picture, zoom);
  } catch (const std::exception& e) {
    throw std::runtime_error(name + ": " + e.what());
  }
  const std::filesystem::path folder = options.out / picture.module / set;
  std::filesystem::create_directories(folder);
  artwork::WriteBmp(indexed, folder / (Hex(picture.number) + ".bmp"));
  if (!options.preview.empty()) {
    const std::string suffix = zoom == 1 ? "" : "@" + std::to_string(zoom) + "x";
    WritePreview(indexed, options, options.preview / (picture.module + "-" + Hex(picture.number) + suffix + ".png"));
  }
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const Options options = ParseOptions(argc, argv);
    artwork::Registry registry;
    for (const artwork::AddPictures add : artwork::PictureSources()) add(registry);

    constexpr std::string_view kPanel = "panel";
    std::set<std::string> modules{std::string(kPanel)};
    for (const Picture& picture : registry.Pictures()) modules.insert(picture.module);
    for (const std::string& name : options.only) {
      if (!modules.contains(name)) throw std::invalid_argument("--only: no module named " + name);
    }
    if (!options.preview.empty()) std::filesystem::create_directories(options.preview);

    int written = 0;
    for (const Picture& picture : registry.Pictures()) {
      if (!options.only.empty() && !options.only.contains(picture.module)) continue;
      for (const int zoom : artwork::kZooms) {
        WritePicture(picture, zoom, options);
        ++written;
      }
    }
    std::printf("artwork: wrote %d bitmaps into %s\n", written, options.out.c_str());
    if (options.only.empty() || options.only.contains(std::string(kPanel))) {
      const int backgrounds = artwork::WritePanelBackgrounds(options.panels);
      std::printf("artwork: wrote %d panel backgrounds into %s\n", backgrounds, options.panels.c_str());
    }
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "artwork: %s\n", e.what());
    return 1;
  }
}
