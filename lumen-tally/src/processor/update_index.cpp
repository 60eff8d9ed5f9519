// The per-actor index of one attribute's updates, and the frame walk that it
// replaces (kept as the answer for other attributes and as the reference the
// tests compare the index with).

#include "processor/update_index.hpp"

#include <algorithm>
#include <limits>

namespace lumen_tally {

namespace {

using trovine::ActorId;
using trovine::ObjectId;
using trovine::ReplayFrame;

// Finds the update of an attribute on an actor that lies nearest before or after a frame, giving
// up where the actor id is spawned or deleted in between. The constructor walks the frames once in
// ascending order and fills one track per actor, which leaves both lists of a track sorted.
// neighbour then answers by binary search, and next_update by moving a cursor along the same
// lists. Both hand over to scan_neighbour_update when the index does not cover the question, so
// all three must keep to the same blocking rule.
bool lists_actor(const ReplayFrame& frame, ActorId actor) {
  if (std::find(frame.deleted_actors.begin(), frame.deleted_actors.end(), actor) != frame.deleted_actors.end()) {
    return true;
  }
  return std::any_of(frame.new_actors.begin(), frame.new_actors.end(),
                     [&](const trovine::ActorSpawn& spawn) { return spawn.actor_id == actor; });
}

// The frame's last update of the attribute on the actor.
const trovine::UpdatedAttribute* find_update(const ReplayFrame& frame, ActorId actor, ObjectId attribute) {
  const trovine::UpdatedAttribute* found = nullptr;
  // Runs to the end without stopping at a match: of matching entries at places 2 and 5, the one at
  // 5 is returned.
  for (const trovine::UpdatedAttribute& update : frame.updated_actors) {
    if (update.actor_id == actor && update.object_id == attribute) found = &update;
  }
  return found;
}

// Comparing with the last entry is enough to avoid duplicates because frames arrive in ascending
// order. A frame that deletes an actor and spawns it again adds one boundary.
void add_boundary(std::vector<std::uint32_t>& boundaries, std::uint32_t frame) {
  if (boundaries.empty() || boundaries.back() != frame) boundaries.push_back(frame);
}

}  // namespace

std::optional<AttributeUpdate> scan_neighbour_update(std::span<const ReplayFrame> frames, ActorId actor,
                                                     ObjectId attribute, std::uint64_t frame, bool forward) {
  const std::uint64_t count = frames.size();
  if (frame >= count) return std::nullopt;
  if (forward) {
    for (std::uint64_t i = frame + 1; i < count; ++i) {
      const ReplayFrame& here = frames[static_cast<std::size_t>(i)];
      // Tested before the update, so an update in the very frame that spawns the actor is not
      // returned.
      if (lists_actor(here, actor)) return std::nullopt;
      if (const auto* update = find_update(here, actor, attribute)) return AttributeUpdate{i, update};
    }
    return std::nullopt;
  }
  if (frame == 0) return std::nullopt;
  // Looks for a boundary in frame i but for the update in frame i - 1, so the update's own frame
  // may spawn the actor. From frame 7 with an update in frame 5, frames 7 and 6 are tested for
  // boundaries and 5 is not. Stopping at 1 keeps i - 1 from wrapping.
  for (std::uint64_t i = frame; i >= 1; --i) {
    if (lists_actor(frames[static_cast<std::size_t>(i)], actor)) return std::nullopt;
    if (const auto* update = find_update(frames[static_cast<std::size_t>(i - 1)], actor, attribute)) {
      return AttributeUpdate{i - 1, update};
    }
  }
  return std::nullopt;
}

// The reference lasts only until a call that adds a track, since tracks_ may then move its
// elements. The constructor finishes with each one before asking for the next.
AttributeUpdateIndex::Track& AttributeUpdateIndex::track_for(ActorId actor) {
  const auto at = static_cast<std::uint32_t>(actor.value);
  std::size_t* place = nullptr;
  if (at < kDirectActorIds) {
    // Id 12 grows the table to 13 places, the new ones being 0 for no track.
    if (at >= direct_.size()) direct_.resize(std::size_t{at} + 1, 0);
    place = &direct_[at];
  } else {
    place = &others_[actor];
  }
  if (*place == 0) {
    tracks_.emplace_back();
    *place = tracks_.size();
  }
  return tracks_[*place - 1];
}

const AttributeUpdateIndex::Track* AttributeUpdateIndex::find_track(ActorId actor) const noexcept {
  const auto at = static_cast<std::uint32_t>(actor.value);
  std::size_t place = 0;
  // An id below kDirectActorIds but past the table's end matches neither branch and keeps place 0,
  // so it has no track.
  if (at < direct_.size()) {
    place = direct_[at];
  } else if (at >= kDirectActorIds) {
    const auto found = others_.find(actor);
    if (found != others_.end()) place = found->second;
  }
  return place == 0 ? nullptr : &tracks_[place - 1];
}

AttributeUpdateIndex::AttributeUpdateIndex(std::span<const ReplayFrame> frames, std::optional<ObjectId> attribute)
    : attribute_(attribute), frame_count_(frames.size()) {
  // Frames and places within a frame are kept in 32 bits; a longer list (no
  // decoded stream is one) is left to the walk.
  if (frames.size() > std::numeric_limits<std::uint32_t>::max()) attribute_.reset();
  // Without an attribute no track is made, and neighbour and next_update walk the frames.
  if (!attribute_) return;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const ReplayFrame& frame = frames[i];
    const auto index = static_cast<std::uint32_t>(i);
    for (ActorId deleted : frame.deleted_actors) add_boundary(track_for(deleted).boundaries, index);
    for (const trovine::ActorSpawn& spawn : frame.new_actors) add_boundary(track_for(spawn.actor_id).boundaries, index);
    const auto& list = frame.updated_actors;
    for (std::size_t at = 0; at < list.size(); ++at) {
      const trovine::UpdatedAttribute& update = list[at];
      if (update.object_id != *attribute_) continue;
      const auto position = static_cast<std::uint32_t>(at);
      std::vector<Entry>& updates = track_for(update.actor_id).updates;
      // Only the last entry can be of this frame. Updates at places 3 and 9 of frame 40 leave the
      // single entry {40, 9}.
      if (!updates.empty() && updates.back().frame == index) {
        updates.back().position = position;  // the frame's last update is the one that holds
      } else {
        updates.push_back(Entry{index, position});
      }
    }
  }
  // The lists stay as long as the analysis: their growth room is given back
  // for what the analysis allocates after them.
  for (Track& track : tracks_) track.updates.shrink_to_fit();
}

