#pragma once
// The stats projection: the "stats_projection" node follows the calculators
// frame by frame and folds what they publish into StatsProjectionState, the
// complete current statistics of the stats modules (team records, match-level
// records, per-player records). The module writers, the stats frames and the
// timeline read their figures from it and only their event lists from the
// calculators.
//
// Calculator event lists only grow during a run. The node keeps one consumed
// count per list it folds, so each evaluate applies only the records added
// since the previous one; a step gated on live play neither folds nor
// advances its count while the gate is closed. The finishing pass evaluates
// the last frame again, which folds what the calculators closed in their own
// finish and nothing twice.
//
// The state holds a member per module whose records this node fills; a
// module joins with its calculator: its state member, its entry in the
// dependency table and its step in the evaluate (stats_projection.cpp).

#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "lumen_tally/error.hpp"
#include "lumen_tally/processor/hash.hpp"
#include "lumen_tally/stats/analysis_node.hpp"
#include "lumen_tally/stats/calculators/boost_stats.hpp"
#include "lumen_tally/stats/calculators/core_scoreboard.hpp"
#include "lumen_tally/stats/calculators/player_state_timeline.hpp"
#include "lumen_tally/stats/calculators/rotation_role.hpp"
#include "lumen_tally/stats/labeled_stats.hpp"
#include "lumen_tally/stats/nodes/kickoff_group.hpp"
#include "lumen_tally/stats/nodes/mechanic_stats.hpp"
#include "lumen_tally/stats/nodes/module_stats.hpp"
#include "lumen_tally/stats/nodes/projection_lookups.hpp"
#include "lumen_tally/stats/nodes/projection_slots.hpp"
#include "lumen_tally/stats/nodes/wall_play_groups.hpp"
#include "lumen_tally/stats/nodes/zone_possession_records.hpp"
#include "lumen_tally/stats/state_ids/stats_projection_state.hpp"
#include "trovine/attribute_value.hpp"
#include "trovine/player_id.hpp"

