#pragma once
// The frame objects of the passing-play and ball-control modules: both team
// records and the players' records in player order, read from the stats
// projection ("pass", "one_timer", "center", "half_volley", "ball_carry",
// "air_dribble").

#include <nlohmann/json_fwd.hpp>

#include "lumen_tally/error.hpp"

namespace lumen_tally {

struct StatsProjectionState;

Result<nlohmann::json> pass_frame_stats_json(const StatsProjectionState& projection);
Result<nlohmann::json> one_timer_frame_stats_json(const StatsProjectionState& projection);
Result<nlohmann::json> center_frame_stats_json(const StatsProjectionState& projection);
Result<nlohmann::json> half_volley_frame_stats_json(const StatsProjectionState& projection);
Result<nlohmann::json> ball_carry_frame_stats_json(const StatsProjectionState& projection);
Result<nlohmann::json> air_dribble_frame_stats_from_projection(const StatsProjectionState& projection);

}  // namespace lumen_tally
