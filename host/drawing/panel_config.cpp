/*
 * Turns the text of a panel.cfg into a PanelConfig and matches gauge names against what a module
 * offers. Reader first cuts the text into sections of KEY=VALUE entries, then Read sorts them into
 * one titles section and numbered window sections, keeps windows 00 upward to the first missing
 * number, and builds each window and its gauges from its entries. Every hard fault goes through
 * Fail, which throws a PanelError starting "FILE:LINE: ". Softer faults go through Warn into
 * config.warnings, and the section or key is skipped. MatchGaugeName is separate: it tries an
 * exact name, then a match ignoring case and trailing blanks.
 */
#include "panel_config.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <map>
#include <utility>

#include "plugin.h"
#include "text_fields.h"

namespace glidepanel {

namespace {

// Positions and sizes stay well inside int, so a renderer may add and scale them.
constexpr int kMaxCoordinate = 100'000;
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kGaugeForm = "Module!Gauge Name, x, y[, width[, height]]";

// The cast to unsigned char keeps bytes above 127 valid arguments to std::tolower.
std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

// "window07" with prefix "window": 7. Anything else, including a number too
// large for int: none.
std::optional<int> Numbered(std::string_view folded, std::string_view prefix) {
  // The prefix alone, a sign or any other non-digit gives none. from_chars reports out_of_range
  // for numbers too big for int, which also gives none. "window7" and "window007" both give 7, so
  // callers compare numbers rather than spellings.
  if (!folded.starts_with(prefix) || folded.size() == prefix.size()) return std::nullopt;
  const std::string_view digits = folded.substr(prefix.size());
  if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
  int number = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return number;
}

// Pads to at least two digits, as sections are usually written: 7 gives "Window07", 123 gives
// "Window123".
std::string WindowName(int number) {
  const std::string digits = std::to_string(number);
  return "Window" + std::string(digits.size() < 2 ? 2 - digits.size() : 0, '0') + digits;
}

// One KEY=VALUE line. key keeps its spelling for messages; folded_key is its lower-case form used
// for every comparison.
struct Entry {
  int line = 0;
  std::string key;  // as written
  std::string folded_key;
  std::string value;
};

struct Section {
  int line = 0;
  std::string name;  // as written, between the brackets
  std::vector<Entry> entries;
};

class Reader {
 public:
  explicit Reader(const std::filesystem::path& file) : file_(file.string()) {}

  // Callers rely on this never returning, e.g. Visible has no return after it.
  [[noreturn]] void Fail(int line, const std::string& fault) const {
    throw PanelError(file_ + ":" + std::to_string(line) + ": " + fault);
  }

  void Warn(PanelConfig& config, int line, const std::string& what) const {
    config.warnings.push_back(file_ + ":" + std::to_string(line) + ": " + what);
  }

  // A whole number in [lowest, highest].
  int Whole(const Entry& entry, std::string_view field, std::string_view what, int lowest,
            int highest = kMaxCoordinate) const {
    // The whole field must be consumed. "12px" stops at 'p' and fails, "+5" fails since from_chars
    // takes no '+', and empty fails before any parse.
    int value = 0;
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
    if (field.empty() || error != std::errc() || end != field.data() + field.size() ||
        value < lowest || value > highest)
      Fail(entry.line, std::string(what) + " must be a whole number from " + std::to_string(lowest) + " to " +
                           std::to_string(highest) + ", not '" + Excerpt(field) + "'");
    return value;
  }

