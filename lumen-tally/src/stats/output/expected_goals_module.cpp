/*
 * Accumulates expected goals and threat per team and per player, and writes the result as JSON.
 * Touches and episodes enter through the two add functions. Team fields are running totals, but a
 * player's three totals are recomputed from the labelled sums after each addition, so those sums
 * are the source and a total changed on its own is overwritten. The writers only read the group
 * and take the player order from sorted_player_entries.
 */
#include "stats/output/expected_goals_module.hpp"

#include <nlohmann/json.hpp>

#include "lumen_tally/stats/calculators/expected_goals.hpp"
#include "lumen_tally/stats/output/record_json.hpp"
#include "lumen_tally/stats/output/stat_json.hpp"

namespace lumen_tally {

namespace {

constexpr std::string_view kMetricKey = "metric";
constexpr std::string_view kTeamKey = "team";

StatLabel team_label(bool team_is_team_0) noexcept {
  return StatLabel{kTeamKey, team_is_team_0 ? "team_zero" : "team_one"};
}

ExpectedGoalsTeamStats& team_record(ExpectedGoalsGroup& group, bool team_is_team_0) noexcept {
  return team_is_team_0 ? group.team_zero : group.team_one;
}

// Adds up the entries that carry the metric label, whichever team they are labelled with. The
// start value is -0 because it leaves any first addend unchanged, even a -0, while +0 plus -0
// would give +0. With no matching entry the result is therefore -0, which still compares equal to
// 0.
float metric_sum(const LabeledFloatSums& sums, std::string_view metric) noexcept {
  float total = -0.0f;
  for (const LabeledFloatSumEntry& entry : sums.entries) {
    for (const StatLabel& label : entry.labels) {
      if (label.key == kMetricKey && label.value == metric) {
        total += entry.value;
        // Leaves the label loop, so an entry is added at most once; the search goes on with the
        // next entry.
        break;
      }
    }
  }
  return total;
}

Json touch_event_json(const XgTouchEvent& e) {
  Json o = Json::object();
  write_opt_float_field(o, "xg", e.xg);
  write_float_field(o, "time", e.time);
  write_frame_field(o, "frame", e.frame);
  write_opt_frame_field(o, "touch_id", e.touch_id);
  write_frame_field(o, "detection_frame", e.detection_frame);
  write_float_field(o, "detection_time", e.detection_time);
  write_flag_field(o, "team_is_team_0", e.team_is_team_0);
  write_opt_player_id_field(o, "player", e.player);
  write_float_field(o, "value_before", e.value_before);
  write_float_field(o, "value_after", e.value_after);
  return o;
}

Json episode_json(const ThreatEpisode& e) {
  Json o = Json::object();
  write_float_field(o, "start_time", e.start_time);
  write_frame_field(o, "start_frame", e.start_frame);
  write_float_field(o, "end_time", e.end_time);
  write_frame_field(o, "end_frame", e.end_frame);
  write_flag_field(o, "team_is_team_0", e.team_is_team_0);
  write_float_field(o, "threat_integral", e.threat_integral);
  write_float_field(o, "peak_value", e.peak_value);
  write_frame_field(o, "peak_frame", e.peak_frame);
  write_float_field(o, "peak_time", e.peak_time);
  write_opt_player_id_field(o, "credited_player", e.credited_player);
  write_flag_field(o, "ended_in_goal", e.ended_in_goal);
  write_text_field(o, "end_reason", threat_episode_end_reason_text(e.end_reason));
  return o;
}

}  // namespace

// Assigns rather than adds, so a second call without new entries changes nothing. The metric names
// must match those used by the two add functions, or the total stays at -0.
void recompute_expected_goals_totals(ExpectedGoalsPlayerStats& record) {
  record.threat_added = metric_sum(record.labeled_sums, "threat_added");
  record.xg = metric_sum(record.labeled_sums, "xg");
  record.threat_integral = metric_sum(record.labeled_sums, "threat_integral");
}

// Books one touch for the team and, if known, for the player. Example: a touch with xg 0.25 that
// moves the value from 0.10 to 0.40 adds 0.25 to the team's xg and 1 to its evaluated touches, and
// the player gains 0.25 under "xg" and 0.30 under "threat_added". A touch without xg counts as
// unavailable for the team, yet still adds its threat to the player.
void expected_goals_add_touch(ExpectedGoalsGroup& group, const XgTouchEvent& event) {
  ExpectedGoalsTeamStats& team = team_record(group, event.team_is_team_0);
  if (event.xg) {
    team.xg += *event.xg;
    team.evaluated_touch_count += 1;
  } else {
    team.unavailable_touch_count += 1;
  }
  // The team part is already done here, so a touch without a player still counts for the team, and
  // the players' xg together can be less than the team's.
  if (!event.player) return;
  ExpectedGoalsPlayerStats& record = group.players[*event.player];
  if (event.xg) {
    labeled_float_sums_add_2(record.labeled_sums, StatLabel{kMetricKey, "xg"}, team_label(event.team_is_team_0),
                             *event.xg);
  }
  // The difference is signed: a touch that takes the value from 0.5 to 0.3 lowers the player's sum
  // by 0.2.
  labeled_float_sums_add_2(record.labeled_sums, StatLabel{kMetricKey, "threat_added"},
                           team_label(event.team_is_team_0), event.value_after - event.value_before);
  // Has to follow both additions, otherwise the player's totals would lag one touch behind the
  // labelled sums.
  recompute_expected_goals_totals(record);
}

// An episode without a credited player still raises the team's counts. The threat integral itself
// is added to the player only; the team record receives no integral here.
void expected_goals_add_episode(ExpectedGoalsGroup& group, const ThreatEpisode& episode) {
  if (episode.credited_player) {
    ExpectedGoalsPlayerStats& record = group.players[*episode.credited_player];
    labeled_float_sums_add_2(record.labeled_sums, StatLabel{kMetricKey, "threat_integral"},
                             team_label(episode.team_is_team_0), episode.threat_integral);
    record.credited_episode_count += 1;
    // Goal episodes are a subset of the credited ones, since the line above counts the episode
    // whether or not it ended in a goal.
    if (episode.ended_in_goal) record.credited_goal_episode_count += 1;
    recompute_expected_goals_totals(record);
  }
  ExpectedGoalsTeamStats& team = team_record(group, episode.team_is_team_0);
  team.episode_count += 1;
  if (episode.ended_in_goal) team.goal_episode_count += 1;
}

std::vector<PlayerEntry<ExpectedGoalsPlayerStats>> sorted_expected_goals_player_stats(
    const PlayerMap<ExpectedGoalsPlayerStats>& players) {
  return sorted_player_entries(players);
}

Json xg_touch_events_json(std::span<const XgTouchEvent> events) {
  Json array = Json::array();
  // get_ref needs the value to hold an array already and throws on another type, so the array must
  // be created first.
  array.get_ref<Json::array_t&>().reserve(events.size());
  for (const XgTouchEvent& event : events) array.push_back(touch_event_json(event));
  return array;
}

Json threat_episode_events_json(std::span<const ThreatEpisode> episodes) {
  Json array = Json::array();
  array.get_ref<Json::array_t&>().reserve(episodes.size());
  for (const ThreatEpisode& episode : episodes) array.push_back(episode_json(episode));
  return array;
}

Result<Json> expected_goals_frame_stats_json(const ExpectedGoalsGroup& group) {
  return to_stats_json([&](Json& object) {
    write_record_field(object, "team_zero", group.team_zero);
    write_record_field(object, "team_one", group.team_one);
    write_record_player_stats(object, sorted_expected_goals_player_stats(group.players));
  });
}

Result<Json> expected_goals_module_json(const ExpectedGoalsGroup& group, std::span<const XgTouchEvent> touches,
                                        std::span<const ThreatEpisode> episodes) {
  return to_stats_json([&](Json& module) {
    write_record_field(module, "team_zero", group.team_zero);
    write_record_field(module, "team_one", group.team_one);
    write_record_player_stats(module, sorted_expected_goals_player_stats(group.players));
    write_value_field(module, "touch_events", xg_touch_events_json(touches));
    write_value_field(module, "episode_events", threat_episode_events_json(episodes));
  });
}

}  // namespace lumen_tally
