#pragma once
// The "demo" module's output: both team records, the players' records in
// player order, and the calculator's demolitions in detection order.

#include <span>

#include <nlohmann/json_fwd.hpp>

#include "lumen_tally/error.hpp"
#include "lumen_tally/stats/output/module_records.hpp"

namespace lumen_tally {

using Json = nlohmann::json;

struct DemolitionEvent;

// One demolition: time, frame, attacker, victim, then the team flags and
// positions that are set.
Json demolition_event_json(const DemolitionEvent& event);
Json demolition_events_json(std::span<const DemolitionEvent> events);
// {"team_zero", "team_one", "player_stats", "demolitions"}.
Result<Json> demo_module_json(const DemoGroup& group, std::span<const DemolitionEvent> events);

}  // namespace lumen_tally
