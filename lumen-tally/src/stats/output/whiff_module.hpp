#pragma once
// The "whiff" stats module end to end: the module records' whiff group (each
// player's whiff record, folded from the whiff calculator's events; the
// beaten-to-ball events count there too, beaten_to_ball_module.hpp), the
// JSON of its records and events, and the module object.
//
// Module object: {"events": [...], "player_stats": [...]} (keys in byte
// order); player_stats in player order, events in the calculator's order.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "lumen_tally/error.hpp"
#include "lumen_tally/processor/hash.hpp"
#include "lumen_tally/stats/output/module_records.hpp"
#include "lumen_tally/stats/output/player_entries.hpp"

namespace lumen_tally {

using Json = nlohmann::json;

struct WhiffEvent;
enum class WhiffEventKind : std::uint8_t;
enum class WhiffResolutionReason : std::uint8_t;

// ---- The module records' group

// A "whiff" counts in the labelled list (vertical and dodge state), from
// which the counters are recounted, and stamps the record as the latest
// whiff; a "disrupted_attempt" and a "beaten_to_ball" count only.
void whiff_group_add_event(WhiffGroup& group, const WhiffEvent& event, std::uint64_t current_frame,
                           float current_time);

// ---- JSON

std::string_view whiff_event_kind_text(WhiffEventKind kind) noexcept;
std::string_view whiff_resolution_reason_text(WhiffResolutionReason reason) noexcept;
// The event's members; the optional ones left out when absent.
Json whiff_event_to_json(const WhiffEvent& event);

// ---- The module

std::vector<PlayerEntry<WhiffStats>> sorted_whiff_player_stats(const PlayerMap<WhiffStats>& players);
// The module object, or the StatsSerializationError of the first failure.
Result<Json> whiff_module_json(const std::vector<PlayerEntry<WhiffStats>>& players,
                               std::span<const WhiffEvent> events);
// A stats frame's whiff object: {"player_stats"}.
Result<Json> whiff_frame_stats_json(const WhiffGroup& group);

}  // namespace lumen_tally
