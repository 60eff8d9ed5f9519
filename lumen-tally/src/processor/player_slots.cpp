// The listed players' actor chains, resolved again only when the links may
// have changed.

#include "lumen_tally/processor/player_slots.hpp"

#include <algorithm>
#include <optional>

#include "processor/lookup_helpers.hpp"

namespace lumen_tally {

namespace {

// The attributes whose updates update_player_links acts on.
std::vector<bool> link_attribute_flags(const ObjectIds& ids) {
  const std::optional<ObjectId> read[] = {ids.unique_id,        ids.player_team,        ids.bot,
                                          ids.client_loadouts,  ids.pawn_player_info,   ids.camera_player_info,
                                          ids.component_vehicle};
  // Indexed by object id, so a lookup per update is one bounds check and one read. Ids 5 and 2
  // give six entries with only 2 and 5 set.
  std::vector<bool> flags;
  for (const std::optional<ObjectId>& id : read) {
    if (!id || id->value < 0) continue;
    const auto at = static_cast<std::size_t>(id->value);
    if (at >= flags.size()) flags.resize(at + 1, false);
    flags[at] = true;
  }
  return flags;
}

}  // namespace

void PlayerSlots::note_frame(const FrameProcessor& processor, const trovine::ReplayFrame& frame) {
  // Staleness lasts until the next refresh, so further frames need no scan.
  if (stale_) return;
  if (built_for_ != &processor) {
    stale_ = true;
    return;
  }
  // A spawn or deletion can change any link, so it forces a rebuild without looking at the
  // updates.
  if (!frame.new_actors.empty() || !frame.deleted_actors.empty()) {
    stale_ = true;
    return;
  }
  for (const trovine::UpdatedAttribute& update : frame.updated_actors) {
    const std::int32_t at = update.object_id.value;
    if (at >= 0 && static_cast<std::size_t>(at) < link_attributes_.size() && link_attributes_[static_cast<std::size_t>(at)]) {
      stale_ = true;
      return;
    }
  }
}

void PlayerSlots::refresh(const ProcessorInputSource& source) {
  const PlayerIdRange players = source.players();
  // A different number of players also forces a rebuild, even when no frame was noted as stale.
  if (!stale_ && built_for_ == &source.processor() && players.size() == slots_.size()) return;

  const FrameProcessor& p = source.processor();
  if (built_for_ != &p) {
    // The flags depend only on the processor's ids, so they are rebuilt for a new processor and
    // not on each refresh.
    link_attributes_ = link_attribute_flags(p.ids);
    built_for_ = &p;
  }
  const FrameReader r = source.reader();
  slots_.resize(players.size());
  for (std::size_t i = 0; i < players.size(); ++i) {
    Slot& slot = slots_[i];
    slot.actors = r.player(players[i]);
    slot.team_zero = r.is_team_zero(slot.actors);
    slot.hitbox = r.hitbox(slot.actors);
  }
  counts_ = source.team_player_counts();
  team_zero_ = r.team(true);
  team_one_ = r.team(false);
  game_ = r.game_event();
  // True only when a live actor of the archetype object exists, the case in which
  // find_game_actor_id needs no fallback.
  game_by_archetype_ = p.ids.game_event_archetype && !object_actors(p, *p.ids.game_event_archetype).empty();
  stale_ = false;
  // Goes up once per rebuild and not on the early return, so an unchanged value means the slots
  // were not resolved again.
  ++generation_;
}

}  // namespace lumen_tally
