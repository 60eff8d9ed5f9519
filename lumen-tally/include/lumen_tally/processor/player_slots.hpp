#pragma once
// PlayerSlots: the listed players' actor chains, and the other answers that
// follow only from the processor's links, kept from frame to frame.
//
// Resolving a player's chain takes about fifteen map lookups, one of them
// keyed by the player's id; the links behind it change only at frames that
// spawn or delete actors or update one of the attributes the link step reads
// (update_player_links). The slots are therefore resolved again only after
// such a frame, and in between hand out the same links, team answers, hitboxes
// and team counts that resolving afresh would give. Actor records are held by
// pointer: they stay where they are until their actor is deleted, which marks
// the slots stale.
//
// The caller tells the slots of every frame the processor takes (note_frame),
// those the analysis skips included; a processor changed in any other way
// needs invalidate().

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "lumen_tally/processor/car_hitbox.hpp"
#include "lumen_tally/processor/frame_input_source.hpp"
#include "lumen_tally/processor/frame_reader.hpp"
#include "trovine/frames.hpp"

namespace lumen_tally {

class PlayerSlots {
 public:
  // One listed player, in the order of the source's players().
  struct Slot {
    PlayerActors actors;
    // reader.is_team_zero(actors) and reader.hitbox(actors).
    Read<bool> team_zero = ReadMiss{};
    CarHitbox hitbox;
  };

  // Marks the slots stale when the frame, just taken by the processor, may
  // have changed its links.
  void note_frame(const FrameProcessor& processor, const trovine::ReplayFrame& frame);
  void invalidate() noexcept { stale_ = true; }

  // Resolves everything again when stale (or when the team lists changed
  // size); afterwards every answer describes the source's current frame.
  void refresh(const ProcessorInputSource& source);

  std::span<const Slot> slots() const noexcept { return slots_; }
  const TeamPlayerCounts& team_player_counts() const noexcept { return counts_; }
  // reader.team(true) and reader.team(false).
  const ActorLink& team(bool is_team_zero) const noexcept { return is_team_zero ? team_zero_ : team_one_; }
  // reader.game_event(): kept when the game event was found by its
  // archetype's actors (which only spawns and deletions change), else asked
  // afresh, as its other rule follows attribute updates.
  ActorLink game_event(const FrameReader& reader) const { return game_by_archetype_ ? game_ : reader.game_event(); }
  // Counts the resolutions; equal counts mean unchanged links. It moves on
  // far more often than the players do (any spawn or deletion), so it stays
  // the frame input builder's own: the readers of a frame input follow its
  // roster generation, which moves only when the players do.
  std::uint64_t generation() const noexcept { return generation_; }

 private:
  // Per attribute object id: whether the link step reads it.
  std::vector<bool> link_attributes_;
  const FrameProcessor* built_for_ = nullptr;
  bool stale_ = true;
  std::uint64_t generation_ = 0;
  std::vector<Slot> slots_;
  TeamPlayerCounts counts_;
  ActorLink team_zero_;
  ActorLink team_one_;
  ActorLink game_;
  bool game_by_archetype_ = false;
};

}  // namespace lumen_tally
