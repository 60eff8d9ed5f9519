#pragma once
// What the match statistics' frame update and its goal-context rules share:
// the frame as the calculator reads it, and the rules that build the goal
// records (goal_context_rules.cpp).

#include <cmath>
#include <cstdint>
#include <optional>
#include <span>

#include "lumen_tally/processor/goals.hpp"
#include "lumen_tally/processor/match_counters.hpp"
#include "lumen_tally/processor/touch_record.hpp"
#include "stats/calculators/match_stats.hpp"
#include "lumen_tally/stats/frame_input/player_frame_state.hpp"

namespace lumen_tally::match_stats_detail {

// One frame's inputs, borrowed from the provider states.
struct MatchStatsFrame {
  std::uint64_t frame = 0;
  float time = 0.0f;
  float dt = 0.0f;
  std::optional<std::uint32_t> game_state;
  std::optional<std::int32_t> kickoff_countdown;
  std::optional<std::int32_t> team_zero_score;
  std::optional<std::int32_t> team_one_score;
  std::optional<bool> ball_has_been_hit;
  const trovine::RigidBody* ball = nullptr;
  std::span<const PlayerFrame> players;
  // PlayerFrameState::slot_count() of the state `players` come from.
  std::size_t slot_count = 0;
  // The frame's touch records (kickoff reference) and the touches that update
  // the players' last touches.
  std::span<const TouchRecord> touch_records;
  std::span<const TouchRecord> touches;
  std::span<const PlayerStatEvent> stat_events;
  std::span<const GoalEvent> goal_events;
  bool is_live = false;
};

// The player's record in the frame, or null.
const PlayerFrame* find_player(std::span<const PlayerFrame> players, const trovine::PlayerId& player);
// The car location of a record with a body.
std::optional<trovine::Vector3f> car_position(const PlayerFrame& player);
std::optional<GoalContextPosition> context_position(const std::optional<trovine::Vector3f>& position);
// The replicated boost amount, else the last known one; absent when neither
// is finite. Inline: the frame update asks it for every player.
inline std::optional<float> player_boost(const PlayerFrame& player) {
  if (player.boost_amount && std::isfinite(*player.boost_amount)) return player.boost_amount;
  if (player.last_boost_amount && std::isfinite(*player.last_boost_amount)) return player.last_boost_amount;
  return std::nullopt;
}
float vector_length(const trovine::Vector3f& v);

// max(time - reference, 0), absent without a reference.
std::optional<float> seconds_since(std::optional<float> reference, float time);

std::vector<GoalPlayerSnapshot> goal_player_snapshots(const MatchStatsCalculator& calculator,
                                                      std::span<const PlayerFrame> players, bool team_is_team_0,
                                                      const std::optional<trovine::PlayerId>& team_most_back,
                                                      const std::optional<trovine::PlayerId>& other_most_back);

// Stores the touch as its player's last touch (touches without a player are skipped).
void apply_touch_rule(MatchStatsCalculator& calculator, const MatchStatsFrame& frame, const TouchRecord& touch);

// The ball speed that goals of this frame record.
std::optional<float> ball_speed_at_goal(const MatchStatsCalculator& calculator, const MatchStatsFrame& frame);

// Appends the goal's GoalContextEvent and its most-back and conceding-player records.
void apply_goal_rule(MatchStatsCalculator& calculator, const MatchStatsFrame& frame, const GoalEvent& goal,
                     std::optional<float> ball_speed);

// Names the player as the scorer of the pending goal's record (when it names
// no other scorer) and returns the player's last touch for that team.
std::optional<ScorerLastTouch> credit_goal_scorer(MatchStatsCalculator& calculator, const PendingGoal& pending,
                                                  const trovine::PlayerId& player);

// Appends `count` last-defender records for the conceding team's last defender.
void apply_last_defender_rule(MatchStatsCalculator& calculator, const MatchStatsFrame& frame,
                              bool conceding_team_is_team_0, std::uint32_t count);

}  // namespace lumen_tally::match_stats_detail
