/*
 * Keeps a panel.cfg's text line by line beside its parsed layout, and turns an edited list of
 * windows back into text. Render first checks that every string can be written. Scan then maps
 * where each window's header, keys, gauges and title sit, and a Rewrite compares each edited
 * window with the parsed one. It records replacements, erasures, insertions and an appended tail
 * in Edits, all by original line index. The lines are joined once with those edits applied and the
 * result is parsed again; Apply swaps in that new document, so config_'s gauge line numbers match
 * the lines again.
 */
#include "panel_document.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <utility>

#include "plugin.h"
#include "text_fields.h"

namespace glidepanel {

namespace {

// Folds ASCII letters only; the cast through unsigned char keeps bytes above 127 valid input for
// std::tolower.
std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

// Where a line's comment starts (its length when it has none), as the reader cuts it.
std::size_t ContentEnd(std::string_view text) { return std::min({text.find("//"), text.find(';'), text.size()}); }

// A key=value line taken apart so its value can be replaced in place.
struct ValueLine {
  std::size_t key_start = 0, key_end = 0;      // the key as written
  std::size_t value_start = 0, value_end = 0;  // the value, blanks around it excluded
  std::string_view text;
};

// The comment is cut off before '=' is looked for, so an '=' inside a comment makes no key line,
// and a section header is refused even when it holds one. The value span stops at the content's
// end, so WithValue keeps what follows: in "size_mm = 640, 480 ; note" the value is "640, 480" and
// " ; note" stays.
std::optional<ValueLine> SplitValue(std::string_view text) {
  const std::size_t end = ContentEnd(text);
  const std::string_view content = text.substr(0, end);
  const auto equals = content.find('=');
  if (equals == std::string_view::npos || Trim(content).starts_with('[')) return std::nullopt;
  ValueLine line{0, 0, 0, 0, text};
  line.key_start = std::min(content.find_first_not_of(kBlanks), equals);
  line.key_end = content.substr(0, equals).find_last_not_of(kBlanks) + 1;
  const auto first = content.find_first_not_of(kBlanks, equals + 1);
  // An empty value sits at the content's end: in "visible=  ; x" it starts after the two blanks,
  // before the comment, which is where a new value is written.
  line.value_start = first == std::string_view::npos ? end : first;
  line.value_end = std::max(line.value_start, content.find_last_not_of(kBlanks) + 1);
  return line;
}

// The value of a key=value line, blanks around it excluded.
std::string ValueOf(std::string_view text) {
  // Callers pass only lines known to be key=value lines, so SplitValue has a result here.
  const ValueLine line = *SplitValue(text);
  return std::string(text.substr(line.value_start, line.value_end - line.value_start));
}

// The key lowercased, the form Layout stores keys under, so "Size_MM" and "size_mm" find the same
// line.
std::string Folded(const ValueLine& line) {
  return Lower(line.text.substr(line.key_start, line.key_end - line.key_start));
}

// Only the value's span changes; the key, the blanks around '=', the blanks after the value and
// any comment are copied from the old line.
std::string WithValue(const ValueLine& line, std::string_view value) {
  return std::string(line.text.substr(0, line.value_start)) + std::string(value) +
         std::string(line.text.substr(line.value_end));
}

// The comma-separated pieces of a value with the blanks around each kept.
std::vector<std::string> Pieces(std::string_view value) {
  std::vector<std::string> pieces;
  // An empty value gives one empty piece and a trailing comma gives an empty last piece; "a, b"
  // gives "a" and " b".
  for (std::size_t start = 0;;) {
    const auto comma = value.find(',', start);
    pieces.emplace_back(value.substr(start, comma == std::string_view::npos ? comma : comma - start));
    if (comma == std::string_view::npos) return pieces;
    start = comma + 1;
  }
}

// `fields` written in the form of `old`: each field keeps the blanks that
// stood around it, and fields beyond the old ones take the second field's.
std::string InForm(std::string_view old, const std::vector<std::string>& fields) {
  const std::vector<std::string> pieces = Pieces(old);
  // The blanks after the first comma show how the file spaces its fields; a one-piece value has no
  // comma, so its own leading blanks are used.
  const std::string spaced = pieces.size() > 1 ? pieces[1] : pieces[0];
  const std::string lead(spaced.substr(0, spaced.find_first_not_of(kBlanks) == std::string::npos
                                              ? 0 : spaced.find_first_not_of(kBlanks)));
  std::string value;
  // Fewer fields than old pieces drops the extra pieces. Old "640 ,480" with fields 800, 600, 32
  // gives "800 ,600,32": each old piece keeps its blanks, and the third field takes the empty lead
  // of "480".
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) value += ',';
    if (i >= pieces.size()) {
      value += lead + fields[i];
      continue;
    }
    const std::string& piece = pieces[i];
    const std::string_view core = Trim(piece);
    // The offset of the trimmed core within the piece is the count of blanks before it; a piece of
    // blanks only puts the field in front of them.
    const std::size_t before = core.empty() ? 0 : static_cast<std::size_t>(core.data() - piece.data());
    value += piece.substr(0, before) + fields[i] + piece.substr(before + core.size());
  }
  return value;
}

