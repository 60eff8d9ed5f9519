#include "lumen_tally/stats/frames/frame_helpers.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <vector>

#include <nlohmann/json.hpp>

#include "trovine/json.hpp"

namespace lumen_tally {

namespace {

// Signed keys that order like the IEEE total order of the floats.
std::int32_t total_order_key(float v) noexcept {
  const std::int32_t bits = std::bit_cast<std::int32_t>(v);
  return bits ^ static_cast<std::int32_t>(static_cast<std::uint32_t>(bits >> 31) >> 1);
}

}  // namespace

bool f32_total_order_less(float a, float b) noexcept { return total_order_key(a) < total_order_key(b); }

float median_f32(std::span<const float> values) {
  if (values.empty()) return 0.0f;
  if (values.size() == 1) return values.front();
  std::vector<float> sorted(values.begin(), values.end());
  std::sort(sorted.begin(), sorted.end(), f32_total_order_less);
  const std::size_t mid = sorted.size() / 2;
  if (sorted.size() % 2 == 1) return sorted[mid];
  return (sorted[mid - 1] + sorted[mid]) * 0.5f;
}

void write_f32_list_field(nlohmann::json& object, std::string_view key, std::span<const float> values) {
  nlohmann::json array = nlohmann::json::array();
  array.get_ref<nlohmann::json::array_t&>().reserve(values.size());
  for (float v : values) array.push_back(trovine::float_to_json(v));
  object[std::string(key)] = std::move(array);
}

float frame_average(float cumulative, std::uint32_t count) noexcept {
  return count == 0 ? 0.0f : cumulative / static_cast<float>(count);
}

}  // namespace lumen_tally
