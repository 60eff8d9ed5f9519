#pragma once
// The module records as a function of the calculators' state: each group
// computed here is a fold of its calculators' whole event lists (and, for
// the span groups, their open spans), made when a reader asks for the
// records (after the run's finish, or for a stats frame the tool takes
// between frames), never frame by frame. The lists only grow and their
// records are not revised, so a fold of the whole list once gives the
// records an incremental fold would have built.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "lumen_tally/stats/records/core_records.hpp"
#include "trovine/player_id.hpp"

namespace lumen_tally {

struct AirDribbleCalculator;
struct BackboardCalculator;
struct BeatenToBallCalculator;
struct CeilingShotCalculator;
struct CenterCalculator;
struct DoubleTapCalculator;
struct ExpectedGoalsCalculator;
struct FlickCalculator;
struct HalfFlipCalculator;
struct HalfVolleyCalculator;
struct OneTimerCalculator;
struct PossessionCalculator;
struct PowerslideCalculator;
struct PassCalculator;
struct SpeedFlipCalculator;
struct WallAerialCalculator;
struct WallAerialShotCalculator;
struct WavedashCalculator;
struct WhiffCalculator;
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
struct TouchCalculator;
struct StatsProjectionState;

// What the counter groups need of every frame evaluated: its number and
// time, and the two gates their events pass (live play; the kickoff open,
// that is live or the ball not hit yet). An event is counted when its own
// frame passed its group's gate (or for a list reported late, the frame
// it was reported at, which the event carries), and the recency members of a record (how
// long since, is it the last) are those of the latest frame, or for the
// groups followed only while play is live, of the latest live frame.
struct PlayLogEntry {
  std::uint64_t frame = 0;
  float time = 0.0f;
  float dt = 0.0f;
  bool live = false;
  bool kickoff_open = false;
  // Awaiting the kickoff touch or live: the powerslide time counts.
  bool kickoff_touch_or_live = false;
};

class PlayLog {
 public:
  // A frame evaluated again (the finishing pass) replaces its entry.
  void record(const PlayLogEntry& entry);
  const std::vector<PlayLogEntry>& entries() const noexcept { return entries_; }
  // The place of the latest entry at or before `frame`; none before the first.
  std::optional<std::size_t> place_of(std::uint64_t frame) const noexcept;

 private:
  std::vector<PlayLogEntry> entries_;
};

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
  // The possession spans; with the play log and the ball-zone spans, each
  // live frame is a sample credited to the span that covers it, labelled
  // with the ball's zones then. Once the run has finished (`finished`), the
  // samples no span covered are neutral time.
  const PossessionCalculator* possession = nullptr;
  bool finished = false;
  // The counter groups: their calculators and the frames evaluated so far.
  const PlayLog* play = nullptr;
  const BackboardCalculator* backboard = nullptr;
  const DoubleTapCalculator* double_tap = nullptr;
  const CenterCalculator* center = nullptr;
  const OneTimerCalculator* one_timer = nullptr;
  const PassCalculator* pass = nullptr;
  const HalfVolleyCalculator* half_volley = nullptr;
  const WallAerialCalculator* wall_aerial = nullptr;
  const WallAerialShotCalculator* wall_aerial_shot = nullptr;
  const CeilingShotCalculator* ceiling_shot = nullptr;
  const FlickCalculator* flick = nullptr;
  const WavedashCalculator* wavedash = nullptr;
  const HalfFlipCalculator* half_flip = nullptr;
  const SpeedFlipCalculator* speed_flip = nullptr;
  const WhiffCalculator* whiff = nullptr;
  const BeatenToBallCalculator* beaten_to_ball = nullptr;
  // The touches, recounted from the calculator's list (its events are
  // revised after their frame), with the place of the latest frame the list
  // grew at: out of play, such a frame brings the records' recency up to it.
  const TouchCalculator* touch = nullptr;
  std::optional<std::size_t> touch_grown_at;
  // The powerslides, counted frame by frame from the frame of each change.
  const PowerslideCalculator* powerslide = nullptr;
  // Expected goals, when the run asks for it: its touch evaluations and
  // episodes are folded in the order they were reported.
  const ExpectedGoalsCalculator* expected_goals = nullptr;
};

// Replaces the folded groups of `state` (core_players and player_teams,
// possession, fifty_fifty, kickoff, rush, dodge_reset, flip_reset, ball_carry, bump,
// demo, controlled_play, ball_half, ball_third, territorial_pressure,
// rotation, positioning, boost, movement, and with a play log the counter
// groups touch, backboard, double_tap, center, one_timer, pass, half_volley,
// wall_aerial, wall_aerial_shot, ceiling_shot, flick, wavedash, half_flip,
// speed_flip, whiff; powerslide; expected_goals) by the fold of the sources' lists; a source not set
// leaves its groups alone. The records are new ones: a reader keeps no
// place of them past the read.
void compute_folded_groups(StatsProjectionState& state, const ModuleStatsSources& sources);

}  // namespace lumen_tally
