#pragma once
// Where an attribute is updated on each actor, indexed once per replay.
//
// Sampling an actor's rigid body between two updates needs the neighbouring
// update of the same attribute on the same actor: the next one after a frame,
// or the previous one before it, never across a frame that spawns or deletes
// that actor id (the game reuses ids, and a body of the next actor under the
// same id is not the same car). Walking the frames for it costs up to the
// whole replay per question, and the frame-input builder asks for the ball and
// every car at every frame; the index answers each question with two binary
// searches in the actor's own lists.
//
// The index borrows the frames it was built from; they must outlive it and
// must not change.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "lumen_tally/processor/actor_state.hpp"
#include "lumen_tally/processor/hash.hpp"
#include "lumen_tally/processor/update_cursor.hpp"
#include "trovine/frames.hpp"
#include "trovine/ids.hpp"

namespace lumen_tally {

// One update of the attribute on the actor: the frame it is in and the entry
// itself (of several in one frame, the last, which is the value the actor
// holds after that frame).
struct AttributeUpdate {
  std::uint64_t frame_index = 0;
  const trovine::UpdatedAttribute* update = nullptr;
  friend bool operator==(const AttributeUpdate&, const AttributeUpdate&) = default;
};

class AttributeUpdateIndex {
 public:
  using ForwardCursor = AttributeUpdateCursor;

  // An index of nothing: every question is answered by walking the frames.
  AttributeUpdateIndex() = default;
  // Indexes the updates of `attribute` (none when absent) in the frames.
  AttributeUpdateIndex(std::span<const trovine::ReplayFrame> frames, std::optional<trovine::ObjectId> attribute);

  // The attribute this index covers, if any.
  std::optional<trovine::ObjectId> attribute() const noexcept { return attribute_; }

  // The first update of the attribute on the actor in a frame after `frame`
  // (forward) or the last one in a frame before it (backward), provided no
  // frame in between spawns or deletes the actor: going forward, none of the
  // frames after `frame` up to the update's own frame; going backward, none
  // of the frames after the update's frame up to `frame` itself. Absent when
  // there is no such update. For another attribute than the indexed one, or
  // frames other than the ones indexed (by their count), the frames are
  // walked; the answers are the same either way.
  std::optional<AttributeUpdate> neighbour(std::span<const trovine::ReplayFrame> frames, trovine::ActorId actor,
                                           trovine::ObjectId attribute, std::uint64_t frame, bool forward) const;
  // neighbour(frames, actor, attribute, frame, true) through a cursor kept
  // by the caller (update_cursor.hpp).
  std::optional<AttributeUpdate> next_update(std::span<const trovine::ReplayFrame> frames, trovine::ActorId actor,
                                             trovine::ObjectId attribute, std::uint64_t frame,
                                             ForwardCursor& cursor) const;

 private:
  // An update as the index keeps it: its frame and its place in the frame's
  // updates, half the size of the answer it gives (the index lasts as long
  // as the analysis, beside the frames).
  struct Entry {
    std::uint32_t frame = 0;
    std::uint32_t position = 0;
  };
  struct Track {
    // Frames that spawn or delete the actor, ascending, each once.
    std::vector<std::uint32_t> boundaries;
    // Frames that update the attribute on the actor, ascending, each once.
    std::vector<Entry> updates;
  };
  static AttributeUpdate answer(std::span<const trovine::ReplayFrame> frames, Entry e) noexcept {
    return AttributeUpdate{e.frame, &frames[e.frame].updated_actors[e.position]};
  }
  // The actor's track, made when it has none.
  Track& track_for(trovine::ActorId actor);
  // The actor's track, or null.
  const Track* find_track(trovine::ActorId actor) const noexcept;

  std::optional<trovine::ObjectId> attribute_;
  // The frames indexed: a question about other frames walks them instead.
  std::size_t frame_count_ = 0;
  // The tracks (fixed once the index is built), found by actor id: per id
  // below kDirectActorIds its place in tracks_ plus one (0: none), any other
  // id through the map.
  std::vector<Track> tracks_;
  std::vector<std::size_t> direct_;
  ActorMap<std::size_t> others_;
};

// The same question answered by walking the frames one by one from `frame`.
std::optional<AttributeUpdate> scan_neighbour_update(std::span<const trovine::ReplayFrame> frames,
                                                     trovine::ActorId actor, trovine::ObjectId attribute,
                                                     std::uint64_t frame, bool forward);

}  // namespace lumen_tally
