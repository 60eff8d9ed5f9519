#pragma once
// The "touch" stats module end to end: the module records' touch group (each
// player's TouchStats recounted from the touch calculator's events), the
// JSON of its records and events, the module object, and the touch stats
// frame.
//
// Touch module object: {"events": [...], "player_stats": [...]} (keys in
// byte order), player_stats in player order with each player's TouchStats,
// events in the calculator's order. A touch stats frame holds only
// "player_stats", its players in the group's map order and their labelled
// counts reshaped over the fixed label grids.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "lumen_tally/error.hpp"
#include "lumen_tally/processor/hash.hpp"
#include "lumen_tally/stats/output/module_records.hpp"
#include "lumen_tally/stats/output/player_entries.hpp"
#include "trovine/player_id.hpp"

namespace lumen_tally {

using Json = nlohmann::json;

struct TouchEvent;
struct TouchTag;
struct TouchBallMovement;
enum class PlayDepth : std::uint8_t;
enum class RotationRole : std::uint8_t;

// ---- The module records' group

// An empty group: no players, no last player.
TouchGroup touch_group_new();
// Folds one touch into its player's record (stamped as of the current frame
// and time) and makes its player the group's last player. A tag group the
// touch lacks counts by its default: kind "control", height band and surface
// "ground", no dodge, no action, no possession effect, not a first touch.
void touch_group_add_touch(TouchGroup& group, const TouchEvent& touch, std::uint64_t current_frame,
                           float current_time);
// The group recounted from the whole list, the same as touch_group_new
// followed by touch_group_add_touch for every event, reusing the group's
// storage where it can. With keep_recency, the records that were there keep
// their is-last flag and their time and frames since the last touch (for a
// recount of revised events while play is stopped, when those stay as the
// last live frame left them). Returns how many players' records it dropped
// (those left without a touch).
std::size_t touch_group_rebuild(TouchGroup& group, std::span<const TouchEvent> events, std::uint64_t current_frame,
                         float current_time, bool keep_recency = false);
// The same figures as touch_group_rebuild, reached from the group's last
// recount of `events` by revisiting only the events revised since (their
// indexes) and folding the events added since. The counts are exact
// whatever changed; the distance sums stay bit for bit those of a recount
// because only a player's latest touch gains ball movement (any other
// change of distances falls back to the whole recount). Records already
// there keep their recency members, new touches stamp theirs. Returns how
// many players' records a fallback recount dropped (0 without one).
std::size_t touch_group_update(TouchGroup& group, std::span<const TouchEvent> events, std::span<const std::size_t> revised,
                        std::uint64_t current_frame, float current_time);

// ---- Member writers

// "tags": [{"group", "value"}, ...] in list order.
void write_touch_tags_field(Json& event, std::span<const TouchTag> tags);
// "play_depth": its text.
void write_play_depth_field(Json& event, PlayDepth depth);
// "role": its text.
void write_rotation_role_field(Json& event, RotationRole role);
// "ball_movement": its object, or null when absent.
void write_ball_movement_field(Json& event, const std::optional<TouchBallMovement>& movement);

// ---- The module

// The touch map's entries in player order.
std::vector<PlayerEntry<TouchStats>> sorted_touch_player_stats(const PlayerMap<TouchStats>& players);
// [{"player_id", "stats"}, ...] in list order.
Json touch_player_stats_json(const std::vector<PlayerEntry<TouchStats>>& entries);
// One object per event, in list order; touch_id, player_position,
// ball_position and ball_movement are left out when absent.
Json touch_events_json(std::span<const TouchEvent> events);
// The module object, or the StatsSerializationError of the first failure.
Result<Json> touch_module_json(const PlayerMap<TouchStats>& players, std::span<const TouchEvent> events);

// ---- The stats frame

// The record with its kind, action and possession counts rebuilt over the
// fixed grids (54, 10 and 4 entries); every other member unchanged.
TouchStats reshape_touch_label_counts(TouchStats stats);

// One player of a touch stats frame: an owned, reshaped copy of the record.
struct TouchFrameEntry {
  TouchStats stats;
  trovine::PlayerId player_id;
};
// One entry per player of the map, in the map's order, each a reshaped copy.
std::vector<TouchFrameEntry> collect_touch_frame_entries(const PlayerMap<TouchStats>& players);
// {"player_stats": [...]} in list order, or the StatsSerializationError.
Result<Json> touch_frame_stats_json(std::span<const TouchFrameEntry> entries);

}  // namespace lumen_tally
