#pragma once
// PlayerFrameState, the state of the "player_frame_state" node: the record of
// each listed player's car at the frame, copied from its FrameInput
// (stats/frame_input.hpp).

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "lumen_tally/processor/car_hitbox.hpp"
#include "lumen_tally/stats/state_ids/player_frame_state.hpp"
#include "trovine/attribute_value.hpp"
#include "trovine/player_id.hpp"

namespace lumen_tally {

// The slot of a player that assign_player_slots has not placed yet.
inline constexpr std::uint32_t kNoPlayerSlot = std::numeric_limits<std::uint32_t>::max();

// One player's car at the frame.
struct PlayerFrame {
  trovine::PlayerId player_id;
  // The player's index in PlayerFrameState::slot_ids, the same for the whole
  // match: calculators keep per-player state in vectors indexed by it.
  // kNoPlayerSlot until assign_player_slots places the player (the frame
  // input leaves it so; the player_frame_state node places every player).
  std::uint32_t slot = kNoPlayerSlot;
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
  // The frame the stream last sent the car's body in (absent without a
  // car): between two, the body above is the frame input's estimate.
  std::optional<std::uint64_t> body_sent_frame;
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
  // Every player met so far, by slot, in the order they were first listed;
  // only grows, so a player who leaves and comes back finds the old slot.
  std::vector<trovine::PlayerId> slot_ids{};
  // Each slot's place in player order (player_id_less; ids that order
  // neither way by slot) among the slots so far: a new player renumbers the
  // others.
  std::vector<std::uint32_t> slot_ranks{};
  // The roster generation: it changes exactly when the list's players or
  // their order change, so a calculator that met the roster before may trust
  // what it found at each position. Taken from the frame input that brought
  // the change where the input has one, else a new one (a state made by hand,
  // a copied input): either way from next_roster_generation(), so never given
  // to two lists. 0 until slots are first assigned.
  std::uint64_t roster = 0;
  // The list's slots under the current roster, in list order.
  std::vector<std::uint32_t> roster_slots{};

  std::size_t slot_count() const noexcept { return slot_ids.size(); }
  // The player's slot, or kNoPlayerSlot for a player never listed.
  std::uint32_t find_slot(const trovine::PlayerId& player) const noexcept;

  // Slots and roster are bookkeeping, not content.
  friend bool operator==(const PlayerFrameState& a, const PlayerFrameState& b) { return a.players == b.players; }
};

// A roster generation no one was given before (never 0); safe from any
// thread, as several matches may be analysed at once.
std::uint64_t next_roster_generation() noexcept;

// Places every listed player in its slot (a player never met gets the next
// one) and moves the roster on when the list's slots differ from the last
// call's: to `generation`, the roster generation of the input the list came
// from, or a new one when that is 0. The player_frame_state node calls it at
// every frame whose ids may have changed; a state made by hand calls it after
// each change of its list, keeping the one state object for the whole match.
void assign_player_slots(PlayerFrameState& state, std::uint64_t generation = 0);

}  // namespace lumen_tally
