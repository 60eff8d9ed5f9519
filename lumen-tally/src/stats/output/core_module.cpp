// The core module's JSON and the JSON of the goal records and goal tags.

#include "stats/output/core_module.hpp"

#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "stats/calculators/core_scoreboard.hpp"
#include "lumen_tally/stats/output/record_json.hpp"
#include "lumen_tally/stats/output/stat_json.hpp"
#include "trovine/attribute_value.hpp"

namespace lumen_tally {

namespace {

// Keeps the key in place for a missing position by writing null. Callers that want the key left
// out have to test the optional themselves first, as the tag evidence writer does.
void write_opt_position_field(Json& object, std::string_view key, const std::optional<GoalContextPosition>& p) {
  if (p) {
    write_position_field(object, key, p->x, p->y, p->z);
  } else {
    write_value_field(object, key, Json(nullptr));
  }
}

// Keeps the input order and gives an empty array for empty input, never null. T is deduced from
// the span, so a vector has to be wrapped in a std::span at the call.
template <class T, class ToJson>
Json array_of(std::span<const T> items, ToJson to_json) {
  Json array = Json::array();
  for (const T& item : items) array.push_back(to_json(item));
  return array;
}

// Describes one player at the time of a goal. The position key is present even without a position,
// and the three boost values go through the optional writer, so they need not be known.
Json goal_player_snapshot_json(const GoalPlayerSnapshot& s) {
  Json o = Json::object();
  write_player_id_field(o, "player", s.player);
  write_flag_field(o, "is_team_0", s.is_team_0);
  write_opt_position_field(o, "position", s.position);
  write_opt_float_field(o, "boost_amount", s.boost_amount);
  write_opt_float_field(o, "average_boost_in_leadup", s.average_boost_in_leadup);
  write_opt_float_field(o, "min_boost_in_leadup", s.min_boost_in_leadup);
  write_flag_field(o, "is_most_back", s.is_most_back);
  return o;
}

Json scorer_last_touch_json(const ScorerLastTouch& t) {
  Json o = Json::object();
  // The id goes through the frame writer although it is not a frame number. It is left out when
  // unset, unlike the positions below, which become null.
  if (t.touch_id) write_frame_field(o, "touch_id", *t.touch_id);
  write_float_field(o, "time", t.time);
  write_frame_field(o, "frame", t.frame);
  write_player_id_field(o, "player", t.player);
  write_flag_field(o, "is_team_0", t.is_team_0);
  write_opt_position_field(o, "ball_position", t.ball_position);
  if (t.ball_speed_after_touch) write_float_field(o, "ball_speed_after_touch", *t.ball_speed_after_touch);
  write_opt_position_field(o, "player_position", t.player_position);
  // The snapshots taken for the touch use the same writer as those of the goal itself, so a change
  // to the snapshot's shape shows up in both places.
  write_goal_players_field(o, "players", t.players);
  return o;
}

Json goal_tag_related_event_json(const GoalTagRelatedEvent& e) {
  Json o = Json::object();
  write_text_field(o, "stream", goal_tag_event_stream_text(e.stream));
  // An index and not a frame number, though it shares the frame writer.
  write_frame_field(o, "index", e.index);
  return o;
}

Json goal_tag_detail_json(const GoalTagDetail& d) {
  Json o = Json::object();
  write_text_field(o, "key", d.key);
  write_text_field(o, "value", d.value);
  return o;
}

Json goal_tag_evidence_json(const GoalTagEvidence& e) {
  Json o = Json::object();
  write_text_field(o, "kind", goal_tag_evidence_kind_text(e.kind));
  write_float_field(o, "time", e.time);
  write_frame_field(o, "frame", e.frame);
  write_opt_player_id_field(o, "player", e.player);
  // The check makes a missing position drop the key; without it the helper would write null.
  if (e.player_position) write_opt_position_field(o, "player_position", e.player_position);
  return o;
}

}  // namespace

// Gathers what the module needs before any JSON is made. Both team records are derived from the
// same player records, with player_teams deciding the side: true asks for team zero, false for
// team one. The initializer is positional, so its order must follow the member order of
// CoreModuleOutput.
CoreModuleOutput core_module_output(const PlayerMap<CorePlayerStats>& players, const PlayerMap<bool>& player_teams,
                                    const MatchStatsCalculator& match_stats) {
  return CoreModuleOutput{core_team_stats_from_players(players, player_teams, true),
                          core_team_stats_from_players(players, player_teams, false),
                          sorted_player_entries(players),
                          match_stats.timeline,
                          match_stats.goals,
                          match_stats.player_events};
}

// Writes the gathered output in one pass and calculates no statistics itself. The Result comes
// from to_stats_json, so callers must check it before using the JSON.
Result<Json> core_module_to_json(const CoreModuleOutput& output) {
  return to_stats_json([&](Json& module) {
    core_team_stats_to_json(module, "team_zero", output.team_zero);
    core_team_stats_to_json(module, "team_one", output.team_one);
    // The callback fills the stats object it is given for one player, so the surrounding entry is
    // left to write_player_stats_field.
    write_player_stats_field(module, output.players, [](Json& stats, const CorePlayerStats& record) {
      write_core_player_stats(stats, record);
    });
    write_timeline_field(module, output.timeline);
    write_goal_context_field(module, output.goals);
    write_player_events_field(module, output.player_events);
  });
}

void core_team_stats_to_json(Json& object, std::string_view key, const CoreTeamStats& stats) {
  write_record_field(object, key, stats);
}

void write_core_player_stats(Json& o, const CorePlayerStats& s) { write_record_members(o, s); }

// An unset source is written as null, so the key is there in both cases. The text is copied into a
// std::string to build the JSON value.
void write_scoreboard_source_field(Json& object, std::string_view key, const std::optional<ScoreboardSource>& source) {
  write_value_field(object, key, source ? Json(std::string(scoreboard_source_text(*source))) : Json(nullptr));
}

// Lists the names of the corrected members, not their values. With entries 0 and 2 marked, the
// array holds the names at those two places in kScoreboardMembers, in that order; with nothing
// marked it is empty.
void write_scoreboard_corrections_field(Json& object, std::string_view key, const ScoreboardCorrections& corrections) {
  Json texts = Json::array();
  for (std::size_t i = 0; i < kScoreboardMembers.size(); ++i) {
    // The same index is used for the mark and the name, so reordering kScoreboardMembers without
    // the marks would report the wrong members.
    if (corrections.marked(i)) texts.push_back(std::string(kScoreboardMembers[i]));
  }
  write_value_field(object, key, std::move(texts));
}

// frame and player_position are left out when unset, while player_id and is_team_0 go to optional
// writers in any case.
Json match_timeline_event_json(const MatchTimelineEvent& e) {
  Json o = Json::object();
  write_float_field(o, "time", e.time);
  if (e.frame) write_frame_field(o, "frame", *e.frame);
  write_text_field(o, "kind", match_timeline_event_kind_text(e.kind));
  write_opt_player_id_field(o, "player_id", e.player_id);
  if (e.player_position) write_vector_field(o, "player_position", *e.player_position);
  write_opt_flag_field(o, "is_team_0", e.is_team_0);
  return o;
}

Json core_player_event_json(const CorePlayerEvent& e) {
  Json o = Json::object();
  write_float_field(o, "time", e.time);
  write_frame_field(o, "frame", e.frame);
  write_player_id_field(o, "player", e.player);
  if (e.player_position) write_vector_field(o, "player_position", *e.player_position);
  write_flag_field(o, "is_team_0", e.is_team_0);
  // The deltas use the signed writer, so a value that went down can be written as a negative
  // number.
  write_signed_count_field(o, "score_delta", e.score_delta);
  write_signed_count_field(o, "goals_delta", e.goals_delta);
  write_signed_count_field(o, "assists_delta", e.assists_delta);
  write_signed_count_field(o, "saves_delta", e.saves_delta);
  write_signed_count_field(o, "shots_delta", e.shots_delta);
  return o;
}

// Combines the goal's own values with nested objects for the last touch, the players and the tags.
// Absence is shown in more than one way: ball_position and scorer_last_touch become null, while
// ball_speed_at_goal, pressure_duration_before_goal and time_after_kickoff lose their keys. Keep
// each member's form when editing, since consumers can tell the two apart.
Json goal_context_event_json(const GoalContextEvent& g) {
  Json o = Json::object();
  write_float_field(o, "time", g.time);
  write_frame_field(o, "frame", g.frame);
  write_flag_field(o, "scoring_team_is_team_0", g.scoring_team_is_team_0);
  write_opt_player_id_field(o, "scorer", g.scorer);
  write_opt_player_id_field(o, "scoring_team_most_back_player", g.scoring_team_most_back_player);
  write_opt_player_id_field(o, "defending_team_most_back_player", g.defending_team_most_back_player);
  write_opt_position_field(o, "ball_position", g.ball_position);
  if (g.ball_speed_at_goal) write_float_field(o, "ball_speed_at_goal", *g.ball_speed_at_goal);
  write_opt_float_field(o, "ball_air_time_before_goal", g.ball_air_time_before_goal);
  if (g.pressure_duration_before_goal) {
    write_float_field(o, "pressure_duration_before_goal", *g.pressure_duration_before_goal);
  }
  if (g.time_after_kickoff) write_float_field(o, "time_after_kickoff", *g.time_after_kickoff);
  write_goal_buildup_field(o, "goal_buildup", g.goal_buildup);
  write_scorer_last_touch_field(o, "scorer_last_touch", g.scorer_last_touch);
  write_goal_players_field(o, "players", g.players);
  // A goal without tags has no "tags" key, whereas "players" is written even when empty.
  if (!g.tags.empty()) write_goal_tags_field(o, "tags", g.tags);
  // Left out for the goals the recording shows, as before the flag existed.
  if (g.from_header) write_flag_field(o, "from_header", true);
  return o;
}

void write_timeline_field(Json& module, std::span<const MatchTimelineEvent> timeline) {
  write_value_field(module, "timeline", array_of(timeline, match_timeline_event_json));
}

void write_goal_context_field(Json& module, std::span<const GoalContextEvent> goals) {
  write_value_field(module, "goal_context", array_of(goals, goal_context_event_json));
}

void write_player_events_field(Json& module, std::span<const CorePlayerEvent> events) {
  write_value_field(module, "player_events", array_of(events, core_player_event_json));
}

void write_goal_buildup_field(Json& object, std::string_view key, GoalBuildup buildup) {
  write_text_field(object, key, goal_buildup_text(buildup));
}

// No known touch gives null under the key, not an empty object.
void write_scorer_last_touch_field(Json& object, std::string_view key, const std::optional<ScorerLastTouch>& touch) {
  write_value_field(object, key, touch ? scorer_last_touch_json(*touch) : Json(nullptr));
}

void write_goal_players_field(Json& object, std::string_view key, std::span<const GoalPlayerSnapshot> players) {
  write_value_field(object, key, array_of(players, goal_player_snapshot_json));
}

// Tags keep their given order; nothing here sorts them or removes duplicates.
void write_goal_tags_field(Json& object, std::string_view key, std::span<const GoalTag> tags) {
  write_value_field(object, key, array_of(tags, goal_tag_to_json));
}

// The kind and the metadata are both present for any tag; optional parts are decided inside the
// metadata object.
Json goal_tag_to_json(const GoalTag& tag) {
  Json o = Json::object();
  write_goal_tag_kind_field(o, "kind", tag.kind);
  write_goal_tag_metadata_field(o, "metadata", tag.metadata);
  return o;
}

void write_goal_tag_kind_field(Json& object, std::string_view key, GoalTagKind kind) {
  write_text_field(object, key, goal_tag_kind_text(kind));
}

// confidence is the one member that is certain to be there. The performer is skipped when unset
// and the four lists when empty, so a tag with nothing but a confidence gives an object with a
// single key.
void write_goal_tag_metadata_field(Json& object, std::string_view key, const GoalTagMetadata& m) {
  Json o = Json::object();
  write_float_field(o, "confidence", m.confidence);
  if (m.performer) write_text_field(o, "performer", goal_tag_performer_text(*m.performer));
  if (!m.modifiers.empty()) {
    // The span is spelled out because array_of cannot deduce its element type from the container
    // itself. The lambda wraps each modifier's text in a Json string, so this list holds plain
    // strings and not objects.
    write_value_field(o, "modifiers", array_of(std::span<const GoalTagModifier>(m.modifiers), [](GoalTagModifier v) {
                        return Json(std::string(goal_tag_modifier_text(v)));
                      }));
  }
  if (!m.related_events.empty()) {
    write_value_field(o, "related_events",
                      array_of(std::span<const GoalTagRelatedEvent>(m.related_events), goal_tag_related_event_json));
  }
  if (!m.details.empty()) {
    write_value_field(o, "details", array_of(std::span<const GoalTagDetail>(m.details), goal_tag_detail_json));
  }
  // No explicit span is needed here, as the function is not a template and the container converts
  // to its parameter.
  if (!m.evidence.empty()) write_goal_tag_evidence_field(o, "evidence", m.evidence);
  write_value_field(object, key, std::move(o));
}

// Writes an empty array for empty input; leaving the key out is the caller's decision.
void write_goal_tag_evidence_field(Json& object, std::string_view key, std::span<const GoalTagEvidence> evidence) {
  write_value_field(object, key, array_of(evidence, goal_tag_evidence_json));
}

}  // namespace lumen_tally
