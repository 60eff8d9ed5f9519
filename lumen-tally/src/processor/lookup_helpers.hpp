#pragma once
// Lookups and one maintenance step shared by the per-frame updaters: the team
// scores a frame sets, the scoring team's goal-counter update, the one-to-one
// binding of players to player-info actors, an actor's display name and the
// actors of an object.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "lumen_tally/error.hpp"
#include "lumen_tally/processor/frame_processor.hpp"

namespace lumen_tally {

struct FrameTeamScores {
  std::optional<std::int32_t> team_zero;
  std::optional<std::int32_t> team_one;
  friend bool operator==(const FrameTeamScores&, const FrameTeamScores&) = default;
};

// The scores that the frame's updates set on the two team actors (through
// "TAGame.Team_Soccar_TA:GameScore" or "Engine.TeamInfo:Score"; a later update
// of a team wins). Absent when neither was set or a team actor can't be found.
std::optional<FrameTeamScores> team_scores_in_frame(const FrameProcessor& processor,
                                               std::span<const trovine::UpdatedAttribute> updates);

// (player, value) when the update is an Int of a player whose team equals the
// given one; otherwise absent. Errors are dropped.
std::optional<std::pair<PlayerId, std::int32_t>> scoring_player_update(const FrameProcessor& processor,
                                                                       bool scoring_team_is_team_zero,
                                                                       const trovine::UpdatedAttribute& update);

// Binds the player to the player-info actor; every other player bound to that
// actor is unbound and leaves both team lists.
void bind_player_pri_actor(FrameProcessor& processor, const PlayerId& player, ActorId actor);

// The actor's spawn name from the replay's names list, else its object's name.
Result<std::string> actor_name(const FrameProcessor& processor, ActorId actor);

// Whether the frame spawns the actor.
bool is_new_actor(const trovine::ReplayFrame& frame, ActorId actor);

// Whether the frame index is the replay's last frame.
bool is_last_frame(const FrameProcessor& processor, std::uint64_t frame_index) noexcept;

// The live actors of the object, oldest first (empty when none).
const std::vector<ActorId>& object_actors(const FrameProcessor& processor, ObjectId object);

}  // namespace lumen_tally
