#pragma once
// The record writers and module outputs of the passing-play modules: "pass",
// "one_timer", "center" and "half_volley". Each module object holds both team
// records, the players' records in player order and the calculator's events
// in detection order. Every record member is always written (null for an
// absent or non-finite value); an event's absent positions are left out.

#include <span>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "lumen_tally/error.hpp"
#include "lumen_tally/stats/output/module_records.hpp"
#include "lumen_tally/stats/output/player_entries.hpp"

namespace lumen_tally {

using Json = nlohmann::json;

struct PassEvent;
struct OneTimerEvent;
struct CenterEvent;
struct HalfVolleyEvent;
enum class PassKind : std::uint8_t;

// Team records, under the caller's key.
void pass_team_stats_to_json(Json& object, std::string_view name, const PassTeamStats& stats);
// One-timer and half-volley team records.
void ball_speed_team_stats_to_json(Json& object, std::string_view name, const OneTimerTeamStats& stats);
void center_team_stats_to_json(Json& object, std::string_view name, const CenterTeamStats& stats);

// "player_stats" in the entries' order.
void write_pass_player_stats(Json& module, const std::vector<PlayerEntry<PassPlayerStats>>& players);
void write_one_timer_player_stats(Json& module, const std::vector<PlayerEntry<OneTimerPlayerStats>>& players);
void write_center_player_stats(Json& module, const std::vector<PlayerEntry<CenterPlayerStats>>& players);
void write_half_volley_player_stats(Json& module, const std::vector<PlayerEntry<HalfVolleyPlayerStats>>& players);

// "pass_kind": "direct", "backboard", "fifty_fifty", "fifty_fifty_backboard".
void write_pass_kind_field(Json& event, PassKind kind);

Json pass_event_json(const PassEvent& event);
Json one_timer_event_json(const OneTimerEvent& event);
Json center_event_json(const CenterEvent& event);
Json half_volley_event_json(const HalfVolleyEvent& event);

// {"team_zero", "team_one", "player_stats", "events"}.
Result<Json> pass_module_json(const PassGroup& group, std::span<const PassEvent> events);
Result<Json> one_timer_module_json(const OneTimerGroup& group, std::span<const OneTimerEvent> events);
Result<Json> center_module_json(const CenterGroup& group, std::span<const CenterEvent> events);
Result<Json> half_volley_module_json(const HalfVolleyGroup& group, std::span<const HalfVolleyEvent> events);

}  // namespace lumen_tally