std::vector<std::string> GaugeFields(const PanelGauge& gauge) {
  std::vector<std::string> fields{gauge.module + "!" + gauge.gauge_name, std::to_string(gauge.x), std::to_string(gauge.y)};
  if (gauge.width) fields.push_back(std::to_string(*gauge.width));
  // Fields are positional, so a height can only follow a width; a height without a width is not
  // written.
  if (gauge.width && gauge.height) fields.push_back(std::to_string(*gauge.height));
  return fields;
}

// Compares just what GaugeFields writes, height only with a width, so a gauge counts as changed
// only when its line would read differently; `line` is left out.
bool SamePlace(const PanelGauge& a, const PanelGauge& b) {
  return a.module == b.module && a.gauge_name == b.gauge_name && a.x == b.x && a.y == b.y && a.width == b.width &&
         (a.width ? a.height == b.height : true);
}

// At least two digits, as in Window03 or gauge07: 3 gives "03", 12 gives "12", 123 stays "123".
std::string Padded(int number) {
  const std::string digits = std::to_string(number);
  return std::string(digits.size() < 2 ? 2 - digits.size() : 0, '0') + digits;
}

// Keeps the word family the file used: an old "Yes" makes a hidden window "no"; any other old
// value, or no line at all, gives "1" or "0".
std::string VisibleWord(bool visible, std::string_view old) {
  const std::string folded = Lower(Trim(old));
  if (folded == "true" || folded == "false") return visible ? "true" : "false";
  if (folded == "yes" || folded == "no") return visible ? "yes" : "no";
  return visible ? "1" : "0";
}

// In the form the file holds it, relative to the panel.cfg's folder with '/' separators, so
// comparing it with an edited background finds only real changes.
std::string Background(const PanelConfig& config, const PanelWindow& window) {
  if (window.background.empty()) return {};
  return window.background.lexically_relative(config.file.parent_path()).generic_string();
}

// A value goes into one line of the file and must read back as itself: no
// line breaks or other control characters, nothing that starts a comment, and
// in a gauge's module and name no comma.
void CheckWritable(std::string_view what, std::string_view value, bool in_gauge) {
  const bool control = std::any_of(value.begin(), value.end(), [](char c) {
    return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
  });
  // CR and LF are control characters that would split the line; ';' and "//" are where ContentEnd
  // cuts a comment; a comma would split a gauge's fields.
  if (control || value.find(';') != std::string_view::npos || value.find("//") != std::string_view::npos ||
      (in_gauge && value.find(',') != std::string_view::npos))
    throw PanelError(std::string(what) + " '" + Excerpt(value) + "' cannot be written in a panel.cfg line (" +
                     (in_gauge ? "no comma, " : "") + "no ';', '//' or control characters)");
}

