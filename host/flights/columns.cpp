/*
 * Matches the names in a flight header to host variables and turns each row of values into host
 * units. RecogniseColumns looks up every field after the first, by host variable number or in the
 * table of names, and builds a HostColumns holding the columns, the ignored fields, any fault, the
 * units column and whether metric is implied. ToHostUnits then converts one row in place using
 * that HostColumns. The row must hold exactly header.variables.size() values, ordered as its
 * columns.
 */
#include "columns.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "variables.h"

namespace glidepanel {

namespace {

constexpr std::string_view kTimeNames[] = {"t", "t_s", "time_s"};

struct NamedColumn {
  std::string_view name;
  std::uint32_t variable;
  Unit unit;
};

constexpr NamedColumn kNamedColumns[] = {
    {"airspeed_kt", kAirspeedVariable, Unit::kKnots},
    {"ias_kt", kAirspeedVariable, Unit::kKnots},
    {"vertical_speed_fpm", kVerticalSpeedVariable, Unit::kFeetPerMinute},
    {"vsi_fpm", kVerticalSpeedVariable, Unit::kFeetPerMinute},
    {"vertical_speed_mps", kVerticalSpeedVariable, Unit::kMetresPerSecond},
    {"slip", kSlipVariable, Unit::kSlipUnits},
    {"slip_ball", kSlipVariable, Unit::kTenthRatioBallLeft},
    {"altitude_ft", kAltitudeVariable, Unit::kFeet},
    {"alt_ind_ft", kAltitudeVariable, Unit::kFeet},
    {"altitude_m", kAltitudeVariable, Unit::kMetres},
    {"qnh_mb", kPressureSettingVariable, Unit::kMillibars},
    {"units", kUnitsVariable, Unit::kNone},
    {"load_factor_g", kLoadFactorVariable, Unit::kG},
    {"nlf_g", kLoadFactorVariable, Unit::kG},
};

// A column by number: a host variable the host knows.
std::optional<std::uint32_t> VariableNumber(std::string_view name) {
  // Digits only, so "-1", "+61" or " 61" never count as numbers. A number too large for 32 bits
  // fails in from_chars and is rejected as well.
  if (name.empty() || !std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  std::uint32_t id = 0;
  const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), id);
  if (error != std::errc() || end != name.data() + name.size() || !HostVariables::Known(id)) return std::nullopt;
  return id;
}

std::optional<Column> Recognise(std::string_view name, std::size_t field) {
  // A numbered column carries no unit, so ToHostUnits leaves its values as written.
  if (const auto id = VariableNumber(name))
    return Column{.field = field, .name = std::string(name), .variable = *id, .unit = std::nullopt};
  for (const auto& named : kNamedColumns)
    if (named.name == name)
      return Column{.field = field, .name = std::string(name), .variable = named.variable, .unit = named.unit};
  return std::nullopt;
}

}  // namespace

bool IsTimeColumn(std::string_view name) {
  return std::find(std::begin(kTimeNames), std::end(kTimeNames), name) != std::end(kTimeNames);
}

HostColumns RecogniseColumns(std::span<const std::string_view> fields) {
  HostColumns header;
  // Field 0 is the time and is skipped. Column::field keeps the field's index in the header, not
  // its index among the columns.
  for (std::size_t field = 1; field < fields.size(); ++field) {
    auto column = Recognise(fields[field], field);
    if (!column) {
      header.ignored_fields.push_back(field);
      continue;
    }
    // Only the first clash is reported, such as airspeed_kt beside ias_kt, both 61. The clashing
    // column is still kept.
    for (const auto& other : header.columns)
      if (other.variable == column->variable && header.fault.empty())
        header.fault = "columns " + other.name + " and " + column->name + " both give host variable " +
                       std::to_string(column->variable);
    // Taken before the push_back, so size() is the index this column is about to get.
    if (column->variable == kUnitsVariable) header.units_column = header.columns.size();
    if (column->variable == kAltitudeVariable && column->unit == Unit::kMetres) header.implied_metric = true;
    header.columns.push_back(std::move(*column));
  }
  if (header.columns.empty() && header.fault.empty()) header.fault = "no column names a host variable";
  // Any units column cancels the implied metric, whichever of the two fields came first.
  if (header.units_column) header.implied_metric = false;
  for (const auto& column : header.columns) header.variables.push_back(column.variable);
  // This extra slot is the row's last value, which ToHostUnits fills in.
  if (header.implied_metric) header.variables.push_back(kUnitsVariable);
  return header;
}

std::optional<double> ParseField(std::string_view text) {
  double value = 0.0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<std::size_t> ToHostUnits(const HostColumns& columns, std::span<double> row) {
  // The units selection is read from the row's raw value, before the loop converts anything.
  const bool metric =
      columns.implied_metric || (columns.units_column && row[*columns.units_column] == kMetricUnits);
  for (std::size_t i = 0; i < columns.columns.size(); ++i) {
    const Column& column = columns.columns[i];
    if (column.unit) row[i] = ToHostUnit(column.variable, row[i], *column.unit, metric ? kMetricUnits : kFeetUnits);
    // Returns at once: the columns before i are converted, those after are left as written.
    if (!std::isfinite(row[i])) return i;
  }
  if (columns.implied_metric) row.back() = kMetricUnits;
  return std::nullopt;
}

}  // namespace glidepanel
