/*
 * Sorts floats in place by insertion on integer keys, so NaNs still have a fixed place and equal
 * keys keep their order.
 */
#include "lumen_tally/stats/float_order.hpp"

namespace lumen_tally {

void sort_f32_values(std::vector<float>& values) {
  for (std::size_t i = 1; i < values.size(); ++i) {
    const float v = values[i];
    const std::int32_t key = f32_total_order_key(v);
    std::size_t j = i;
    while (j > 0 && f32_total_order_key(values[j - 1]) > key) {
      values[j] = values[j - 1];
      --j;
    }
    values[j] = v;
  }
}

}  // namespace lumen_tally