  std::vector<Section> Sections(std::string_view text) const {
    if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
    std::vector<Section> sections;
    int line_number = 0;
    // Using <= also handles the last line when no newline ends the text. find's npos is clamped to
    // size, so end never passes the text. Line numbers count every line, blank ones too.
    for (std::size_t start = 0; start <= text.size();) {
      const std::size_t end = std::min(text.find('\n', start), text.size());
      std::string_view line = text.substr(start, end - start);
      start = end + 1;
      ++line_number;
      if (line.ends_with('\r')) line.remove_suffix(1);
      // Whichever of "//" or ';' comes first cuts the rest of the line, inside a value as well.
      // With neither, min of two npos keeps the whole line.
      line = Trim(line.substr(0, std::min(line.find("//"), line.find(';'))));
      if (line.empty()) continue;

      // The name is trimmed inside the brackets, so "[ Window00 ]" names Window00.
      if (line.front() == '[') {
        if (line.back() != ']') Fail(line_number, "expected ']' at the end of section name '" + Excerpt(line) + "'");
        const std::string_view name = Trim(line.substr(1, line.size() - 2));
        if (name.empty()) Fail(line_number, "empty section name");
        sections.push_back({line_number, std::string(name), {}});
        continue;
      }
      if (sections.empty()) Fail(line_number, "'" + Excerpt(line) + "' is outside any section");
      // The split is at the first '=', so a value may itself contain '='.
      const auto equals = line.find('=');
      if (equals == std::string_view::npos) Fail(line_number, "expected KEY=VALUE, not '" + Excerpt(line) + "'");
      const std::string_view key = Trim(line.substr(0, equals));
      if (key.empty()) Fail(line_number, "no key before '='");
      sections.back().entries.push_back(
          {line_number, std::string(key), Lower(key), std::string(Trim(line.substr(equals + 1)))});
    }
    return sections;
  }

  PanelGauge Gauge(const Entry& entry) const {
    const auto fail = [&](const std::string& fault) { Fail(entry.line, Excerpt(entry.key) + ": " + fault); };
    const auto fields = Fields(entry.value);
    // Fields splits the value on commas: module!name, x, y, then optional width and height.
    if (fields.size() < 3 || fields.size() > 5) fail("expected '" + std::string(kGaugeForm) + "'");
    const auto bang = fields[0].find('!');
    if (bang == std::string_view::npos) fail("expected '!' between module and gauge name in '" + Excerpt(fields[0]) + "'");
    PanelGauge gauge;
    gauge.module = Trim(fields[0].substr(0, bang));
    // The gauge name runs from the '!' to the comma with its trailing blanks,
    // which are part of some gauges' names ("Lastiko ").
    const std::string_view written = std::string_view(entry.value).substr(0, entry.value.find(','));
    const std::string_view name = written.substr(written.find('!') + 1);
    gauge.gauge_name = name.substr(std::min(name.find_first_not_of(kBlanks), name.size()));
    if (gauge.module.empty()) fail("no module name before '!'");
    if (const auto fault = ModuleNameFault(gauge.module))
      fail("module name '" + Excerpt(gauge.module) + "' " + *fault);
    // A name of blanks alone is rejected even though trailing blanks are otherwise kept.
    if (Trim(gauge.gauge_name).empty()) fail("no gauge name after '!'");
    const std::string prefix = Excerpt(entry.key) + ": ";
    // x and y may be negative, down to -kMaxCoordinate. Width and height are only set when given;
    // otherwise they keep PanelGauge's own defaults.
    gauge.x = Whole(entry, fields[1], prefix + "x", -kMaxCoordinate);
    gauge.y = Whole(entry, fields[2], prefix + "y", -kMaxCoordinate);
    if (fields.size() > 3) gauge.width = Whole(entry, fields[3], prefix + "width", 1, kMaxGaugeSide);
    if (fields.size() > 4) gauge.height = Whole(entry, fields[4], prefix + "height", 1, kMaxGaugeSide);
    gauge.line = entry.line;
    return gauge;
  }

  bool Visible(const Entry& entry) const {
    // Compared in lower case, so "True" and "YES" are accepted.
    const std::string value = Lower(entry.value);
    if (value == "1" || value == "true" || value == "yes") return true;
    if (value == "0" || value == "false" || value == "no") return false;
    Fail(entry.line, "visible must be 0, 1, true, false, yes or no, not '" + Excerpt(entry.value) + "'");
  }