// Runs before any edit is recorded, so one unwritable string throws PanelError and nothing is
// rendered; gauge positions and sizes are ints and need no check.
void CheckWritable(const std::vector<EditedWindow>& windows) {
  for (const auto& window : windows) {
    for (const auto& [what, value] : {std::pair{"title", &window.title}, {"ident", &window.ident},
                                      {"position", &window.position}, {"background", &window.background}})
      CheckWritable(what, *value, false);
    for (const auto& gauge : window.gauges) {
      CheckWritable("module", gauge.module, true);
      CheckWritable("gauge name", gauge.gauge_name, true);
    }
  }
}

}  // namespace

// file_ is declared ahead of config_, so it is already set when passed to ParsePanelConfig; a
// parse error throws before any line is kept.
PanelDocument::PanelDocument(std::string_view text, std::filesystem::path file)
    : file_(std::move(file)), config_(ParsePanelConfig(text, file_)) {
  // The <= keeps a last line after a final newline: "a\r\nb\n" gives ("a", "\r\n"), ("b", "\n"),
  // ("", ""), so Text rebuilds the input exactly; an empty text is one empty line.
  for (std::size_t start = 0; start <= text.size();) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    std::string_view line = text.substr(start, end - start);
    std::string ending = end < text.size() ? "\n" : "";
    // A '\r' counts as part of the ending only before a '\n'; a last line's trailing '\r' stays in
    // its text.
    if (!ending.empty() && line.ends_with('\r')) {
      line.remove_suffix(1);
      ending = "\r\n";
    }
    lines_.push_back({std::string(line), ending});
    start = end + 1;
  }
}

PanelDocument PanelDocument::Read(const std::filesystem::path& file) {
  return PanelDocument(ReadTextFile<PanelError>(file, kMaxPanelConfigBytes), file);
}

std::string PanelDocument::Text() const {
  std::string text;
  for (const auto& line : lines_) text += line.text + line.ending;
  return text;
}

// The baseline Render compares against: passing this back unchanged records no edits and returns
// the same text.
std::vector<EditedWindow> PanelDocument::Windows() const {
  std::vector<EditedWindow> windows;
  for (const auto& window : config_.windows)
    windows.push_back({window.title, window.ident, window.position, Background(config_, window), window.width,
                       window.height, window.visible, window.gauges});
  return windows;
}