std::optional<AttributeUpdate> AttributeUpdateIndex::neighbour(std::span<const ReplayFrame> frames, ActorId actor,
                                                               ObjectId attribute, std::uint64_t frame,
                                                               bool forward) const {
  if (!attribute_ || attribute != *attribute_ || frames.size() != frame_count_) {
    return scan_neighbour_update(frames, actor, attribute, frame, forward);
  }
  // Also keeps frame + 1 below from wrapping.
  if (frame >= frames.size()) return std::nullopt;
  const Track* found = find_track(actor);
  if (found == nullptr) return std::nullopt;
  const Track& track = *found;
  const auto by_frame = [](const Entry& u, std::uint64_t f) { return u.frame < f; };

  if (forward) {
    // First update in a frame after `frame`; blocked by a boundary in (frame, update].
    auto update = std::lower_bound(track.updates.begin(), track.updates.end(), frame + 1, by_frame);
    if (update == track.updates.end()) return std::nullopt;
    auto boundary = std::upper_bound(track.boundaries.begin(), track.boundaries.end(), frame);
    // The nearest boundary after the frame decides, as later ones lie further off. With updates in
    // 4 and 9 and a question from frame 5, the candidate is 9; a boundary in 8 or in 9 itself
    // blocks it.
    if (boundary != track.boundaries.end() && *boundary <= update->frame) return std::nullopt;
    return answer(frames, *update);
  }
  if (frame == 0) return std::nullopt;
  // Last update in a frame before `frame`; blocked by a boundary in (update, frame].
  auto after = std::lower_bound(track.updates.begin(), track.updates.end(), frame, by_frame);
  if (after == track.updates.begin()) return std::nullopt;
  const Entry& update = *std::prev(after);
  auto boundary = std::upper_bound(track.boundaries.begin(), track.boundaries.end(), frame);
  // The last boundary up to and including the frame decides. With updates in 4 and 9 and a
  // question from frame 7, the candidate is 4; a boundary in 5 or 7 blocks it, one in 4 does not.
  if (boundary != track.boundaries.begin() && *std::prev(boundary) > update.frame) return std::nullopt;
  return answer(frames, update);
}

