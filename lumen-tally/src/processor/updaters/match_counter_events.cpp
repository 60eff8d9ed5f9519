// Step 11 of every frame: shots, saves and assists from the rise of the
// players' replicated match counters.

#include <algorithm>

#include "lumen_tally/processor/dodge_refresh.hpp"
#include "lumen_tally/processor/frame_processor.hpp"
#include "processor/lookup_helpers.hpp"
#include "lumen_tally/processor/match_counters.hpp"

namespace lumen_tally {

namespace {

constexpr std::string_view kMatchShots = "TAGame.PRI_TA:MatchShots";
constexpr std::string_view kMatchSaves = "TAGame.PRI_TA:MatchSaves";
constexpr std::string_view kMatchAssists = "TAGame.PRI_TA:MatchAssists";


}  // namespace

std::string_view player_stat_kind_name(PlayerStatKind kind) noexcept {
  switch (kind) {
    case PlayerStatKind::Shot:
      return "Shot";
    case PlayerStatKind::Save:
      return "Save";
    case PlayerStatKind::Assist:
      return "Assist";
  }
  // Reached only by a value outside the three enumerators; both switches then answer as for a
  // shot.
  return "Shot";
}

std::string_view player_stat_kind_attribute(PlayerStatKind kind) noexcept {
  switch (kind) {
    case PlayerStatKind::Shot:
      return kMatchShots;
    case PlayerStatKind::Save:
      return kMatchSaves;
    case PlayerStatKind::Assist:
      return kMatchAssists;
  }
  return kMatchShots;
}

namespace {

// Compares each counter update with the last value stored for that player and kind, and records
// one event per unit of increase. The base is kept by player, not by actor, so it carries over
// when the player moves to another actor.
void record_counter_rises(FrameProcessor& p, const trovine::ReplayFrame& frame, std::uint64_t frame_index,
                          std::optional<std::uint8_t> update_marks) {
  const ObjectIds& ids = p.ids;
  const std::optional<ObjectId> shots = ids.match_shots;
  const std::optional<ObjectId> saves = ids.match_saves;
  const std::optional<ObjectId> assists = ids.match_assists;
  if (!shots && !saves && !assists) return;
  if (!p.attribute_marks.any_marked(update_marks, frame.updated_actors, kMarkMatchCounters)) return;

  for (const trovine::UpdatedAttribute& update : frame.updated_actors) {
    const auto* counter = update.attribute.get_if<trovine::attr::Int>();
    if (counter == nullptr) continue;
    PlayerStatKind kind;
    // An id the replay lacks is an empty optional, which equals no object id, so its branch is
    // never taken.
    if (update.object_id == shots) {
      kind = PlayerStatKind::Shot;
    } else if (update.object_id == saves) {
      kind = PlayerStatKind::Save;
    } else if (update.object_id == assists) {
      kind = PlayerStatKind::Assist;
    } else {
      continue;
    }
    const std::int32_t value = counter->value;

    const PlayerId* player = p.find_player_by_actor(update.actor_id);
    // Skipping here or at the team check leaves the stored base untouched, so a later update is
    // still measured from the older value.
    if (!player) continue;
    Result<bool> team = p.get_player_is_team_0(*player);
    if (!team) continue;

    // The counter map is updated before the fresh-actor test, so a skipped
    // starting value is still the base for later rises.
    std::optional<std::int32_t>& stored = p.player_stat_counters[*player].values[static_cast<std::size_t>(kind)];
    // Copied before the next line overwrites it, as `stored` refers to the map entry itself.
    const std::optional<std::int32_t> previous = stored;
    stored = value;
    // A first value of 3 on an actor spawned this frame only sets the base; a later 5 is then
    // compared with 3.
    if (!previous && is_new_actor(frame, update.actor_id)) continue;

    // Without a base on an older actor, the count starts from zero, so a first value of 2 is
    // compared with 0.
    const std::int32_t count = previous ? counter_increase(*previous, value) : counter_increase(0, value);
    if (count == 0) continue;

    std::optional<ShotDetails> shot;
    // Built once per update; a rise of 2 gives two events with the same details, frame and time.
    if (kind == PlayerStatKind::Shot) shot = build_shot_details(p, *player, *team, frame.time);
    for (std::int32_t i = 0; i < count; ++i) {
      PlayerStatEvent event{shot, *player, player_car_position(p, *player), frame_index, frame.time, *team, kind};
      p.current_frame_player_stat_events.push_back(event);
      p.player_stat_events.push_back(std::move(event));
    }
  }
}

}  // namespace

Status update_match_counter_events(FrameProcessor& p, const trovine::ReplayFrame& frame, std::uint64_t frame_index,
                                   std::optional<std::uint8_t> update_marks) {
  // Cleared before the counters are read, because that step can return early and would leave the
  // previous frame's events in place.
  p.current_frame_player_stat_events.clear();
  record_counter_rises(p, frame, frame_index, update_marks);
  // The assists of the goals that the goal step took from the header.
  if (is_last_frame(p, frame_index)) take_header_assists(p);
  return {};
}

}  // namespace lumen_tally
