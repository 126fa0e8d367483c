#include "variables.h"

#include <stdexcept>
#include <string>

namespace glidepanel {

namespace {

struct Default {
  std::uint32_t id;
  double value;
};

constexpr Default kDefaults[] = {
    {1, 0.0}, {61, 0.0}, {65, 0.0}, {69, 0.0}, {74, 0.0}, {75, 1013.25}, {335, 0.0}, {351, 625.0},
};

}  // namespace

HostVariables::HostVariables() {
  for (const auto& entry : kDefaults) values_[entry.id] = entry.value;
}

bool HostVariables::Known(std::uint32_t id) {
  for (const auto& entry : kDefaults)
    if (entry.id == id) return true;
  return false;
}

std::vector<std::uint32_t> HostVariables::KnownIds() {
  std::vector<std::uint32_t> ids;
  for (const auto& entry : kDefaults) ids.push_back(entry.id);
  return ids;
}

void HostVariables::Set(std::uint32_t id, double value) {
  if (!Known(id)) throw std::out_of_range("unknown host variable " + std::to_string(id));
  values_[id] = value;
}

double HostVariables::Get(std::uint32_t id) const {
  const auto found = values_.find(id);
  return found == values_.end() ? 0.0 : found->second;
}

}  // namespace glidepanel
