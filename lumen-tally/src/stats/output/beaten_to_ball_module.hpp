#pragma once
// The "beaten_to_ball" stats module: its events alone ({"events": [...]} in
// the calculator's order); the module records count each event in the beaten
// player's whiff record (beaten_to_ball_count).

#include <span>

#include <nlohmann/json_fwd.hpp>

#include "lumen_tally/error.hpp"
#include "lumen_tally/stats/output/module_records.hpp"

namespace lumen_tally {

using Json = nlohmann::json;

struct BeatenToBallEvent;

// The beaten player's whiff record counts one more beaten-to-ball; nothing
// else changes, the group's last player included.
void whiff_group_add_beaten_to_ball(WhiffGroup& group, const BeatenToBallEvent& event);

// The event's 12 members; player_position left out when absent.
Json beaten_to_ball_event_to_json(const BeatenToBallEvent& event);
// The module object, or the StatsSerializationError of the first failure.
Result<Json> beaten_to_ball_module_json(std::span<const BeatenToBallEvent> events);

}  // namespace lumen_tally
