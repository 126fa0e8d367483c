/*
 * Builds a flight's report page as one HTML string and writes it to disk. WriteReport calls Page,
 * which adds the summary, the animation, the stills, one PlotSvg per plot and the file list,
 * passing every file name through LinkTarget. PlotSvg gathers the finite points' bounds, fits
 * ticks with TickStep and TimeTickStep, lays out the legend, then draws each series. Each series
 * is split by Runs at non-finite points and thinned by Decimate. The page is complete in memory
 * before any file is opened, so a rejected file name throws before anything is written.
 */
#include "report.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <string>
#include <stdexcept>
#include <system_error>

namespace glidepanel {
namespace {

// A polyline of more points than this is finer than the plot's pixels.
constexpr std::size_t kMaxPolylinePoints = 1500;

// The plot's drawing, in SVG user units; the browser scales it to the width.
constexpr double kPlotWidth = 1000.0;
// The left margin holds the value tick labels, which end 8 units left of this edge.
constexpr double kPlotLeft = 78.0;
constexpr double kPlotRight = kPlotWidth - 24.0;
// The plot area's height is fixed. The total height grows only with the number of legend rows.
constexpr double kPlotAreaHeight = 250.0;
constexpr double kFontSize = 13.0;
constexpr double kCharWidth = 7.4;  // an average glyph of the page's sans-serif at kFontSize
// Each extra legend row moves the plot area down by this much.
constexpr double kLegendRowHeight = 20.0;

// Fixed-point text with exactly `decimals` places, for example Number(2.345, 1) gives "2.3". The
// 64-byte buffer truncates rather than overflows.
std::string Number(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

// Every SVG coordinate is written with one decimal.
std::string Coordinate(double value) { return Number(value, 1); }

// The tick intervals from tick number `first` to `last`; a range beyond what
// doubles subtract gets a few rather than a runaway loop.
int Intervals(double first, double last) {
  // For example, ticks 3 to 7 give 4 intervals. The count is capped at 20, and a non-positive span
  // gives 0, so the caller draws just the first tick.
  const double count = last - first;
  return count > 0.0 ? static_cast<int>(std::min(count, 20.0)) : 0;
}

// A tick's label: with enough decimals to tell ticks `step` apart, and in
// powers of ten where the digits would run long.
std::string TickLabel(double value, double step) {
  // Steps this large would print long runs of zeros in fixed notation, so %g shortens them.
  if (step >= 1e7) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", value);
    return text;
  }
  // A step of 0.1 gives ceil(1 - 1e-9) = 1 decimal. The small subtraction keeps log10 rounding
  // from asking for a second decimal. Steps of 1 or more get none.
  return Number(value, step >= 1.0 ? 0 : static_cast<int>(std::ceil(-std::log10(step) - 1e-9)));
}

// A file name as a link target: relative to the page, percent-encoded where
// a character would end or change the URL.
std::string LinkTarget(const std::filesystem::path& page, const std::string& file) {
  const std::filesystem::path name(file);
  // Any ".." component counts, even in the middle, as in "a/../../b".
  const bool leaves = std::any_of(name.begin(), name.end(), [](const std::filesystem::path& part) { return part == ".."; });
  // An empty name, an absolute path or a name with a drive or root prefix is refused along with
  // ".." paths.
  if (file.empty() || name.is_absolute() || name.has_root_name() || leaves)
    throw std::runtime_error(page.string() + ": the file name '" + file + "' is not a file in the page's folder");
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : file) {
    const auto byte = static_cast<unsigned char>(c);
    // Letters, digits and -._~/ pass unchanged, so subfolder paths still work as links.
    if (std::isalnum(byte) != 0 || std::strchr("-._~/", c) != nullptr) {
      out += c;
    } else {
      out += '%';
      // Each other byte becomes %XY from its two hex digits, so a space becomes %20. A multibyte
      // UTF-8 character becomes one escape per byte.
      out += kHex[byte >> 4];
      out += kHex[byte & 0xF];
    }
  }
  return out;
}

// A tick's label on the time axis: as a clock reads it, with the places
// that tell ticks `step` apart; as a plain number where no clock would do.
std::string TimeTickLabel(double value, double step) {
  constexpr double kFinestClockStep = 1e-3;
  // Steps finer than a millisecond, and values that ClockTime would print as "-", are labelled as
  // plain numbers instead.
  if (step < kFinestClockStep || !(std::abs(value) <= 1e9)) return TickLabel(value, step);
  // This uses the same decimals rule as TickLabel, so a 0.5 s step shows one decimal, as in
  // "0:01.5".
  return ClockTime(value, step >= 1.0 ? 0 : static_cast<int>(std::ceil(-std::log10(step) - 1e-9)));
}

struct Range {
  // The bounds start inverted, so the first Include sets both, and a range that gets no value
  // stays low > high.
  double low = std::numeric_limits<double>::infinity();
  double high = -std::numeric_limits<double>::infinity();
  void Include(double v) {
    low = std::min(low, v);
    high = std::max(high, v);
  }
  // An empty range or a single value gets room around it.
  void Open() {
    // With no finite point at all, the axis shows 0 to 1.
    if (low > high) {
      low = 0.0;
      high = 1.0;
    } else if (low == high) {
      low -= 1.0;
      high += 1.0;
    }
  }
};

// A point counts only if both its time and its value are finite. This decides both the bounds and
// where lines break.
bool Finite(const PlotPoint& p) { return std::isfinite(p.t) && std::isfinite(p.y); }

// The stretches of a series between points that are not numbers.
std::vector<std::vector<PlotPoint>> Runs(const std::vector<PlotPoint>& points) {
  // Starting with one empty run means the first finite point has a run to join.
  std::vector<std::vector<PlotPoint>> runs(1);
  for (const PlotPoint& p : points) {
    if (Finite(p)) {
      runs.back().push_back(p);
    } else if (!runs.back().empty()) {
      runs.emplace_back();
    }
  }
  // This removes the trailing empty run, left when the series ends in non-finite points or has no
  // finite point.
  if (runs.back().empty()) runs.pop_back();
  return runs;
}

struct LegendItem {
  const PlotSeries* series;
  double x, y;
};

// The same dash pattern is used for the series line and its legend sample.
std::string DashAttribute(bool dashed) { return dashed ? R"( stroke-dasharray="7 4")" : ""; }

}  // namespace

