/*
 * Looks up host variables in the fixed kVariableRanges table and keeps current values in a map
 * that the constructor seeds with every entry's initial value. RangeOf is the lookup the other
 * functions build on. ToHostUnit, Default, Set and Nudge throw std::out_of_range for an id it does
 * not find.
 */
#include "variables.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace glidepanel {

const VariableRange* RangeOf(std::uint32_t id) {
  for (const VariableRange& range : kVariableRanges)
    if (range.id == id) return &range;
  return nullptr;
}

Unit HostUnit(const VariableRange& variable, double units) {
  // Only the altitude depends on the selection, and the comparison is exact: units 2.0 gives
  // metres, while 0.0 or any other value gives the table's feet.
  return variable.id == kAltitudeVariable && units == kMetricUnits ? Unit::kMetres : variable.host_unit;
}

double ToHostUnit(std::uint32_t id, double value, Unit from, double units) {
  const VariableRange* variable = RangeOf(id);
  if (variable == nullptr) throw std::out_of_range("unknown host variable " + std::to_string(id));
  return Convert(value, from, HostUnit(*variable, units));
}

double DisplayScale(const VariableRange& variable, double units) {
  return Factor(HostUnit(variable, units), variable.display_unit);
}

std::string_view DisplayUnitText(const VariableRange& variable) { return InfoOf(variable.display_unit).symbol; }

HostVariables::HostVariables() {
  for (const VariableRange& entry : kVariableRanges) values_[entry.id] = entry.initial;
}

bool HostVariables::Known(std::uint32_t id) { return RangeOf(id) != nullptr; }

std::vector<std::uint32_t> HostVariables::KnownIds() {
  std::vector<std::uint32_t> ids;
  for (const VariableRange& entry : kVariableRanges) ids.push_back(entry.id);
  return ids;
}

double HostVariables::Default(std::uint32_t id) {
  const VariableRange* range = RangeOf(id);
  if (range == nullptr) throw std::out_of_range("unknown host variable " + std::to_string(id));
  return range->initial;
}

void HostVariables::Set(std::uint32_t id, double value) {
  if (!Known(id)) throw std::out_of_range("unknown host variable " + std::to_string(id));
  values_[id] = value;
}

void HostVariables::Nudge(std::uint32_t id, double delta) {
  const VariableRange* range = RangeOf(id);
  if (range == nullptr) throw std::out_of_range("unknown host variable " + std::to_string(id));
  const double value = Get(id);
  double next = value + delta;
  // With max 500: value 490 and delta +25 give 515, held at 500. Value 600 and delta +25 stay at
  // 600. Value 600 and delta -150 land on 450, inside the range.
  if (next > range->max) next = std::max(value, range->max);
  if (next < range->min) next = std::min(value, range->min);
  values_[id] = next;
}

double HostVariables::Get(std::uint32_t id) const {
  const auto found = values_.find(id);
  // An id missing from the map reads 0.0 instead of throwing.
  return found == values_.end() ? 0.0 : found->second;
}

}  // namespace glidepanel