namespace lumen_tally {

struct BallCarryEvent;
struct BallHalfCalculator;
struct BallProximityState;
struct BallThirdCalculator;
struct BoostCalculator;
struct MovementCalculator;
struct MovementEvent;
struct PositioningCalculator;
struct PositioningDistanceSums;
struct RotationCalculator;
struct TerritorialPressureCalculator;

// ---- Stat records written by the shared record writers (stat_records_json.hpp)

struct AirDribbleStats {
  std::uint32_t count = 0;
  std::uint32_t ground_to_air_count = 0;
  std::uint32_t wall_to_air_count = 0;
  std::uint32_t total_touch_count = 0;
  std::uint32_t max_touch_count = 0;
  float total_time = 0.0f;
  float total_straight_line_distance = 0.0f;
  float total_path_distance = 0.0f;
  float longest_time = 0.0f;
  float furthest_distance = 0.0f;
  float fastest_speed = 0.0f;
  float speed_sum = 0.0f;
  float average_horizontal_gap_sum = 0.0f;
  float average_vertical_gap_sum = 0.0f;
  LabeledCounts labeled_event_counts;
  friend bool operator==(const AirDribbleStats&, const AirDribbleStats&) = default;
};

struct BumpTeamStats {
  std::uint32_t bumps_inflicted = 0;
  std::uint32_t team_bumps_inflicted = 0;
  friend bool operator==(const BumpTeamStats&, const BumpTeamStats&) = default;
};

struct BumpPlayerStats {
  std::uint32_t bumps_inflicted = 0;
  std::uint32_t bumps_taken = 0;
  std::uint32_t team_bumps_inflicted = 0;
  std::uint32_t team_bumps_taken = 0;
  std::optional<float> last_bump_time;
  std::optional<std::uint64_t> last_bump_frame;
  std::optional<float> last_bump_strength;
  float max_bump_strength = 0.0f;
  float cumulative_bump_strength = 0.0f;
  friend bool operator==(const BumpPlayerStats&, const BumpPlayerStats&) = default;
};

struct MovementStats {
  float tracked_time = 0.0f;
  float total_distance = 0.0f;
  float speed_integral = 0.0f;
  float time_slow_speed = 0.0f;
  float time_boost_speed = 0.0f;
  float time_supersonic_speed = 0.0f;
  float time_on_ground = 0.0f;
  float time_low_air = 0.0f;
  float time_high_air = 0.0f;
  LabeledFloatSums labeled_tracked_time;
  friend bool operator==(const MovementStats&, const MovementStats&) = default;
};

struct PowerslideStats {
  float total_duration = 0.0f;
  std::uint32_t press_count = 0;
  friend bool operator==(const PowerslideStats&, const PowerslideStats&) = default;
};

struct DemoTeamStats {
  std::uint32_t demos_inflicted = 0;
  friend bool operator==(const DemoTeamStats&, const DemoTeamStats&) = default;
};

struct DemoPlayerStats {
  std::uint32_t demos_inflicted = 0;
  std::uint32_t demos_taken = 0;
  friend bool operator==(const DemoPlayerStats&, const DemoPlayerStats&) = default;
};

struct RotationTeamStats {
  std::uint32_t first_man_changes_for_team = 0;
  std::uint32_t rotation_count = 0;
  friend bool operator==(const RotationTeamStats&, const RotationTeamStats&) = default;
};

struct RotationPlayerStats {
  float active_game_time = 0.0f;
  float time_first_man = 0.0f;
  float time_second_man = 0.0f;
  float time_third_man = 0.0f;
  float time_ambiguous_role = 0.0f;
  float longest_first_man_stint_time = 0.0f;
  std::uint32_t first_man_stint_count = 0;
  std::uint32_t became_first_man_count = 0;
  std::uint32_t lost_first_man_count = 0;
  RotationRole current_role_state = RotationRole::Unknown;
  friend bool operator==(const RotationPlayerStats&, const RotationPlayerStats&) = default;
};

struct PositioningTeamStats {
  float tracked_time = 0.0f;
  float time_closest_to_ball_team = 0.0f;
  float time_closest_to_ball_absolute = 0.0f;
  friend bool operator==(const PositioningTeamStats&, const PositioningTeamStats&) = default;
};

struct PositioningStats {
  float active_game_time = 0.0f;
  float tracked_time = 0.0f;
  float sum_distance_to_teammates = 0.0f;
  float sum_distance_to_ball = 0.0f;
  float sum_distance_to_ball_has_possession = 0.0f;
  float time_has_possession = 0.0f;
  float sum_distance_to_ball_no_possession = 0.0f;
  float time_no_possession = 0.0f;
  float time_demolished = 0.0f;
  float time_no_teammates = 0.0f;
  float time_most_back = 0.0f;
  float time_most_forward = 0.0f;
  float time_mid_role = 0.0f;
  float time_other_role = 0.0f;
  float time_defensive_third = 0.0f;
  float time_neutral_third = 0.0f;
  float time_offensive_third = 0.0f;
  float time_defensive_half = 0.0f;
  float time_offensive_half = 0.0f;
  float time_closest_to_ball_team = 0.0f;
  float time_closest_to_ball_absolute = 0.0f;
  float time_farthest_from_ball = 0.0f;
  float time_shadow_defense = 0.0f;
  float time_behind_ball = 0.0f;
  float time_level_with_ball = 0.0f;
  float time_in_front_of_ball = 0.0f;
  friend bool operator==(const PositioningStats&, const PositioningStats&) = default;
};

// ---- Event counter groups: how often each player did a thing, when last and
// how long ago (as of the frame last evaluated).

struct WallAerialStats {
  std::uint32_t count = 0;
  std::uint32_t high_confidence_count = 0;
  bool is_last_wall_aerial = false;
  std::optional<float> last_wall_aerial_time;
  std::optional<std::uint64_t> last_wall_aerial_frame;
  std::optional<float> time_since_last_wall_aerial;
  std::optional<std::uint64_t> frames_since_last_wall_aerial;
  std::optional<float> last_confidence;
  float best_confidence = 0.0f;
  float cumulative_confidence = 0.0f;
  float cumulative_setup_duration = 0.0f;
  float cumulative_takeoff_to_touch_time = 0.0f;
  float cumulative_touch_height = 0.0f;
  friend bool operator==(const WallAerialStats&, const WallAerialStats&) = default;
};

struct WallAerialShotStats {
  std::uint32_t count = 0;
  std::uint32_t high_confidence_count = 0;
  bool is_last_wall_aerial_shot = false;
  std::optional<float> last_wall_aerial_shot_time;
  std::optional<std::uint64_t> last_wall_aerial_shot_frame;
  std::optional<float> time_since_last_wall_aerial_shot;
  std::optional<std::uint64_t> frames_since_last_wall_aerial_shot;
  std::optional<float> last_confidence;
  float best_confidence = 0.0f;
  float cumulative_confidence = 0.0f;
  float cumulative_takeoff_to_shot_time = 0.0f;
  float cumulative_shot_height = 0.0f;
  friend bool operator==(const WallAerialShotStats&, const WallAerialShotStats&) = default;
};

struct OneTimerPlayerStats {
  std::uint32_t count = 0;
  float total_ball_speed = 0.0f;
  float fastest_ball_speed = 0.0f;
  float total_pass_distance = 0.0f;
  bool is_last_one_timer = false;
  std::optional<float> last_one_timer_time;
  std::optional<std::uint64_t> last_one_timer_frame;
  std::optional<float> time_since_last_one_timer;
  std::optional<std::uint64_t> frames_since_last_one_timer;
  friend bool operator==(const OneTimerPlayerStats&, const OneTimerPlayerStats&) = default;
};

struct OneTimerTeamStats {
  std::uint32_t count = 0;
  float total_ball_speed = 0.0f;
  float fastest_ball_speed = 0.0f;
  friend bool operator==(const OneTimerTeamStats&, const OneTimerTeamStats&) = default;
};

struct PassPlayerStats {
  std::uint32_t completed_pass_count = 0;
  std::uint32_t received_pass_count = 0;
  float total_pass_distance = 0.0f;
  float total_pass_advance = 0.0f;
  float longest_pass_distance = 0.0f;
  bool is_last_completed_pass = false;
  std::optional<float> last_completed_pass_time;
  std::optional<std::uint64_t> last_completed_pass_frame;
  std::optional<float> time_since_last_completed_pass;
  std::optional<std::uint64_t> frames_since_last_completed_pass;
  friend bool operator==(const PassPlayerStats&, const PassPlayerStats&) = default;
};

struct PassTeamStats {
  std::uint32_t completed_pass_count = 0;
  float total_pass_distance = 0.0f;
  float total_pass_advance = 0.0f;
  float longest_pass_distance = 0.0f;
  friend bool operator==(const PassTeamStats&, const PassTeamStats&) = default;
};

struct CenterPlayerStats {
  std::uint32_t count = 0;
  float total_ball_travel_distance = 0.0f;
  float total_ball_advance_distance = 0.0f;
  float total_lateral_centering_distance = 0.0f;
  float longest_center_distance = 0.0f;
  bool is_last_center = false;
  std::optional<float> last_center_time;
  std::optional<std::uint64_t> last_center_frame;
  std::optional<float> time_since_last_center;
  std::optional<std::uint64_t> frames_since_last_center;
  friend bool operator==(const CenterPlayerStats&, const CenterPlayerStats&) = default;
};

struct CenterTeamStats {
  std::uint32_t count = 0;
  float total_ball_travel_distance = 0.0f;
  float total_ball_advance_distance = 0.0f;
  float total_lateral_centering_distance = 0.0f;
  float longest_center_distance = 0.0f;
  friend bool operator==(const CenterTeamStats&, const CenterTeamStats&) = default;
};

struct HalfVolleyPlayerStats {
  std::uint32_t count = 0;
  float total_ball_speed = 0.0f;
  float fastest_ball_speed = 0.0f;
  bool is_last_half_volley = false;
  std::optional<float> last_half_volley_time;
  std::optional<std::uint64_t> last_half_volley_frame;
  std::optional<float> time_since_last_half_volley;
  std::optional<std::uint64_t> frames_since_last_half_volley;
  friend bool operator==(const HalfVolleyPlayerStats&, const HalfVolleyPlayerStats&) = default;
};

// The same members as OneTimerTeamStats, written by the same writer.
using HalfVolleyTeamStats = OneTimerTeamStats;

struct BallCarryStats {
  std::uint32_t carry_count = 0;
  float total_carry_time = 0.0f;
  float total_straight_line_distance = 0.0f;
  float total_path_distance = 0.0f;
  float longest_carry_time = 0.0f;
  float furthest_carry_distance = 0.0f;
  float fastest_carry_speed = 0.0f;
  float carry_speed_sum = 0.0f;
  float average_horizontal_gap_sum = 0.0f;
  float average_vertical_gap_sum = 0.0f;
  LabeledCounts labeled_event_counts;
  friend bool operator==(const BallCarryStats&, const BallCarryStats&) = default;
};

// Each player's touches by classification, recounted from the touch
// calculator's whole event list (its events are revised after their frame).
struct TouchStats {
  std::uint32_t touch_count = 0;
  std::uint32_t control_touch_count = 0;
  std::uint32_t medium_hit_count = 0;
  std::uint32_t hard_hit_count = 0;
  std::uint32_t aerial_touch_count = 0;
  std::uint32_t high_aerial_touch_count = 0;
  std::uint32_t wall_touch_count = 0;
  std::uint32_t first_touch_count = 0;
  bool is_last_touch = false;
  std::optional<float> last_touch_time;
  std::optional<std::uint64_t> last_touch_frame;
  std::optional<float> time_since_last_touch;
  std::optional<std::uint64_t> frames_since_last_touch;
  std::optional<float> last_ball_speed_change;
  float max_ball_speed_change = 0.0f;
  float cumulative_ball_speed_change = 0.0f;
  float total_ball_travel_distance = 0.0f;
  float total_ball_advance_distance = 0.0f;
  float total_ball_retreat_distance = 0.0f;
  LabeledCounts labeled_touch_counts;
  LabeledCounts labeled_action_counts;
  LabeledCounts labeled_possession_counts;
  LabeledCounts touch_counts_by_role;
  LabeledCounts touch_counts_by_play_depth;
  friend bool operator==(const TouchStats&, const TouchStats&) = default;
};

// What one touch event adds to its player's TouchStats (labels are static
// texts), kept so that the group's recount revisits only the events added or
// revised since the previous evaluate.
struct TouchFoldedEvent {
  std::string_view kind_label;
  std::string_view height_label;
  std::string_view surface_label;
  std::string_view action_label;      // empty: no action counted
  std::string_view possession_label;  // empty: none counted
  std::string_view role_text;
  std::string_view play_depth_text;
  bool counted_as_control = false;
  bool dodge = false;
  bool first_touch = false;
  bool has_movement = false;
  float travel_distance = 0.0f;
  float advance_distance = 0.0f;
  float retreat_distance = 0.0f;
  friend bool operator==(const TouchFoldedEvent&, const TouchFoldedEvent&) = default;
};

// A player's latest folded touch, and the record's distance totals before it.
struct TouchFoldedPlayer {
  std::size_t latest = 0;
  float travel_before = 0.0f;
  float advance_before = 0.0f;
  float retreat_before = 0.0f;
};

// The places of the player whose touch was revised last: their record and
// their fold entry. Map entries stay put until a recount from nothing,
// which forgets the places; a copy starts without them (they would lead
// into the source's maps).
struct TouchRevisedPlaces {
  TouchRevisedPlaces() = default;
  TouchRevisedPlaces(const TouchRevisedPlaces&) noexcept {}
  TouchRevisedPlaces& operator=(const TouchRevisedPlaces&) noexcept {
    record = nullptr;
    folded = nullptr;
    return *this;
  }
  trovine::PlayerId player;
  TouchStats* record = nullptr;
  TouchFoldedPlayer* folded = nullptr;
};

struct TouchFoldMemory {
  std::vector<TouchFoldedEvent> events;  // one per folded event, in list order
  PlayerMap<TouchFoldedPlayer> players;
  TouchRevisedPlaces revised;
};

struct TouchGroup {
  std::optional<trovine::PlayerId> last_player;
  PlayerMap<TouchStats> players;
  TouchFoldMemory fold;
};

struct WallAerialGroup {
  std::optional<trovine::PlayerId> last_player;
  PlayerMap<WallAerialStats> players;
};

struct WallAerialShotGroup {
  std::optional<trovine::PlayerId> last_player;
  PlayerMap<WallAerialShotStats> players;
};

struct OneTimerGroup {
  std::optional<trovine::PlayerId> last_player;
  PlayerMap<OneTimerPlayerStats> players;
  OneTimerTeamStats team_zero;
  OneTimerTeamStats team_one;
};

struct BumpGroup {
  PlayerMap<BumpPlayerStats> players;
  BumpTeamStats team_zero;
  BumpTeamStats team_one;
};

struct DemoGroup {
  PlayerMap<DemoPlayerStats> players;
  DemoTeamStats team_zero;
  DemoTeamStats team_one;
};

// ---- Span groups: rebuilt from a calculator's state timelines as of every
// evaluate, open spans included (rotation_module.hpp, positioning_module.hpp);
// the rebuild runs on the first read after the evaluate (ProjectionRebuilds).

// A player's running first-man stint while the role spans are fed.
struct RotationStintRecord {
  std::optional<float> last_first_man_end_time;
  float current_stint_time = 0.0f;
  friend bool operator==(const RotationStintRecord&, const RotationStintRecord&) = default;
};

struct RotationGroup {
  PlayerMap<RotationPlayerStats> players;
  PlayerMap<RotationStintRecord> first_man_stints;
  RotationTeamStats team_zero;
  RotationTeamStats team_one;
  // First-man spans of one player at most this far apart are one stint, s.
  float stint_gap = 0.35f;
};

struct PositioningGroup {
  PlayerMap<PositioningStats> players;
  PositioningTeamStats team_zero;
  PositioningTeamStats team_one;
};

// Per player and per team: time in each speed and height band (movement),
// presses and held time (powerslide).
struct MovementGroup {
  MovementStats team_zero;
  MovementStats team_one;
  PlayerMap<MovementStats> players;
};

struct PowerslideGroup {
  PowerslideStats team_zero;
  PowerslideStats team_one;
  PlayerMap<PowerslideStats> players;
};

struct PassGroup {
  std::optional<trovine::PlayerId> last_player;
  PlayerMap<PassPlayerStats> players;
  PassTeamStats team_zero;
  PassTeamStats team_one;
};

// ---- Flicks (flick_module.hpp): counted under their confidence band, kind
// and direction; the totals are recounted from the labelled list.

struct FlickStats {
  std::uint32_t count = 0;
  std::uint32_t high_confidence_count = 0;
  bool is_last_flick = false;
  std::optional<float> last_flick_time;
  std::optional<std::uint64_t> last_flick_frame;
  std::optional<float> time_since_last_flick;
  std::optional<std::uint64_t> frames_since_last_flick;
  std::optional<float> last_confidence;
  float best_confidence = 0.0f;
  float cumulative_confidence = 0.0f;
  float cumulative_setup_duration = 0.0f;
  float cumulative_ball_speed_change = 0.0f;
  LabeledCounts labeled_event_counts;
  friend bool operator==(const FlickStats&, const FlickStats&) = default;
};

struct FlickGroup {
  std::optional<trovine::PlayerId> last_player;
  PlayerMap<FlickStats> players;
};

// ---- Dodge refreshes and flip resets (reset_modules.hpp)

struct DodgeResetStats {
  std::uint32_t count = 0;
  std::uint32_t on_ball_count = 0;
  std::uint32_t flip_reset_used_count = 0;
  std::uint32_t flip_reset_unused_count = 0;
  float flip_reset_total_time_to_use = 0.0f;
  std::optional<float> flip_reset_min_time_to_use;
  friend bool operator==(const DodgeResetStats&, const DodgeResetStats&) = default;
};

struct FlipResetStats {
  std::uint32_t count = 0;
  float total_time_to_use = 0.0f;
  std::optional<float> min_time_to_use;
  friend bool operator==(const FlipResetStats&, const FlipResetStats&) = default;
};

struct DodgeResetGroup {
  PlayerMap<DodgeResetStats> players;
};

struct FlipResetGroup {
  PlayerMap<FlipResetStats> players;
};

struct CenterGroup {
  std::optional<trovine::PlayerId> last_player;
  PlayerMap<CenterPlayerStats> players;
  CenterTeamStats team_zero;
  CenterTeamStats team_one;
};

struct HalfVolleyGroup {
  std::optional<trovine::PlayerId> last_player;
  PlayerMap<HalfVolleyPlayerStats> players;
  HalfVolleyTeamStats team_zero;
  HalfVolleyTeamStats team_one;
};

// Carries and air dribbles of both calculators; an event lands in the
// records of its kind.
struct BallCarryGroup {
  BallCarryStats carry_team_zero;
  BallCarryStats carry_team_one;
  PlayerMap<BallCarryStats> carry_players;
  AirDribbleStats air_dribble_team_zero;
  AirDribbleStats air_dribble_team_one;
  PlayerMap<AirDribbleStats> air_dribble_players;
};

// ---- The fifty-fifty group: every counter is recounted from the labelled
// list after each contest (fifty_fifty_module.hpp).

struct FiftyFiftyStats {
  std::uint32_t count = 0;
  std::uint32_t team_zero_wins = 0;
  std::uint32_t team_one_wins = 0;
  std::uint32_t neutral_outcomes = 0;
  std::uint32_t kickoff_count = 0;
  std::uint32_t kickoff_team_zero_wins = 0;
  std::uint32_t kickoff_team_one_wins = 0;
  std::uint32_t kickoff_neutral_outcomes = 0;
  std::uint32_t team_zero_possession_after_count = 0;
  std::uint32_t team_one_possession_after_count = 0;
  std::uint32_t neutral_possession_after_count = 0;
  std::uint32_t kickoff_team_zero_possession_after_count = 0;
  std::uint32_t kickoff_team_one_possession_after_count = 0;
  std::uint32_t kickoff_neutral_possession_after_count = 0;
  LabeledCounts labeled_event_counts;
  friend bool operator==(const FiftyFiftyStats&, const FiftyFiftyStats&) = default;
};

struct FiftyFiftyPlayerStats {
  std::uint32_t count = 0;
  std::uint32_t wins = 0;
  std::uint32_t losses = 0;
  std::uint32_t neutral_outcomes = 0;
  std::uint32_t kickoff_count = 0;
  std::uint32_t kickoff_wins = 0;
  std::uint32_t kickoff_losses = 0;
  std::uint32_t kickoff_neutral_outcomes = 0;
  std::uint32_t possession_after_count = 0;
  std::uint32_t kickoff_possession_after_count = 0;
  LabeledCounts labeled_event_counts;
  friend bool operator==(const FiftyFiftyPlayerStats&, const FiftyFiftyPlayerStats&) = default;
};

struct FiftyFiftyGroup {
  FiftyFiftyStats stats;
  PlayerMap<FiftyFiftyPlayerStats> players;
};

// ---- The whiff group's record: the whiff calculator's events
// (whiff_module.hpp) and the beaten-to-ball calculator's (beaten_to_ball_module.hpp).

struct WhiffStats {
  std::uint32_t whiff_count = 0;
  std::uint32_t beaten_to_ball_count = 0;
  std::uint32_t disrupted_attempt_count = 0;
  std::uint32_t aerial_disrupted_attempt_count = 0;
  std::uint32_t grounded_whiff_count = 0;
  std::uint32_t aerial_whiff_count = 0;
  std::uint32_t dodge_whiff_count = 0;
  bool is_last_whiff = false;
  std::optional<float> last_whiff_time;
  std::optional<std::uint64_t> last_whiff_frame;
  std::optional<float> time_since_last_whiff;
  std::optional<std::uint64_t> frames_since_last_whiff;
  std::optional<float> last_closest_approach_distance;
  std::optional<float> best_closest_approach_distance;
  float cumulative_closest_approach_distance = 0.0f;
  LabeledCounts labeled_whiff_counts;
  friend bool operator==(const WhiffStats&, const WhiffStats&) = default;
};

struct WhiffGroup {
  std::optional<trovine::PlayerId> last_player;
  PlayerMap<WhiffStats> players;
};

// ---- The expected-goals group (expected_goals_module.hpp): kept only when
// the node includes expected goals.

struct ExpectedGoalsTeamStats {
  std::optional<float> current_threat;
  float xg = 0.0f;
  std::uint32_t evaluated_touch_count = 0;
  std::uint32_t unavailable_touch_count = 0;
  float threat_integral = 0.0f;
  std::uint32_t episode_count = 0;
  std::uint32_t goal_episode_count = 0;
  friend bool operator==(const ExpectedGoalsTeamStats&, const ExpectedGoalsTeamStats&) = default;
};

struct ExpectedGoalsPlayerStats {
  float threat_added = 0.0f;
  float xg = 0.0f;
  float threat_integral = 0.0f;
  std::uint32_t credited_episode_count = 0;
  std::uint32_t credited_goal_episode_count = 0;
  // Labelled {metric, team}: "xg", "threat_added", "threat_integral".
  LabeledFloatSums labeled_sums;
  friend bool operator==(const ExpectedGoalsPlayerStats&, const ExpectedGoalsPlayerStats&) = default;
};

struct ExpectedGoalsGroup {
  ExpectedGoalsTeamStats team_zero;
  ExpectedGoalsTeamStats team_one;
  PlayerMap<ExpectedGoalsPlayerStats> players;
};

// ---- The projection's state

struct StatsProjectionState {
  BackboardGroup backboard;
  CeilingShotGroup ceiling_shot;
  PossessionStats possession;
  BallHalfStats ball_half;
  BallThirdStats ball_third;
  TerritorialPressureStats territorial_pressure;
  RushStats rush;
  ControlledPlayGroup controlled_play;
  WallAerialGroup wall_aerial;
  WallAerialShotGroup wall_aerial_shot;
  DoubleTapGroup double_tap;
  OneTimerGroup one_timer;
  PassGroup pass;
  CenterGroup center;
  HalfVolleyGroup half_volley;
  BallCarryGroup ball_carry;
  TouchGroup touch;
  FiftyFiftyGroup fifty_fifty;
  KickoffGroup kickoff;
  WhiffGroup whiff;
  FlickGroup flick;
  DodgeResetGroup dodge_reset;
  FlipResetGroup flip_reset;
  // A copy of the boost calculator's statistics as of the frame evaluated.
  BoostStatsTotals boost;
  BumpGroup bump;
  DemoGroup demo;
  RotationGroup rotation;
  PositioningGroup positioning;
  WavedashGroup wavedash;
  SpeedFlipGroup speed_flip;
  HalfFlipGroup half_flip;
  // Finished and open segments as of the frame (rebuilt for every evaluate,
  // on the first read after it).
  MovementGroup movement;
  PowerslideGroup powerslide;
  ExpectedGoalsGroup expected_goals;
  // Every player seen in the match statistics' records: their core record,
  // and their team (true: team zero). The core team records are summed from
  // these two maps on demand (core_team_stats_from_players).
  PlayerMap<CorePlayerStats> core_players;
  PlayerMap<bool> player_teams;
  // Counts the evaluates that changed core_players or player_teams.
  std::uint64_t core_changes = 0;
  // Counts the touch group's recounts that dropped players left without a
  // touch (touch_group_update). The other groups' maps only gain entries
  // or change them in place, except the boost and movement maps, which are
  // made equal to their sources every evaluate and may lose entries then. A
  // reader that keeps the places of records finds them again when the count
  // changes, and looks the boost and movement records up every time.
  std::uint64_t record_removals = 0;
  // Counts the evaluates that replaced the boost records wholesale (another
  // calculator's). Between two of them a boost record's labelled lists only
  // gain entries, so a copy refreshed in place with refresh_boost_stats_copy
  // stays equal to it.
  std::uint64_t boost_resets = 0;
  // Counts the evaluates that recounted the touch group (touch_group_update):
  // in between, the touch records' labelled lists stay as they are (their
  // recency members change every evaluate).
  std::uint64_t touch_recounts = 0;
};

// ---- Numeric rules shared by the group builders

// Applies `apply` to the records of `list` not folded yet, in list order,
// and counts them as folded. A list shorter than the count (never, for the
// append-only lists) folds nothing.
template <class Record, class Apply>
void fold_new_records(std::uint64_t& consumed, const std::vector<Record>& list, Apply&& apply) {
  const std::uint64_t length = list.size();
  const std::uint64_t start = consumed < length ? consumed : length;
  consumed = length;
  for (std::uint64_t i = start; i < length; ++i) apply(list[static_cast<std::size_t>(i)]);
}

// The larger of the two, ignoring NaN: a NaN new value keeps the old one, a
// NaN old value is replaced.
inline float max_ignoring_nan(float old_value, float new_value) noexcept {
  if (std::isnan(new_value)) return old_value;
  if (std::isnan(old_value)) return new_value;
  return new_value > old_value ? new_value : old_value;
}

// now − then, or 0.0 when that is not greater than 0 (NaN included).
constexpr float time_since(float now, float then) noexcept {
  const float d = now - then;
  return d > 0.0f ? d : 0.0f;
}
// now − then, or 0 when then is later.
constexpr std::uint64_t frames_since(std::uint64_t now, std::uint64_t then) noexcept {
  return now >= then ? now - then : 0;
}

// The five recency members of one per-player record.
struct RecencyMembers {
  bool& is_last;
  std::optional<float>& last_time;
  std::optional<std::uint64_t>& last_frame;
  std::optional<float>& time_since;
  std::optional<std::uint64_t>& frames_since;
};
inline RecencyMembers recency_members(BackboardPlayerStats& r) noexcept {
  return {r.is_last_backboard, r.last_backboard_time, r.last_backboard_frame, r.time_since_last_backboard, r.frames_since_last_backboard};
}
inline RecencyMembers recency_members(CeilingShotStats& r) noexcept {
  return {r.is_last_ceiling_shot, r.last_ceiling_shot_time, r.last_ceiling_shot_frame, r.time_since_last_ceiling_shot, r.frames_since_last_ceiling_shot};
}
inline RecencyMembers recency_members(WallAerialStats& r) noexcept {
  return {r.is_last_wall_aerial, r.last_wall_aerial_time, r.last_wall_aerial_frame, r.time_since_last_wall_aerial, r.frames_since_last_wall_aerial};
}
inline RecencyMembers recency_members(WallAerialShotStats& r) noexcept {
  return {r.is_last_wall_aerial_shot, r.last_wall_aerial_shot_time, r.last_wall_aerial_shot_frame, r.time_since_last_wall_aerial_shot, r.frames_since_last_wall_aerial_shot};
}
inline RecencyMembers recency_members(DoubleTapPlayerStats& r) noexcept {
  return {r.is_last_double_tap, r.last_double_tap_time, r.last_double_tap_frame, r.time_since_last_double_tap, r.frames_since_last_double_tap};
}
inline RecencyMembers recency_members(OneTimerPlayerStats& r) noexcept {
  return {r.is_last_one_timer, r.last_one_timer_time, r.last_one_timer_frame, r.time_since_last_one_timer, r.frames_since_last_one_timer};
}
inline RecencyMembers recency_members(PassPlayerStats& r) noexcept {
  return {r.is_last_completed_pass, r.last_completed_pass_time, r.last_completed_pass_frame, r.time_since_last_completed_pass, r.frames_since_last_completed_pass};
}
inline RecencyMembers recency_members(CenterPlayerStats& r) noexcept {
  return {r.is_last_center, r.last_center_time, r.last_center_frame, r.time_since_last_center, r.frames_since_last_center};
}
inline RecencyMembers recency_members(HalfVolleyPlayerStats& r) noexcept {
  return {r.is_last_half_volley, r.last_half_volley_time, r.last_half_volley_frame, r.time_since_last_half_volley, r.frames_since_last_half_volley};
}
inline RecencyMembers recency_members(TouchStats& r) noexcept {
  return {r.is_last_touch, r.last_touch_time, r.last_touch_frame, r.time_since_last_touch, r.frames_since_last_touch};
}
inline RecencyMembers recency_members(WhiffStats& r) noexcept {
  return {r.is_last_whiff, r.last_whiff_time, r.last_whiff_frame, r.time_since_last_whiff, r.frames_since_last_whiff};
}
inline RecencyMembers recency_members(WavedashStats& r) noexcept {
  return {r.is_last_wavedash, r.last_wavedash_time, r.last_wavedash_frame, r.time_since_last_wavedash, r.frames_since_last_wavedash};
}
inline RecencyMembers recency_members(SpeedFlipStats& r) noexcept {
  return {r.is_last_speed_flip, r.last_speed_flip_time, r.last_speed_flip_frame, r.time_since_last_speed_flip, r.frames_since_last_speed_flip};
}
inline RecencyMembers recency_members(HalfFlipStats& r) noexcept {
  return {r.is_last_half_flip, r.last_half_flip_time, r.last_half_flip_frame, r.time_since_last_half_flip, r.frames_since_last_half_flip};
}
inline RecencyMembers recency_members(FlickStats& r) noexcept {
  return {r.is_last_flick, r.last_flick_time, r.last_flick_frame, r.time_since_last_flick, r.frames_since_last_flick};
}

// Clears the is-last flag and recomputes time since and frames since from
// the last time and frame (absent when those are).
inline void refresh_recency(RecencyMembers record, std::uint64_t current_frame, float current_time) noexcept {
  record.is_last = false;
  record.time_since.reset();
  if (record.last_time) record.time_since = time_since(current_time, *record.last_time);
  record.frames_since.reset();
  if (record.last_frame) record.frames_since = frames_since(current_frame, *record.last_frame);
}
// Records an event of that frame and time as the latest one.
inline void stamp_recency(RecencyMembers record, std::uint64_t event_frame, float event_time,
                          std::uint64_t current_frame, float current_time) noexcept {
  record.last_time = event_time;
  record.last_frame = event_frame;
  record.time_since = time_since(current_time, event_time);
  record.frames_since = frames_since(current_frame, event_frame);
}

// The height of an event's player position, given as a vector or as [x, y, z].
inline float position_height(const trovine::Vector3f& position) noexcept { return position.z; }
template <class Array>
  requires requires(const Array& a) { a[2]; }
float position_height(const Array& position) noexcept {
  return static_cast<float>(position[2]);
}

inline constexpr float kWallAerialHighConfidence = 0.78f;

// ---- Group builders: each folds one event of its calculator. The evaluate
// calls them once per new event, in list order, while play is live. They
// read the members the calculators' event records carry under these names.

// Steps shared by the wall aerial and wall aerial shot records: the count,
// the high-confidence count (a NaN confidence is not high), the is-last flag,
// the recency stamp and the confidence figures.
template <class Record, class Event>
void count_confidence_event(Record& record, const Event& event, std::uint64_t current_frame, float current_time) {
  record.count += 1;
  if (event.confidence >= kWallAerialHighConfidence) record.high_confidence_count += 1;
  RecencyMembers recency = recency_members(record);
  recency.is_last = true;
  stamp_recency(recency, event.frame, event.time, current_frame, current_time);
  record.last_confidence = event.confidence;
  record.best_confidence = max_ignoring_nan(record.best_confidence, event.confidence);
  record.cumulative_confidence += event.confidence;
}

template <class WallAerialEvent>
void wall_aerial_group_add_event(WallAerialGroup& group, const WallAerialEvent& event, std::uint64_t current_frame,
                                 float current_time) {
  WallAerialStats& record = group.players[event.player];
  count_confidence_event(record, event, current_frame, current_time);
  record.cumulative_setup_duration += event.setup_duration;
  record.cumulative_takeoff_to_touch_time += event.time_since_takeoff;
  record.cumulative_touch_height += position_height(event.player_position);
  group.last_player = event.player;
}

template <class WallAerialShotEvent>
void wall_aerial_shot_group_add_event(WallAerialShotGroup& group, const WallAerialShotEvent& event,
                                      std::uint64_t current_frame, float current_time) {
  WallAerialShotStats& record = group.players[event.player];
  count_confidence_event(record, event, current_frame, current_time);
  record.cumulative_takeoff_to_shot_time += event.time_since_takeoff;
  record.cumulative_shot_height += position_height(event.player_position);
  group.last_player = event.player;
}

// Leaves is_last_one_timer to mark_last_players.
template <class OneTimerEvent>
void one_timer_group_add_event(OneTimerGroup& group, const OneTimerEvent& event, std::uint64_t current_frame,
                               float current_time) {
  OneTimerPlayerStats& record = group.players[event.player];
  record.count += 1;
  record.total_ball_speed += event.ball_speed;
  record.fastest_ball_speed = max_ignoring_nan(record.fastest_ball_speed, event.ball_speed);
  record.total_pass_distance += event.pass_travel_distance;
  stamp_recency(recency_members(record), event.frame, event.time, current_frame, current_time);
  OneTimerTeamStats& team = event.is_team_0 ? group.team_zero : group.team_one;
  team.count += 1;
  team.total_ball_speed += event.ball_speed;
  team.fastest_ball_speed = max_ignoring_nan(team.fastest_ball_speed, event.ball_speed);
  group.last_player = event.player;
}

// The passer's record counts the pass, the receiver's the reception (one
// record both, for a pass to oneself). Leaves is_last_completed_pass to
// mark_last_players.
template <class PassEvent>
void pass_group_add_event(PassGroup& group, std::uint64_t current_frame, float current_time, const PassEvent& event) {
  PassPlayerStats& passer = group.players[event.passer];
  passer.completed_pass_count += 1;
  passer.total_pass_distance += event.ball_travel_distance;
  passer.total_pass_advance += event.ball_advance_distance;
  passer.longest_pass_distance = max_ignoring_nan(passer.longest_pass_distance, event.ball_travel_distance);
  stamp_recency(recency_members(passer), event.frame, event.time, current_frame, current_time);
  group.players[event.receiver].received_pass_count += 1;
  PassTeamStats& team = event.is_team_0 ? group.team_zero : group.team_one;
  team.completed_pass_count += 1;
  team.total_pass_distance += event.ball_travel_distance;
  team.total_pass_advance += event.ball_advance_distance;
  team.longest_pass_distance = max_ignoring_nan(team.longest_pass_distance, event.ball_travel_distance);
  group.last_player = event.passer;
}

// Leaves is_last_center to mark_last_players.
template <class CenterEvent>
void center_group_add_event(CenterGroup& group, std::uint64_t current_frame, float current_time,
                            const CenterEvent& event) {
  const auto add = [&event](auto& record) {
    record.count += 1;
    record.total_ball_travel_distance += event.ball_travel_distance;
    record.total_ball_advance_distance += event.ball_advance_distance;
    record.total_lateral_centering_distance += event.lateral_centering_distance;
    record.longest_center_distance = max_ignoring_nan(record.longest_center_distance, event.ball_travel_distance);
  };
  CenterPlayerStats& record = group.players[event.player];
  add(record);
  stamp_recency(recency_members(record), event.frame, event.time, current_frame, current_time);
  add(event.is_team_0 ? group.team_zero : group.team_one);
  group.last_player = event.player;
}

// Leaves is_last_half_volley to mark_last_players.
template <class HalfVolleyEvent>
void half_volley_group_add_event(HalfVolleyGroup& group, const HalfVolleyEvent& event, std::uint64_t current_frame,
                                 float current_time) {
  const auto add = [&event](auto& record) {
    record.count += 1;
    record.total_ball_speed += event.ball_speed;
    record.fastest_ball_speed = max_ignoring_nan(record.fastest_ball_speed, event.ball_speed);
  };
  HalfVolleyPlayerStats& record = group.players[event.player];
  add(record);
  stamp_recency(recency_members(record), event.frame, event.time, current_frame, current_time);
  add(event.is_team_0 ? group.team_zero : group.team_one);
  group.last_player = event.player;
}

// A carry or an air dribble of either calculator, into the records of its
// kind (ball_carry_groups.cpp).
void ball_carry_group_add_event(BallCarryGroup& group, const BallCarryEvent& event);
void carry_stats_add(BallCarryStats& stats, const BallCarryEvent& event);
void air_dribble_stats_add(AirDribbleStats& stats, const BallCarryEvent& event);

// The initiator's record counts the bump and its strength, the victim's the
// bump taken; the team of the initiator counts it too.
template <class BumpEvent>
void bump_group_add_event(BumpGroup& group, const BumpEvent& event) {
  BumpPlayerStats& initiator = group.players[event.initiator];
  initiator.bumps_inflicted += 1;
  if (event.is_team_bump) initiator.team_bumps_inflicted += 1;
  initiator.last_bump_time = event.time;
  initiator.last_bump_frame = event.frame;
  initiator.last_bump_strength = event.strength;
  initiator.max_bump_strength = max_ignoring_nan(initiator.max_bump_strength, event.strength);
  initiator.cumulative_bump_strength += event.strength;
  BumpPlayerStats& victim = group.players[event.victim];
  victim.bumps_taken += 1;
  if (event.is_team_bump) victim.team_bumps_taken += 1;
  BumpTeamStats& team = event.initiator_is_team_0 ? group.team_zero : group.team_one;
  team.bumps_inflicted += 1;
  if (event.is_team_bump) team.team_bumps_inflicted += 1;
}

// The attacker's record counts the demolition, the victim's the demolition
// taken; the attacker's team counts it when that team is known.
template <class DemolitionEvent>
void demo_group_add_event(DemoGroup& group, const DemolitionEvent& event) {
  group.players[event.attacker].demos_inflicted += 1;
  if (event.attacker_is_team_0) (*event.attacker_is_team_0 ? group.team_zero : group.team_one).demos_inflicted += 1;
  group.players[event.victim].demos_taken += 1;
}

// The first step of every evaluate: clears the is-last flags and brings the
// time-since members of the counter groups up to the current frame, and
// forgets the groups' last players while play is not live.
// `previous_live` is the live flag of the previous evaluate (absent before
// the first), which decides for the groups that keep their last player over
// a pause.
void refresh_event_recency(StatsProjectionState& state, std::uint64_t current_frame, float current_time, bool live,
                           std::optional<bool> previous_live);

// The last step of every evaluate: flags the record of each group's last
// player, when that player has one.
void mark_last_players(StatsProjectionState& state);

// ---- Recency left for later

// Every record of the group refreshed as of the frame, or its last
// player's record flagged (when the group has that player's record).
template <class Group>
void refresh_group_recency(Group& group, std::uint64_t current_frame, float current_time) {
  for (auto& [player, record] : group.players) refresh_recency(recency_members(record), current_frame, current_time);
}
template <class Group>
void flag_group_last_player(Group& group) {
  if (!group.last_player || group.players.empty()) return;
  const auto it = group.players.find(*group.last_player);
  if (it != group.players.end()) recency_members(it->second).is_last = true;
}

// A counter group's recency steps not done yet: a refresh as of that frame,
// then (or alone) the last player's flag. The node leaves them until the
// group is next written or its state is read: nothing else reads or writes
// the group in between, so doing them then gives the records they would
// have had, and a later refresh replaces both.
struct PendingRecency {
  bool refresh = false;
  bool flag = false;
  std::uint64_t frame = 0;
  float time = 0.0f;
};

// Does the group's pending steps.
template <class Group>
void settle_recency(Group& group, PendingRecency& pending) {
  if (pending.refresh) refresh_group_recency(group, pending.frame, pending.time);
  if (pending.flag) flag_group_last_player(group);
  pending = PendingRecency{};
}

// The same when there are records of the list left to fold into the group.
template <class Group, class Record>
void settle_recency_before_fold(Group& group, PendingRecency& pending, std::uint64_t consumed,
                                const std::vector<Record>& list) {
  if (consumed < list.size()) settle_recency(group, pending);
}

// The pending steps of each counter group, by group type.
template <class Group>
struct PendingRecencyOf : PendingRecency {};
using ProjectionPendingRecency =
    std::tuple<PendingRecencyOf<BackboardGroup>, PendingRecencyOf<DoubleTapGroup>, PendingRecencyOf<CenterGroup>,
               PendingRecencyOf<HalfVolleyGroup>, PendingRecencyOf<OneTimerGroup>, PendingRecencyOf<PassGroup>,
               PendingRecencyOf<WallAerialGroup>, PendingRecencyOf<WallAerialShotGroup>,
               PendingRecencyOf<CeilingShotGroup>, PendingRecencyOf<FlickGroup>, PendingRecencyOf<TouchGroup>,
               PendingRecencyOf<WhiffGroup>, PendingRecencyOf<HalfFlipGroup>, PendingRecencyOf<WavedashGroup>,
               PendingRecencyOf<SpeedFlipGroup>>;
template <class Group>
PendingRecency& pending_recency(ProjectionPendingRecency& pending) noexcept {
  return std::get<PendingRecencyOf<Group>>(pending);
}

// The recency steps of the node's evaluate: each left pending for its group.
class DeferredRecency {
 public:
  explicit DeferredRecency(ProjectionPendingRecency& pending) noexcept : pending_(pending) {}
  template <class Group>
  void refresh(Group&, std::uint64_t frame, float time) {
    PendingRecency& pending = pending_recency<Group>(pending_);
    pending = PendingRecency{true, false, frame, time};
  }
  // Without a last player the flag does nothing, now or later.
  template <class Group>
  void flag(Group& group) {
    if (group.last_player) pending_recency<Group>(pending_).flag = true;
  }
  // A pending flag is of the player the group has now.
  template <class Group>
  void forget_last_player(Group& group) {
    PendingRecency& pending = pending_recency<Group>(pending_);
    if (pending.flag) settle_recency(group, pending);
    group.last_player.reset();
  }

