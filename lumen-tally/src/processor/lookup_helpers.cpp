/*
 * Answers small questions about the processor's current state, mostly by resolving actor ids
 * through its getters and then reading its maps. The two score helpers turn a failed lookup into
 * an absent value, while actor_name hands the error on to its caller. Only bind_player_pri_actor
 * changes the processor; the rest take it, or a frame, as const.
 */
#include "processor/lookup_helpers.hpp"

#include <algorithm>

namespace lumen_tally {

std::optional<FrameTeamScores> team_scores_in_frame(const FrameProcessor& p,
                                               std::span<const trovine::UpdatedAttribute> updates) {
  Result<ActorId> team_zero = p.get_team_actor_id(true);
  if (!team_zero) return std::nullopt;
  Result<ActorId> team_one = p.get_team_actor_id(false);
  if (!team_one) return std::nullopt;
  const std::optional<ObjectId> game_score = p.ids.team_game_score;
  const std::optional<ObjectId> info_score = p.ids.team_info_score;
  if (!game_score && !info_score) return std::nullopt;

  FrameTeamScores scores;
  for (const trovine::UpdatedAttribute& update : updates) {
    const auto* value = update.attribute.get_if<trovine::attr::Int>();
    if (value == nullptr) continue;
    // An absent id never compares equal to a real one, so this works when only one of the two
    // score attributes is known.
    if (update.object_id != game_score && update.object_id != info_score) continue;
    if (update.actor_id == *team_zero) {
      scores.team_zero = value->value;
    } else if (update.actor_id == *team_one) {
      scores.team_one = value->value;
    }
  }
  if (!scores.team_zero && !scores.team_one) return std::nullopt;
  return scores;
}

// The update's object id is not looked at, so the caller must already have picked the attribute:
// any Int of a player on the team passes.
std::optional<std::pair<PlayerId, std::int32_t>> scoring_player_update(const FrameProcessor& p,
                                                                       bool scoring_team_is_team_zero,
                                                                       const trovine::UpdatedAttribute& update) {
  const auto* value = update.attribute.get_if<trovine::attr::Int>();
  if (value == nullptr) return std::nullopt;
  const PlayerId* player = p.find_player_by_actor(update.actor_id);
  if (player == nullptr) return std::nullopt;
  Result<bool> team_zero = p.get_player_is_team_0(*player);
  if (!team_zero || *team_zero != scoring_team_is_team_zero) return std::nullopt;
  return std::pair<PlayerId, std::int32_t>{*player, value->value};
}

void bind_player_pri_actor(FrameProcessor& p, const PlayerId& player, ActorId actor) {
  // Collected first and erased afterwards, because erasing from the map inside the range-for could
  // invalidate the iterator the loop stands on.
  std::vector<PlayerId> superseded;
  for (const auto& [bound, bound_actor] : p.player_to_actor_id) {
    if (bound_actor == actor && !(bound == player)) superseded.push_back(bound);
  }
  for (const PlayerId& old : superseded) {
    p.player_to_actor_id.erase(old);
    std::erase(p.team_zero_players, old);
    std::erase(p.team_one_players, old);
  }
  p.player_to_actor_id.insert_or_assign(player, actor);
}

Result<std::string> actor_name(const FrameProcessor& p, ActorId actor) {
  Result<const ActorState*> state = p.get_actor_state(actor);
  if (!state) return fail(std::move(state).error());
  const std::optional<std::int32_t> name_id = (*state)->name_id;
  const std::vector<std::string>& spawn_names = p.replay->names;
  // A negative or too large index is treated like a missing one and falls through to the object's
  // name.
  if (name_id && *name_id >= 0 && static_cast<std::size_t>(*name_id) < spawn_names.size()) {
    return spawn_names[static_cast<std::size_t>(*name_id)];
  }
  if (const std::string* name = p.object_name((*state)->object_id)) return *name;
  return fail(error_kind::NoStateForActorId{actor});
}

bool is_new_actor(const trovine::ReplayFrame& frame, ActorId actor) {
  return std::any_of(frame.new_actors.begin(), frame.new_actors.end(),
                     [actor](const trovine::ActorSpawn& spawn) { return spawn.actor_id == actor; });
}

// With 100 frames, index 99 gives 100 >= 100 and is last; larger indexes also count as last.
// Without network frames the answer is false.
bool is_last_frame(const FrameProcessor& p, std::uint64_t frame_index) noexcept {
  return p.replay->network_frames && frame_index + 1 >= p.replay->network_frames->frames.size();
}

const std::vector<ActorId>& object_actors(const FrameProcessor& p, ObjectId object) {
  // A shared empty list, so that a miss can also be returned by reference.
  static const std::vector<ActorId> kNone;
  auto found = p.actor_state.actor_ids_by_object.find(object);
  return found == p.actor_state.actor_ids_by_object.end() ? kNone : found->second;
}

}  // namespace lumen_tally
