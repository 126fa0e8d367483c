// Integer arithmetic shared by the gauges: the one conversion from a host value
// to a 32-bit integer, and 32-bit sums that wrap instead of overflowing.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

// Truncates toward zero, as the gauges' integer work expects. Values the 32-bit
// range cannot hold saturate at its ends; NaN, which has no sign, gives 0.
constexpr std::int32_t TruncateToInt32(double value) {
  constexpr double kLowest = -2147483648.0;
  constexpr double kPastHighest = 2147483648.0;
  if (value != value) return 0;
  if (value <= kLowest) return std::numeric_limits<std::int32_t>::min();
  if (value >= kPastHighest) return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(value);
}

// a + b as two's-complement 32-bit hardware adds it: past the top the sum wraps
// to the bottom. Defined for every input, unlike a signed overflow.
constexpr std::int32_t WrappingAdd(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

constexpr std::int32_t WrappingSubtract(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}
