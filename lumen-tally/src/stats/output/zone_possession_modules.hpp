#pragma once
// Output of the rush, ball-half, ball-third, possession, player-possession,
// territorial-pressure and controlled-play modules: the match-level `stats`
// record (or the team and player records of controlled play) and the
// calculator's `events`.

#include <span>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "lumen_tally/error.hpp"
#include "lumen_tally/stats/nodes/zone_possession_records.hpp"

namespace lumen_tally {

using Json = nlohmann::json;

struct RushEvent;
struct BallHalfEvent;
struct BallThirdEvent;
struct PossessionEvent;
struct PlayerPossessionEvent;
struct TerritorialPressureSession;
struct ControlledPlayEvent;
enum class PressureEndReason : std::uint8_t;

// "end_reason".
void write_end_reason_field(Json& event, PressureEndReason reason);

Result<Json> territorial_pressure_stats_json(const TerritorialPressureStats& stats);
Result<Json> territorial_pressure_events_json(std::span<const TerritorialPressureSession> sessions);

Json rush_event_json(const RushEvent& event);
Json possession_event_json(const PossessionEvent& event);
Json player_possession_event_json(const PlayerPossessionEvent& event);
Json controlled_play_event_json(const ControlledPlayEvent& event);

// {"stats", "events"}.
Result<Json> rush_module_json(const RushStats& stats, std::span<const RushEvent> events);
Result<Json> ball_half_module_json(const BallHalfStats& stats, std::span<const BallHalfEvent> events);
Result<Json> ball_third_module_json(const BallThirdStats& stats, std::span<const BallThirdEvent> events);
Result<Json> possession_module_json(const PossessionStats& stats, std::span<const PossessionEvent> events);
Result<Json> territorial_pressure_module_json(const TerritorialPressureStats& stats,
                                             std::span<const TerritorialPressureSession> sessions);
// {"events"} only.
Result<Json> player_possession_module_json(std::span<const PlayerPossessionEvent> events);
// {"team_zero", "team_one", "player_stats", "events"}.
Result<Json> controlled_play_module_json(const ControlledPlayGroup& group, std::span<const ControlledPlayEvent> events);

}  // namespace lumen_tally
