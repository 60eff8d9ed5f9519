#pragma once
// The timeline frame: a self-contained snapshot, at one frame, of what the
// stats modules have accumulated so far: the frame's clock and play-state
// values, each team's statistics seen from its own side, and each player's
// statistics of every per-player module. Every record owns its data (texts
// and lists are copies), so a snapshot stays valid after the states it was
// taken from have moved on. The records are plain values and are not
// written out anywhere.
//
// The components come from the stats records state. A module's
// component joins the records with the module's records in the records:
// a member here and a row in the component tables (timeline_frame.cpp).

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "lumen_tally/error.hpp"
#include "lumen_tally/processor/replay_meta.hpp"
#include "lumen_tally/stats/frame_input/frame_info.hpp"
#include "lumen_tally/stats/nodes/mechanic_stats.hpp"
#include "lumen_tally/stats/nodes/wall_play_groups.hpp"
#include "lumen_tally/stats/nodes/zone_possession_views.hpp"
#include "lumen_tally/stats/output/fifty_fifty_module.hpp"
#include "lumen_tally/stats/output/kickoff_module.hpp"
#include "lumen_tally/stats/output/module_records.hpp"
#include "lumen_tally/stats/records/boost_records.hpp"
#include "lumen_tally/stats/records/core_records.hpp"
#include "stats/state_ids/stats_timeline_frame_state.hpp"
#include "trovine/player_id.hpp"

namespace lumen_tally {

class AnalysisContext;
struct ModuleRecords;

// One team's statistics as seen from that team.
struct TimelineTeamFrame {
  // Summed from the team's players' core records.
  CoreTeamStats core;
  // The team's own records of these modules, copied.
  BackboardTeamStats backboard;
  DoubleTapTeamStats double_tap;
  OneTimerTeamStats one_timer;
  PassTeamStats pass;
  BallCarryStats ball_carry;
  AirDribbleStats air_dribble;
  HalfVolleyTeamStats half_volley;
  // The team's view of the match-level record.
  FiftyFiftyTeamView fifty_fifty;
  KickoffTeamView kickoff;
  ControlledPlayStats controlled_play;
  BumpTeamStats bump;
  DemoTeamStats demo;
  PossessionTeamView possession;
  BallHalfTeamView ball_half;
  BallThirdTeamView ball_third;
  RushTeamView rush;
  TerritorialPressureTeamView territorial_pressure;
  BoostStats boost;
  MovementStats movement;
  PowerslideStats powerslide;
  PositioningTeamStats positioning;
  RotationTeamStats rotation;
  ExpectedGoalsTeamStats expected_goals;
  friend bool operator==(const TimelineTeamFrame&, const TimelineTeamFrame&) = default;
};

// One player's statistics; a module without a record for the player gives
// its default record.
struct TimelinePlayerFrame {
  trovine::PlayerId player_id;
  std::string name;
  // The id is in the replay metadata's team_zero list.
  bool is_team_0 = false;
  CorePlayerStats core;
  BackboardPlayerStats backboard;
  CeilingShotStats ceiling_shot;
  WallAerialStats wall_aerial;
  WallAerialShotStats wall_aerial_shot;
  DoubleTapPlayerStats double_tap;
  OneTimerPlayerStats one_timer;
  PassPlayerStats pass;
  BallCarryStats ball_carry;
  AirDribbleStats air_dribble;
  HalfVolleyPlayerStats half_volley;
  TouchStats touch;
  FiftyFiftyPlayerStats fifty_fifty;
  KickoffPlayerStats kickoff;
  WhiffStats whiff;
  FlickStats flick;
  DodgeResetStats dodge_reset;
  FlipResetStats flip_reset;
  BoostStats boost;
  ControlledPlayStats controlled_play;
  BumpPlayerStats bump;
  DemoPlayerStats demo;
  PositioningStats positioning;
  RotationPlayerStats rotation;
  SpeedFlipStats speed_flip;
  HalfFlipStats half_flip;
  WavedashStats wavedash;
  MovementStats movement;
  PowerslideStats powerslide;
  ExpectedGoalsPlayerStats expected_goals;
  friend bool operator==(const TimelinePlayerFrame&, const TimelinePlayerFrame&) = default;
};

struct StatsTimelineFrame {
  FrameInfo frame_info;
  std::optional<std::uint32_t> game_state_phase;
  std::optional<std::int32_t> game_state_time_remaining;
  std::optional<bool> ball_has_been_hit;
  bool live_play = false;
  std::uint8_t live_play_phase = 0;
  TimelineTeamFrame team_zero;
  TimelineTeamFrame team_one;
  // The metadata's team_zero players in order, then its team_one players.
  std::vector<TimelinePlayerFrame> players;
  friend bool operator==(const StatsTimelineFrame&, const StatsTimelineFrame&) = default;
};

// Empty until the first successful build, then the latest snapshot.
struct StatsTimelineFrameState {
  std::optional<StatsTimelineFrame> frame;
  friend bool operator==(const StatsTimelineFrameState&, const StatsTimelineFrameState&) = default;
};

// A component of the team or player records, by the module it copies: the
// modules flagged kTeamTimeline / kPlayerTimeline in module_list.hpp, in
// registry order. `live` is false for a module whose records the records
// does not hold yet: its component is left out of the records.
struct TimelineComponent {
  std::string_view module_name;
  bool live = false;
};
std::span<const TimelineComponent> timeline_team_components() noexcept;
std::span<const TimelineComponent> timeline_player_components() noexcept;

// Team zero's record (flag true) or team one's, from the module records of
// the context's states.
TimelineTeamFrame build_timeline_team_frame(const AnalysisContext& context, bool team_zero);
// One record per metadata player (team_zero, then team_one).
std::vector<TimelinePlayerFrame> build_timeline_player_frames(const AnalysisContext& context, const ReplayMeta& meta);

// The same builds from the module records into existing records, reusing
// their storage. The team form takes the team's core record, summed from the
// records' core maps (core_team_stats_from_players) by the caller.
void fill_timeline_team_frame(TimelineTeamFrame& out, const ModuleRecords& records, bool team_zero,
                              const CoreTeamStats& core);
void fill_timeline_player_frames(std::vector<TimelinePlayerFrame>& out, const ModuleRecords& records,
                                 const ReplayMeta& meta);

}  // namespace lumen_tally
