// The page that shows a flight: one self-contained index.html beside the
// animation, the stills and the data files, with the plots drawn as inline SVG
// so it opens from the folder in any browser, without scripts or a network.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace glidepanel {

struct ReportLine {
  std::string key;
  std::string value;
};

// A picture beside the page, taken at `time` seconds into the flight.
struct ReportStill {
  std::string file;
  std::string caption;
  double time = 0.0;
};

struct PlotPoint {
  double t = 0.0;  // seconds into the flight; the time axis reads them as m:ss
  double y = 0.0;
};

struct PlotSeries {
  std::string name;
  std::string colour;  // any CSS colour
  bool dashed = false;
  // In time order. A point whose time or value is not finite breaks the line.
  std::vector<PlotPoint> points;
};

struct Plot {
  std::string title;
  std::string x_label = "time (m:ss)";
  std::string y_label;  // with its unit: "altitude (m)"
  std::vector<PlotSeries> series;
};

struct ReportFile {
  std::string file;
  std::string description;
};

// File names are relative to the page's folder.
struct Report {
  std::string title;
  std::vector<ReportLine> summary;
  std::string animation;  // empty: none
  std::vector<ReportStill> stills;
  std::vector<Plot> plots;
  // The data a flight leaves beside its page. The page's list of files
  // holds the animation and the stills first, then these.
  std::vector<ReportFile> files{{"trace.jsonl", "every call the gauges made, one JSON object a line"},
                                {"flight.csv", "the flight, one row per sample"},
                                {"TQ-417.DAT", "the variometer's state file"}};
};

// Writes dir/index.html; the file appears only when complete (it is written
// as index.html.partial and renamed). Throws std::runtime_error naming the
// file: when it cannot be written, or a file name is absolute or leaves the
// folder.
void WriteReport(const std::filesystem::path& dir, const Report& report);

// The pieces of the page, for the tests.

// Text made safe for HTML elements and attribute values.
std::string EscapeHtml(std::string_view text);

// The distance between axis ticks for values from `low` to `high`: 1, 2 or 5
// times a power of ten, the smallest that gives at most `max_intervals` steps.
double TickStep(double low, double high, int max_intervals = 8);

// The distance between ticks on a time axis, in seconds: a step a clock
// reads in round figures (1, 2, 5, 10, 15 or 30 seconds or minutes, 1, 2 or 3
// hours, then 1, 2 or 5 times a power of ten hours), the smallest that gives
// at most `max_intervals` steps; below a second, as TickStep.
double TimeTickStep(double low, double high, int max_intervals = 12);

// `seconds` as a clock reads it, minutes and seconds with `decimals` (0 to 3)
// places: "1:05.0" for 65 s at 1; "-" for a time no flight lasts (not finite,
// or beyond 1e9 s).
std::string ClockTime(double seconds, int decimals);

// At most `max_points` (at least 4) of `points`, all finite, that draw the
// same line at plot resolution: the first and the last, and the lowest and
// highest of each run of neighbours in between, in their order.
std::vector<PlotPoint> Decimate(const std::vector<PlotPoint>& points, std::size_t max_points);

// One plot as an <svg> element.
std::string PlotSvg(const Plot& plot);

}  // namespace glidepanel
