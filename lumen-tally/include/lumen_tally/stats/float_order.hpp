#pragma once
// IEEE 754 total order of 32-bit floats: -NaN, -inf, negative numbers, -0,
// +0, positive numbers, +inf, +NaN. Goal times and air times are kept in it.

#include <bit>
#include <cstdint>
#include <limits>
#include <vector>

namespace lumen_tally {

// The float's bit pattern as a signed key whose integer order is total order
// (the other 31 bits flipped when the sign is set).
constexpr std::int32_t f32_total_order_key(float value) noexcept {
  const auto bits = std::bit_cast<std::int32_t>(value);
  return bits < 0 ? bits ^ std::numeric_limits<std::int32_t>::max() : bits;
}

// The same for doubles.
constexpr std::int64_t f64_total_order_key(double value) noexcept {
  const auto bits = std::bit_cast<std::int64_t>(value);
  return bits < 0 ? bits ^ std::numeric_limits<std::int64_t>::max() : bits;
}

// Sorts ascending in total order, stably. Insertion from the back: the lists
// grow by appending to a sorted list, so the usual case is linear.
void sort_f32_values(std::vector<float>& values);

}  // namespace lumen_tally