namespace {

// Where each window's lines are: its header, its known keys, its last line
// with content; and the titles section.
struct Layout {
  struct Window {
    // The range runs from the header to the next header, so RemoveWindow erases the comments and
    // blank lines before the next section too.
    std::size_t header = 0, last = 0, end = 0;  // end: the next section's header (or the line count)
    // emplace keeps the first line of each key; gaugeNN lines are recorded here as well, and
    // Gauges reads them for spelling and numbering.
    std::map<std::string, std::size_t> keys;      // folded key: line
  };
  std::map<int, Window> windows;
  // titles_last is the section's last content line, where a missing title is inserted.
  std::optional<std::size_t> titles_header, titles_last;
  std::map<int, std::size_t> titles;  // window number: line
};

// The changes to the lines, gathered first and put together once, so that
// line numbers stay those of the document throughout.
struct Edits {
  std::map<std::size_t, std::string> replaced;
  std::set<std::size_t> erased;
  // Lines are emitted in the order pushed, after their index even when that line itself is erased.
  std::map<std::size_t, std::vector<std::string>> inserted_after;
  std::vector<std::string> appended;
};

std::optional<int> Numbered(std::string_view folded, std::string_view prefix) {
  // One to six digits after `prefix`, so the number stays well inside an int: "window07" gives 7;
  // "window", "window7a" and "windows" give none.
  if (!folded.starts_with(prefix) || folded.size() == prefix.size() || folded.size() - prefix.size() > 6) return {};
  int number = 0;
  for (const char c : folded.substr(prefix.size())) {
    if (c < '0' || c > '9') return {};
    number = number * 10 + (c - '0');
  }
  return number;
}

// Which section each line is in, the first of each name as the reader takes it.
Layout Scan(const std::vector<std::string>& lines) {
  Layout layout;
  Layout::Window* window = nullptr;
  bool in_titles = false;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string_view content = Trim(std::string_view(lines[i]).substr(0, ContentEnd(lines[i])));
    if (content.empty()) continue;
    // Any header, known or not, ends the previous window's range at this line.
    if (content.front() == '[') {
      if (window != nullptr) window->end = i;
      window = nullptr;
      // Brackets stripped, then trimmed and folded: "[ Window01 ]" becomes "window01".
      const std::string name = Lower(Trim(content.substr(1, content.size() - 2)));
      in_titles = name == "window titles" && !layout.titles_header;
      if (in_titles) layout.titles_header = layout.titles_last = i;
      // A repeated [WindowNN] leaves window null, so its lines are recorded nowhere and only the
      // first section is edited.
      if (const auto number = Numbered(name, "window"); number && !layout.windows.contains(*number)) {
        window = &layout.windows[*number];
        window->header = window->last = i;
      }
      continue;
    }
    const auto value = SplitValue(lines[i]);
    if (in_titles) {
      layout.titles_last = i;
      // A title is a key named like windowNN; emplace keeps the first line for each number.
      if (const auto number = value ? Numbered(Folded(*value), "window") : std::nullopt) layout.titles.emplace(*number, i);
    }
    if (window == nullptr) continue;
    // Lines without '=' still move `last`, so gauges added to a window without any go after them.
    window->last = i;
    if (value) window->keys.emplace(Folded(*value), i);
  }
  if (window != nullptr) window->end = lines.size();
  return layout;
}

// Rewrites one document into another, line by line.
class Rewrite {
 public:
  // Holds references to the lines and the config, so both must outlive it; Render keeps them alive
  // for the whole rewrite.
  Rewrite(const std::vector<std::string>& lines, const PanelConfig& config)
      : lines_(lines), config_(config), layout_(Scan(lines)) {}

  Edits& Changes() { return edits_; }

  void SetValue(std::size_t line, std::string_view value) {
    edits_.replaced[line] = WithValue(*SplitValue(lines_[line]), value);
  }

  // A known key of window `w` changed: its line rewritten, or added after the header.
  void Key(int w, const std::string& name, bool changed, const std::string& written) {
    // Unchanged keys are never touched, so a spelling such as "Visible = yes" stays as written.
    if (!changed) return;
    const Layout::Window& place = layout_.windows.at(w);
    // A missing key goes right after the header; several added in one render keep the order Window
    // calls Key in.
    if (const auto found = place.keys.find(name); found != place.keys.end())
      SetValue(found->second, written);
    else
      edits_.inserted_after[place.header].push_back(name + "=" + written);
  }

  std::string OldValue(int w, const std::string& name) const {
    const Layout::Window& place = layout_.windows.at(w);
    const auto found = place.keys.find(name);
    // Empty when the window has no such key, which InForm and VisibleWord then treat as a value
    // with no spacing or word of its own.
    return found == place.keys.end() ? "" : ValueOf(lines_[found->second]);
  }

  // A title goes over its existing line, else after the titles section's last line, else to the
  // front of `new_section` inside a fresh [Window Titles] section and a blank line.
  void Title(int w, const std::string& title, std::vector<std::string>& new_section) {
    if (const auto found = layout_.titles.find(w); found != layout_.titles.end())
      SetValue(found->second, title);
    else if (layout_.titles_header)
      edits_.inserted_after[*layout_.titles_last].push_back("Window" + Padded(w) + "=" + title);
    else
      new_section.insert(new_section.begin(), {"[Window Titles]", "Window" + Padded(w) + "=" + title, ""});
  }