 private:
  ProjectionPendingRecency& pending_;
};

// ---- What the base-and-open groups keep between evaluates

// A group published as a base of the closed spans, folded once, plus the
// spans still open: the players whose published record may differ from
// their base record, because their base record changed or an open span was
// added to their published record since the last refresh. Every other
// published record equals its base record already, so an evaluate brings
// only these back to the base before adding the open spans again.
class StaleRecords {
 public:
  void mark(const trovine::PlayerId& player) {
    for (std::size_t i = 0; i < count_; ++i) {
      if (ids_[i] == player) return;
    }
    if (count_ < ids_.size()) {
      ids_[count_] = player;  // keeps the storage of a text id
    } else {
      ids_.push_back(player);
    }
    ++count_;
  }
  std::span<const trovine::PlayerId> marked() const noexcept { return {ids_.data(), count_}; }
  void clear() noexcept { count_ = 0; }

 private:
  std::vector<trovine::PlayerId> ids_;
  std::size_t count_ = 0;
};

// Whether a published record whose player has no base record is dropped
// (a group made equal to its base) or zeroed (a group that only gains
// players).
enum class MissingBase { Erase, Zero };

// Makes the marked players' records in `out` equal to theirs in `base`.
template <class V>
void refresh_marked_records(PlayerMap<V>& out, const PlayerMap<V>& base, std::span<const trovine::PlayerId> marked,
                            MissingBase missing) {
  for (const trovine::PlayerId& player : marked) {
    const auto from = base.find(player);
    if (from != base.end()) {
      out.insert_or_assign(player, from->second);
      continue;
    }
    const auto at = out.find(player);
    if (at == out.end()) continue;
    if (missing == MissingBase::Erase) {
      out.erase(at);
    } else {
      at->second = V{};
    }
  }
}

struct MovementOpenPlace {
  std::uint64_t frame = 0;  // the segment's first
  std::uint64_t rank = 0;   // its player's place in player order
  const MovementEvent* segment = nullptr;
};

// What a rebuild of a movement record found of its label list, so that the
// next rebuild of the same lists with segments of the same bands sets the
// values without comparing labels: the lists (by place and length, as the
// base's only grow), the segments' bands (speed × 3 + height), each entry's
// place in the base list (0xff: a set the segments add) and each segment's
// entry.
struct MovementRebuildShape {
  static constexpr std::size_t kMax = 16;
  const void* base_entries = nullptr;
  std::size_t base_size = 0;
  const void* entries = nullptr;
  std::size_t size = 0;
  std::size_t segments = kMax + 1;  // more than any shape: none known
  std::array<std::uint8_t, kMax> bands{};
  std::array<std::uint8_t, kMax> source{};
  std::array<std::uint8_t, kMax> entry_of{};
};

// Every finished movement segment folded once; the published group adds
// the open segments to the base records.
struct MovementBase {
  MovementGroup group;
  std::uint64_t consumed = 0;  // finished segments folded
  // The players by slot; per slot, whether the published record may differ
  // from the base's (its base grew, or open segments were added to it), and
  // the open segments of the call in adding order.
  ProjectionPlayers players;
  std::vector<char> stale;
  std::vector<std::vector<const MovementEvent*>> open_by_slot;
  SlotRecords<MovementStats> base_records;
  SlotRecords<MovementStats> published_records;
  std::vector<MovementRebuildShape> shapes;
  // The open segments of each team in adding order (team zero first).
  std::vector<const MovementEvent*> team_open[2];
  MovementRebuildShape team_shapes[2];
  // The frame's open segments in adding order, and their sort keys.
  std::vector<const MovementEvent*> open_order;
  std::vector<MovementOpenPlace> open_places;
};

// The boost step's copies by the calculator's player slot: the slot's
// change count when last copied and its records on both sides (map entries
// stay put, and neither side loses one).
struct BoostSlotCopy {
  std::uint64_t copied_changes = 0;
  const BoostPlayerEntry* source_entry = nullptr;
  const BoostStats* source_stats = nullptr;
  BoostPlayerEntry* entry = nullptr;
  BoostStats* stats = nullptr;
};
struct BoostCopyWork {
  BoostCopyWork() = default;
  // A copy follows no calculator: its places are the source's records.
  BoostCopyWork(const BoostCopyWork&) {}
  BoostCopyWork& operator=(const BoostCopyWork&) {
    calculator = nullptr;
    slots.clear();
    return *this;
  }
  const void* calculator = nullptr;  // the calculator the copies follow
  std::vector<BoostSlotCopy> slots;
};

// The positioning step's places of the distance sums: each of the
// calculator's entries and its player's published record (neither map loses
// an entry), found again when the calculator's map grows.
struct DistanceSumPlaces {
  DistanceSumPlaces() = default;
  // A copy knows no places: they are the source's records.
  DistanceSumPlaces(const DistanceSumPlaces&) {}
  DistanceSumPlaces& operator=(const DistanceSumPlaces&) {
    calculator = nullptr;
    places.clear();
    return *this;
  }
  const void* calculator = nullptr;
  std::vector<std::pair<const PositioningDistanceSums*, PositioningStats*>> places;
};

// The positioning step's players by slot: per slot, whether the published
// record may differ from the closed one (its closed record grew, or open
// spans were added to it), and the places of both records.
struct PositioningSlots {
  ProjectionPlayers players;
  std::vector<char> stale;
  SlotRecords<PositioningStats> closed_records;
  SlotRecords<PositioningStats> published_records;
  // The frame's open ball-proximity spans with their players' slots and
  // ranks.
  struct OpenProximity {
    std::uint32_t rank = 0;
    std::uint32_t slot = 0;
    const PlayerStateEvent<BallProximityState>* span = nullptr;
  };
  std::vector<OpenProximity> proximity;
};

// Per player of the events: whether sliding now, and the team as of their
// last change; and the frame last counted (a repeated frame counts nothing).
struct PowerslideWork {
  struct Player {
    bool sliding = false;
    bool is_team_0 = false;
  };
  PlayerMap<Player> players;
  std::optional<std::uint64_t> last_frame;
};

// ---- The node

// How many records of each folded calculator list are already in the state.
struct ProjectionConsumedCounts {
  std::uint64_t player_events = 0;       // MatchStatsCalculator::player_events
  std::uint64_t player_goal_events = 0;  // MatchStatsCalculator::player_goal_events
  std::uint64_t backboard_events = 0;         // BackboardCalculator::events
  std::uint64_t ceiling_shot_events = 0;      // CeilingShotCalculator::events
  std::uint64_t wall_aerial_events = 0;       // WallAerialCalculator::events
  std::uint64_t wall_aerial_shot_events = 0;  // WallAerialShotCalculator::events
  std::uint64_t double_tap_events = 0;        // DoubleTapCalculator::events
  std::uint64_t touch_events = 0;        // TouchCalculator::events
  // TouchCalculator::revised_events: the events are revised after their
  // frame, so the group follows their revisions as well.
  std::uint64_t touch_revised_events = 0;
  std::uint64_t whiff_events = 0;           // WhiffCalculator::events
  std::uint64_t beaten_to_ball_events = 0;  // BeatenToBallCalculator::events
  std::uint64_t flick_events = 0;           // FlickCalculator::events
  std::uint64_t one_timer_events = 0;    // OneTimerCalculator::events
  std::uint64_t pass_events = 0;         // PassCalculator::events
  std::uint64_t half_volley_events = 0;  // HalfVolleyCalculator::events
  std::uint64_t center_events = 0;       // CenterCalculator::events
  std::uint64_t wavedash_events = 0;    // WavedashCalculator::events
  std::uint64_t speed_flip_events = 0;  // SpeedFlipCalculator::events
  std::uint64_t half_flip_events = 0;   // HalfFlipCalculator::events
  std::uint64_t powerslide_events = 0;  // PowerslideCalculator::events
  std::uint64_t possession_events = 0;  // PossessionCalculator::events
  std::uint64_t ball_half_events = 0;   // BallHalfCalculator::events
  std::uint64_t ball_third_events = 0;  // BallThirdCalculator::events
  std::uint64_t pressure_sessions = 0;  // TerritorialPressureCalculator::sessions
  // RotationCalculator: role_timeline.finished and first_man_changes.
  std::uint64_t rotation_closed_spans = 0;
  std::uint64_t rotation_first_man_changes = 0;
  // PositioningCalculator: the finished spans of its seven streams, in
  // stream order (activity, field third, field half, ball depth, depth
  // role, ball proximity, shadow defence).
  std::array<std::uint64_t, 7> positioning_closed_spans{};
  std::uint64_t expected_goals_touch_events = 0;  // ExpectedGoalsCalculator::touch_events
  std::uint64_t expected_goals_episodes = 0;      // ExpectedGoalsCalculator::episodes
  friend bool operator==(const ProjectionConsumedCounts&, const ProjectionConsumedCounts&) = default;
};

// The rebuilt members (ball_half, ball_third, territorial_pressure,
// rotation, boost, movement, positioning) are replaced wholesale from their
// calculators' current state, so the node leaves them to the first read of
// its state after an evaluate: each step records its calculator and the
// settle rebuilds the members of the steps the evaluate reached. The folds of
// finished records into the bases, the counts and every incremental member
// stay at the evaluate. The groups that are plain folds of their lists
// (compute_folded_groups) are made on the read alone, from the calculators
// the evaluate looked up.
struct ProjectionRebuilds {
  static constexpr std::uint32_t kBallHalf = 1u << 0;
  static constexpr std::uint32_t kBallThird = 1u << 1;
  static constexpr std::uint32_t kPressure = 1u << 2;
  static constexpr std::uint32_t kRotation = 1u << 3;
  static constexpr std::uint32_t kBoost = 1u << 4;
  static constexpr std::uint32_t kMovement = 1u << 5;
  static constexpr std::uint32_t kPositioning = 1u << 6;
  static constexpr std::uint32_t kFoldedGroups = 1u << 7;
  std::uint32_t pending = 0;  // the members to rebuild on the next read
  ModuleStatsSources folded;  // the sources of compute_folded_groups
  const BallHalfCalculator* ball_half = nullptr;
  const BallThirdCalculator* ball_third = nullptr;
  const TerritorialPressureCalculator* pressure = nullptr;
  const RotationCalculator* rotation = nullptr;
  const BoostCalculator* boost = nullptr;
  const MovementCalculator* movement = nullptr;
  const PositioningCalculator* positioning = nullptr;
};

class StatsProjectionNode final : public StateNode<StatsProjectionState> {
 public:
  StatsProjectionNode() { settle_state_on_read(); }

