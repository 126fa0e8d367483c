#include "flight_csv.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "columns.h"
#include "flight.h"
#include "text_fields.h"

namespace glidepanel {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// "'TEXT' FAULT", with TEXT cut to an excerpt. Appended piece by piece: GCC 12
// at -O3 takes "'" + string for an overlapping copy and stops a Release build
// with -Werror=restrict.
std::string Quoted(std::string_view text, std::string_view fault) {
  std::string message = "'";
  message += Excerpt(text);
  message += "' ";
  message += fault;
  return message;
}

class Reader {
 public:
  explicit Reader(const std::filesystem::path& file) : file_(file.string()) {}

  [[noreturn]] void Fail(const std::string& fault) const { throw FlightError(file_ + ": " + fault); }
  [[noreturn]] void Fail(int line, const std::string& fault) const {
    throw FlightError(file_ + ":" + std::to_string(line) + ": " + fault);
  }
  [[noreturn]] void Fail(int line, std::string_view column, const std::string& fault) const {
    Fail(line, "column " + Excerpt(column) + ": " + fault);
  }

  double Number(int line, std::string_view column, std::string_view text) const {
    const auto value = ParseField(text);
    if (!value) Fail(line, column, Quoted(text, "is not a number"));
    if (!std::isfinite(*value)) Fail(line, column, Quoted(text, "is not a finite number"));
    return *value;
  }

  const std::string& file() const { return file_; }

 private:
  std::string file_;
};

}  // namespace

namespace {

// The columns the header names, and how a data row becomes host values.
struct Header {
  std::string time_name;
  HostColumns columns;
  std::size_t field_count = 0;
};

// At most this many ignored column names are listed in the warning.
constexpr std::size_t kMaxNamesListed = 16;

Header ReadHeader(const Reader& reader, int line_number, const std::vector<std::string_view>& fields,
                  RecordedFlight& flight) {
  if (!IsTimeColumn(fields[0]))
    reader.Fail(line_number, Excerpt(fields[0]), "the first column must be the time in seconds, named t, t_s or time_s");
  Header header{.time_name = std::string(fields[0]), .columns = RecogniseColumns(fields), .field_count = fields.size()};
  if (!header.columns.fault.empty()) reader.Fail(line_number, header.columns.fault);
  const auto& ignored = header.columns.ignored_fields;
  if (!ignored.empty()) {
    std::string names;
    for (std::size_t i = 0; i < std::min(ignored.size(), kMaxNamesListed); ++i) {
      const std::string_view name = fields[ignored[i]];
      names += (names.empty() ? "" : ", ") + (name.empty() ? std::string("(unnamed)") : Excerpt(name));
    }
    if (ignored.size() > kMaxNamesListed) names += " and " + std::to_string(ignored.size() - kMaxNamesListed) + " more";
    flight.warnings.push_back(reader.file() + ":" + std::to_string(line_number) +
                              ": columns ignored, no host variable by these names: " + names);
  }
  flight.variables = header.columns.variables;
  return header;
}

// One data row's values in host units, appended to `values`. A value that is
// finite as written but not once converted (1e308 g) is refused too.
void ReadRow(const Reader& reader, int line_number, const Header& header, const std::vector<std::string_view>& fields,
             std::vector<double>& values) {
  const std::size_t first = values.size();
  for (const auto& column : header.columns.columns)
    values.push_back(reader.Number(line_number, column.name, fields[column.field]));
  values.resize(first + header.columns.variables.size());
  const auto row = std::span<double>(values).subspan(first);
  if (const auto bad = ToHostUnits(header.columns, row)) {
    const Column& column = header.columns.columns[*bad];
    reader.Fail(line_number, column.name, Quoted(fields[column.field], "is out of range in host units"));
  }
}

}  // namespace

RecordedFlight ParseFlightCsv(std::string_view text, const std::filesystem::path& file) {
  const Reader reader(file);
  RecordedFlight flight;
  flight.file = file;
  if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());

  std::optional<Header> header;
  std::string_view previous_time;  // as written, for the message
  int line_number = 0;
  for (std::size_t start = 0; start < text.size();) {
    const auto newline = text.find('\n', start);
    std::string_view line = text.substr(start, newline == std::string_view::npos ? newline : newline - start);
    start = newline == std::string_view::npos ? text.size() : newline + 1;
    ++line_number;
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (Trim(line).empty() || Trim(line).starts_with('#')) continue;
    const auto fields = Fields(line);
    if (!header) {
      header = ReadHeader(reader, line_number, fields, flight);
      // Room for every row at once, so the values never need twice their
      // size while they grow: a row a line, and a row takes at least a digit
      // and a comma or line end a field.
      const std::string_view rest = text.substr(start);
      const auto rows = std::min(static_cast<std::size_t>(std::count(rest.begin(), rest.end(), '\n')) + 1,
                                 rest.size() / (2 * header->field_count) + 1);
      flight.times.reserve(rows);
      flight.values.reserve(rows * flight.variables.size());
      continue;
    }

    if (fields.size() != header->field_count)
      reader.Fail(line_number,
                  std::to_string(fields.size()) + " fields, the header has " + std::to_string(header->field_count));
    const double time = reader.Number(line_number, header->time_name, fields[0]);
    if (!flight.times.empty() && time < flight.times.back())
      reader.Fail(line_number, "time " + Excerpt(fields[0]) + " is before the previous row's " + Excerpt(previous_time));
    previous_time = fields[0];
    // Of rows with equal times the last one counts.
    if (!flight.times.empty() && time == flight.times.back())
      flight.values.resize(flight.values.size() - flight.variables.size());
    else
      flight.times.push_back(time);
    ReadRow(reader, line_number, *header, fields, flight.values);
  }

  if (!header) reader.Fail("empty, no header row");
  if (flight.times.empty()) reader.Fail("no data rows after the header");
  return flight;
}

RecordedFlight ReadFlightCsv(const std::filesystem::path& file) {
  return ParseFlightCsv(ReadTextFile<FlightError>(file, kMaxFlightBytes), file);
}

std::vector<std::pair<std::uint32_t, double>> RecordedFlight::Sample(double t) const {
  // The rows before and after t, and how far t is from the one to the other.
  std::size_t row = 0, next = 0;
  double fraction = 0.0;
  if (t >= times.back()) {
    row = next = times.size() - 1;
  } else if (t > times.front()) {  // NaN: the first row
    next = static_cast<std::size_t>(std::upper_bound(times.begin(), times.end(), t) - times.begin());
    row = next - 1;
    fraction = (t - times[row]) / (times[next] - times[row]);
    const auto units = std::find(variables.begin(), variables.end(), kUnitsVariable);
    if (units != variables.end()) {
      const auto i = static_cast<std::size_t>(units - variables.begin());
      if (Row(row)[i] != Row(next)[i]) next = row;
    }
  }
  const auto before = Row(row);
  const auto after = Row(next);
  std::vector<std::pair<std::uint32_t, double>> sample;
  for (std::size_t i = 0; i < variables.size(); ++i)
    sample.emplace_back(variables[i], before[i] + (after[i] - before[i]) * fraction);
  return sample;
}

}  // namespace glidepanel
