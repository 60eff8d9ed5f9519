/*
 * Builds per-player role times, first-man stints and per-team change counts from role spans and
 * first-man changes, then writes them as JSON. The group carries the stint gap and each player's
 * running stint between calls, so it must be created with its gap before spans are added, and a
 * player's spans should arrive in time order. A rebuild replays the calculator's spans and changes
 * through the same adders that take single events. The output functions read the group for totals
 * and the calculator for the event lists.
 */
#include "stats/output/rotation_module.hpp"

#include <cmath>

#include <nlohmann/json.hpp>

#include "stats/output/module_record_builders.hpp"
#include "lumen_tally/stats/output/player_entries.hpp"
#include "lumen_tally/stats/output/record_json.hpp"
#include "lumen_tally/stats/output/stat_json.hpp"

namespace lumen_tally {

// The gap is the longest pause between two first-man spans that still counts as one stint.
RotationGroup rotation_group_new(float stint_gap) {
  RotationGroup group;
  group.stint_gap = stint_gap;
  return group;
}

// Active time grows for every span, including one of unknown role, so the four role times can add
// up to less than active_game_time.
void rotation_group_add_role_event(RotationGroup& group, const RotationRoleEvent& event) {
  RotationPlayerStats& record = group.players[event.player];
  record.active_game_time += event.duration;
  switch (event.state) {
    case RotationRole::FirstMan: {
      record.time_first_man += event.duration;
      // The stint outlives the call, and spans of other roles do not touch it. With a gap of 2,
      // first-man spans 10 to 14 and 15 to 18 form one stint of 4 + 3 = 7, as 15 - 14 is within
      // the gap; one starting at 25 opens a second. A span that starts before the stored end gives
      // a negative difference and also extends the stint.
      RotationStintRecord& stint = group.first_man_stints[event.player];
      // A NaN gap starts a new stint.
      if (stint.last_first_man_end_time && event.time - *stint.last_first_man_end_time <= group.stint_gap) {
        stint.current_stint_time += event.duration;
      } else {
        // Only the durations count towards a stint; the pauses between its spans do not.
        stint.current_stint_time = event.duration;
        record.first_man_stint_count += 1;
      }
      // Stored after the comparison above, which needs the previous span's end.
      stint.last_first_man_end_time = event.end_time;
      record.longest_first_man_stint_time =
          max_ignoring_nan(record.longest_first_man_stint_time, stint.current_stint_time);
      break;
    }
    case RotationRole::SecondMan: record.time_second_man += event.duration; break;
    case RotationRole::ThirdMan: record.time_third_man += event.duration; break;
    case RotationRole::Ambiguous: record.time_ambiguous_role += event.duration; break;
    case RotationRole::Unknown: break;
  }
  // The last span added decides the current role, so the order of calls matters here even though
  // the time sums hardly depend on it.
  record.current_role_state = event.state;
}

// Both team counts rise together, and both players get a record even if no role span has named
// them.
void rotation_group_add_first_man_change(RotationGroup& group, const FirstManChangeEvent& event) {
  RotationTeamStats& team = event.is_team_0 ? group.team_zero : group.team_one;
  team.first_man_changes_for_team += 1;
  team.rotation_count += 1;
  group.players[event.previous_first_man].lost_first_man_count += 1;
  group.players[event.next_first_man].became_first_man_count += 1;
}

// Role spans and changes feed different members, so the two loops do not depend on each other; the
// order within the first one does matter, for stints and the current role.
RotationGroup rotation_group_rebuild(const RotationCalculator& calculator) {
  RotationGroup group = rotation_group_new(calculator.first_man_stint_gap);
  for (const RotationRoleEvent& event : collect_role_events(calculator)) rotation_group_add_role_event(group, event);
  for (const FirstManChangeEvent& change : calculator.first_man_changes) {
    rotation_group_add_first_man_change(group, change);
  }
  return group;
}

std::vector<RotationRoleEvent> collect_role_events(const RotationCalculator& calculator) {
  return calculator.role_timeline.merged_state_events();
}

// The position is left out when absent, while the state is written as text.
Json role_event_json(const RotationRoleEvent& event) {
  Json o = Json::object();
  write_float_field(o, "time", event.time);
  write_frame_field(o, "frame", event.frame);
  write_float_field(o, "end_time", event.end_time);
  write_frame_field(o, "end_frame", event.end_frame);
  write_float_field(o, "duration", event.duration);
  write_player_id_field(o, "player", event.player);
  if (event.player_position) write_vector_field(o, "player_position", *event.player_position);
  write_flag_field(o, "is_team_0", event.is_team_0);
  write_text_field(o, "state", rotation_role_text(event.state));
  return o;
}

Json role_events_json(std::span<const RotationRoleEvent> events) {
  Json array = Json::array();
  array.get_ref<Json::array_t&>().reserve(events.size());
  for (const RotationRoleEvent& event : events) array.push_back(role_event_json(event));
  return array;
}

Json first_man_change_events_json(std::span<const FirstManChangeEvent> events) {
  Json array = Json::array();
  array.get_ref<Json::array_t&>().reserve(events.size());
  for (const FirstManChangeEvent& change : events) {
    Json o = Json::object();
    write_float_field(o, "time", change.time);
    write_frame_field(o, "frame", change.frame);
    write_flag_field(o, "is_team_0", change.is_team_0);
    write_player_id_field(o, "previous_first_man", change.previous_first_man);
    write_player_id_field(o, "next_first_man", change.next_first_man);
    array.push_back(std::move(o));
  }
  return array;
}

Result<Json> rotation_module_json(const RotationGroup& group, const RotationCalculator& calculator) {
  return to_stats_json([&](Json& module) {
    write_record_field(module, "team_zero", group.team_zero);
    write_record_field(module, "team_one", group.team_one);
    write_record_player_stats(module, sorted_player_entries(group.players));
    // The collected spans are a temporary, which lives until the end of this statement and so
    // outlasts the view passed to role_events_json.
    write_value_field(module, "role_events", role_events_json(collect_role_events(calculator)));
    write_value_field(module, "first_man_change_events", first_man_change_events_json(calculator.first_man_changes));
  });
}

// Leaves out both event lists, so the group alone is enough.
Result<Json> rotation_frame_stats_json(const RotationGroup& group) {
  return to_stats_json([&](Json& frame) {
    write_record_field(frame, "team_zero", group.team_zero);
    write_record_field(frame, "team_one", group.team_one);
    write_record_player_stats(frame, sorted_player_entries(group.players));
  });
}

}  // namespace lumen_tally
