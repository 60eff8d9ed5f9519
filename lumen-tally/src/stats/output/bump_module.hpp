#pragma once
// The "bump" module's output: both team records, the players' records in
// player order, and the calculator's bumps in the order found.

#include <span>

#include <nlohmann/json_fwd.hpp>

#include "lumen_tally/error.hpp"
#include "lumen_tally/stats/output/module_records.hpp"

namespace lumen_tally {

using Json = nlohmann::json;

struct BumpEvent;

// One bump, every member always written (non-finite numbers as null).
Json bump_event_json(const BumpEvent& event);
Json bump_events_json(std::span<const BumpEvent> events);
// {"team_zero", "team_one", "player_stats", "events"}.
Result<Json> bump_module_json(const BumpGroup& group, std::span<const BumpEvent> events);

}  // namespace lumen_tally
