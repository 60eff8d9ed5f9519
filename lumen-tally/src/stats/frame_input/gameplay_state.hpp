#pragma once
// GameplayState, the state of the "gameplay_state" node: the game-event
// values of the frame, copied from its FrameInput (stats/frame_input.hpp).

#include <cstdint>
#include <optional>

#include "stats/state_ids/gameplay_state.hpp"

namespace lumen_tally {

// Game-state codes of GameplayState::game_state.
inline constexpr std::uint32_t kGameStateCodeCountdown = 53;     // "Countdown"
inline constexpr std::uint32_t kGameStateCodePostGoal = 67;      // "PostGoalScored", "ReplayPlayback"

// The game-event values of the frame.
struct GameplayState {
  // 53 for "Countdown", 67 for "PostGoalScored" and "ReplayPlayback"; absent
  // for every other state name and when the name is unknown.
  std::optional<std::uint32_t> game_state;
  // The kickoff countdown (3, 2, 1): TAGame.GameEvent_TA:ReplicatedGameStateTimeRemaining.
  std::optional<std::int32_t> game_state_time_remaining;
  // Present together or absent together.
  std::optional<std::int32_t> team_zero_score;
  std::optional<std::int32_t> team_one_score;
  // Distinct players whose team archetype name ends in "0", respectively "1".
  std::uint64_t team_zero_player_count = 0;
  std::uint64_t team_one_player_count = 0;
  std::optional<bool> ball_has_been_hit;
  // TAGame.Ball_TA:HitTeamNum as a team: 0 true, 1 false, else absent.
  std::optional<bool> ball_hit_team_is_team_0;
  // TAGame.GameEvent_Soccar_TA:ReplicatedScoredOnTeam, read the same way.
  std::optional<bool> scored_on_team_is_team_0;
  friend bool operator==(const GameplayState&, const GameplayState&) = default;
};

}  // namespace lumen_tally
