#pragma once
// The rules that fold one calculator event into its module's records, and
// the recency members those records share (when last, how long ago). The
// module records are folded from a calculator's whole list with them when a
// reader asks (module_stats.hpp).

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "lumen_tally/stats/nodes/mechanic_stats.hpp"
#include "lumen_tally/stats/nodes/wall_play_groups.hpp"
#include "lumen_tally/stats/output/module_records.hpp"
#include "trovine/attribute_value.hpp"

namespace lumen_tally {

struct BallCarryEvent;

// ---- Numeric rules shared by the group builders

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

// ---- Group builders: each folds one event of its calculator, called once
// per event counted, in list order, with the frame the recency is as of. They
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

// Leaves is_last_one_timer to the flag of the group's last player.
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
// the flag of the group's last player.
template <class PassEvent>
void pass_group_add_event(PassGroup& group, const PassEvent& event, std::uint64_t current_frame, float current_time) {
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

// Leaves is_last_center to the flag of the group's last player.
template <class CenterEvent>
void center_group_add_event(CenterGroup& group, const CenterEvent& event, std::uint64_t current_frame,
                            float current_time) {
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

// Leaves is_last_half_volley to the flag of the group's last player.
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

}  // namespace lumen_tally