std::string EscapeHtml(std::string_view text) {
  std::string out;
  // The output is at least as long as the input, so reserving that much covers the usual case of
  // no escapes.
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

// For example, 0 to 100 with 8 intervals gives half_span 50 and rough 12.5, so the decade is 10.
// Factor 1 needs 10 intervals, which is too many, and factor 2 needs 5, so the result is 20.
double TickStep(double low, double high, int max_intervals) {
  // Halves, so that a range across most of the doubles does not overflow.
  const double half_span = high / 2.0 - low / 2.0;
  // An empty, inverted or non-finite span, or no intervals allowed, falls back to a step of 1.
  if (!(half_span > 0.0) || !std::isfinite(half_span) || max_intervals < 1) return 1.0;
  // The decade just below span / max_intervals, then the first of 1, 2, 5, 10
  // times it that fits.
  const double rough = half_span / max_intervals * 2.0;
  // floor(log10) of the rough step picks the power of ten at or below it, for example 10 for 12.5.
  const double decade = std::pow(10.0, std::floor(std::log10(rough)));
  for (const double factor : {1.0, 2.0, 5.0}) {
    const double step = factor * decade;
    // The relative tolerance lets a step that fits exactly, despite rounding, count as fitting.
    if (half_span / step * 2.0 <= max_intervals * (1.0 + 1e-9)) return step;
  }
  // If 1, 2 and 5 all give too many intervals, the next decade always fits, because the decade is
  // at most the rough step.
  return 10.0 * decade;
}

double TimeTickStep(double low, double high, int max_intervals) {
  const double half_span = high / 2.0 - low / 2.0;
  if (!(half_span > 0.0) || !std::isfinite(half_span) || max_intervals < 1) return 1.0;
  const double decimal = TickStep(low, high, max_intervals);
  // Sub-second spans keep the decimal step, because clock figures begin at whole seconds.
  if (decimal < 1.0) return decimal;
  constexpr double kClockSteps[] = {1, 2, 5, 10, 15, 30, 60, 120, 300, 600, 900, 1800, 3600, 7200, 10800};
  // For example, 0 to 600 s with 12 intervals gives a decimal step of 50. That is at least 1, so
  // the clock list is tried. 30 gives 20 intervals, and 60 gives 10, so the step is 60.
  for (const double step : kClockSteps)
    if (half_span / step * 2.0 <= max_intervals * (1.0 + 1e-9)) return step;
  constexpr double kHour = 3600.0;
  // Beyond 3 hours per step, the decimal rule runs in hours and is scaled back to seconds.
  return kHour * TickStep(low / kHour, high / kHour, max_intervals);
}

std::string ClockTime(double seconds, int decimals) {
  // The 1e9 limit also keeps the rounded count within long long at the largest scale.
  if (!std::isfinite(seconds) || std::abs(seconds) > 1e9) return "-";
  decimals = std::clamp(decimals, 0, 3);
  long long scale = 1;
  for (int i = 0; i < decimals; ++i) scale *= 10;
  // Rounding the magnitude once, in the finest unit, lets a carry reach the minutes. For example,
  // 59.96 s at 1 decimal is 600 tenths, which gives "1:00.0".
  const long long units = std::llround(std::abs(seconds) * static_cast<double>(scale));
  const long long minute = 60 * scale;
  char text[64];
  // The sign needs a non-zero rounded value, so -0.04 s at 1 decimal prints "0:00.0" and not
  // "-0:00.0".
  std::snprintf(text, sizeof text, "%s%lld:%02lld", seconds < 0.0 && units != 0 ? "-" : "", units / minute, units % minute / scale);
  std::string out = text;
  if (decimals > 0) {
    const std::string fraction = std::to_string(units % scale);  // fewer than `decimals` digits
    // The fraction is zero-padded on the left, so at 3 decimals 7 milliseconds prints ".007".
    out += "." + std::string(static_cast<std::size_t>(decimals) - fraction.size(), '0') + fraction;
  }
  return out;
}

std::vector<PlotPoint> Decimate(const std::vector<PlotPoint>& points, std::size_t max_points) {
  // A floor of 4 leaves at least one bucket of two points between the ends.
  max_points = std::max<std::size_t>(max_points, 4);
  // A series that already fits is returned as a copy, untouched.
  if (points.size() <= max_points) return points;
  // The points between the ends fall into buckets of neighbours; each bucket
  // gives its lowest and its highest point, so no peak of the line is lost.
  const std::size_t inner = points.size() - 2;
  // Each bucket gives at most two points, so the output is at most 2 + 2 × buckets ≤ max_points.
  // Input longer than max_points has more than two inner points per bucket.
  const std::size_t buckets = (max_points - 2) / 2;
  std::vector<PlotPoint> out;
  out.reserve(max_points);
  out.push_back(points.front());
  for (std::size_t b = 0; b < buckets; ++b) {
    // Integer division spreads the inner points evenly. For example, 10 points with a limit of 6
    // give inner 8 and 2 buckets, covering indices 1 to 4 and 5 to 8.
    const std::size_t begin = 1 + b * inner / buckets;
    const std::size_t end = 1 + (b + 1) * inner / buckets;
    std::size_t lowest = begin;
    std::size_t highest = begin;
    for (std::size_t i = begin + 1; i < end; ++i) {
      if (points[i].y < points[lowest].y) lowest = i;
      if (points[i].y > points[highest].y) highest = i;
    }
    // The lower index goes first, so the output stays in time order. A flat bucket gives one
    // point.
    out.push_back(points[std::min(lowest, highest)]);
    if (lowest != highest) out.push_back(points[std::max(lowest, highest)]);
  }
  out.push_back(points.back());
  return out;
}

std::string PlotSvg(const Plot& plot) {
  // All series share the same two axes, so the bounds cover every finite point of every series.
  Range xs, ys;
  for (const PlotSeries& series : plot.series)
    for (const PlotPoint& p : series.points)
      if (Finite(p)) {
        xs.Include(p.t);
        ys.Include(p.y);
      }
  xs.Open();
  ys.Open();

  // The value axis starts and ends on a tick; the time axis spans the flight.
  const double y_step = TickStep(ys.low, ys.high);
  // The tolerance stops a bound that lies on a tick, but rounds just past it, from gaining a whole
  // extra step.
  ys.low = std::floor(ys.low / y_step + 1e-9) * y_step;
  ys.high = std::ceil(ys.high / y_step - 1e-9) * y_step;
  // The time axis is not widened to ticks, so the line runs from edge to edge. Its ticks fall only
  // inside the flight's span.
  const double x_step = TimeTickStep(xs.low, xs.high);

  // The legend runs under the title, in as many rows as it needs.
  std::vector<LegendItem> legend;
  double legend_x = kPlotLeft;
  double legend_y = 48.0;
  for (const PlotSeries& series : plot.series) {
    // The estimated width is the 24-unit sample line and its gap, the name at an average glyph
    // width, and spacing after it.
    const double width = 30.0 + kCharWidth * static_cast<double>(series.name.size()) + 22.0;
    // A row wraps only if it already holds an item, so a name wider than the plot still gets a row
    // of its own.
    if (legend_x > kPlotLeft && legend_x + width > kPlotRight) {
      legend_x = kPlotLeft;
      legend_y += kLegendRowHeight;
    }
    legend.push_back({&series, legend_x, legend_y});
    legend_x += width;
  }
  // The plot area begins below the last legend row, so more rows push the whole plot down and make
  // it taller.
  const double top = legend_y + 18.0;
  const double bottom = top + kPlotAreaHeight;
  // The 50 units below the plot area hold the time tick labels and the x-axis label.
  const double height = bottom + 50.0;

  // Where a value falls between the ends of its axis, 0 to 1; in halves, as
  // in TickStep.
  const auto fraction = [](double v, const Range& range) { return (v / 2.0 - range.low / 2.0) / (range.high / 2.0 - range.low / 2.0); };
  const auto x_of = [&](double t) { return kPlotLeft + fraction(t, xs) * (kPlotRight - kPlotLeft); };
  // SVG's y runs downward, so higher values are drawn closer to top.
  const auto y_of = [&](double y) { return bottom - fraction(y, ys) * (bottom - top); };

  // Only the viewBox is given, so CSS sets the drawn width and the height follows from the aspect
  // ratio.
  std::string svg = R"(<svg class="plot" xmlns="http://www.w3.org/2000/svg" viewBox="0 0 )" + Coordinate(kPlotWidth) + " " +
                    Coordinate(height) + R"(" role="img" font-size=")" + Number(kFontSize, 0) + "\">\n";
  svg += "<title>" + EscapeHtml(plot.title) + "</title>\n";
  svg += R"(<text class="plot-title" x=")" + Coordinate(kPlotLeft) + R"(" y="24">)" + EscapeHtml(plot.title) + "</text>\n";

  // Grid and tick labels.
  svg += "<g class=\"grid\">\n";
  // Value ticks run from the rounded bounds, which already sit on ticks after the flooring and
  // ceiling above.
  const double y_first = std::round(ys.low / y_step);
  for (int i = 0; i <= Intervals(y_first, std::round(ys.high / y_step)); ++i) {
    const double value = (y_first + i) * y_step;
    const std::string y = Coordinate(y_of(value));
    svg += R"(<line x1=")" + Coordinate(kPlotLeft) + R"(" x2=")" + Coordinate(kPlotRight) + R"(" y1=")" + y + R"(" y2=")" + y + "\"/>";
    svg += R"(<text x=")" + Coordinate(kPlotLeft - 8.0) + R"(" y=")" + y + R"(" text-anchor="end" dominant-baseline="middle">)" +
           TickLabel(value, y_step) + "</text>\n";
  }
  // Time ticks are rounded inward, so no tick is drawn outside the frame.
  const double x_first = std::ceil(xs.low / x_step - 1e-9);
  for (int i = 0; i <= Intervals(x_first, std::floor(xs.high / x_step + 1e-9)); ++i) {
    const double value = (x_first + i) * x_step;
    const std::string x = Coordinate(x_of(value));
    svg += R"(<line x1=")" + x + R"(" x2=")" + x + R"(" y1=")" + Coordinate(top) + R"(" y2=")" + Coordinate(bottom) + "\"/>";
    svg += R"(<text x=")" + x + R"(" y=")" + Coordinate(bottom + 20.0) + R"(" text-anchor="middle">)" + TimeTickLabel(value, x_step) +
           "</text>\n";
  }
  svg += "</g>\n";
  svg += R"(<rect class="frame" x=")" + Coordinate(kPlotLeft) + R"(" y=")" + Coordinate(top) + R"(" width=")" +
         Coordinate(kPlotRight - kPlotLeft) + R"(" height=")" + Coordinate(bottom - top) + "\"/>\n";
  svg += R"(<text class="axis-label" x=")" + Coordinate((kPlotLeft + kPlotRight) / 2.0) + R"(" y=")" + Coordinate(height - 8.0) +
         R"(" text-anchor="middle">)" + EscapeHtml(plot.x_label) + "</text>\n";
  const std::string label_y = Coordinate((top + bottom) / 2.0);
  svg += R"(<text class="axis-label" x="18" y=")" + label_y + R"(" text-anchor="middle" transform="rotate(-90 18 )" + label_y + ")\">" +
         EscapeHtml(plot.y_label) + "</text>\n";

  // The series, each run of numbers one polyline, thinned to the plot's
  // resolution: a run gets its share of the series' points.
  for (const PlotSeries& series : plot.series) {
    // This counts the series' finite points, which is the total that the runs share. It is zero
    // only when Runs gives nothing, so the division below is never reached with zero.
    const auto finite = static_cast<std::size_t>(std::count_if(series.points.begin(), series.points.end(), Finite));
    const std::string style = R"( fill="none" stroke=")" + EscapeHtml(series.colour) + R"(" stroke-width="1.8" stroke-linejoin="round")" +
                              DashAttribute(series.dashed);
    for (const std::vector<PlotPoint>& run : Runs(series.points)) {
      // For example, a run holding a quarter of the series gets 375 points. A tiny share still
      // keeps at least 4, from Decimate's floor.
      const std::size_t budget = kMaxPolylinePoints * run.size() / finite;
      std::string coordinates;
      for (const PlotPoint& p : Decimate(run, budget)) {
        if (!coordinates.empty()) coordinates += ' ';
        coordinates += Coordinate(x_of(p.t)) + "," + Coordinate(y_of(p.y));
      }
      // Each run becomes a separate polyline, so the line breaks across non-finite points instead
      // of joining them.
      svg += "<polyline" + style + R"( points=")" + coordinates + "\"/>\n";
    }
  }

  svg += "<g class=\"legend\">\n";
  // The legend is drawn last, from positions worked out before the plot area's top was known.
  for (const LegendItem& item : legend) {
    const std::string y = Coordinate(item.y);
    svg += R"(<line x1=")" + Coordinate(item.x) + R"(" x2=")" + Coordinate(item.x + 24.0) + R"(" y1=")" + y + R"(" y2=")" + y +
           R"(" stroke=")" + EscapeHtml(item.series->colour) + R"(" stroke-width="2.5")" + DashAttribute(item.series->dashed) + "/>";
    svg += R"(<text x=")" + Coordinate(item.x + 30.0) + R"(" y=")" + y + R"(" dominant-baseline="middle">)" + EscapeHtml(item.series->name) +
           "</text>\n";
  }
  svg += "</g>\n</svg>\n";
  return svg;
}