  void Window(int w, const EditedWindow& wanted) {
    // Index w is the window's number, since the config's windows run from Window00 with no gap.
    const PanelWindow& old = config_.windows[static_cast<std::size_t>(w)];
    // size_mm keeps its spacing: "640 , 480" resized to 800 by 600 reads "800 , 600".
    Key(w, "size_mm", old.width != wanted.width || old.height != wanted.height,
        InForm(OldValue(w, "size_mm"), {std::to_string(wanted.width), std::to_string(wanted.height)}));
    Key(w, "file", Background(config_, old) != wanted.background, wanted.background);
    Key(w, "position", old.position != wanted.position, wanted.position);
    Key(w, "ident", old.ident != wanted.ident, wanted.ident);
    Key(w, "visible", old.visible != wanted.visible, VisibleWord(wanted.visible, OldValue(w, "visible")));
    if (old.title != wanted.title) Title(w, wanted.title, edits_.appended);
    Gauges(w, old, wanted);
  }

  // Changed gauges rewritten in their lines, the ones gone erased, new ones after the last.
  void Gauges(int w, const PanelWindow& old, const EditedWindow& wanted) {
    // Gauges pair by position: the first `keep` are compared one to one, and the rest are either
    // erased or added, never both.
    const std::size_t keep = std::min(old.gauges.size(), wanted.gauges.size());
    for (std::size_t g = 0; g < keep; ++g)
      if (!SamePlace(old.gauges[g], wanted.gauges[g])) Gauge(old.gauges[g], wanted.gauges[g]);
    for (std::size_t g = keep; g < old.gauges.size(); ++g)
      edits_.erased.insert(static_cast<std::size_t>(old.gauges[g].line - 1));
    if (keep == wanted.gauges.size()) return;
    // New keys follow the window's gauge keys: their spelling, their spacing.
    int next = 0;
    // Defaults for a window with no gaugeNN key: lower-case "gauge", a bare '=', and ", " between
    // fields.
    std::string form = "gauge", between = "=", model = "Module!Gauge, 0, 0";
    // Keys iterate in folded string order, so form, between and model come from the greatest key,
    // while next is one past the highest number: gauge00 and gauge01 make the first new key
    // gauge02.
    for (const auto& [name, line] : layout_.windows.at(w).keys)
      if (const auto number = Numbered(name, "gauge")) {
        next = std::max(next, *number + 1);
        const ValueLine value = *SplitValue(lines_[line]);
        form = lines_[line].substr(value.key_start, 5);
        between = lines_[line].substr(value.key_end, value.value_start - value.key_end);
        model = ValueOf(lines_[line]);
      }
    // New gauges go after the last old gauge's line, or after the window's last content line when
    // it had none.
    const std::size_t after =
        old.gauges.empty() ? layout_.windows.at(w).last : static_cast<std::size_t>(old.gauges.back().line - 1);
    for (std::size_t g = keep; g < wanted.gauges.size(); ++g)
      edits_.inserted_after[after].push_back(form + Padded(next++) + between + InForm(model, GaugeFields(wanted.gauges[g])));
  }

  void Gauge(const PanelGauge& old, const PanelGauge& wanted) {
    const std::size_t line = static_cast<std::size_t>(old.line - 1);
    const ValueLine value = *SplitValue(lines_[line]);
    const std::string written = ValueOf(lines_[line]);
    std::vector<std::string> fields = GaugeFields(wanted);
    // The name as spelled stays, its trailing blank with it.
    if (old.module == wanted.module && old.gauge_name == wanted.gauge_name) fields[0] = Trim(Pieces(written)[0]);
    const std::string rewritten = InForm(written, fields);
    // The replacement starts at the old value_start, whose leading blanks stay in the line, so
    // none are added in front.
    edits_.replaced[line] = WithValue(value, rewritten.substr(rewritten.find_first_not_of(kBlanks)));
  }

