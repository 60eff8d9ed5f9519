#pragma once
// The kickoff calculator's steps, shared by its three sources: the node and
// the record's lifecycle (kickoff.cpp), the player side (kickoff_players.cpp)
// and the ball side (kickoff_touches.cpp).

#include <cmath>
#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "stats/calculators/kickoff.hpp"

namespace lumen_tally {

struct PlayerFrameState;

// Each team's taker, as an index into the record's samples.
struct KickoffTakers {
  std::optional<std::size_t> team_zero;
  std::optional<std::size_t> team_one;
  std::optional<std::size_t> of(bool is_team_0) const noexcept { return is_team_0 ? team_zero : team_one; }
};

// ---- The player side

std::vector<KickoffPlayerSample> open_kickoff_samples(const PlayerFrameState& players);
// Boost, position and dodge measurement of every sample not touched yet.
void track_kickoff_players(PendingKickoff& record, const KickoffFrame& frame);
// The frame's pickups by the kickoff's players, and their corner boosts.
void count_kickoff_pickups(PendingKickoff& record, std::span<const BoostPickupEvent> pickups);
// The accepted speed flips of the kickoff's players resolved by `now`.
void merge_kickoff_speed_flips(PendingKickoff& record, std::span<const SpeedFlipEvent> speed_flips, float now);
// Marks the sample touched and measures the contact geometry.
void record_first_contact(KickoffPlayerSample& sample, const TouchRecord& touch, const KickoffFrame& frame);
KickoffTakers choose_kickoff_takers(const PendingKickoff& record);
// kickoff_type, kickoff_direction, the takers' touches and their delay.
void apply_kickoff_takers(KickoffEvent& event, const PendingKickoff& record, const KickoffTakers& takers);
// The taker record of each team and the non-taker lists.
void build_kickoff_player_records(KickoffEvent& event, const PendingKickoff& record, const KickoffTakers& takers,
                                  const KickoffFrame& frame);

// ---- The ball side

void record_kickoff_touches(PendingKickoff& record, const KickoffFrame& frame);
// The outcome ball 1.25 s after the first touch, and the ball's y extremes.
void update_kickoff_outcome_ball(PendingKickoff& record, const KickoffFrame& frame);
// Goal, then possession and pressure advantage, while the record is undecided.
void test_kickoff_advantage(PendingKickoff& record, const KickoffFrame& frame);
// Index into the record's touches of the touch that ends the takers'
// exchange; absent while it goes on (or without a first touch).
std::optional<std::size_t> kickoff_follow_up_index(const PendingKickoff& record, const KickoffTakers& takers);
// outcome, winning team, strength, band and the exit velocity.
void apply_kickoff_outcome(KickoffEvent& event, const PendingKickoff& record, const KickoffFrame& frame);
// The earliest of the goals (time, then frame); null without goals.
const GoalEvent* earliest_kickoff_goal(std::span<const GoalEvent> goals) noexcept;
void apply_kickoff_goal_at_decision(KickoffEvent& event, const PendingKickoff& record, const GoalEvent& goal);
void apply_kickoff_follow_up(KickoffEvent& event, const PendingKickoff& record, const KickoffTakers& takers,
                             bool goal_frame);
void apply_kickoff_goal_after_decision(KickoffEvent& event, const PendingKickoff& record, const GoalEvent& goal);

// ---- Small shared helpers

// |(x, y)|.
inline float kickoff_horizontal_length(float x, float y) noexcept { return std::sqrt(x * x + y * y); }

}  // namespace lumen_tally
