#pragma once
// PlayerFrameState, the state of the "player_frame_state" node: the record of
// each listed player's car at the frame, copied from its FrameInput
// (stats/frame_input.hpp).

#include <cstdint>
#include <optional>
#include <vector>

#include "lumen_tally/processor/car_hitbox.hpp"
#include "lumen_tally/stats/state_ids/player_frame_state.hpp"
#include "trovine/attribute_value.hpp"
#include "trovine/player_id.hpp"

namespace lumen_tally {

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
  // The stream sent the tank's amount in this frame (maybe the same again).
  bool boost_amount_sent = false;
  // A refilling tank's refill: units a second, from the seconds after a
  // boost the match waits.
  float boost_recharge_per_second = 0.0f;
  float boost_recharge_delay = 0.0f;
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

}  // namespace lumen_tally
