#pragma once
// The "dodge_reset" and "flip_reset" stats modules end to end, both from the
// dodge reset calculator: the module records' two groups (each player's dodge
// refreshes with the fate of their on-ball resets, and each player's
// confirmed flip resets), the JSON of their records and events, the module
// objects and their stats frames.
//
// Module objects: {"events": [...], "player_stats": [...]} (keys in byte
// order); player_stats in player order, events in the calculator's order.

#include <span>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "lumen_tally/error.hpp"
#include "lumen_tally/processor/hash.hpp"
#include "lumen_tally/stats/output/module_records.hpp"
#include "lumen_tally/stats/output/player_entries.hpp"

namespace lumen_tally {

using Json = nlohmann::json;

struct DodgeResetEvent;
struct FlipResetEvent;
struct ResolvedFlipReset;

// ---- The module records' groups

// One refresh: count, and on_ball_count when on the ball.
void dodge_reset_group_add_event(DodgeResetGroup& group, const DodgeResetEvent& event);
// One confirmed use: count, the time to use summed and its minimum.
void flip_reset_group_add_event(FlipResetGroup& group, const FlipResetEvent& event);
// One resolved on-ball reset: used (with its time to use) or unused.
void dodge_reset_group_add_reset_use(DodgeResetGroup& group, const ResolvedFlipReset& use);

// ---- JSON

// "outcome": the outcome's text.
void write_flip_reset_outcome_field(Json& event, std::uint8_t stored);
// A refresh: player_position, outcome and time_to_use left out when absent.
Json dodge_reset_event_to_json(const DodgeResetEvent& event);
Json dodge_reset_events_json(std::span<const DodgeResetEvent> events);
// A use: player_position left out when absent.
Json flip_reset_event_to_json(const FlipResetEvent& event);

// ---- The modules

std::vector<PlayerEntry<DodgeResetStats>> sorted_dodge_reset_player_stats(const PlayerMap<DodgeResetStats>& players);
std::vector<PlayerEntry<FlipResetStats>> sorted_flip_reset_player_stats(const PlayerMap<FlipResetStats>& players);
// The module objects, or the StatsSerializationError of the first failure.
Result<Json> dodge_reset_module_json(const std::vector<PlayerEntry<DodgeResetStats>>& players,
                                     std::span<const DodgeResetEvent> events);
Result<Json> flip_reset_module_json(const std::vector<PlayerEntry<FlipResetStats>>& players,
                                    std::span<const FlipResetEvent> events);
// The stats frames' objects: {"player_stats"}.
Result<Json> dodge_reset_frame_stats_json(const DodgeResetGroup& group);
Result<Json> flip_reset_frame_stats_json(const FlipResetGroup& group);

}  // namespace lumen_tally