  PanelWindow Window(PanelConfig& config, const Section& section, int number) const {
    PanelWindow window;
    window.number = number;
    bool sized = false;
    // Keys are checked for repeats by canonical form, so "Gauge01" and "gauge1" are the same key
    // and the second one fails.
    std::map<std::string, int> seen;  // known key, its gauge number made canonical: first line
    std::vector<std::pair<int, PanelGauge>> gauges;
    for (const auto& entry : section.entries) {
      const auto gauge_number = Numbered(entry.folded_key, "gauge");
      const std::string canonical = gauge_number ? "gauge" + std::to_string(*gauge_number) : entry.folded_key;
      const bool known = gauge_number || canonical == "file" || canonical == "size_mm" || canonical == "position" ||
                         canonical == "visible" || canonical == "ident";
      // Unknown keys are skipped before the repeat check, so a repeated unknown key only warns
      // twice.
      if (!known) {
        Warn(config, entry.line, "unknown key '" + Excerpt(entry.key) + "' in [" + Excerpt(section.name) + "], ignored");
        continue;
      }
      if (const auto [first, added] = seen.emplace(canonical, entry.line); !added)
        Fail(entry.line, "'" + Excerpt(entry.key) + "' given twice in [" + Excerpt(section.name) + "] (first on line " +
                             std::to_string(first->second) + ")");

      if (gauge_number) {
        gauges.emplace_back(*gauge_number, Gauge(entry));
      } else if (canonical == "file") {
        // A relative file is taken from the directory holding panel.cfg. An empty value leaves the
        // window without a background.
        if (!entry.value.empty()) window.background = std::filesystem::path(file_).parent_path() / entry.value;
      } else if (canonical == "size_mm") {
        const auto fields = Fields(entry.value);
        if (fields.size() != 2)
          Fail(entry.line, "size_mm must be 'width,height', two whole numbers, not '" + Excerpt(entry.value) + "'");
        window.width = Whole(entry, fields[0], "size_mm width", 1, kMaxWindowSide);
        window.height = Whole(entry, fields[1], "size_mm height", 1, kMaxWindowSide);
        sized = true;
      } else if (canonical == "position") {
        window.position = entry.value;
      } else if (canonical == "visible") {
        window.visible = Visible(entry);
      } else {
        window.ident = entry.value;
      }
    }
    // Reported on the section header line, because no entry is at fault.
    if (!sized) Fail(section.line, "[" + Excerpt(section.name) + "] has no size_mm");
    // Gauges are ordered by number, not by line, and gaps in numbering are allowed. Numbers are
    // unique here because of the repeat check, so an unstable sort is enough.
    std::sort(gauges.begin(), gauges.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& [gauge_number, gauge] : gauges) window.gauges.push_back(std::move(gauge));
    return window;
  }

  // Works in two passes: the first only classifies sections and finds repeats, the second builds
  // windows once the first gap is known.
  PanelConfig Read(std::string_view text, const std::filesystem::path& file) const {
    PanelConfig config;
    config.file = file;
    const auto sections = Sections(text);

    // Which section is what; the windows kept are 00 upward to the first gap.
    const Section* titles = nullptr;
    std::map<int, const Section*> windows;
    for (const auto& section : sections) {
      const std::string folded = Lower(section.name);
      const Section* first = nullptr;
      if (folded == "window titles") {
        first = titles;
        if (titles == nullptr) titles = &section;
      } else if (const auto number = Numbered(folded, "window")) {
        // Window numbers compare as numbers, so [Window0] after [Window00] counts as given twice.
        const auto [place, added] = windows.emplace(*number, &section);
        if (!added) first = place->second;
      }
      if (first != nullptr)
        Fail(section.line, "[" + Excerpt(section.name) + "] given twice (first on line " + std::to_string(first->line) + ")");
    }
    // gap ends as the count of windows numbered 0, 1, 2… without a hole. With sections 00, 01 and
    // 03, gap is 2 and 03 is later ignored with a warning.
    int gap = 0;
    while (windows.contains(gap)) ++gap;
    if (gap == 0) throw PanelError(file_ + ": no [Window00] section");
    // When gap exceeds kMaxWindows, every number below gap exists, so the at() lookup always finds
    // a section to blame.
    if (gap > kMaxWindows)
      Fail(windows.at(kMaxWindows)->line, "more than " + std::to_string(kMaxWindows) + " windows in one panel");

    // Keyed by number, so config.windows comes out in window order whatever order the file uses.
    std::map<int, PanelWindow> kept;
    std::map<int, std::string> title_of;
    for (const auto& section : sections) {
      const std::string folded = Lower(section.name);
      if (&section == titles) {
        std::map<int, int> seen;  // window number: first line
        for (const auto& entry : section.entries) {
          const auto number = Numbered(entry.folded_key, "window");
          if (!number) {
            Warn(config, entry.line, "unknown key '" + Excerpt(entry.key) + "' in [" + Excerpt(section.name) + "], ignored");
            continue;
          }
          if (const auto [first, added] = seen.emplace(*number, entry.line); !added)
            Fail(entry.line, "'" + Excerpt(entry.key) + "' given twice in [" + Excerpt(section.name) + "] (first on line " +
                                 std::to_string(first->second) + ")");
          // A title for a window past the gap is only a warning, like the window itself.
          if (*number < gap)
            title_of[*number] = entry.value;
          else
            Warn(config, entry.line, "title of " + WindowName(*number) + " ignored: the panel has no such window");
        }
      } else if (const auto number = Numbered(folded, "window")) {
        if (*number < gap)
          kept.emplace(*number, Window(config, section, *number));
        else
          Warn(config, section.line, "[" + Excerpt(section.name) + "] ignored: windows stop at the first gap, and there is no [" +
                                         WindowName(gap) + "]");
      } else if (folded != "window titles") {
        Warn(config, section.line, "unknown section [" + Excerpt(section.name) + "], ignored");
      }
    }
    // Only visible windows add width, with kWindowGap between neighbours. Widths 300 and 200 give
    // 300, then 300 + kWindowGap + 200. The limit is checked after each window, so the first
    // window to cross it is the one named.
    int width = 0;
    for (auto& [number, window] : kept) {
      if (const auto title = title_of.find(number); title != title_of.end()) window.title = title->second;
      if (window.visible) width += (width == 0 ? 0 : kWindowGap) + window.width;
      if (width > kMaxPanelWidth)
        Fail(windows.at(number)->line, "the visible windows side by side are wider than " +
                                           std::to_string(kMaxPanelWidth) + " pixels");
      config.windows.push_back(std::move(window));
    }
    return config;
  }

