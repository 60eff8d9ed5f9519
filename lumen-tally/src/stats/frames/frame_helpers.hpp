#pragma once
// Helpers shared by the stats-frame builders: the median of an f32 list
// and the writer of f32 lists.

#include <cstdint>
#include <span>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace lumen_tally {

// 0 for an empty list; otherwise the middle value of a sorted copy (IEEE
// total order: -NaN, -inf, negatives, -0, +0, positives, +inf, +NaN last),
// or the mean of the two middle values for an even count. The list itself
// is left as it is.
float median_f32(std::span<const float> values);

// Inserts under key an array of the values in order: each a number when
// finite (widened exactly), else null. Replaces a member of that key.
void write_f32_list_field(nlohmann::json& object, std::string_view key, std::span<const float> values);

// The quotient of a cumulative sum and its sample count; 0 when the count is 0.
float frame_average(float cumulative, std::uint32_t count) noexcept;

}  // namespace lumen_tally