  std::vector<NodeDependency> dependencies() const override;
  // Keeps the header scoreboard of every player the metadata matched to a
  // PlayerStats entry; finish makes it the player's final scoreboard.
  Status on_replay_meta(const ReplayMeta& meta) override;
  Status evaluate(const AnalysisContext& context) override;
  Status finish(const AnalysisContext& context) override;

  // The state, its rebuilt members settled.
  const StatsProjectionState& projection() const {
    const_cast<StatsProjectionNode*>(this)->settle_state();
    return state_;
  }
  const ProjectionConsumedCounts& consumed_counts() const noexcept { return consumed_; }
  std::optional<bool> previous_live() const noexcept { return previous_live_; }

  // Whether the node also depends on and projects the expected-goals
  // calculator. Off unless the run asks for the "expected_goals" module; set
  // it before the node joins a graph.
  bool include_expected_goals() const noexcept { return include_expected_goals_; }
  void set_include_expected_goals(bool include) noexcept { include_expected_goals_ = include; }

  // Rebuilds the rebuilt members at the end of every evaluate instead of on
  // the first read: the eager reference the settled state is tested against.
  void set_rebuild_on_evaluate(bool eager) noexcept { rebuild_on_evaluate_ = eager; }

 protected:
  const StatsProjectionState& published_state() const override { return state_; }
  void settle_state() override;
  void settle_event_recency();

