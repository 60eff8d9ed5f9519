/*
 * Holds accumulated figures in structs whose default values stand for "nothing happened yet". A
 * *Stats record pairs its members with a defaulted comparison and, apart from the half-volley
 * alias, a field list of its own; a *Group gathers such records by player and, in many cases, for
 * each team. Groups that track the latest event also name its player, while that player's record
 * carries the matching flag, so the two have to change together. The touch group goes further and
 * keeps a memory of the events already folded, with pointers into its own maps, which restricts
 * how it may be copied and rebuilt.
 */
#pragma once
// The stats modules' output records: per player, per team and match-level
// figures of each module (*Stats) and the groups that hold one module's
// records (*Group). The module writers, the stats frames and the timeline
// read them; the builders that fill them from calculator events are in
// module_record_builders.hpp. Plain data only, so that a reader of a record
// does not recompile with the code that fills it.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "lumen_tally/processor/hash.hpp"
#include "lumen_tally/stats/labeled_stats.hpp"
#include "lumen_tally/stats/output/record_fields.hpp"
#include "trovine/player_id.hpp"

namespace lumen_tally {

// Declared, not included: the records hold a role without naming its values,
// so the roles' header (records/rotation_role.hpp) leaves the records' readers alone.
enum class RotationRole : std::uint8_t;

// ---- Stat records written by the shared record writers (stat_records_json.hpp)

struct AirDribbleStats {
  // BallCarryStats keeps much the same figures under carry names. The touch counters and the
  // ground and wall split exist only here, so the two records cannot share a writer that goes by
  // member name.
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
  // This and the next member are sums, not means. A reader that wants a mean has to divide, and
  // has to decide what to show when count is zero.
  float average_horizontal_gap_sum = 0.0f;
  float average_vertical_gap_sum = 0.0f;
  LabeledCounts labeled_event_counts;
  // The comparison goes member by member and is exact for floats: a record holding a NaN is
  // unequal even to itself, and sums that differ in the last bit are unequal.
  friend bool operator==(const AirDribbleStats&, const AirDribbleStats&) = default;
};
// The list follows the declaration order and marks four members as LT_ADDED instead of LT_FIELD.
// Keep the mark with the member when moving a line, since the two macros are not interchangeable
// by name alone.
LT_RECORD(AirDribbleStats,
          LT_FIELD(count),
          LT_ADDED(ground_to_air_count),
          LT_ADDED(wall_to_air_count),
          LT_ADDED(total_touch_count),
          LT_ADDED(max_touch_count),
          LT_FIELD(total_time),
          LT_FIELD(total_straight_line_distance),
          LT_FIELD(total_path_distance),
          LT_FIELD(longest_time),
          LT_FIELD(furthest_distance),
          LT_FIELD(fastest_speed),
          LT_FIELD(speed_sum),
          LT_FIELD(average_horizontal_gap_sum),
          LT_FIELD(average_vertical_gap_sum),
          LT_FIELD(labeled_event_counts))

struct BumpTeamStats {
  // Teams have counters for bumps inflicted only; the taken side exists per player, in
  // BumpPlayerStats.
  std::uint32_t bumps_inflicted = 0;
  std::uint32_t team_bumps_inflicted = 0;
  friend bool operator==(const BumpTeamStats&, const BumpTeamStats&) = default;
};
LT_RECORD(BumpTeamStats,
          LT_FIELD(bumps_inflicted),
          LT_FIELD(team_bumps_inflicted))

struct BumpPlayerStats {
  std::uint32_t bumps_inflicted = 0;
  std::uint32_t bumps_taken = 0;
  std::uint32_t team_bumps_inflicted = 0;
  std::uint32_t team_bumps_taken = 0;
  // Optional so that "no bump yet" differs from a bump at time 0.0 or frame 0. The comparison
  // keeps the difference too: an empty optional equals another empty one but not one that holds
  // zero.
  std::optional<float> last_bump_time;
  std::optional<std::uint64_t> last_bump_frame;
  std::optional<float> last_bump_strength;
  // Starts at plain zero, which works for a maximum as long as strengths are not negative. The
  // last strength above is optional because a zero there would read as a real bump.
  float max_bump_strength = 0.0f;
  float cumulative_bump_strength = 0.0f;
  friend bool operator==(const BumpPlayerStats&, const BumpPlayerStats&) = default;
};
LT_RECORD(BumpPlayerStats,
          LT_FIELD(bumps_inflicted),
          LT_FIELD(bumps_taken),
          LT_FIELD(team_bumps_inflicted),
          LT_FIELD(team_bumps_taken),
          LT_FIELD(last_bump_time),
          LT_FIELD(last_bump_frame),
          LT_FIELD(last_bump_strength),
          LT_FIELD(max_bump_strength),
          LT_FIELD(cumulative_bump_strength))

struct MovementStats {
  // The times are single-precision running sums, so the order of additions can change the last
  // bits. Two records fed the same durations in a different order may therefore compare unequal.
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
LT_RECORD(MovementStats,
          LT_FIELD(tracked_time),
          LT_FIELD(total_distance),
          LT_FIELD(speed_integral),
          LT_FIELD(time_slow_speed),
          LT_FIELD(time_boost_speed),
          LT_FIELD(time_supersonic_speed),
          LT_FIELD(time_on_ground),
          LT_FIELD(time_low_air),
          LT_FIELD(time_high_air),
          LT_FIELD(labeled_tracked_time))

struct PowerslideStats {
  // Nothing here tells whether a press is still held: the record has a total and a count, and a
  // reader sees only what was folded before the read.
  float total_duration = 0.0f;
  std::uint32_t press_count = 0;
  friend bool operator==(const PowerslideStats&, const PowerslideStats&) = default;
};
LT_RECORD(PowerslideStats,
          LT_FIELD(total_duration),
          LT_FIELD(press_count))

struct DemoTeamStats {
  // A team record with one member still has its own type and field list, so it is handled like the
  // other team records and can grow without changing its readers' types.
  std::uint32_t demos_inflicted = 0;
  friend bool operator==(const DemoTeamStats&, const DemoTeamStats&) = default;
};
LT_RECORD(DemoTeamStats,
          LT_FIELD(demos_inflicted))

struct DemoPlayerStats {
  std::uint32_t demos_inflicted = 0;
  std::uint32_t demos_taken = 0;
  friend bool operator==(const DemoPlayerStats&, const DemoPlayerStats&) = default;
};
LT_RECORD(DemoPlayerStats,
          LT_FIELD(demos_inflicted),
          LT_FIELD(demos_taken))

struct RotationTeamStats {
  std::uint32_t first_man_changes_for_team = 0;
  std::uint32_t rotation_count = 0;
  friend bool operator==(const RotationTeamStats&, const RotationTeamStats&) = default;
};
LT_RECORD(RotationTeamStats,
          LT_FIELD(first_man_changes_for_team),
          LT_FIELD(rotation_count))

struct RotationPlayerStats {
  // Besides the sums, the record holds the longest stint and the current role, which cannot be
  // added up across players or matches like the other members.
  float active_game_time = 0.0f;
  float time_first_man = 0.0f;
  float time_second_man = 0.0f;
  float time_third_man = 0.0f;
  float time_ambiguous_role = 0.0f;
  // A stint may consist of several first-man spans (see RotationGroup::stint_gap), so this can be
  // longer than the longest single span.
  float longest_first_man_stint_time = 0.0f;
  std::uint32_t first_man_stint_count = 0;
  std::uint32_t became_first_man_count = 0;
  std::uint32_t lost_first_man_count = 0;
  // The braces give the enumerator whose value is zero, whatever it is called. Renumbering the
  // enumeration would silently change this default. The opaque declaration above suffices for
  // storing and comparing because it fixes the underlying type, and the full definition must
  // repeat that type.
  RotationRole current_role_state{};  // Unknown
  friend bool operator==(const RotationPlayerStats&, const RotationPlayerStats&) = default;
};
LT_RECORD(RotationPlayerStats,
          LT_FIELD(active_game_time),
          LT_FIELD(time_first_man),
          LT_FIELD(time_second_man),
          LT_FIELD(time_third_man),
          LT_FIELD(time_ambiguous_role),
          LT_FIELD(longest_first_man_stint_time),
          LT_FIELD(first_man_stint_count),
          LT_FIELD(became_first_man_count),
          LT_FIELD(lost_first_man_count),
          LT_FIELD(current_role_state))

struct PositioningTeamStats {
  // The team record has its own tracked_time, separate from the players' totals, so team shares
  // should be taken against this member.
  float tracked_time = 0.0f;
  float time_closest_to_ball_team = 0.0f;
  float time_closest_to_ball_absolute = 0.0f;
  friend bool operator==(const PositioningTeamStats&, const PositioningTeamStats&) = default;
};
LT_RECORD(PositioningTeamStats,
          LT_FIELD(tracked_time),
          LT_FIELD(time_closest_to_ball_team),
          LT_FIELD(time_closest_to_ball_absolute))

struct PositioningStats {
  float active_game_time = 0.0f;
  float tracked_time = 0.0f;
  float sum_distance_to_teammates = 0.0f;
  float sum_distance_to_ball = 0.0f;
  // The distance sums with and without possession each have a time total of their own beside them.
  // Dividing one by the overall tracked_time would mix in time that belongs to the other.
  float sum_distance_to_ball_has_possession = 0.0f;
  float time_has_possession = 0.0f;
  float sum_distance_to_ball_no_possession = 0.0f;
  float time_no_possession = 0.0f;
  float time_demolished = 0.0f;
  float time_no_teammates = 0.0f;
  // Several independent divisions of time live side by side in this record: role, third, half,
  // distance to the ball and place relative to it. One moment can count in more than one of them,
  // so adding members across divisions counts time twice.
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
LT_RECORD(PositioningStats,
          LT_FIELD(active_game_time),
          LT_FIELD(tracked_time),
          LT_FIELD(sum_distance_to_teammates),
          LT_FIELD(sum_distance_to_ball),
          LT_FIELD(sum_distance_to_ball_has_possession),
          LT_FIELD(time_has_possession),
          LT_FIELD(sum_distance_to_ball_no_possession),
          LT_FIELD(time_no_possession),
          LT_FIELD(time_demolished),
          LT_FIELD(time_no_teammates),
          LT_FIELD(time_most_back),
          LT_FIELD(time_most_forward),
          LT_FIELD(time_mid_role),
          LT_FIELD(time_other_role),
          LT_FIELD(time_defensive_third),
          LT_FIELD(time_neutral_third),
          LT_FIELD(time_offensive_third),
          LT_FIELD(time_defensive_half),
          LT_FIELD(time_offensive_half),
          LT_FIELD(time_closest_to_ball_team),
          LT_FIELD(time_closest_to_ball_absolute),
          LT_FIELD(time_farthest_from_ball),
          LT_FIELD(time_shadow_defense),
          LT_FIELD(time_behind_ball),
          LT_FIELD(time_level_with_ball),
          LT_FIELD(time_in_front_of_ball))

// ---- Event counter groups: how often each player did a thing, when last and
// how long ago (as of the frame last evaluated).

struct WallAerialStats {
  std::uint32_t count = 0;
  std::uint32_t high_confidence_count = 0;
  // Mirrors WallAerialGroup::last_player from the record's side, so that a reader of a single
  // record need not have the group. When the last player changes, the previous holder's flag has
  // to be cleared as well.
  bool is_last_wall_aerial = false;
  std::optional<float> last_wall_aerial_time;
  std::optional<std::uint64_t> last_wall_aerial_frame;
  // Depends on the frame being evaluated as well as on events, so the record changes even while
  // nothing happens. With the last event at frame 100, evaluating frame 130 gives 30 frames, and
  // the next frame 31.
  std::optional<float> time_since_last_wall_aerial;
  std::optional<std::uint64_t> frames_since_last_wall_aerial;
  // Empty until the first event, whereas the best confidence starts at zero; a reader should use
  // this member or count to tell "none yet" from a confidence of zero.
  std::optional<float> last_confidence;
  float best_confidence = 0.0f;
  float cumulative_confidence = 0.0f;
  float cumulative_setup_duration = 0.0f;
  float cumulative_takeoff_to_touch_time = 0.0f;
  float cumulative_touch_height = 0.0f;
  friend bool operator==(const WallAerialStats&, const WallAerialStats&) = default;
};
LT_RECORD(WallAerialStats,
          LT_FIELD(count),
          LT_FIELD(high_confidence_count),
          LT_FIELD(is_last_wall_aerial),
          LT_FIELD(last_wall_aerial_time),
          LT_FIELD(last_wall_aerial_frame),
          LT_FIELD(time_since_last_wall_aerial),
          LT_FIELD(frames_since_last_wall_aerial),
          LT_FIELD(last_confidence),
          LT_FIELD(best_confidence),
          LT_FIELD(cumulative_confidence),
          LT_FIELD(cumulative_setup_duration),
          LT_FIELD(cumulative_takeoff_to_touch_time),
          LT_FIELD(cumulative_touch_height))

struct WallAerialShotStats {
  // Separate from WallAerialStats although the shapes are close: the shot record has no setup
  // duration, and its flag and last-event members carry the shot's own names, which the field list
  // exposes.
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
LT_RECORD(WallAerialShotStats,
          LT_FIELD(count),
          LT_FIELD(high_confidence_count),
          LT_FIELD(is_last_wall_aerial_shot),
          LT_FIELD(last_wall_aerial_shot_time),
          LT_FIELD(last_wall_aerial_shot_frame),
          LT_FIELD(time_since_last_wall_aerial_shot),
          LT_FIELD(frames_since_last_wall_aerial_shot),
          LT_FIELD(last_confidence),
          LT_FIELD(best_confidence),
          LT_FIELD(cumulative_confidence),
          LT_FIELD(cumulative_takeoff_to_shot_time),
          LT_FIELD(cumulative_shot_height))

struct OneTimerPlayerStats {
  // The speed and distance members are totals over count, except fastest_ball_speed, which is a
  // maximum. Merging two records would add the former and take the larger of the latter.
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
LT_RECORD(OneTimerPlayerStats,
          LT_FIELD(count),
          LT_FIELD(total_ball_speed),
          LT_FIELD(fastest_ball_speed),
          LT_FIELD(total_pass_distance),
          LT_FIELD(is_last_one_timer),
          LT_FIELD(last_one_timer_time),
          LT_FIELD(last_one_timer_frame),
          LT_FIELD(time_since_last_one_timer),
          LT_FIELD(frames_since_last_one_timer))

struct OneTimerTeamStats {
  // HalfVolleyTeamStats is an alias of this type, not a copy. A member added here also appears in
  // the half-volley team records, and an overload written for one name is already the overload for
  // the other.
  std::uint32_t count = 0;
  float total_ball_speed = 0.0f;
  float fastest_ball_speed = 0.0f;
  friend bool operator==(const OneTimerTeamStats&, const OneTimerTeamStats&) = default;
};
LT_RECORD(OneTimerTeamStats,
          LT_FIELD(count),
          LT_FIELD(total_ball_speed),
          LT_FIELD(fastest_ball_speed))

struct PassPlayerStats {
  // Passes made and passes received are counted apart, and the last-pass members below have only a
  // completed-pass form, so a player who has only received passes can have a received count with
  // no last pass.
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
LT_RECORD(PassPlayerStats,
          LT_FIELD(completed_pass_count),
          LT_FIELD(received_pass_count),
          LT_FIELD(total_pass_distance),
          LT_FIELD(total_pass_advance),
          LT_FIELD(longest_pass_distance),
          LT_FIELD(is_last_completed_pass),
          LT_FIELD(last_completed_pass_time),
          LT_FIELD(last_completed_pass_frame),
          LT_FIELD(time_since_last_completed_pass),
          LT_FIELD(frames_since_last_completed_pass))

struct PassTeamStats {
  // Has no received counter, unlike the player record: a pass completed within a team would be
  // counted for the same team at both ends.
  std::uint32_t completed_pass_count = 0;
  float total_pass_distance = 0.0f;
  float total_pass_advance = 0.0f;
  float longest_pass_distance = 0.0f;
  friend bool operator==(const PassTeamStats&, const PassTeamStats&) = default;
};
LT_RECORD(PassTeamStats,
          LT_FIELD(completed_pass_count),
          LT_FIELD(total_pass_distance),
          LT_FIELD(total_pass_advance),
          LT_FIELD(longest_pass_distance))

struct CenterPlayerStats {
  std::uint32_t count = 0;
  // Travel, advance and lateral distance are kept as separate totals. They cannot be derived from
  // one another later, because only sums survive: the individual centers are not stored here.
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
LT_RECORD(CenterPlayerStats,
          LT_FIELD(count),
          LT_FIELD(total_ball_travel_distance),
          LT_FIELD(total_ball_advance_distance),
          LT_FIELD(total_lateral_centering_distance),
          LT_FIELD(longest_center_distance),
          LT_FIELD(is_last_center),
          LT_FIELD(last_center_time),
          LT_FIELD(last_center_frame),
          LT_FIELD(time_since_last_center),
          LT_FIELD(frames_since_last_center))

struct CenterTeamStats {
  // Repeats the player's count and distance members without the last-event ones, since the group
  // tracks the latest center by player and not by team.
  std::uint32_t count = 0;
  float total_ball_travel_distance = 0.0f;
  float total_ball_advance_distance = 0.0f;
  float total_lateral_centering_distance = 0.0f;
  float longest_center_distance = 0.0f;
  friend bool operator==(const CenterTeamStats&, const CenterTeamStats&) = default;
};
LT_RECORD(CenterTeamStats,
          LT_FIELD(count),
          LT_FIELD(total_ball_travel_distance),
          LT_FIELD(total_ball_advance_distance),
          LT_FIELD(total_lateral_centering_distance),
          LT_FIELD(longest_center_distance))

struct HalfVolleyPlayerStats {
  // The player record needs its own type because of the half-volley names in its last-event
  // members; only the team record could be shared with one-timers.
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
LT_RECORD(HalfVolleyPlayerStats,
          LT_FIELD(count),
          LT_FIELD(total_ball_speed),
          LT_FIELD(fastest_ball_speed),
          LT_FIELD(is_last_half_volley),
          LT_FIELD(last_half_volley_time),
          LT_FIELD(last_half_volley_frame),
          LT_FIELD(time_since_last_half_volley),
          LT_FIELD(frames_since_last_half_volley))

// The same members as OneTimerTeamStats, written by the same writer.
using HalfVolleyTeamStats = OneTimerTeamStats;

// Receives carries, while air dribbles go to AirDribbleStats. A player can therefore have an entry
// in one of BallCarryGroup's maps and none in the other.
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
LT_RECORD(BallCarryStats,
          LT_FIELD(carry_count),
          LT_FIELD(total_carry_time),
          LT_FIELD(total_straight_line_distance),
          LT_FIELD(total_path_distance),
          LT_FIELD(longest_carry_time),
          LT_FIELD(furthest_carry_distance),
          LT_FIELD(fastest_carry_speed),
          LT_FIELD(carry_speed_sum),
          LT_FIELD(average_horizontal_gap_sum),
          LT_FIELD(average_vertical_gap_sum),
          LT_FIELD(labeled_event_counts))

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
  // Because touches are revised after their frame, this flag and the last-touch members are not
  // final when the touch first appears; a later evaluate may change them without a new touch.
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
  // Five lists count touches from different angles, so one touch may appear in more than one of
  // them. Adding totals across the lists would count it repeatedly, while the scalar counters
  // above are the plain totals.
  LabeledCounts labeled_touch_counts;
  LabeledCounts labeled_action_counts;
  LabeledCounts labeled_possession_counts;
  LabeledCounts touch_counts_by_role;
  LabeledCounts touch_counts_by_play_depth;
  friend bool operator==(const TouchStats&, const TouchStats&) = default;
};
// Five members carry LT_ADDED here: the wall and first-touch counters and the three ball distance
// totals. They sit among the LT_FIELD members in declaration order, not at the end.
LT_RECORD(TouchStats,
          LT_FIELD(touch_count),
          LT_FIELD(control_touch_count),
          LT_FIELD(medium_hit_count),
          LT_FIELD(hard_hit_count),
          LT_FIELD(aerial_touch_count),
          LT_FIELD(high_aerial_touch_count),
          LT_ADDED(wall_touch_count),
          LT_ADDED(first_touch_count),
          LT_FIELD(is_last_touch),
          LT_FIELD(last_touch_time),
          LT_FIELD(last_touch_frame),
          LT_FIELD(time_since_last_touch),
          LT_FIELD(frames_since_last_touch),
          LT_FIELD(last_ball_speed_change),
          LT_FIELD(max_ball_speed_change),
          LT_FIELD(cumulative_ball_speed_change),
          LT_ADDED(total_ball_travel_distance),
          LT_ADDED(total_ball_advance_distance),
          LT_ADDED(total_ball_retreat_distance),
          LT_FIELD(labeled_touch_counts),
          LT_FIELD(labeled_action_counts),
          LT_FIELD(labeled_possession_counts),
          LT_FIELD(touch_counts_by_role),
          LT_FIELD(touch_counts_by_play_depth))

// What one touch event adds to its player's TouchStats (labels are static
// texts), kept so that the group's recount revisits only the events added or
// revised since the previous evaluate.
struct TouchFoldedEvent {
  // These are views without ownership, and they stay in the fold memory between evaluates. A label
  // built at run time would dangle there once its string is gone.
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
  // Separates a touch without movement data from one that moved the ball by zero. The three
  // distances below stay at 0.0 in the first case, so their values alone cannot tell.
  bool has_movement = false;
  float travel_distance = 0.0f;
  float advance_distance = 0.0f;
  float retreat_distance = 0.0f;
  // Compares labels by their characters, not by address, so a freshly made entry can be checked
  // against the stored one to see whether a revision changed anything that counts.
  friend bool operator==(const TouchFoldedEvent&, const TouchFoldedEvent&) = default;
};

// A player's latest folded touch, and the record's distance totals before it.
struct TouchFoldedPlayer {
  // An index into TouchFoldMemory::events, which stays valid when that vector grows and moves its
  // storage, as a pointer would not. The default 0 is also a real index, so the presence of the
  // map entry, not this value, shows that the player has a folded touch.
  std::size_t latest = 0;
  // Allows the latest touch to be replaced without subtracting. With 120 before it and a travel of
  // 30 the total is 150; if the touch is revised to 45, the total becomes 120 + 45 = 165. Taking
  // 30 off a float sum and adding 45 could leave a different last bit than a full recount. The
  // shortcut holds for the player's latest touch only, since later touches would already be in the
  // total.
  float travel_before = 0.0f;
  float advance_before = 0.0f;
  float retreat_before = 0.0f;
};

// The places of the player whose touch was revised last: their record and
// their fold entry. Map entries stay put until a recount from nothing,
// which forgets the places; a copy starts without them (they would lead
// into the source's maps).
struct TouchRevisedPlaces {
  // Must be declared, because declaring the copy constructor below removes the implicit default
  // constructor that TouchFoldMemory relies on.
  TouchRevisedPlaces() = default;
  // Leaves the argument unread on purpose, so the new object gets an empty player and null
  // pointers from the member initialisers. Declaring the copy operations also suppresses the
  // implicit moves, so moving a TouchGroup drops these places too.
  TouchRevisedPlaces(const TouchRevisedPlaces&) noexcept {}
  // Assignment replaces the maps the target's pointers led into, so both are cleared. The player
  // is left as it was, which means that null pointers, not the player, are the sign that nothing
  // is remembered. Losing the places costs a map lookup, not a result.
  TouchRevisedPlaces& operator=(const TouchRevisedPlaces&) noexcept {
    record = nullptr;
    folded = nullptr;
    return *this;
  }
  trovine::PlayerId player;
  // Borrowed from TouchGroup::players, as `folded` is from TouchFoldMemory::players. Clearing or
  // refilling either map, or switching to a map type that moves its entries on insertion, would
  // leave them dangling unless they are reset first.
  TouchStats* record = nullptr;
  TouchFoldedPlayer* folded = nullptr;
};

// The events vector runs parallel to the calculator's list: entry i describes touch i. Removing or
// inserting in the middle would shift the indices that TouchFoldedPlayer::latest holds.
struct TouchFoldMemory {
  std::vector<TouchFoldedEvent> events;  // one per folded event, in list order
  PlayerMap<TouchFoldedPlayer> players;
  TouchRevisedPlaces revised;
};

// The players map and the fold describe the same touches and must be reset together. If only the
// records were cleared, the fold would still regard the old events as counted. The implicit copy
// is usable because TouchRevisedPlaces drops its pointers.
struct TouchGroup {
  std::optional<trovine::PlayerId> last_player;
  PlayerMap<TouchStats> players;
  TouchFoldMemory fold;
};

struct WallAerialGroup {
  // Empty until there is a first event. Since it names one player only, at most one record of the
  // group should have its is_last flag set.
  std::optional<trovine::PlayerId> last_player;
  PlayerMap<WallAerialStats> players;
};

struct WallAerialShotGroup {
  std::optional<trovine::PlayerId> last_player;
  PlayerMap<WallAerialShotStats> players;
};

// Combines three levels: the latest player, a record per player and a record per team. One event
// touches all of them, so an update that stops halfway leaves the levels disagreeing.
struct OneTimerGroup {
  std::optional<trovine::PlayerId> last_player;
  PlayerMap<OneTimerPlayerStats> players;
  OneTimerTeamStats team_zero;
  OneTimerTeamStats team_one;
};

// Has no last_player, and BumpPlayerStats accordingly has no is_last flag; each player's last bump
// is recorded on its own.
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

// ---- Span groups: built from a calculator's state timelines, open spans
// included (rotation_module.hpp, positioning_module.hpp), when the records
// are read (module_stats.hpp).

// A player's running first-man stint while the role spans are fed.
struct RotationStintRecord {
  // Empty until the player has finished a first-man span, so there is nothing to join yet. With
  // the default gap of 0.35 s, a span ending at 12.0 and another starting at 12.3 form one stint
  // (0.3 apart), while a start at 12.4 opens a new one.
  std::optional<float> last_first_man_end_time;
  float current_stint_time = 0.0f;
  friend bool operator==(const RotationStintRecord&, const RotationStintRecord&) = default;
};

struct RotationGroup {
  PlayerMap<RotationPlayerStats> players;
  // Working state, held apart from the player records because it has no field list and is not part
  // of their output. A rebuild from the spans must start with it empty as well, or the first span
  // could be joined to a stint of the previous build.
  PlayerMap<RotationStintRecord> first_man_stints;
  RotationTeamStats team_zero;
  RotationTeamStats team_one;
  // First-man spans of one player at most this far apart are one stint, s.
  float stint_gap = 0.35f;
};

// Rebuilt from spans when the records are read, so a value includes time from spans still open. A
// copy taken earlier does not follow and has to be built again.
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

// Each completed pass can concern two player records, the passer's and the receiver's, but
// last_player has room for one of them only.
struct PassGroup {
  std::optional<trovine::PlayerId> last_player;
  PlayerMap<PassPlayerStats> players;
  PassTeamStats team_zero;
  PassTeamStats team_one;
};

// ---- Flicks (flick_module.hpp): counted under their confidence band, kind
// and direction; the totals are recounted from the labelled list.

struct FlickStats {
  // This and the next counter are results of the labelled list, so a change made here directly
  // lasts only until the next recount. If the list holds two label sets counted 2 and 3, the
  // recount gives a count of 5.
  std::uint32_t count = 0;
  std::uint32_t high_confidence_count = 0;
  bool is_last_flick = false;
  std::optional<float> last_flick_time;
  std::optional<std::uint64_t> last_flick_frame;
  std::optional<float> time_since_last_flick;
  std::optional<std::uint64_t> frames_since_last_flick;
  std::optional<float> last_confidence;
  // A maximum, unlike the cumulative members after it; neither it nor they can be recounted from
  // the labelled counts, which carry no confidence values.
  float best_confidence = 0.0f;
  float cumulative_confidence = 0.0f;
  float cumulative_setup_duration = 0.0f;
  float cumulative_ball_speed_change = 0.0f;
  LabeledCounts labeled_event_counts;
  friend bool operator==(const FlickStats&, const FlickStats&) = default;
};
LT_RECORD(FlickStats,
          LT_FIELD(count),
          LT_FIELD(high_confidence_count),
          LT_FIELD(is_last_flick),
          LT_FIELD(last_flick_time),
          LT_FIELD(last_flick_frame),
          LT_FIELD(time_since_last_flick),
          LT_FIELD(frames_since_last_flick),
          LT_FIELD(last_confidence),
          LT_FIELD(best_confidence),
          LT_FIELD(cumulative_confidence),
          LT_FIELD(cumulative_setup_duration),
          LT_FIELD(cumulative_ball_speed_change),
          LT_FIELD(labeled_event_counts))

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
  // Optional because a zero start would win every minimum: after uses at 0.8 s and 0.5 s the
  // answer must be 0.5, not 0.0. The total above can start at zero, since adding to zero is
  // harmless.
  std::optional<float> flip_reset_min_time_to_use;
  friend bool operator==(const DodgeResetStats&, const DodgeResetStats&) = default;
};
LT_RECORD(DodgeResetStats,
          LT_FIELD(count),
          LT_FIELD(on_ball_count),
          LT_FIELD(flip_reset_used_count),
          LT_FIELD(flip_reset_unused_count),
          LT_FIELD(flip_reset_total_time_to_use),
          LT_FIELD(flip_reset_min_time_to_use))

struct FlipResetStats {
  // Uses one count for the events with a time to use, so an average is total over count, guarded
  // against zero. DodgeResetStats has to distinguish used from unused resets and keeps separate
  // counters for them.
  std::uint32_t count = 0;
  float total_time_to_use = 0.0f;
  std::optional<float> min_time_to_use;
  friend bool operator==(const FlipResetStats&, const FlipResetStats&) = default;
};
LT_RECORD(FlipResetStats,
          LT_FIELD(count),
          LT_FIELD(total_time_to_use),
          LT_FIELD(min_time_to_use))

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
  // All counters here are outputs of the recount over labeled_event_counts, so incrementing one by
  // hand is undone by the next contest. To count something new, it has to be expressible through
  // the labels.
  std::uint32_t count = 0;
  std::uint32_t team_zero_wins = 0;
  std::uint32_t team_one_wins = 0;
  std::uint32_t neutral_outcomes = 0;
  // Kickoff contests have counters of their own for each outcome and possession, so a reader can
  // show them apart without going through the labels.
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
LT_RECORD(FiftyFiftyStats,
          LT_FIELD(count),
          LT_FIELD(team_zero_wins),
          LT_FIELD(team_one_wins),
          LT_FIELD(neutral_outcomes),
          LT_FIELD(kickoff_count),
          LT_FIELD(kickoff_team_zero_wins),
          LT_FIELD(kickoff_team_one_wins),
          LT_FIELD(kickoff_neutral_outcomes),
          LT_FIELD(team_zero_possession_after_count),
          LT_FIELD(team_one_possession_after_count),
          LT_FIELD(neutral_possession_after_count),
          LT_FIELD(kickoff_team_zero_possession_after_count),
          LT_FIELD(kickoff_team_one_possession_after_count),
          LT_FIELD(kickoff_neutral_possession_after_count),
          LT_FIELD(labeled_event_counts))

struct FiftyFiftyPlayerStats {
  // Wins and losses are seen from the player's own side, so the same contest is a win in one
  // player's record and a loss in the other's unless it was neutral.
  std::uint32_t count = 0;
  std::uint32_t wins = 0;
  std::uint32_t losses = 0;
  std::uint32_t neutral_outcomes = 0;
  std::uint32_t kickoff_count = 0;
  std::uint32_t kickoff_wins = 0;
  std::uint32_t kickoff_losses = 0;
  std::uint32_t kickoff_neutral_outcomes = 0;
  // Only the player's own side is counted. With count 5 and a value of 2 here, the other 3
  // contests are not divided into opponent and neutral possession by any counter of this record.
  std::uint32_t possession_after_count = 0;
  std::uint32_t kickoff_possession_after_count = 0;
  LabeledCounts labeled_event_counts;
  friend bool operator==(const FiftyFiftyPlayerStats&, const FiftyFiftyPlayerStats&) = default;
};
LT_RECORD(FiftyFiftyPlayerStats,
          LT_FIELD(count),
          LT_FIELD(wins),
          LT_FIELD(losses),
          LT_FIELD(neutral_outcomes),
          LT_FIELD(kickoff_count),
          LT_FIELD(kickoff_wins),
          LT_FIELD(kickoff_losses),
          LT_FIELD(kickoff_neutral_outcomes),
          LT_FIELD(possession_after_count),
          LT_FIELD(kickoff_possession_after_count),
          LT_FIELD(labeled_event_counts))

struct FiftyFiftyGroup {
  FiftyFiftyStats stats;
  PlayerMap<FiftyFiftyPlayerStats> players;
};

// ---- The whiff group's record: the whiff calculator's events
// (whiff_module.hpp) and the beaten-to-ball calculator's (beaten_to_ball_module.hpp).

struct WhiffStats {
  std::uint32_t whiff_count = 0;
  // Comes from a different calculator than whiff_count, so the two are separate totals and neither
  // has to bound the other.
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
  // The best approach is the smallest distance, so it starts empty: a default of zero would beat
  // every real distance. The cumulative distance below is a sum and can start at zero.
  std::optional<float> best_closest_approach_distance;
  float cumulative_closest_approach_distance = 0.0f;
  LabeledCounts labeled_whiff_counts;
  friend bool operator==(const WhiffStats&, const WhiffStats&) = default;
};
LT_RECORD(WhiffStats,
          LT_FIELD(whiff_count),
          LT_FIELD(beaten_to_ball_count),
          LT_ADDED(disrupted_attempt_count),
          LT_ADDED(aerial_disrupted_attempt_count),
          LT_FIELD(grounded_whiff_count),
          LT_FIELD(aerial_whiff_count),
          LT_FIELD(dodge_whiff_count),
          LT_FIELD(is_last_whiff),
          LT_FIELD(last_whiff_time),
          LT_FIELD(last_whiff_frame),
          LT_FIELD(time_since_last_whiff),
          LT_FIELD(frames_since_last_whiff),
          LT_FIELD(last_closest_approach_distance),
          LT_FIELD(best_closest_approach_distance),
          LT_FIELD(cumulative_closest_approach_distance),
          LT_FIELD(labeled_whiff_counts))

struct WhiffGroup {
  std::optional<trovine::PlayerId> last_player;
  PlayerMap<WhiffStats> players;
};

// ---- The expected-goals group (expected_goals_module.hpp): kept only when
// the node includes expected goals.

struct ExpectedGoalsTeamStats {
  // A momentary level, where the other members build up over the match. Empty means that no threat
  // value is available, which a reader must not show as a threat of zero.
  std::optional<float> current_threat;
  float xg = 0.0f;
  // Evaluated and unavailable touches are counted apart, so an xg of zero can be told from one
  // where no touch could be evaluated.
  std::uint32_t evaluated_touch_count = 0;
  std::uint32_t unavailable_touch_count = 0;
  float threat_integral = 0.0f;
  std::uint32_t episode_count = 0;
  std::uint32_t goal_episode_count = 0;
  friend bool operator==(const ExpectedGoalsTeamStats&, const ExpectedGoalsTeamStats&) = default;
};
LT_RECORD(ExpectedGoalsTeamStats,
          LT_FIELD(current_threat),
          LT_FIELD(xg),
          LT_FIELD(evaluated_touch_count),
          LT_FIELD(unavailable_touch_count),
          LT_FIELD(threat_integral),
          LT_FIELD(episode_count),
          LT_FIELD(goal_episode_count))

struct ExpectedGoalsPlayerStats {
  float threat_added = 0.0f;
  float xg = 0.0f;
  float threat_integral = 0.0f;
  // Episodes are counted as credited to a player here and as a plain total in the team record, so
  // the players' counts need not add up to the team's.
  std::uint32_t credited_episode_count = 0;
  std::uint32_t credited_goal_episode_count = 0;
  // Labelled {metric, team}: "xg", "threat_added", "threat_integral".
  LabeledFloatSums labeled_sums;
  friend bool operator==(const ExpectedGoalsPlayerStats&, const ExpectedGoalsPlayerStats&) = default;
};
LT_RECORD(ExpectedGoalsPlayerStats,
          LT_FIELD(threat_added),
          LT_FIELD(xg),
          LT_FIELD(threat_integral),
          LT_FIELD(credited_episode_count),
          LT_FIELD(credited_goal_episode_count),
          LT_FIELD(labeled_sums))

struct ExpectedGoalsGroup {
  // The group declares no flag saying that expected goals were left out, so its all-default state
  // looks the same as a match in which nothing was counted.
  ExpectedGoalsTeamStats team_zero;
  ExpectedGoalsTeamStats team_one;
  PlayerMap<ExpectedGoalsPlayerStats> players;
};

}  // namespace lumen_tally
