#pragma once
// The module records as a function of the calculators' state: each group
// computed here is a fold of its calculators' whole event lists (and, for
// the span groups, their open spans), made when a reader asks for the
// records (after the run's finish, or for a stats frame the tool takes
// between frames), never frame by frame. The lists only grow and their
// records are not revised, so a fold of the whole list once gives the
// records an incremental fold would have built.

#include <vector>

#include "lumen_tally/stats/calculators/core_scoreboard.hpp"
#include "trovine/player_id.hpp"

namespace lumen_tally {

struct AirDribbleCalculator;
struct BallCarryCalculator;
struct BallHalfCalculator;
struct BallThirdCalculator;
struct BoostCalculator;
struct BumpCalculator;
struct ControlledPlayCalculator;
struct DemoCalculator;
struct DodgeResetCalculator;
struct FiftyFiftyCalculator;
struct KickoffCalculator;
struct MatchStatsCalculator;
struct MovementCalculator;
struct PositioningCalculator;
struct RotationCalculator;
struct RushCalculator;
struct TerritorialPressureCalculator;
struct StatsProjectionState;

// The scoreboard the replay header gives a player (true: team zero).
struct HeaderScoreboardEntry {
  trovine::PlayerId player;
  bool team_zero = false;
  HeaderScoreboard scoreboard;
};

// The calculators the folded groups read; every one is set once the
// projection's evaluate has looked it up.
struct ModuleStatsSources {
  const MatchStatsCalculator* match_stats = nullptr;
  // Once the run has finished: the header's scoreboards, which are the final
  // ones wherever the header has them.
  const std::vector<HeaderScoreboardEntry>* final_scoreboards = nullptr;
  const FiftyFiftyCalculator* fifty_fifty = nullptr;
  const KickoffCalculator* kickoff = nullptr;
  const RushCalculator* rush = nullptr;
  const DodgeResetCalculator* dodge_reset = nullptr;
  const BallCarryCalculator* ball_carry = nullptr;
  const AirDribbleCalculator* air_dribble = nullptr;
  const BumpCalculator* bump = nullptr;
  const DemoCalculator* demo = nullptr;
  const ControlledPlayCalculator* controlled_play = nullptr;
  const BallHalfCalculator* ball_half = nullptr;
  const BallThirdCalculator* ball_third = nullptr;
  const TerritorialPressureCalculator* pressure = nullptr;
  const RotationCalculator* rotation = nullptr;
  const PositioningCalculator* positioning = nullptr;
  const BoostCalculator* boost = nullptr;
  const MovementCalculator* movement = nullptr;
  // The time of live play so far: the pressure record's tracked time.
  float live_time = 0.0f;
};

// Replaces the folded groups of `state` (core_players and player_teams, fifty_fifty, kickoff, rush,
// dodge_reset, flip_reset, ball_carry, bump, demo, controlled_play,
// ball_half, ball_third, territorial_pressure, rotation, positioning, boost,
// movement) by the fold of the sources' lists; a source not set leaves its
// groups alone. The records are new ones: a reader keeps no place of them
// past the read.
void compute_folded_groups(StatsProjectionState& state, const ModuleStatsSources& sources);

}  // namespace lumen_tally
