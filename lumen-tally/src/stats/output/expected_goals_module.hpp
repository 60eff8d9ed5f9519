#pragma once
// The "expected_goals" module: per team and per player the expected goals of
// touches and the accumulated threat (the module records' expected-goals group),
// and the calculator's touch evaluations and threat episodes. The group's two
// builders live here too.

#include <span>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "lumen_tally/error.hpp"
#include "lumen_tally/stats/output/module_records.hpp"
#include "lumen_tally/stats/output/player_entries.hpp"

namespace lumen_tally {

using Json = nlohmann::json;

struct XgTouchEvent;
struct ThreatEpisode;

// ---- The group builders

// The team's xg and touch counts; the player's "xg" (when evaluated) and
// "threat_added" sums, then the player's totals.
void expected_goals_add_touch(ExpectedGoalsGroup& group, const XgTouchEvent& event);
// The credited player's "threat_integral" sum and episode counts, then the
// team's episode counts.
void expected_goals_add_episode(ExpectedGoalsGroup& group, const ThreatEpisode& episode);
// threat_added, xg and threat_integral: each the sum (from -0, in entry
// order) of the labelled entries of its metric, whatever their team.
void recompute_expected_goals_totals(ExpectedGoalsPlayerStats& record);

// ---- The writers

std::vector<PlayerEntry<ExpectedGoalsPlayerStats>> sorted_expected_goals_player_stats(
    const PlayerMap<ExpectedGoalsPlayerStats>& players);
Json xg_touch_events_json(std::span<const XgTouchEvent> events);
Json threat_episode_events_json(std::span<const ThreatEpisode> episodes);
// The stats frame's object: {"team_zero", "team_one", "player_stats"}.
Result<Json> expected_goals_frame_stats_json(const ExpectedGoalsGroup& group);
// {"team_zero", "team_one", "player_stats", "touch_events", "episode_events"}.
Result<Json> expected_goals_module_json(const ExpectedGoalsGroup& group, std::span<const XgTouchEvent> touches,
                                        std::span<const ThreatEpisode> episodes);

}  // namespace lumen_tally
