#pragma once
// The module outputs of the passing-play modules: "pass", "one_timer",
// "center" and "half_volley". Each module object holds both team records, the
// players' records in player order (both by their descriptions,
// record_json.hpp) and the calculator's events in detection order. An event's
// absent positions are left out.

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