  void RemoveWindow(int w) {
    const Layout::Window& place = layout_.windows.at(w);
    // The whole range goes, from the header up to the next header, and the window's title line
    // with it.
    for (std::size_t i = place.header; i < place.end; ++i) edits_.erased.insert(i);
    if (const auto found = layout_.titles.find(w); found != layout_.titles.end()) edits_.erased.insert(found->second);
  }

  void AddWindow(int w, const EditedWindow& added) {
    // A new section starts after a blank line; visible is written only to hide the window, and
    // gauges are numbered from gauge00 with ", " between fields.
    std::vector<std::string> out{"", "[Window" + Padded(w) + "]",
                                 "size_mm=" + std::to_string(added.width) + "," + std::to_string(added.height)};
    if (!added.background.empty()) out.push_back("file=" + added.background);
    if (!added.position.empty()) out.push_back("position=" + added.position);
    if (!added.visible) out.push_back("visible=0");
    if (!added.ident.empty()) out.push_back("ident=" + added.ident);
    int number = 0;
    for (const auto& gauge : added.gauges)
      out.push_back("gauge" + Padded(number++) + "=" + InForm("a, 0, 0", GaugeFields(gauge)));
    // A title is written only when set, after an existing titles section or in a new one that
    // leads `out`.
    if (!added.title.empty()) Title(w, added.title, out);
    edits_.appended.insert(edits_.appended.end(), out.begin(), out.end());
  }

 private:
  const std::vector<std::string>& lines_;
  const PanelConfig& config_;
  Layout layout_;
  Edits edits_;
};

}  // namespace

std::string PanelDocument::Render(const std::vector<EditedWindow>& windows) const {
  CheckWritable(windows);
  std::vector<std::string> texts;
  for (const auto& line : lines_) texts.push_back(line.text);
  Rewrite rewrite(texts, config_);
  // Windows are matched by index: common ones rewritten, surplus old ones removed from the tail,
  // extra new ones appended, so numbers stay contiguous from Window00.
  const int old_count = static_cast<int>(config_.windows.size());
  const int new_count = static_cast<int>(windows.size());
  for (int w = 0; w < std::min(old_count, new_count); ++w) rewrite.Window(w, windows[static_cast<std::size_t>(w)]);
  for (int w = new_count; w < old_count; ++w) rewrite.RemoveWindow(w);
  for (int w = old_count; w < new_count; ++w) rewrite.AddWindow(w, windows[static_cast<std::size_t>(w)]);

  const Edits& edits = rewrite.Changes();
  // Added lines follow the first line's ending: CRLF when it has one, else LF.
  const std::string ending = !lines_.empty() && lines_.front().ending == "\r\n" ? "\r\n" : "\n";
  std::string text;
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    if (!edits.erased.contains(i)) {
      const auto replaced = edits.replaced.find(i);
      text += (replaced != edits.replaced.end() ? replaced->second : lines_[i].text) + lines_[i].ending;
    }
    if (const auto found = edits.inserted_after.find(i); found != edits.inserted_after.end()) {
      // Only the last line has no ending; one is added before anything is put after it.
      if (!text.empty() && text.back() != '\n') text += ending;
      for (const auto& line : found->second) text += line + ending;
    }
  }
  if (!edits.appended.empty() && !text.empty() && text.back() != '\n') text += ending;
  for (const auto& line : edits.appended) text += line + ending;
  PanelDocument(text, file_);  // what the reader refuses is not written
  return text;
}

// Render throws before the assignment, so on error the document stays as it was; after it, config_
// carries the new text's line numbers, which the next Render needs for gauges.
void PanelDocument::Apply(const std::vector<EditedWindow>& windows) { *this = PanelDocument(Render(windows), file_); }

}  // namespace glidepanel