 private:
  std::string file_;
};

// A gauge name as the loose match compares it: trailing blanks gone, ASCII letters in lower case.
std::string Loose(std::string_view name) {
  const auto last = name.find_last_not_of(kBlanks);
  return Lower(name.substr(0, last == std::string_view::npos ? 0 : last + 1));
}

// Each name is wrapped in double quotes, with the separator between: {"A", "B"} with " and " gives
// "A" and "B".
std::string Quoted(const std::vector<std::string>& names, std::string_view separator) {
  std::string text;
  for (const auto& name : names) text += (text.empty() ? "\"" : std::string(separator) + "\"") + name + "\"";
  return text;
}

}  // namespace

// file is used for messages and as the base for relative background paths; the text itself is not
// read from it.
PanelConfig ParsePanelConfig(std::string_view text, const std::filesystem::path& file) {
  return Reader(file).Read(text, file);
}

PanelConfig ReadPanelConfig(const std::filesystem::path& file) {
  // The read is capped at kMaxPanelConfigBytes, and read faults are thrown as PanelError.
  return ParsePanelConfig(ReadTextFile<PanelError>(file, kMaxPanelConfigBytes), file);
}

GaugeNameMatch MatchGaugeName(std::string_view module, std::string_view wanted,
                              const std::vector<std::string>& available) {
  // An exact match wins outright and carries no note.
  if (std::find(available.begin(), available.end(), wanted) != available.end()) return {std::string(wanted), {}};
  const std::string loose = Loose(wanted);
  std::vector<std::string> candidates;
  // Every offered name with the same loose form is a candidate, repeats counted once. Offering
  // "Lastiko" and "lastiko" for a wanted "LASTIKO" makes the match ambiguous.
  for (const auto& name : available)
    if (Loose(name) == loose && std::find(candidates.begin(), candidates.end(), name) == candidates.end())
      candidates.push_back(name);
  const std::string asked = "\"" + std::string(module) + "!" + std::string(wanted) + "\"";
  if (candidates.empty())
    throw PanelError(asked + ": " + std::string(module) + " has no such gauge (it offers " +
                     (available.empty() ? std::string("none") : Quoted(available, ", ")) + ")");
  if (candidates.size() > 1)
    throw PanelError(asked + " is ambiguous: " + std::string(module) + " offers " + Quoted(candidates, " and "));
  // A single loose match is accepted, but the note returned beside it tells the caller that the
  // spelling differed.
  return {candidates.front(), asked + " taken as gauge \"" + candidates.front() + "\" of " + std::string(module) +
                                  ", which differs in case or trailing blanks"};
}

}  // namespace glidepanel
