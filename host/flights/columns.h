// The columns a recorded flight or a live FlightGear packet may carry, the
// variable each gives and the unit it is written in (units.h converts). The flight file reader and
// the live packet parser share this table, so a column means the same thing
// whether it comes from a file or over the network.
//
//   airspeed_kt, ias_kt            61, knots
//   vertical_speed_fpm, vsi_fpm    65, feet per minute
//   vertical_speed_mps             65, from metres per second
//   slip                           69, host units
//   slip_ball                      69, from ten times the lateral / normal
//                                  specific force, negative = ball right
//                                  (a FlightGear slip-skid ball)
//   altitude_ft, alt_ind_ft        74, an altitude in feet
//   altitude_m                     74, an altitude in metres; without a units
//                                  column the units selection is 2 (metric)
//   qnh_mb                         75, millibars
//   units                          335
//   load_factor_g, nlf_g           351, from g
//
// A column may also be named by a host variable's number (`61`), its values
// then in host units. The first column of a header is the time in seconds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "units.h"

namespace glidepanel {

// Whether `name` is one of the time column's names: t, t_s or time_s.
bool IsTimeColumn(std::string_view name);

struct Column {
  std::size_t field = 0;  // index in the row
  std::string name;
  std::uint32_t variable = 0;
  // The unit its values are written in; nothing for a column named by the
  // variable's number, already in host units.
  std::optional<Unit> unit;
};

// The variable columns a header names, and what a row of them sets.
struct HostColumns {
  std::vector<Column> columns;               // in field order
  std::vector<std::size_t> ignored_fields;   // fields naming no host variable
  std::optional<std::size_t> units_column;   // index into columns
  bool implied_metric = false;               // altitudes in metres and no units column
  std::vector<std::uint32_t> variables;      // what a converted row sets: the columns', then 335 when implied
  std::string fault;                         // why the header cannot be used; empty when it can
};

// The columns of a header's fields; the first field, the time, is not looked
// at. A header with two columns for one variable, or none at all, comes back
// with its fault set.
HostColumns RecogniseColumns(std::span<const std::string_view> fields);

// A field as a decimal number, all of it; "nan" and "inf" are numbers here,
// the caller decides whether they are welcome.
std::optional<double> ParseField(std::string_view text);

// Turns a row into host units in place. `row` holds columns.variables.size()
// values: first each column's value as written, in column order; the units
// selection an altitude in metres implies is filled in after them. Returns
// the index of the first column whose value is not finite once converted
// (1e308 g overflows); nothing is converted further then.
std::optional<std::size_t> ToHostUnits(const HostColumns& columns, std::span<double> row);

}  // namespace glidepanel
