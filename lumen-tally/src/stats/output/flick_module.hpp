#pragma once
// The "flick" stats module end to end: the module records' flick group (each
// player's record, its counts recounted from the labelled list of band,
// kind and direction after every flick), the JSON of its records and
// events, the module object and its stats frame.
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

struct FlickEvent;

inline constexpr float kFlickHighConfidence = 0.8f;

// ---- The module records' group

// The flick's three labels: "confidence_band" ("high" from 0.8, NaN
// "standard"), "kind" (the event's kind when it is "forward", "reverse" or
// "side", else "other") and "direction" ("left" or "right", else "center").
std::string_view flick_confidence_band(float confidence) noexcept;
std::string_view flick_kind_label(std::string_view kind) noexcept;
std::string_view flick_direction_label(std::string_view direction) noexcept;

// Counts the flick in its player's record, stamps the record's recency as of
// the current frame and makes the player the group's last player.
void flick_group_add_event(FlickGroup& group, const FlickEvent& event, std::uint64_t current_frame,
                           float current_time);

// ---- JSON

// The flick's 32 members; player_position left out when absent, dodge_torque
// null when absent.
Json flick_event_to_json(const FlickEvent& event);

// ---- The module

std::vector<PlayerEntry<FlickStats>> sorted_flick_player_stats(const PlayerMap<FlickStats>& players);
// The module object, or the StatsSerializationError of the first failure.
Result<Json> flick_module_json(const std::vector<PlayerEntry<FlickStats>>& players,
                               std::span<const FlickEvent> events);
// A stats frame's flick object: {"player_stats"}.
Result<Json> flick_frame_stats_json(const FlickGroup& group);

}  // namespace lumen_tally
