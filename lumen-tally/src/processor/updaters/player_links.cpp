// Step 3 of every frame: the links from players to the actors that represent
// them, loadouts and camera settings, and the team lists.

#include <algorithm>
#include <array>

#include "lumen_tally/processor/frame_reader.hpp"
#include "processor/lookup_helpers.hpp"
#include "processor/updaters.hpp"

namespace lumen_tally {

namespace {

template <class V>
void erase_key_or_value(ActorMap<V>& map, ActorId id) {
  std::erase_if(map, [id](const auto& entry) { return entry.first == id || entry.second == id; });
}

// Drops every link that names an actor id that the stream hands to a new actor.
void purge_reused_id(FrameProcessor& p, ActorId id) {
  for (ActorMap<ActorId>* map : {&p.player_to_car, &p.player_to_team, &p.car_to_player, &p.car_to_boost,
                                 &p.car_to_jump, &p.car_to_double_jump, &p.car_to_dodge, &p.camera_actor_to_player,
                                 &p.player_to_camera_actor}) {
    erase_key_or_value(*map, id);
  }
  std::erase_if(p.player_to_actor_id, [id](const auto& entry) { return entry.second == id; });
  p.player_loadouts.erase(id);
  p.player_camera_settings.erase(id);
  p.camera_actor_settings.erase(id);
}

bool contains(std::span<const ActorId> ids, ActorId id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); }

bool is_bound(const FrameProcessor& p, ActorId actor) {
  return std::any_of(p.player_to_actor_id.begin(), p.player_to_actor_id.end(),
                     [actor](const auto& entry) { return entry.second == actor; });
}

bool in_team_list(const FrameProcessor& p, const PlayerId& player) {
  return std::find(p.team_zero_players.begin(), p.team_zero_players.end(), player) != p.team_zero_players.end() ||
         std::find(p.team_one_players.begin(), p.team_one_players.end(), player) != p.team_one_players.end();
}

// The actor's object, when it is live.
std::optional<ObjectId> object_of(const FrameProcessor& p, ActorId actor) {
  const ActorState* found = p.actor_state.actor_states.find(actor);
  if (found == nullptr) return std::nullopt;
  return found->object_id;
}

bool is_player_info(const FrameProcessor& p, std::optional<ObjectId> object) {
  return object && std::binary_search(p.player_object_ids.begin(), p.player_object_ids.end(), *object,
                                      [](ObjectId a, ObjectId b) { return a.value < b.value; });
}

template <class T>
Result<const T*> expect(const AttributeValue& value, std::string_view expected_type) {
  if (const T* typed = trovine::attribute_as<T>(value)) return typed;
  return fail(unexpected_attribute_type(expected_type, value));
}

// The index of a component role in the order boost, dodge, jump, double jump.
std::optional<std::size_t> component_index(ObjectRole role) {
  switch (role) {
    case ObjectRole::BoostComponent:
      return 0;
    case ObjectRole::DodgeComponent:
      return 1;
    case ObjectRole::JumpComponent:
      return 2;
    case ObjectRole::DoubleJumpComponent:
      return 3;
    case ObjectRole::Car:
    case ObjectRole::Other:
      break;
  }
  return std::nullopt;
}

}  // namespace

