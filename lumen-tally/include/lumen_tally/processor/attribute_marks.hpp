#pragma once
// Which per-frame steps read each attribute, per object id of the replay.
//
// A step whose answer only depends on a few attributes (and on the actors
// being there) can tell from a frame's updates alone that the frame changes
// nothing it reads, and keep its earlier answer instead of reading every
// player's chain again. The table is made once from the resolved ids.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "lumen_tally/processor/object_ids.hpp"
#include "trovine/frames.hpp"
#include "trovine/ids.hpp"

namespace lumen_tally {

// One bit per reader; an attribute may carry several.
enum AttributeMark : std::uint8_t {
  // Read by update_player_links' rules (the updates it applies).
  kMarkPlayerLinks = 1u << 0,
  // What the camera step's flags depend on besides spawns and deletions: the
  // player, car and camera links and the three flags.
  kMarkCameraInputs = 1u << 1,
  // The playlist and the match-type class (update_match_type).
  kMarkMatchType = 1u << 2,
  // The ball's hit-team byte and the pickups' weld (update_hit_team_touches).
  kMarkHitTeam = 1u << 3,
  // The dodge-refresh counter (update_dodge_refreshes).
  kMarkDodgeRefresh = 1u << 4,
  // The shot, save and assist counters (update_match_counter_events).
  kMarkMatchCounters = 1u << 5,
  // The four demolition payload forms a car may hold (update_demolitions).
  kMarkDemolishPayload = 1u << 6,
  // The goal signals: the team scores, the scored-on byte, the players' goal
  // counters and the two explosion forms (update_goals).
  kMarkGoalSignals = 1u << 7,
};

class AttributeMarks {
 public:
  AttributeMarks() = default;
  // The marks of `ids` over object ids 0 .. object_count - 1.
  AttributeMarks(std::size_t object_count, const ObjectIds& ids);

  // The marks of one attribute (none for an id outside the table).
  std::uint8_t of(trovine::ObjectId id) const noexcept {
    const auto at = static_cast<std::uint32_t>(id.value);
    return at < marks_.size() ? marks_[at] : std::uint8_t{0};
  }
  // The union of the marks of every update.
  std::uint8_t of_updates(std::span<const trovine::UpdatedAttribute> updates) const noexcept {
    std::uint8_t all = 0;
    for (const trovine::UpdatedAttribute& update : updates) all |= of(update.object_id);
    return all;
  }
  // Whether an update carries the mark: read from `frame_marks`, the union
  // that process_frame makes once for all its steps, when given.
  bool any_marked(std::optional<std::uint8_t> frame_marks, std::span<const trovine::UpdatedAttribute> updates,
                  std::uint8_t mark) const noexcept {
    return ((frame_marks ? *frame_marks : of_updates(updates)) & mark) != 0;
  }

 private:
  std::vector<std::uint8_t> marks_;
};

}  // namespace lumen_tally
