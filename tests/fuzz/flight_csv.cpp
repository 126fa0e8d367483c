// The recorded flight reader on any text, and sampling what it read at its
// ends, between rows and outside: a flight, or FlightError.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "flight_csv.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    const glidepanel::RecordedFlight flight = glidepanel::ParseFlightCsv(text, "fuzz.csv");
    const double start = flight.StartTime();
    const double end = flight.EndTime();
    if (!(start <= end)) std::abort();
    for (const double t : {start - 1.0, start, (start + end) / 2, std::nextafter(end, start), end, end + 1.0}) {
      if (flight.Sample(t).size() != flight.variables.size()) std::abort();
    }
  } catch (const glidepanel::FlightError&) {
  }
  return 0;
}
