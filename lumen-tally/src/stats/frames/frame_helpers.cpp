/*
 * Holds the small calculations and the list writer that the frame builders share, with empty lists
 * and zero counts given plain results.
 */
#include "stats/frames/frame_helpers.hpp"

#include <cstdint>
#include <vector>

#include <nlohmann/json.hpp>

#include "lumen_tally/stats/output/player_entries.hpp"
#include "lumen_tally/stats/output/stat_json.hpp"

namespace lumen_tally {

float median_f32(std::span<const float> values) {
  if (values.empty()) return 0.0f;
  if (values.size() == 1) return values.front();
  std::vector<float> sorted(values.begin(), values.end());
  sort_f32_values(sorted);
  // For 1, 2, 4, 9 mid is 2, giving (2 + 4) * 0.5 = 3; for three values mid is 1, the middle one.
  const std::size_t mid = sorted.size() / 2;
  if (sorted.size() % 2 == 1) return sorted[mid];
  return (sorted[mid - 1] + sorted[mid]) * 0.5f;
}

void write_f32_list_field(nlohmann::json& object, std::string_view key, std::span<const float> values) {
  nlohmann::json array = nlohmann::json::array();
  array.get_ref<nlohmann::json::array_t&>().reserve(values.size());
  for (float v : values) array.push_back(float_json(v));
  object[std::string(key)] = std::move(array);
}

float frame_average(float cumulative, std::uint32_t count) noexcept {
  return count == 0 ? 0.0f : cumulative / static_cast<float>(count);
}

}  // namespace lumen_tally