namespace {

// The page's only style sheet, inlined so that the page needs no other file. The svg.plot rules
// style the classes that PlotSvg writes.
constexpr std::string_view kStyle = R"(
:root { --ink: #1d232a; --muted: #5b6570; --line: #d9dee3; --page: #eef1f4; --card: #ffffff; --panel: #15191e; }
* { box-sizing: border-box; }
body { margin: 0; background: var(--page); color: var(--ink); font: 15px/1.45 "DejaVu Sans", "Segoe UI", Helvetica, Arial, sans-serif; }
header { background: linear-gradient(#232a31, var(--panel)); color: #eef2f5; padding: 22px 32px 18px; border-bottom: 3px solid #3a8fd6; }
header h1 { margin: 0 0 12px; font-size: 24px; font-weight: 600; letter-spacing: 0.01em; }
.summary { display: flex; flex-wrap: wrap; gap: 8px 28px; margin: 0; }
.summary div { display: flex; gap: 8px; }
.summary dt { color: #9fb0c0; }
.summary dd { margin: 0; font-weight: 600; font-variant-numeric: tabular-nums; }
main { max-width: 1240px; margin: 0 auto; padding: 20px 24px 40px; }
section { background: var(--card); border: 1px solid var(--line); border-radius: 8px; padding: 16px 20px 20px; margin-bottom: 20px; }
h2 { margin: 0 0 12px; font-size: 17px; font-weight: 600; }
.animation { background: var(--panel); border-color: var(--panel); text-align: center; padding: 16px; }
.animation img { max-width: 100%; height: auto; display: inline-block; }
.stills { display: grid; grid-template-columns: repeat(auto-fill, minmax(280px, 1fr)); gap: 16px; }
figure { margin: 0; }
.stills img { width: 100%; height: auto; display: block; background: var(--panel); border-radius: 4px; }
figcaption { margin-top: 6px; color: var(--muted); font-size: 14px; }
figcaption .time { color: var(--ink); font-weight: 600; font-variant-numeric: tabular-nums; margin-right: 6px; }
svg.plot { width: 100%; height: auto; display: block; margin-bottom: 12px; font-family: inherit; }
svg.plot .plot-title { font-size: 15px; font-weight: 600; fill: var(--ink); }
svg.plot text { fill: var(--muted); }
svg.plot .grid line { stroke: #e6e9ed; stroke-width: 1; }
svg.plot .frame { fill: none; stroke: #9aa4ae; stroke-width: 1; }
svg.plot .axis-label { fill: var(--ink); }
svg.plot .legend text { fill: var(--ink); }
.files { margin: 0; padding-left: 20px; }
.files a { font-family: "DejaVu Sans Mono", Consolas, monospace; color: #1f6fb2; }
.files span { color: var(--muted); margin-left: 10px; }
)";

// Every file beside the page: the animation, the stills, then the data.
std::vector<ReportFile> Files(const Report& report) {
  std::vector<ReportFile> files;
  // Entries are added in a fixed order: the animation, then each still with its clock time and
  // caption, then the report's own data files.
  if (!report.animation.empty()) files.push_back({report.animation, "the panel through the flight, an animated WebP"});
  for (const ReportStill& still : report.stills)
    files.push_back({still.file, "the panel at " + ClockTime(still.time, 1) + (still.caption.empty() ? "" : ": " + still.caption)});
  files.insert(files.end(), report.files.begin(), report.files.end());
  return files;
}

std::string Page(const std::filesystem::path& page, const Report& report) {
  std::string html = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
  html += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
  // The title is escaped in both places, and the style is copied in verbatim.
  html += "<title>" + EscapeHtml(report.title) + "</title>\n<style>" + std::string(kStyle) + "</style>\n</head>\n<body>\n";

  html += "<header>\n<h1>" + EscapeHtml(report.title) + "</h1>\n";
  if (!report.summary.empty()) {
    html += "<dl class=\"summary\">\n";
    for (const ReportLine& line : report.summary)
      html += "<div><dt>" + EscapeHtml(line.key) + "</dt><dd>" + EscapeHtml(line.value) + "</dd></div>\n";
    html += "</dl>\n";
  }
  html += "</header>\n<main>\n";

  // Each section appears only when it has content. An empty animation name means there is no
  // animation.
  if (!report.animation.empty())
    html += "<section class=\"animation\"><img src=\"" + LinkTarget(page, report.animation) + "\" alt=\"" +
            EscapeHtml("The panel through the flight: " + report.title) + "\"></section>\n";

  if (!report.stills.empty()) {
    html += "<section>\n<h2>Stills</h2>\n<div class=\"stills\">\n";
    for (const ReportStill& still : report.stills) {
      // The same encoded target serves as both the image and its link, so a click opens the full
      // picture.
      html += "<figure><a href=\"" + LinkTarget(page, still.file) + "\"><img src=\"" + LinkTarget(page, still.file) + "\" alt=\"" +
              EscapeHtml(still.caption) + "\" loading=\"lazy\"></a>";
      html += "<figcaption><span class=\"time\">" + ClockTime(still.time, 1) + "</span>" + EscapeHtml(still.caption) + "</figcaption></figure>\n";
    }
    html += "</div>\n</section>\n";
  }

  if (!report.plots.empty()) {
    html += "<section>\n<h2>Plots</h2>\n";
    for (const Plot& plot : report.plots) html += PlotSvg(plot);
    html += "</section>\n";
  }

  // Every file link goes through LinkTarget. A bad name in report.files throws here, like a bad
  // still or animation name.
  const std::vector<ReportFile> files = Files(report);
  if (!files.empty()) {
    html += "<section>\n<h2>Files</h2>\n<ul class=\"files\">\n";
    for (const ReportFile& file : files) {
      html += "<li><a href=\"" + LinkTarget(page, file.file) + "\">" + EscapeHtml(file.file) + "</a>";
      if (!file.description.empty()) html += " <span>" + EscapeHtml(file.description) + "</span>";
      html += "</li>\n";
    }
    html += "</ul>\n</section>\n";
  }
  html += "</main>\n</body>\n</html>\n";
  return html;
}

}  // namespace

void WriteReport(const std::filesystem::path& dir, const Report& report) {
  const std::filesystem::path page = dir / "index.html";
  // The page is built first, so a name that LinkTarget rejects throws before the partial file
  // exists.
  const std::string html = Page(page, report);
  // Writing next to the page and then renaming means a reader sees either the old index.html or
  // the new one, never a half-written file.
  const std::filesystem::path partial = page.string() + ".partial";
  const auto fail = [&](const std::string& fault) {
    std::error_code ignored;
    // Removal errors are ignored, so the thrown error is always the original write fault.
    std::filesystem::remove(partial, ignored);
    throw std::runtime_error(page.string() + ": cannot write the report: " + fault);
  };
  std::ofstream out(partial, std::ios::binary);
  if (!out) fail(std::strerror(errno));
  out.write(html.data(), static_cast<std::streamsize>(html.size()));
  out.close();
  // Closing flushes the stream, so a write error that the buffer was holding shows up here.
  if (!out) fail(std::strerror(errno));
  std::error_code error;
  // The rename replaces any existing index.html. If it fails, the partial file is removed.
  std::filesystem::rename(partial, page, error);
  if (error) fail(error.message());
}

}  // namespace glidepanel
