// Step 3 of every frame: the links from players to the actors that represent
// them, loadouts and camera settings, and the team lists.

#include <algorithm>
#include <array>
#include <limits>

#include "lumen_tally/processor/frame_reader.hpp"
#include "processor/lookup_helpers.hpp"
#include "processor/updaters.hpp"

namespace lumen_tally {

namespace {

// The sum of two counters, held within 32 bits.
std::int64_t saturating_sum(std::int32_t a, std::int32_t b) {
  return std::clamp<std::int64_t>(std::int64_t{a} + b, std::numeric_limits<std::int32_t>::min(),
                                  std::numeric_limits<std::int32_t>::max());
}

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
  p.player_info_identities.erase(id);
  p.wrecked_cars.erase(id);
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

template <class T, class Value>
Result<const T*> expect(const Value& value, std::string_view expected_type) {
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

// The car-to-component maps, in the order of component_index.
std::array<ActorMap<ActorId>*, 4> component_maps(FrameProcessor& p) {
  return {&p.car_to_boost, &p.car_to_dodge, &p.car_to_jump, &p.car_to_double_jump};
}

// The name the player-info actor shows now, when it has one.
std::optional<std::string> player_info_name(const FrameProcessor& p, ActorId actor) {
  const FrameReader reader(p, p.ids);
  Read<std::string> name = reader.text(reader.actor(actor), p.ids.player_name, names::kPlayerName);
  if (!name || name.value->empty()) return std::nullopt;
  return std::move(*name.value);
}

// The player that a player-info actor carrying `carried` stands for. Other
// actors that carried the same id are the same player when their names agree
// (or one of them has none yet): a player who left and came back on a new
// actor. With different names they are players sharing one console's id,
// split-screen guests of replays that send every one of them with local id
// 0; each name keeps its own split-screen index, the first free one.
PlayerId identified_player(const FrameProcessor& p, ActorId actor, const PlayerId& carried,
                           const std::optional<std::string>& name) {
  const PlayerInfoIdentity* unnamed = nullptr;
  std::vector<std::uint8_t> taken;
  for (const auto& [other, identity] : p.player_info_identities) {
    if (other == actor || !(identity.carried == carried)) continue;
    if (name && identity.name) {
      if (*identity.name == *name) return identity.player;
      taken.push_back(identity.player.split_screen_index);
    } else if (unnamed == nullptr || identity.player.split_screen_index < unnamed->player.split_screen_index) {
      unnamed = &identity;
    }
  }
  if (unnamed != nullptr) return unnamed->player;
  PlayerId player = carried;
  while (std::find(taken.begin(), taken.end(), player.split_screen_index) != taken.end() &&
         player.split_screen_index < 255) {
    ++player.split_screen_index;
  }
  return player;
}

bool is_live(const FrameProcessor& p, ActorId actor) { return p.actor_state.actor_states.find(actor) != nullptr; }

// Whether the player keeps the car it is linked to when `car` sends its link
// to the player: a wreck that sends it again (the stream resends every
// attribute at intervals) leaves a player who is on a live car that is no
// wreck, the car they respawned in.
bool keeps_new_car(const FrameProcessor& p, ActorId player_actor, ActorId car) {
  if (!p.wrecked_cars.contains(car)) return false;
  const auto linked = p.player_to_car.find(player_actor);
  if (linked == p.player_to_car.end() || linked->second == car) return false;
  return is_live(p, linked->second) && !p.wrecked_cars.contains(linked->second);
}

// How far from a component's spawn point, in uu along each axis and in all,
// the car it was spawned with may be: the stream rounds both points to whole
// units and may put the car a unit or two lower, while two cars spawned in one
// frame stand hundreds of units apart.
constexpr std::int64_t kSpawnTieDistance = 100;

bool within_spawn_tie(const trovine::Vector3i& a, const trovine::Vector3i& b) {
  const std::int64_t d[] = {std::int64_t{a.x} - b.x, std::int64_t{a.y} - b.y, std::int64_t{a.z} - b.z};
  std::int64_t square = 0;
  for (std::int64_t axis : d) {
    if (axis < -kSpawnTieDistance || axis > kSpawnTieDistance) return false;
    square += axis * axis;
  }
  return square <= kSpawnTieDistance * kSpawnTieDistance;
}

bool holds(const ActorMap<ActorId>& links, ActorId component) {
  return std::any_of(links.begin(), links.end(), [&](const auto& entry) { return entry.second == component; });
}

// Links each component that this frame spawned, and that no car holds after
// the frame's updates, to the one car the frame spawned at the same point.
// The game spawns a car and its components together at the car's spawn
// point, but older replays send the components' Vehicle link only with the
// next keyframe, seconds later (a kickoff's dodges and boost come before it),
// and a component deleted before that keyframe never gets it. A component
// whose point has no car, or more than one, is left for its Vehicle update,
// and a tie never replaces a car's link: the frame that restores the cars
// after a goal replay spawns their components again at the points where they
// first spawned, with their Vehicle links, beside the new cars spawned there.
void tie_spawned_components(FrameProcessor& p) {
  const std::vector<trovine::ActorSpawn>& spawned = p.actor_state.recently_spawned_actors;
  if (spawned.empty()) return;
  const std::array<ActorMap<ActorId>*, 4> component_links = component_maps(p);
  std::vector<std::pair<ActorId, trovine::Vector3i>> cars;
  for (const trovine::ActorSpawn& spawn : spawned) {
    if (spawn.initial_trajectory.location && p.object_role(spawn.object_id) == ObjectRole::Car) {
      cars.emplace_back(spawn.actor_id, *spawn.initial_trajectory.location);
    }
  }
  if (cars.empty()) return;
  for (const trovine::ActorSpawn& spawn : spawned) {
    const std::optional<std::size_t> kind = component_index(p.object_role(spawn.object_id));
    if (!kind || !spawn.initial_trajectory.location) continue;
    std::optional<ActorId> car;
    std::size_t near = 0;
    for (const auto& [candidate, at] : cars) {
      if (!within_spawn_tie(at, *spawn.initial_trajectory.location)) continue;
      car = candidate;
      ++near;
    }
    ActorMap<ActorId>& links = *component_links[*kind];
    if (near == 1 && !holds(links, spawn.actor_id)) links.try_emplace(*car, spawn.actor_id);
  }
}

// The component's Vehicle link: the car named holds it, and no other car
// does (one it was tied to at its spawn, say).
void link_component(ActorMap<ActorId>& links, ActorId car, ActorId component) {
  std::erase_if(links, [&](const auto& entry) { return entry.second == component && entry.first != car; });
  links.insert_or_assign(car, component);
}

// Adds the actor's last counters to its player's earlier stints, once.
void bank_stint_counters(FrameProcessor& p, ActorId actor) {
  const auto identity = p.player_info_identities.find(actor);
  if (identity == p.player_info_identities.end() || identity->second.counters_banked) return;
  Result<const ActorState*> state = p.get_live_or_deleted_actor_state(actor);
  if (!state) return;
  identity->second.counters_banked = true;
  const std::array<std::pair<std::optional<ObjectId>, std::string_view>, 5> counters = {{
      {p.ids.match_goals, input_names::kMatchGoals},
      {p.ids.match_assists, input_names::kMatchAssists},
      {p.ids.match_saves, input_names::kMatchSaves},
      {p.ids.match_shots, input_names::kMatchShots},
      {p.ids.match_score, input_names::kMatchScore},
  }};
  ScoreboardCounterValues& banked = p.earlier_stint_counters[identity->second.player];
  for (std::size_t i = 0; i < counters.size(); ++i) {
    Result<const StoredAttribute*> stored = p.get_attribute_by_id((*state)->attributes, counters[i].first,
                                                                  counters[i].second);
    if (!stored) continue;
    if (const auto* value = trovine::attribute_as<trovine::attr::Int>((*stored)->value)) {
      banked[i] = static_cast<std::int32_t>(saturating_sum(banked[i], value->value));
    }
  }
}

// Binds the player to the actor; an actor identified before this one that
// loses the player ends a stint, whose counters are kept.
void take_player(FrameProcessor& p, const PlayerInfoIdentity& identity, ActorId actor) {
  const auto bound = p.player_to_actor_id.find(identity.player);
  if (bound != p.player_to_actor_id.end() && bound->second != actor) {
    const auto earlier = p.player_info_identities.find(bound->second);
    if (earlier != p.player_info_identities.end() && earlier->second.order < identity.order) {
      bank_stint_counters(p, bound->second);
    }
  }
  bind_player_pri_actor(p, identity.player, actor);
}

// Binds the player-info actor to the player it stands for. The stream sends
// every attribute of every actor again at intervals, so an actor that sends
// the id it was identified by takes its player only from an actor identified
// before it or one that is gone: the older actor of a player who came back
// does not take the player from the newer one, and a walk that starts again
// from the first frame, when the newer actor does not exist yet, binds the
// older one until the newer one appears.
void bind_player_info(FrameProcessor& p, ActorId actor, const PlayerId& carried) {
  const auto known = p.player_info_identities.find(actor);
  if (known != p.player_info_identities.end() && known->second.carried == carried) {
    PlayerInfoIdentity& identity = known->second;
    if (!identity.name) identity.name = player_info_name(p, actor);
    const auto bound = p.player_to_actor_id.find(identity.player);
    if (bound != p.player_to_actor_id.end() && bound->second != actor && is_live(p, bound->second)) {
      const auto current = p.player_info_identities.find(bound->second);
      if (current == p.player_info_identities.end() || current->second.order > identity.order) return;
    }
    if (bound == p.player_to_actor_id.end() || bound->second != actor) take_player(p, identity, actor);
    return;
  }
  std::optional<std::string> name = player_info_name(p, actor);
  PlayerId player = identified_player(p, actor, carried, name);
  std::uint64_t order = 0;
  for (const auto& [other, identity] : p.player_info_identities) order = std::max(order, identity.order + 1);
  const auto placed =
      p.player_info_identities.insert_or_assign(actor, PlayerInfoIdentity{carried, player, std::move(name), order});
  take_player(p, placed.first->second, actor);
}

}  // namespace

namespace {

// Steps 1 to 5; true when an update bound a player to a player-info actor or
// set a player's team.
Result<bool> apply_link_updates(FrameProcessor& p, const trovine::ReplayFrame& frame,
                                std::optional<std::uint8_t> update_marks) {
  // 1. Remember deletions. A player-info actor that goes ends its player's
  // stint (its state is still at hand in the frame that deletes it).
  for (ActorId id : frame.deleted_actors) {
    p.deleted_actor_ids.insert(id);
    p.wrecked_cars.erase(id);
    if (p.player_info_identities.contains(id)) bank_stint_counters(p, id);
  }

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
  const std::array<ActorMap<ActorId>*, 4> component_links = component_maps(p);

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
      bind_player_info(p, actor, trovine::player_of_unique_id(**value));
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
        bind_player_info(p, actor, PlayerId::split_screen(~base));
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
      if (!keeps_new_car(p, player_actor, actor)) p.player_to_car.insert_or_assign(player_actor, actor);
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
      link_component(*component_links[*component_index(p.object_role(*actor_object))], (*value)->actor, actor);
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

std::optional<std::int32_t> with_earlier_stints(const FrameProcessor& p, const PlayerId& player, std::size_t index,
                                                std::optional<std::int32_t> current) {
  const auto earlier = p.earlier_stint_counters.find(player);
  if (earlier == p.earlier_stint_counters.end()) return current;
  return static_cast<std::int32_t>(saturating_sum(earlier->second[index], current.value_or(0)));
}

Status update_player_links(FrameProcessor& p, const trovine::ReplayFrame& frame) {
  Result<bool> placement_inputs = apply_link_updates(p, frame, std::nullopt);
  if (!placement_inputs) return fail(std::move(placement_inputs).error());
  tie_spawned_components(p);
  place_new_players(p);
  return {};
}

Status update_player_links(FrameProcessor& p, const trovine::ReplayFrame& frame, std::uint64_t frame_index,
                           std::optional<std::uint8_t> update_marks) {
  Result<bool> placement_inputs = apply_link_updates(p, frame, update_marks);
  if (!placement_inputs) return fail(std::move(placement_inputs).error());
  tie_spawned_components(p);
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
