#pragma once
// The 19 goal-tag stats modules ("aerial_goal" ... "half_volley_goal") share
// one writer: {"events": [...]}, one {"goal_index", "tag"} object per tag of
// the module's own calculator, in the calculator's order. There is no stats,
// player or team member.

#include <span>

#include <nlohmann/json_fwd.hpp>

#include "lumen_tally/error.hpp"

namespace lumen_tally {

using Json = nlohmann::json;

struct GoalTagEvent;

// The module object, or the StatsSerializationError of the first failure.
Result<Json> goal_tag_module_json(std::span<const GoalTagEvent> events);

}  // namespace lumen_tally
