// Recorded flights: a CSV table of time and host variables that
// `glidepanel fly --flight FILE.csv` replays.
//
// The first non-comment line is the header. Its first column is the time in
// seconds, named `t`, `t_s` or `time_s`; every other column names a host
// variable, either by number (`61`, `65`, `69`, `74`, `75`, `335`, `351`, any
// variable the host knows, values in host units) or by one of the names in
// columns.h (`ias_kt`, `vsi_fpm`, `slip_ball`, `alt_ind_ft`, ...), the same
// table live FlightGear packets are read with.
//
// A named altitude is put into 74 in the unit the row's units selection asks
// for: metres when 335 is 2, feet otherwise. Columns with other names are
// ignored (one warning names them all); a file with no variable column, or
// with two columns for one variable, is refused.
//
// Data rows hold decimal numbers, as many as the header has columns, with
// non-decreasing times; of rows with equal times the last one counts. Blank
// lines, `#` comment lines and CRLF line ends are fine. Ignored columns are
// not read.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace glidepanel {

// A fault of a recorded flight: "FILE:LINE: column NAME: fault", or
// "FILE:LINE: fault" or "FILE: fault" where no column or line applies.
class FlightError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct RecordedFlight {
  std::filesystem::path file;
  std::vector<std::uint32_t> variables;     // what each sample sets, in column order
  std::vector<double> times;                // s, increasing
  std::vector<double> values;               // row after row, variables.size() a row, host units
  std::vector<std::string> warnings;        // "FILE:LINE: ..."

  double StartTime() const { return times.front(); }
  double EndTime() const { return times.back(); }
  // The values of one row: variables[i] at times[row] is Row(row)[i].
  std::span<const double> Row(std::size_t row) const {
    return std::span<const double>(values).subspan(row * variables.size(), variables.size());
  }
  // The variables at time `t`: linear between the rows around it; before the
  // first row the first row, after the last the last. Where the units
  // selection changes between two rows, the earlier row holds until the
  // later one, since altitudes in feet and in metres do not mix.
  std::vector<std::pair<std::uint32_t, double>> Sample(double t) const;
};

// Reads a recorded flight; `file` names it in messages. Throws FlightError
// for the first fault.
RecordedFlight ParseFlightCsv(std::string_view text, const std::filesystem::path& file);
RecordedFlight ReadFlightCsv(const std::filesystem::path& file);

}  // namespace glidepanel
