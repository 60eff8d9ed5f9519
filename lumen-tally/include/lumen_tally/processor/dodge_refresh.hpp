#pragma once
// Two per-frame steps over replicated counters: the ball's hit-team byte gives
// a team-only TouchRecord per update, and a rise of a car's dodge-refresh
// counter gives one DodgeRefreshEvent per unit of increase.

#include <cstdint>
#include <optional>

#include "lumen_tally/error.hpp"
#include "lumen_tally/processor/touch_record.hpp"
#include "trovine/attribute_value.hpp"
#include "trovine/frames.hpp"
#include "trovine/player_id.hpp"

namespace lumen_tally {

class FrameProcessor;

struct DodgeRefreshEvent {
  trovine::PlayerId player;
  std::optional<trovine::Vector3f> player_position;
  std::uint64_t frame = 0;
  float time = 0.0f;
  // The counter value this refresh brought the car to.
  std::int32_t counter_value = 0;
  // False when the team cannot be found.
  bool is_team_0 = false;
  friend bool operator==(const DodgeRefreshEvent&, const DodgeRefreshEvent&) = default;
};

// The most records one counter update can produce.
inline constexpr std::int32_t kMaxRecordsPerCounterUpdate = 256;

// Empties current_frame_touch_events; one record per "TAGame.Ball_TA:HitTeamNum"
// Byte update of 0 (team 0) or 1 (team 1). The record names no player, except
// while a weld pickup of one car of that team holds the ball: then that car's
// player. Besides, one record naming the player whose car takes a welded ball
// straight from another car's weld, of that player's team, unless a byte
// record of the frame already names them. Never fails. `update_marks`, when
// given, is the union of the marks of the frame's updates
// (AttributeMarks::of_updates); so for the steps below.
Status update_hit_team_touches(FrameProcessor& processor, const trovine::ReplayFrame& frame,
                               std::uint64_t frame_index, std::optional<std::uint8_t> update_marks = std::nullopt);

// Empties current_frame_dodge_refresh_events; turns the rise of each player's
// "TAGame.Car_TA:DodgesRefreshedCounter" into events. Never fails.
Status update_dodge_refreshes(FrameProcessor& processor, const trovine::ReplayFrame& frame,
                              std::uint64_t frame_index, std::optional<std::uint8_t> update_marks = std::nullopt);

// new_value − previous in saturating 32-bit arithmetic, limited to 0..256.
std::int32_t counter_increase(std::int32_t previous, std::int32_t new_value);

}  // namespace lumen_tally
