#pragma once
// The core module ("core"): the scoreboard of each team and each player with
// its goal-context counts, the match timeline, the goals with their context
// and each player's scoreboard changes, as one JSON object with the members
// team_zero, team_one, player_stats, timeline, goal_context and player_events
// (always all six; empty lists are []).
//
// Also the JSON form of the goal records (GoalContextEvent with its last
// touch and player snapshots) and of a goal tag, which the goal-context and
// goal-tag modules write too.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "lumen_tally/error.hpp"
#include "lumen_tally/processor/hash.hpp"
#include "stats/calculators/goal_tag.hpp"
#include "stats/calculators/match_stats.hpp"
#include "lumen_tally/stats/output/player_entries.hpp"
#include "lumen_tally/stats/records/core_records.hpp"

namespace lumen_tally {

using Json = nlohmann::json;

// What the core module's writer is handed. The team records and the entry
// list are its own; the three lists are the match statistics' and only read.
struct CoreModuleOutput {
  CoreTeamStats team_zero;
  CoreTeamStats team_one;
  std::vector<PlayerEntry<CorePlayerStats>> players;  // in player_stats order
  std::span<const MatchTimelineEvent> timeline;
  std::span<const GoalContextEvent> goals;
  std::span<const CorePlayerEvent> player_events;
};

// The output from the per-player core records and their teams (the module
// records' pair) and the match statistics' lists: both team records
// (team zero first), the entry list in player order.
CoreModuleOutput core_module_output(const PlayerMap<CorePlayerStats>& players, const PlayerMap<bool>& player_teams,
                                    const MatchStatsCalculator& match_stats);

// The core module object, or a StatsSerializationError (nothing partial).
Result<Json> core_module_to_json(const CoreModuleOutput& output);

// Record writers, by the records' descriptions (core_records.hpp): the team
// record as one member of an object under construction, the player record's
// members added to its stats object.
void core_team_stats_to_json(Json& object, std::string_view key, const CoreTeamStats& stats);
void write_core_player_stats(Json& stats_object, const CorePlayerStats& stats);

// "timeline", "goal_context" and "player_events" of a module object.
void write_timeline_field(Json& module, std::span<const MatchTimelineEvent> timeline);
void write_goal_context_field(Json& module, std::span<const GoalContextEvent> goals);
void write_player_events_field(Json& module, std::span<const CorePlayerEvent> events);

// Single records.
Json match_timeline_event_json(const MatchTimelineEvent& event);
Json core_player_event_json(const CorePlayerEvent& event);
// A goal record; `tags` is left out when there are none.
Json goal_context_event_json(const GoalContextEvent& goal);
void write_goal_buildup_field(Json& object, std::string_view key, GoalBuildup buildup);
void write_scorer_last_touch_field(Json& object, std::string_view key, const std::optional<ScorerLastTouch>& touch);
void write_goal_players_field(Json& object, std::string_view key, std::span<const GoalPlayerSnapshot> players);
// Left out by the caller when empty.
void write_goal_tags_field(Json& object, std::string_view key, std::span<const GoalTag> tags);

// A goal tag: {"kind", "metadata"}.
Json goal_tag_to_json(const GoalTag& tag);
void write_goal_tag_kind_field(Json& object, std::string_view key, GoalTagKind kind);
void write_goal_tag_metadata_field(Json& object, std::string_view key, const GoalTagMetadata& metadata);
void write_goal_tag_evidence_field(Json& object, std::string_view key, std::span<const GoalTagEvidence> evidence);

}  // namespace lumen_tally