namespace {

// Steps 1 to 5; true when an update bound a player to a player-info actor or
// set a player's team.
Result<bool> apply_link_updates(FrameProcessor& p, const trovine::ReplayFrame& frame,
                                std::optional<std::uint8_t> update_marks) {
  // 1. Remember deletions.
  for (ActorId id : frame.deleted_actors) p.deleted_actor_ids.insert(id);

  // 2. Purge links of ids handed to a new actor.
  for (const trovine::ActorSpawn& spawn : frame.new_actors) {
    if (p.deleted_actor_ids.erase(spawn.actor_id) > 0) purge_reused_id(p, spawn.actor_id);
  }

  // 3. The required object ids, in this order, then the player-info actors.
  // Cars and their components are optional: a replay without them (or
  // without the attributes that link them) simply has no car links.
  const std::array<std::pair<const std::optional<ObjectId>*, std::string_view>, 2> required = {{
      {&p.ids.unique_id, names::kUniqueId},
      {&p.ids.player_team, names::kPlayerTeam},
  }};
  for (const auto& [id, name] : required) {
    if (!id->has_value()) return fail(error_kind::ObjectIdNotFound{name});
  }
  if (p.player_object_ids.empty()) return fail(error_kind::ObjectIdNotFound{names::kPlayerInfoObject});
  // Membership in the actor sets of this frame is decided by the actor's
  // object: the player-info actors are exactly the live actors of the
  // player-info objects, the cars and components those of the objects whose
  // class is a car or that component.
  const std::array<ActorMap<ActorId>*, 4> component_links = {&p.car_to_boost, &p.car_to_dodge, &p.car_to_jump,
                                                             &p.car_to_double_jump};

  // 4. Unlink deleted actors.
  const std::span<const ActorId> deleted = frame.deleted_actors;
  if (!deleted.empty()) {
    for (ActorMap<ActorId>* links : component_links) {
      std::erase_if(*links,
                    [&](const auto& entry) { return contains(deleted, entry.first) || contains(deleted, entry.second); });
    }
    std::erase_if(p.player_to_car, [&](const auto& entry) { return contains(deleted, entry.first); });
  }

  // 5. Apply the updated attributes, in stream order; first matching rule.
  // Every rule names its attribute, so an attribute of none is passed over
  // before its actor is looked up.
  bool placement_inputs = false;
  if (!p.attribute_marks.any_marked(update_marks, frame.updated_actors, kMarkPlayerLinks)) return placement_inputs;
  for (const trovine::UpdatedAttribute& update : frame.updated_actors) {
    const ObjectId attribute = update.object_id;
    if ((p.attribute_marks.of(attribute) & kMarkPlayerLinks) == 0) continue;
    const ActorId actor = update.actor_id;
    const std::optional<ObjectId> actor_object = object_of(p, actor);
    const bool player_info = is_player_info(p, actor_object);

    if (player_info && attribute == *p.ids.unique_id) {
      auto value = expect<trovine::UniqueId>(update.attribute, attribute_type::kUniqueId);
      if (!value) return fail(std::move(value).error());
      bind_player_pri_actor(p, (*value)->remote_id, actor);
      placement_inputs = true;
    } else if (player_info && attribute == *p.ids.player_team) {
      auto value = expect<trovine::ActiveActor>(update.attribute, attribute_type::kActiveActor);
      if (!value) return fail(std::move(value).error());
      if ((*value)->actor.value != -1) p.player_to_team.insert_or_assign(actor, (*value)->actor);
      placement_inputs = true;
    } else if (player_info && p.ids.bot && attribute == *p.ids.bot) {
      auto value = expect<trovine::attr::Boolean>(update.attribute, attribute_type::kBoolean);
      if (!value) return fail(std::move(value).error());
      if ((*value)->value && !is_bound(p, actor)) {
        // A bot has no platform id: it gets a synthetic split-screen id.
        const std::uint32_t base = actor.value < 0 ? 0u : static_cast<std::uint32_t>(actor.value);
        bind_player_pri_actor(p, PlayerId::split_screen(~base), actor);
        placement_inputs = true;
      }
    } else if (player_info && p.ids.client_loadouts && attribute == *p.ids.client_loadouts) {
      auto value = expect<trovine::TeamLoadout>(update.attribute, attribute_type::kTeamLoadout);
      if (!value) return fail(std::move(value).error());
      p.player_loadouts.insert_or_assign(actor, **value);
    } else if (p.ids.pawn_player_info && attribute == *p.ids.pawn_player_info && actor_object &&
               p.object_role(*actor_object) == ObjectRole::Car) {
      auto value = expect<trovine::ActiveActor>(update.attribute, attribute_type::kActiveActor);
      if (!value) return fail(std::move(value).error());
      const ActorId player_actor = (*value)->actor;
      p.player_to_car.insert_or_assign(player_actor, actor);
      if (player_actor.value != -1) p.car_to_player.insert_or_assign(actor, player_actor);
    } else if (p.ids.camera_player_info && attribute == *p.ids.camera_player_info) {
      auto value = expect<trovine::ActiveActor>(update.attribute, attribute_type::kActiveActor);
      if (!value) return fail(std::move(value).error());
      const ActorId player_actor = (*value)->actor;
      if (player_actor.value != -1) {
        p.camera_actor_to_player.insert_or_assign(actor, player_actor);
        p.player_to_camera_actor.insert_or_assign(player_actor, actor);
        if (auto settings = p.camera_actor_settings.find(actor); settings != p.camera_actor_settings.end()) {
          p.player_camera_settings.insert_or_assign(player_actor, settings->second);
        }
      }
    } else if (p.ids.camera_profile_settings && attribute == *p.ids.camera_profile_settings) {
      auto value = expect<trovine::CamSettings>(update.attribute, attribute_type::kCamSettings);
      if (!value) return fail(std::move(value).error());
      const PlayerCameraSettings settings = camera_settings_of(**value);
      p.camera_actor_settings.insert_or_assign(actor, settings);
      if (auto linked = p.camera_actor_to_player.find(actor); linked != p.camera_actor_to_player.end()) {
        p.player_camera_settings.insert_or_assign(linked->second, settings);
      }
    } else if (p.ids.component_vehicle && attribute == *p.ids.component_vehicle && actor_object &&
               component_index(p.object_role(*actor_object))) {
      auto value = expect<trovine::ActiveActor>(update.attribute, attribute_type::kActiveActor);
      if (!value) return fail(std::move(value).error());
      component_links[*component_index(p.object_role(*actor_object))]->insert_or_assign((*value)->actor, actor);
    }
  }
  return placement_inputs;
}

// Step 6.
void place_new_players(FrameProcessor& p) {
  // 6. Place newly identified players. Players identified in the same frame
  // are appended in debug-text order, so the lists never follow map order.
  // A player whose team is not known yet is tried again next frame; such a
  // player is passed over without building anything, as it may stay so for
  // the rest of the replay.
  const FrameReader reader(p, p.ids);
  std::vector<PlayerId> placed;
  for (const auto& [player, actor] : p.player_to_actor_id) {
    if (!in_team_list(p, player) && reader.player_is_team_zero(player)) placed.push_back(player);
  }
  if (placed.empty()) return;
  sort_player_ids_by_debug_text(placed);
  for (PlayerId& player : placed) {
    const bool team_zero = *reader.player_is_team_zero(player).value;
    (team_zero ? p.team_zero_players : p.team_one_players).push_back(std::move(player));
  }
}

}  // namespace

Status update_player_links(FrameProcessor& p, const trovine::ReplayFrame& frame) {
  Result<bool> placement_inputs = apply_link_updates(p, frame, std::nullopt);
  if (!placement_inputs) return fail(std::move(placement_inputs).error());
  place_new_players(p);
  return {};
}

Status update_player_links(FrameProcessor& p, const trovine::ReplayFrame& frame, std::uint64_t frame_index,
                           std::optional<std::uint8_t> update_marks) {
  Result<bool> placement_inputs = apply_link_updates(p, frame, update_marks);
  if (!placement_inputs) return fail(std::move(placement_inputs).error());
  // The placement reads the bindings, the team links, the team actors and
  // the lists. Right after a placement, the players still unlisted are those
  // whose team did not resolve; without a binding, a team update, a spawn or
  // a deletion (reused ids drop links) none of them resolves now.
  const std::optional<std::uint64_t> placed = p.placement_frame;
  const bool unchanged = placed && *placed + 1 == frame_index && !*placement_inputs && frame.new_actors.empty() &&
                         frame.deleted_actors.empty();
  if (!unchanged) place_new_players(p);
  p.placement_frame = frame_index;
  return {};
}

}  // namespace lumen_tally