 private:
  friend Status evaluate_stats_projection(StatsProjectionNode& node, const AnalysisContext& context);
  friend Status evaluate_projection_steps(StatsProjectionNode& node, const AnalysisContext& context);
  friend Status finish_stats_projection(StatsProjectionNode& node, const AnalysisContext& context);

  StatsProjectionState state_;
  ProjectionConsumedCounts consumed_;
  ZonePossessionWork zone_work_;
  BoostCopyWork boost_copies_;
  MovementBase movement_base_;
  PowerslideWork powerslide_work_;
  // The span groups as fed with the closed spans folded so far; each
  // evaluate copies one and adds the open spans (the figures of a rebuild).
  RotationGroup rotation_closed_;
  PositioningGroup positioning_closed_;
  StaleRecords rotation_stale_;
  PositioningSlots positioning_slots_;
  DistanceSumPlaces distance_sum_places_;
  ProjectionRebuilds rebuilds_;
  ProjectionContextHints context_hints_{};
  ProjectionPendingRecency pending_recency_;
  bool include_expected_goals_ = false;
  bool rebuild_on_evaluate_ = false;
  std::optional<bool> previous_live_;
  // Per player with a header entry: the player, its team (true: team zero)
  // and the entry's scoreboard, from the latest metadata.
  std::vector<std::tuple<trovine::PlayerId, bool, HeaderScoreboard>> header_scoreboards_;
};

// One frame's projection: reads the frame states and every projected
// calculator's state, folds their new records into the state. Stops at the
// first failed lookup and returns its error; steps already done keep their
// effects.
Status evaluate_stats_projection(StatsProjectionNode& node, const AnalysisContext& context);

// A node in its starting condition: every map empty, every count and total
// zero, nothing absent made present, expected goals off.
StatsProjectionNode stats_projection_state_new();
// The same, boxed for a graph, with expected goals as given. The node's
// default factory is stats_projection_node_new(false).
std::unique_ptr<AnalysisNode> stats_projection_node_new(bool include_expected_goals);

}  // namespace lumen_tally
