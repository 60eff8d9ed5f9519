#pragma once
// The module records as a function of the calculators' state: each group
// computed here is a fold of its calculators' whole event lists, made when
// a reader asks for the records (after the run's finish, or for a stats frame
// the tool takes between frames), never frame by frame. The lists only grow
// and their records are not revised, so a fold of the whole list once gives
// the records an incremental fold would have built.

namespace lumen_tally {

struct AirDribbleCalculator;
struct BallCarryCalculator;
struct BumpCalculator;
struct ControlledPlayCalculator;
struct DemoCalculator;
struct DodgeResetCalculator;
struct FiftyFiftyCalculator;
struct KickoffCalculator;
struct RushCalculator;
struct StatsProjectionState;

// The calculators the folded groups read; every one is set once the
// projection's evaluate has looked it up.
struct ModuleStatsSources {
  const FiftyFiftyCalculator* fifty_fifty = nullptr;
  const KickoffCalculator* kickoff = nullptr;
  const RushCalculator* rush = nullptr;
  const DodgeResetCalculator* dodge_reset = nullptr;
  const BallCarryCalculator* ball_carry = nullptr;
  const AirDribbleCalculator* air_dribble = nullptr;
  const BumpCalculator* bump = nullptr;
  const DemoCalculator* demo = nullptr;
  const ControlledPlayCalculator* controlled_play = nullptr;
};

// Replaces the folded groups of `state` (fifty_fifty, kickoff, rush,
// dodge_reset, flip_reset, ball_carry, bump, demo, controlled_play) by the
// fold of the sources' lists; a source not set leaves its groups alone. The
// records are new ones: a reader keeps no place of them past the read.
void compute_folded_groups(StatsProjectionState& state, const ModuleStatsSources& sources);

}  // namespace lumen_tally
