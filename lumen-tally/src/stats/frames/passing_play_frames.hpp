#pragma once
// The frame objects of the passing-play and ball-control modules: both team
// records and the players' records in player order, read from the stats
// records ("pass", "one_timer", "center", "half_volley", "ball_carry",
// "air_dribble").

#include <nlohmann/json_fwd.hpp>

#include "lumen_tally/error.hpp"

namespace lumen_tally {

struct ModuleRecords;

Result<nlohmann::json> pass_frame_stats_json(const ModuleRecords& records);
Result<nlohmann::json> one_timer_frame_stats_json(const ModuleRecords& records);
Result<nlohmann::json> center_frame_stats_json(const ModuleRecords& records);
Result<nlohmann::json> half_volley_frame_stats_json(const ModuleRecords& records);
Result<nlohmann::json> ball_carry_frame_stats_json(const ModuleRecords& records);
Result<nlohmann::json> air_dribble_frame_stats_from_records(const ModuleRecords& records);

}  // namespace lumen_tally
