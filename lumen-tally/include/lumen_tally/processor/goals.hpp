#pragma once
// Goal detection: goals are recognised from the ball's explosion attribute;
// the scoring team comes from the teams' score updates or the game event's
// scored-on byte, the scorer from the explosion's actors or the goal counters.

#include <cstdint>
#include <optional>

#include "lumen_tally/error.hpp"
#include "trovine/attribute_value.hpp"
#include "trovine/frames.hpp"
#include "trovine/player_id.hpp"

namespace lumen_tally {

class FrameProcessor;

struct GoalEvent {
  // Absent when no candidate could be found.
  std::optional<trovine::PlayerId> scorer;
  // The scorer's car location at the goal frame.
  std::optional<trovine::Vector3f> scorer_position;
  // The scores after the goal; always present in records of update_goals.
  std::optional<std::int32_t> team_zero_score;
  std::optional<std::int32_t> team_one_score;
  std::uint64_t frame = 0;
  float time = 0.0f;
  bool scoring_team_is_team_0 = false;
  friend bool operator==(const GoalEvent&, const GoalEvent&) = default;
};

// Seconds within which a goal signal of the same team without known scores is
// the same goal again.
inline constexpr float kGoalRepeatWindowSeconds = 3.0f;

// Empties current_frame_goal_events and appends one record per new goal of
// the frame to both goal lists. Every lookup failure inside is absorbed, so it
// always succeeds.
//
// The scoring team is the team whose score update in the frame is its last
// recorded score + 1, else the one the game event's scored-on byte names,
// else the one whose goal the ball exploded in (the sign of the explosion's
// y). A signal is the last recorded goal again when it carries that goal's
// explosion value, when the known scores equal that goal's, or (scores
// unknown) when the same team scored within 3 seconds.
Status update_goals(FrameProcessor& processor, const trovine::ReplayFrame& frame, std::uint64_t frame_index);

// The location of the player's car (normalised units); absent on any failure.
std::optional<trovine::Vector3f> player_car_position(const FrameProcessor& processor, const trovine::PlayerId& player);

}  // namespace lumen_tally
