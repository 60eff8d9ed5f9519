#pragma once
// The "rotation" module: its group in the module records (rebuilt from the
// role spans and the first-man changes) and its output: both team records,
// the players' records in player order, the role spans (closed ones in
// closing order, then the open ones in player order) and the first-man
// changes in order.

#include <span>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "lumen_tally/error.hpp"
#include "stats/calculators/rotation.hpp"
#include "lumen_tally/stats/output/module_records.hpp"
#include "lumen_tally/stats/output/player_entries.hpp"

namespace lumen_tally {

using Json = nlohmann::json;

// ---- The group

// An empty group with the calculator's stint gap.
RotationGroup rotation_group_new(float stint_gap);
// One role span: its time, its role's time and, for a first-man span, the
// player's stint; the player's current role becomes the span's.
void rotation_group_add_role_event(RotationGroup& group, const RotationRoleEvent& event);
// One change: both counts of the team, the lost and became counts.
void rotation_group_add_first_man_change(RotationGroup& group, const FirstManChangeEvent& event);
// The group from scratch: every closed span, the open spans in player order,
// then every change.
RotationGroup rotation_group_rebuild(const RotationCalculator& calculator);

// ---- The output

// The closed spans in closing order, then the open ones in player order.
std::vector<RotationRoleEvent> collect_role_events(const RotationCalculator& calculator);

Json role_event_json(const RotationRoleEvent& event);
Json role_events_json(std::span<const RotationRoleEvent> events);
Json first_man_change_events_json(std::span<const FirstManChangeEvent> events);

// {"team_zero", "team_one", "player_stats", "role_events", "first_man_change_events"}.
Result<Json> rotation_module_json(const RotationGroup& group, const RotationCalculator& calculator);
// The stats frame: {"team_zero", "team_one", "player_stats"}.
Result<Json> rotation_frame_stats_json(const RotationGroup& group);

}  // namespace lumen_tally
