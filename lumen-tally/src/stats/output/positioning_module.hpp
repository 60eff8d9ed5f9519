#pragma once
// The "positioning" module: its group in the module records (rebuilt from
// the seven state streams and the distance sums) and its output: both team
// records, the players' records in player order, and the seven streams
// (closed spans in closing order, then the open ones in player order).

#include <span>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "lumen_tally/error.hpp"
#include "stats/calculators/positioning.hpp"
#include "lumen_tally/stats/output/module_records.hpp"
#include "lumen_tally/stats/output/player_entries.hpp"

namespace lumen_tally {

using Json = nlohmann::json;

// ---- The group: each adder adds the span's duration to the player's
// members for its state (and, for ball proximity, to the team's).

void positioning_add_event(PositioningGroup& group, const PlayerActivityEvent& event);
void positioning_add_event(PositioningGroup& group, const FieldThirdEvent& event);
void positioning_add_event(PositioningGroup& group, const FieldHalfEvent& event);
void positioning_add_event(PositioningGroup& group, const BallDepthEvent& event);
void positioning_add_event(PositioningGroup& group, const DepthRoleEvent& event);
void positioning_add_event(PositioningGroup& group, const BallProximityEvent& event);
void positioning_add_event(PositioningGroup& group, const ShadowDefenseEvent& event);
// The same into `record`, the event's player's record (of `group`, whose
// team records the ball-proximity spans feed), found by the caller.
void positioning_add_event(PositioningStats& record, PositioningGroup& group, const PlayerActivityEvent& event);
void positioning_add_event(PositioningStats& record, PositioningGroup& group, const FieldThirdEvent& event);
void positioning_add_event(PositioningStats& record, PositioningGroup& group, const FieldHalfEvent& event);
void positioning_add_event(PositioningStats& record, PositioningGroup& group, const BallDepthEvent& event);
void positioning_add_event(PositioningStats& record, PositioningGroup& group, const DepthRoleEvent& event);
void positioning_add_event(PositioningStats& record, PositioningGroup& group, const BallProximityEvent& event);
void positioning_add_event(PositioningStats& record, PositioningGroup& group, const ShadowDefenseEvent& event);
// Overwrites the player's six distance members with the calculator's sums.
void positioning_set_distance_sums(PositioningGroup& group, const trovine::PlayerId& player,
                                   const PositioningDistanceSums& sums);
void positioning_set_distance_sums(PositioningStats& record, const PositioningDistanceSums& sums);
// The group from scratch: each stream's closed spans, then its open spans in
// player order, stream by stream; then every player's distance sums.
PositioningGroup positioning_group_rebuild(const PositioningCalculator& calculator);

// ---- The output

// A stream's spans as the module writes them.
Json state_events_json(std::span<const PlayerActivityEvent> events);
Json state_events_json(std::span<const FieldThirdEvent> events);
Json state_events_json(std::span<const FieldHalfEvent> events);
Json state_events_json(std::span<const BallDepthEvent> events);
Json state_events_json(std::span<const DepthRoleEvent> events);
Json state_events_json(std::span<const BallProximityEvent> events);
Json state_events_json(std::span<const ShadowDefenseEvent> events);

// {"team_zero", "team_one", "player_stats", "activity_events",
// "field_third_events", "field_half_events", "ball_depth_events",
// "depth_role_events", "ball_proximity_events", "shadow_defense_events"}.
Result<Json> positioning_module_json(const PositioningGroup& group, const PositioningCalculator& calculator);
// The stats frame: {"team_zero", "team_one", "player_stats"}.
Result<Json> positioning_frame_stats_json(const PositioningGroup& group);

}  // namespace lumen_tally
