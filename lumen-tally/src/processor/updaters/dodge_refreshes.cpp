// Step 8 of every frame: one event per unit of rise of a car's
// dodge-refresh counter, for the car's player.

#include <algorithm>

#include "lumen_tally/processor/dodge_refresh.hpp"
#include "lumen_tally/processor/frame_processor.hpp"

namespace lumen_tally {

// The difference is taken in 64 bits because two int32 values can lie further apart than an int32
// holds. From 3 to 5 gives 2, and from 5 to 2 gives 0.
std::int32_t counter_increase(std::int32_t previous, std::int32_t new_value) {
  const std::int64_t delta = static_cast<std::int64_t>(new_value) - static_cast<std::int64_t>(previous);
  // Saturating 32-bit subtraction, then limited to 0..256.
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(delta, 0, kMaxRecordsPerCounterUpdate));
}

Status update_dodge_refreshes(FrameProcessor& p, const trovine::ReplayFrame& frame, std::uint64_t frame_index,
                              std::optional<std::uint8_t> update_marks) {
  // Cleared before the early returns, so a frame without counter updates does not keep the
  // previous frame's events.
  p.current_frame_dodge_refresh_events.clear();
  if (!p.ids.dodges_refreshed_counter) return {};
  if (!p.attribute_marks.any_marked(update_marks, frame.updated_actors, kMarkDodgeRefresh)) return {};
  for (const trovine::UpdatedAttribute& update : frame.updated_actors) {
    if (update.object_id != *p.ids.dodges_refreshed_counter) continue;
    const auto* counter = update.attribute.get_if<trovine::attr::Int>();
    if (counter == nullptr) continue;
    const PlayerId* player = p.find_player_of_car(update.actor_id);
    if (!player) continue;

    const std::int32_t value = counter->value;
    // A player's first value is only a baseline: previous equals value, so no event follows.
    std::int32_t previous = value;
    auto stored = p.dodge_refresh_counters.find(*player);
    if (stored != p.dodge_refresh_counters.end()) {
      previous = stored->second;
      // Stored even when the counter falls, so the next rise counts from the lower value: 5, 2, 3
      // gives one event.
      stored->second = value;
    } else {
      p.dodge_refresh_counters.emplace(*player, value);
    }
    if (value <= previous) continue;

    const std::int32_t n = counter_increase(previous, value);
    Result<bool> team = p.get_player_is_team_0(*player);
    const bool is_team_0 = team && *team;
    for (std::int32_t k = 0; k < n; ++k) {
      // Each event carries the counter value it reached: from 3 to 5, n is 2 and the values are 4
      // and 5. When n is limited, the highest values are kept: from 0 to 300 they run from 45 to
      // 300.
      DodgeRefreshEvent event{*player,          player_car_position(p, *player), frame_index, frame.time,
                              value - n + 1 + k, is_team_0};
      p.current_frame_dodge_refresh_events.push_back(event);
      p.dodge_refresh_events.push_back(std::move(event));
    }
  }
  return {};
}

}  // namespace lumen_tally
