#pragma once
// The frame component states: the parts of a frame's FrameInput that every
// calculator reads, each published by its own root node so that a calculator
// declares exactly the parts it needs.
//
//   "frame_info"            FrameInfo           the frame header
//   "gameplay_state"        GameplayState       the game-event values
//   "ball_frame_state"      BallFrameState      the ball
//   "player_frame_state"    PlayerFrameState    the per-player records
//   "player_control_state"  PlayerControlState  the per-player control map
//   "frame_events_state"    FrameEventsState    the frame's event lists (stats/frame_events.hpp)
//
// Each state reflects the current frame only and is replaced whole on every
// evaluation. The nodes are made by their default factories,
// make_provider_node<State>().

#include <cstdint>
#include <optional>
#include <vector>

#include "lumen_tally/processor/car_hitbox.hpp"
#include "lumen_tally/processor/hash.hpp"
#include "lumen_tally/stats/state_ids/ball_frame_state.hpp"
#include "lumen_tally/stats/state_ids/frame_info.hpp"
#include "lumen_tally/stats/state_ids/gameplay_state.hpp"
#include "lumen_tally/stats/state_ids/player_control_state.hpp"
#include "lumen_tally/stats/state_ids/player_frame_state.hpp"
#include "trovine/attribute_value.hpp"
#include "trovine/player_id.hpp"

namespace lumen_tally {

// The frame header. `time` and `dt` are always finite and never negative:
// a frame whose replay time is not a finite, non-negative number keeps the
// previous frame's time (0 before any valid time) with dt 0.
struct FrameInfo {
  // The match clock (TAGame.GameEvent_Soccar_TA:SecondsRemaining).
  std::optional<std::int32_t> seconds_remaining;
  // Index of the replay frame being evaluated.
  std::uint64_t frame_number = 0;
  // Replay time of the frame, in seconds.
  float time = 0;
  // Seconds since the previously evaluated frame; 0 on the first frame and
  // when time did not move forward.
  float dt = 0;
  friend bool operator==(const FrameInfo&, const FrameInfo&) = default;
};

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

struct BallFrameState {
  // Absent when the processor has no ball body for the frame.
  std::optional<trovine::RigidBody> ball;
  friend bool operator==(const BallFrameState&, const BallFrameState&) = default;
};

// One player's car at the frame.
struct PlayerFrame {
  trovine::PlayerId player_id;
  // Raw scale 0 to 255: the processor's current estimate, and the last
  // replicated amount.
  std::optional<float> boost_amount;
  std::optional<float> last_boost_amount;
  std::optional<trovine::Vector3f> dodge_torque;
  std::optional<std::int32_t> match_goals;
  std::optional<std::int32_t> match_assists;
  std::optional<std::int32_t> match_saves;
  std::optional<std::int32_t> match_shots;
  std::optional<std::int32_t> match_score;
  // Absent when the player has no car or the car's body sleeps; a present
  // body never has `sleeping` set.
  std::optional<trovine::RigidBody> rigid_body;
  CarHitbox car_hitbox;
  bool is_team_0 = false;
  bool boost_active = false;
  // The car's tank is unlimited: boosting burns nothing from it.
  bool boost_unlimited = false;
  // The match refills the car's tank by itself.
  bool boost_recharges = false;
  bool dodge_active = false;
  bool handbrake = false;
  friend bool operator==(const PlayerFrame&, const PlayerFrame&) = default;
};

struct PlayerFrameState {
  // Team zero's players first, then team one's, each in the processor's order.
  std::vector<PlayerFrame> players;
  // A name for the list's ids in list order, counted by the node that
  // provides the state: two of its states with the same non-zero roster
  // list the same players at the same positions, so a
  // calculator that met the roster before trusts what it found at each
  // position without comparing ids again. 0 is "not known" (a state made by
  // hand). Whoever changes the ids of a state with a roster sets it to 0.
  std::uint64_t roster = 0;
  // The roster is bookkeeping, not content.
  friend bool operator==(const PlayerFrameState& a, const PlayerFrameState& b) { return a.players == b.players; }
};

// The lowest bit of ReplicatedActive of the car's double-jump and dodge
// components; false when the component or the value is missing.
struct PlayerControl {
  bool double_jump_active = false;
  bool dodge_active = false;
  friend bool operator==(const PlayerControl&, const PlayerControl&) = default;
};

struct PlayerControlState {
  // Every player of the frame has an entry. Unordered: sort where order matters.
  PlayerMap<PlayerControl> players;
  // A name for the map's keys, counted by the node that provides the state:
  // two of its states with the same non-zero keys hold the same keys in the
  // same entries, walked in the same order, so a calculator that met them
  // before trusts what it found at each place of the walk without comparing
  // ids again. 0 is "not known" (a state made by hand). Whoever adds or
  // erases an entry sets it to 0.
  std::uint64_t keys = 0;
  // The name is bookkeeping, not content.
  friend bool operator==(const PlayerControlState& a, const PlayerControlState& b) { return a.players == b.players; }
};

}  // namespace lumen_tally
