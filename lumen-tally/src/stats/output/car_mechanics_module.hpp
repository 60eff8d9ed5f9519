#pragma once
// The "wavedash", "speed_flip", "half_flip" and "dodge" modules' output, and
// the counter records of the first three as their stats frames write them.

#include <span>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "lumen_tally/error.hpp"
#include "lumen_tally/stats/nodes/mechanic_stats.hpp"

namespace lumen_tally {

using Json = nlohmann::json;

struct WavedashEvent;
struct SpeedFlipEvent;
struct HalfFlipEvent;
struct DodgeEvent;

Json wavedash_event_json(const WavedashEvent& event);
Json speed_flip_event_json(const SpeedFlipEvent& event);
Json half_flip_event_json(const HalfFlipEvent& event);
// time, frame, resolved_time, resolved_frame, player, is_team_0, and
// dodge_impulse, dodge_rotation and dodge_torque (each null when absent).
Json dodge_event_json(const DodgeEvent& event);

// {"player_stats", "events"}: players in player order, events in stored order.
Result<Json> wavedash_module_json(const WavedashGroup& group, std::span<const WavedashEvent> events);
Result<Json> speed_flip_module_json(const SpeedFlipGroup& group, std::span<const SpeedFlipEvent> events);
Result<Json> half_flip_module_json(const HalfFlipGroup& group, std::span<const HalfFlipEvent> events);
// {"events"}.
Result<Json> dodge_module_json(std::span<const DodgeEvent> events);

// The stats frames: {"player_stats"} in player order.
Result<Json> wavedash_frame_stats_json(const WavedashGroup& group);
Result<Json> speed_flip_frame_stats_json(const SpeedFlipGroup& group);
Result<Json> half_flip_frame_stats_json(const HalfFlipGroup& group);

}  // namespace lumen_tally