std::optional<AttributeUpdate> AttributeUpdateIndex::next_update(std::span<const ReplayFrame> frames, ActorId actor,
                                                                 ObjectId attribute, std::uint64_t frame,
                                                                 ForwardCursor& cursor) const {
  if (!attribute_ || attribute != *attribute_ || frames.size() != frame_count_) {
    return scan_neighbour_update(frames, actor, attribute, frame, true);
  }
  if (frame >= frames.size()) return std::nullopt;
  const auto by_frame = [](const Entry& u, std::uint64_t f) { return u.frame < f; };
  // A cursor last used with another index or actor starts over with both binary searches. A
  // missing track is remembered too, so later questions about that actor end at the null test.
  if (cursor.index != this || cursor.actor != actor) {
    cursor = ForwardCursor{this, actor, find_track(actor), 0, 0};
    if (cursor.track != nullptr) {
      const Track& track = *static_cast<const Track*>(cursor.track);
      cursor.update = static_cast<std::size_t>(
          std::lower_bound(track.updates.begin(), track.updates.end(), frame + 1, by_frame) - track.updates.begin());
      cursor.boundary = static_cast<std::size_t>(
          std::upper_bound(track.boundaries.begin(), track.boundaries.end(), frame) - track.boundaries.begin());
    }
  }
  if (cursor.track == nullptr) return std::nullopt;
  const Track& track = *static_cast<const Track*>(cursor.track);
  // The positions neighbour's searches find: the first update in a frame
  // after `frame`, the first boundary after it. A frame before the last one
  // asked searches again; a later one walks on.
  std::size_t& update = cursor.update;
  // The entry behind the cursor tells whether the question went back. With updates in 4, 9 and 15
  // and the cursor at 15, asking from frame 6 finds 9 > 6 and searches again, landing on 9; asking
  // from frame 9 stays at 15.
  if (update > 0 && track.updates[update - 1].frame > frame) {
    update = static_cast<std::size_t>(
        std::lower_bound(track.updates.begin(), track.updates.end(), frame + 1, by_frame) - track.updates.begin());
  }
  while (update < track.updates.size() && track.updates[update].frame <= frame) ++update;
  std::size_t& boundary = cursor.boundary;
  // Checked apart from the update position, since a step back may pass a boundary without passing
  // an update, or the reverse.
  if (boundary > 0 && track.boundaries[boundary - 1] > frame) {
    boundary = static_cast<std::size_t>(
        std::upper_bound(track.boundaries.begin(), track.boundaries.end(), frame) - track.boundaries.begin());
  }
  while (boundary < track.boundaries.size() && track.boundaries[boundary] <= frame) ++boundary;

  if (update == track.updates.size()) return std::nullopt;
  // A boundary in the update's own frame blocks it as well, as in the forward walk. The cursor
  // keeps its place, so asking again from the same frame gives the same answer.
  if (boundary != track.boundaries.size() && track.boundaries[boundary] <= track.updates[update].frame) {
    return std::nullopt;
  }
  return answer(frames, track.updates[update]);
}

}  // namespace lumen_tally
