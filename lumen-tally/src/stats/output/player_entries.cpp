#include "lumen_tally/stats/output/player_entries.hpp"

#include <bit>
#include <cstdint>
#include <cstring>

#include <nlohmann/json.hpp>

#include "trovine/json.hpp"

namespace lumen_tally {

bool player_debug_text_less(const trovine::PlayerId& a, const trovine::PlayerId& b) {
  return trovine::player_id_less(a, b);
}

void sort_f32_values(std::vector<float>& values) {
  // The bit pattern with the other 31 bits flipped when the sign is set
  // compares as a signed integer in IEEE 754 total order.
  const auto key = [](float v) {
    auto bits = std::bit_cast<std::int32_t>(v);
    if (bits < 0) bits ^= 0x7fffffff;
    return bits;
  };
  if (values.size() < 2) return;
  std::stable_sort(values.begin(), values.end(), [&](float a, float b) { return key(a) < key(b); });
}

namespace player_entries_detail {

Json& begin_player_stats(Json& module, std::size_t count) {
  Json& array = module["player_stats"];
  array = Json::array();
  array.get_ref<Json::array_t&>().reserve(count);
  return array;
}

Json& append_player_stats_entry(Json& array, const trovine::PlayerId& player) {
  Json entry = Json::object();
  entry["player_id"] = trovine::player_id_to_json(player);
  entry["stats"] = Json::object();
  array.push_back(std::move(entry));
  return array.back()["stats"];
}

}  // namespace player_entries_detail

}  // namespace lumen_tally
