// A bench host with an in-memory trace, and the readings the gauge tests take
// from that trace: what a value routine returned, the picture it gave, and the
// host services a gauge called.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "host.h"

namespace glidepanel {

struct GaugeRun {
  MemoryTrace trace;
  Host host{{}, &trace};

  // One field of every value event of one element, oldest first.
  std::vector<double> ValueField(std::string_view module, int element, std::string_view field) const {
    std::vector<double> out;
    for (const auto& event : trace.OfType("value", module))
      if (static_cast<int>(event.Number("element")) == element) out.push_back(event.Number(field));
    return out;
  }

  std::vector<double> Values(std::string_view module, int element) const { return ValueField(module, element, "value"); }

  // The last value event of one element.
  TraceEvent LastValue(std::string_view module, int element) const {
    const auto events = trace.OfType("value", module);
    for (auto it = events.rbegin(); it != events.rend(); ++it)
      if (static_cast<int>(it->Number("element")) == element) return *it;
    throw std::out_of_range("no value event for element " + std::to_string(element) + " of " + std::string(module));
  }

  // The services a gauge called, in order, with the variable named where the
  // service takes one ("InitializeVariable 69").
  std::vector<std::string> Services(std::string_view module) const {
    std::vector<std::string> out;
    for (const auto& event : trace.OfType("call", module)) {
      std::string call = event.Text("service");
      // Appended piece by piece: GCC 12 at -O3 takes " " + string for an
      // overlapping copy and stops a Release build with -Werror=restrict.
      if (call == "InitializeVariable") {
        call += ' ';
        call += std::to_string(static_cast<std::int64_t>(event.Number("variable")));
      }
      out.push_back(call);
    }
    return out;
  }
};

}  // namespace glidepanel
