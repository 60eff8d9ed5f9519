#pragma once
// The output of the five modules of play off the walls, the ceiling and the
// backboard: "double_tap" and "backboard" ({"team_zero", "team_one",
// "player_stats", "events"}), "wall_aerial_shot", "wall_aerial" and
// "ceiling_shot" ({"player_stats", "events"}); their record writers, shared
// with the stats frames, and the frame objects of the five modules.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "lumen_tally/error.hpp"
#include "lumen_tally/stats/nodes/wall_play_groups.hpp"
#include "lumen_tally/stats/output/module_records.hpp"
#include "lumen_tally/stats/output/player_entries.hpp"

namespace lumen_tally {

using Json = nlohmann::json;

struct BackboardBounceEvent;
struct DoubleTapEvent;
struct WallAerialEvent;
struct WallAerialShotEvent;
struct CeilingShotEvent;
enum class WallSide : std::uint8_t;

// "wall": the side's text.
void write_wall_field(Json& event, WallSide side);

// Event objects; an absent player position is left out of the backboard,
// double tap and ceiling shot events, absent shot values are null in the
// wall shot.
Json backboard_event_json(const BackboardBounceEvent& event);
Json double_tap_event_json(const DoubleTapEvent& event);
Json wall_aerial_event_json(const WallAerialEvent& event);
Json wall_aerial_shot_event_json(const WallAerialShotEvent& event);
Json ceiling_shot_event_json(const CeilingShotEvent& event);

Result<Json> backboard_module_json(const BackboardGroup& group, std::span<const BackboardBounceEvent> events);
Result<Json> double_tap_module_json(const DoubleTapGroup& group, std::span<const DoubleTapEvent> events);
Result<Json> wall_aerial_module_json(const PlayerMap<WallAerialStats>& players,
                                     std::span<const WallAerialEvent> events);
Result<Json> wall_aerial_shot_module_json(const PlayerMap<WallAerialShotStats>& players,
                                          std::span<const WallAerialShotEvent> events);
Result<Json> ceiling_shot_module_json(const PlayerMap<CeilingShotStats>& players,
                                      std::span<const CeilingShotEvent> events);

// Stats frames: the team form for backboard and double tap, the player form
// ({"player_stats"}) for the other three.
Result<Json> backboard_frame_stats_json(const BackboardGroup& group);
Result<Json> double_tap_frame_stats_json(const DoubleTapGroup& group);
Result<Json> wall_aerial_frame_stats_json(const PlayerMap<WallAerialStats>& players);
Result<Json> wall_aerial_shot_frame_stats_json(const PlayerMap<WallAerialShotStats>& players);
Result<Json> ceiling_shot_frame_stats_json(const PlayerMap<CeilingShotStats>& players);

}  // namespace lumen_tally
