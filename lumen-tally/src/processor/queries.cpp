// Read-only lookups of the processor: primitives, role lookups, typed
// attribute getters and the player and car queries.

#include <algorithm>

#include "lumen_tally/processor/frame_processor.hpp"
#include "lumen_tally/processor/lookup_helpers.hpp"

namespace lumen_tally {

namespace ek = error_kind;

// ---- Lookup primitives ----

Result<ObjectId> FrameProcessor::get_object_id(std::string_view name) const {
  if (auto id = find_object_id(name)) return *id;
  return fail(ek::ObjectIdNotFound{name});
}

Result<const ActorState*> FrameProcessor::get_actor_state(ActorId id) const {
  auto found = actor_state.actor_states.find(id);
  if (found == actor_state.actor_states.end()) return fail(ek::NoStateForActorId{id});
  return &found->second;
}

Result<ActorState*> FrameProcessor::get_actor_state_mut(ActorId id) {
  auto found = actor_state.actor_states.find(id);
  if (found == actor_state.actor_states.end()) return fail(ek::NoStateForActorId{id});
  return &found->second;
}

Result<const ActorState*> FrameProcessor::get_live_or_deleted_actor_state(ActorId id) const {
  if (auto live = actor_state.actor_states.find(id); live != actor_state.actor_states.end()) return &live->second;
  if (auto gone = actor_state.recently_deleted_actor_states.find(id);
      gone != actor_state.recently_deleted_actor_states.end()) {
    return &gone->second;
  }
  return fail(ek::NoStateForActorId{id});
}

Result<const StoredAttribute*> FrameProcessor::get_attribute_by_name(const ObjectMap<StoredAttribute>& attributes,
                                                                     std::string_view name) const {
  return get_attribute_by_id(attributes, find_object_id(name), name);
}

Result<const StoredAttribute*> FrameProcessor::get_attribute_by_id(const ObjectMap<StoredAttribute>& attributes,
                                                                   std::optional<ObjectId> id,
                                                                   std::string_view name) const {
  if (!id) return fail(ek::ObjectIdNotFound{name});
  auto found = attributes.find(*id);
  if (found == attributes.end()) return fail(ek::PropertyNotFoundInState{name});
  return &found->second;
}

Result<const trovine::ReplayFrame*> FrameProcessor::get_frame(std::uint64_t index) const {
  if (!replay->network_frames) return fail(ek::NoNetworkFrames{});
  const auto& frames = replay->network_frames->frames;
  if (index >= frames.size()) return fail(ek::FrameIndexOutOfBounds{});
  return &frames[static_cast<std::size_t>(index)];
}

// ---- Role lookups ----

Result<ActorId> FrameProcessor::get_player_actor_id(const PlayerId& player) const {
  auto found = player_to_actor_id.find(player);
  if (found == player_to_actor_id.end()) return fail(ek::ActorNotFound{names::kRolePlayer, player});
  return found->second;
}

Result<ActorId> FrameProcessor::get_car_actor_id(const PlayerId& player) const {
  Result<ActorId> info = get_player_actor_id(player);
  if (!info) return info;
  auto found = player_to_car.find(*info);
  if (found == player_to_car.end()) return fail(ek::ActorNotFound{names::kRoleCar, player});
  return found->second;
}

Result<ActorId> FrameProcessor::get_car_component_actor_id(const PlayerId& player,
                                                           const ActorMap<ActorId>& car_to_component,
                                                           std::string_view component_name) const {
  Result<ActorId> car = get_car_actor_id(player);
  if (!car) return car;
  auto found = car_to_component.find(*car);
  if (found == car_to_component.end()) return fail(ek::ActorNotFound{component_name, player});
  return found->second;
}

Result<ActorId> FrameProcessor::get_camera_settings_actor_id(const PlayerId& player) const {
  Result<ActorId> info = get_player_actor_id(player);
  if (!info) return info;
  auto found = player_to_camera_actor.find(*info);
  if (found == player_to_camera_actor.end()) return fail(ek::ActorNotFound{names::kRoleCameraSettings, player});
  return found->second;
}

Result<ActorId> FrameProcessor::get_team_actor_id(bool is_team_0) const {
  const std::vector<PlayerId>& players = is_team_0 ? team_zero_players : team_one_players;
  if (players.empty()) return fail(ek::NoGameActor{});
  const PlayerId& first = players.front();
  Result<ActorId> info = get_player_actor_id(first);
  if (!info) return info;
  auto found = player_to_team.find(*info);
  if (found == player_to_team.end()) return fail(ek::ActorNotFound{names::kRoleTeam, first});
  return found->second;
}

Result<ActorId> FrameProcessor::get_game_actor_id() const {
  if (ids.game_event_archetype) {
    const std::vector<ActorId>& listed = object_actors(*this, *ids.game_event_archetype);
    if (!listed.empty()) return listed.front();
  }
  // Fallback: the live actor holding the most of the four game-event
  // attributes; among equal counts the smallest actor id, so the answer does
  // not depend on map order. The actor map keeps each attribute's holders.
  constexpr WatchedAttribute kMarkers[] = {WatchedAttribute::SecondsRemaining, WatchedAttribute::GameStateName,
                                           WatchedAttribute::GameStateTimeRemaining, WatchedAttribute::BallHasBeenHit};
  std::optional<ActorId> best;
  int best_count = 0;
  for (WatchedAttribute marker : kMarkers) {
    for (ActorId id : attribute_holders(actor_state, marker)) {
      int count = 0;
      for (WatchedAttribute other : kMarkers) {
        const std::vector<ActorId>& holders = attribute_holders(actor_state, other);
        count += std::binary_search(holders.begin(), holders.end(), id) ? 1 : 0;
      }
      if (count > best_count || (count == best_count && id < *best)) {
        best = id;
        best_count = count;
      }
    }
  }
  if (!best) return fail(ek::NoGameActor{});
  return *best;
}

Result<std::string> FrameProcessor::get_player_team_name(const PlayerId& player) const {
  Result<ActorId> info = get_player_actor_id(player);
  if (!info) return fail(std::move(info).error());
  auto team = player_to_team.find(*info);
  if (team == player_to_team.end()) return fail(ek::UnknownPlayerTeam{player});
  Result<const ActorState*> state = get_actor_state(team->second);
  if (!state) return fail(std::move(state).error());
  const std::string* name = object_name((*state)->object_id);
  if (name == nullptr) return fail(ek::UnknownPlayerTeam{player});
  return *name;
}

Result<bool> FrameProcessor::get_player_is_team_0(const PlayerId& player) const {
  Result<std::string> name = get_player_team_name(player);
  if (!name) return fail(std::move(name).error());
  if (name->empty()) return fail(ek::EmptyTeamName{player});
  // The last character decides. Byte 0x30 never occurs inside a multi-byte
  // UTF-8 sequence, so a last byte '0' is exactly a last character "0".
  return name->back() == '0';
}

// ---- Typed getters ----

namespace {

template <class T>
Result<const T*> typed(const StoredAttribute& stored, std::string_view expected_type) {
  if (const auto* value = std::get_if<T>(&stored.value.variant())) return value;
  return fail(unexpected_attribute_type(expected_type, stored.value));
}

}  // namespace

namespace {

// Steps 2 to 5 of a typed read on a known actor.
template <class T>
Result<const T*> read_typed(const FrameProcessor& p, ActorId actor, std::optional<ObjectId> id,
                            std::string_view attribute, std::string_view expected_type) {
  Result<const ActorState*> state = p.get_actor_state(actor);
  if (!state) return fail(std::move(state).error());
  Result<const StoredAttribute*> stored = p.get_attribute_by_id((*state)->attributes, id, attribute);
  if (!stored) return fail(std::move(stored).error());
  return typed<T>(**stored, expected_type);
}

}  // namespace

Result<std::int32_t> FrameProcessor::get_game_state_name_index() const {
  Result<ActorId> game = get_game_actor_id();
  if (!game) return fail(std::move(game).error());
  auto value = read_typed<trovine::attr::Int>(*this, *game, ids.game_state_name, names::kGameStateName, attribute_type::kInt);
  if (!value) return fail(std::move(value).error());
  return (*value)->value;
}

Result<std::int32_t> FrameProcessor::get_seconds_remaining() const {
  if (!ids.seconds_remaining) return fail(ek::ObjectIdNotFound{names::kSecondsRemaining});
  Result<ActorId> game = get_game_actor_id();
  if (!game) return fail(std::move(game).error());
  Result<const ActorState*> state = get_actor_state(*game);
  if (!state) return fail(std::move(state).error());
  auto found = (*state)->attributes.find(*ids.seconds_remaining);
  if (found == (*state)->attributes.end()) return fail(ek::PropertyNotFoundInState{names::kSecondsRemaining});
  auto value = typed<trovine::attr::Int>(found->second, attribute_type::kInt);
  if (!value) return fail(std::move(value).error());
  return (*value)->value;
}

Result<std::uint8_t> FrameProcessor::get_scored_on_team() const {
  Result<ActorId> game = get_game_actor_id();
  if (!game) return fail(std::move(game).error());
  auto value = read_typed<trovine::attr::Byte>(*this, *game, ids.scored_on_team, names::kScoredOnTeam, attribute_type::kByte);
  if (!value) return fail(std::move(value).error());
  return (*value)->value;
}

Result<std::int32_t> FrameProcessor::get_team_score(bool is_team_0) const {
  Result<ActorId> team = get_team_actor_id(is_team_0);
  if (!team) return fail(std::move(team).error());
  auto value = read_typed<trovine::attr::Int>(*this, *team, ids.team_game_score, names::kTeamGameScore, attribute_type::kInt);
  if (!value) return fail(std::move(value).error());
  return (*value)->value;
}

Result<std::uint8_t> FrameProcessor::get_component_active(ActorId component) const {
  auto value = read_typed<trovine::attr::Byte>(*this, component, ids.component_active, names::kComponentActive, attribute_type::kByte);
  if (!value) return fail(std::move(value).error());
  return (*value)->value;
}

Result<std::string> FrameProcessor::get_player_name(const PlayerId& player) const {
  Result<ActorId> info = get_player_actor_id(player);
  if (!info) return fail(std::move(info).error());
  auto value = read_typed<trovine::attr::String>(*this, *info, ids.player_name, names::kPlayerName, attribute_type::kString);
  if (!value) return fail(std::move(value).error());
  return (*value)->value;
}

Result<std::int32_t> FrameProcessor::get_player_int_attribute(const PlayerId& player,
                                                              std::string_view attribute_name) const {
  Result<ActorId> info = get_player_actor_id(player);
  if (!info) return fail(std::move(info).error());
  auto value = read_typed<trovine::attr::Int>(*this, *info, find_object_id(attribute_name), attribute_name, attribute_type::kInt);
  if (!value) return fail(std::move(value).error());
  return (*value)->value;
}

Result<RigidBodySample> FrameProcessor::get_actor_rigid_body(ActorId actor) const {
  Result<const ActorState*> state = get_actor_state(actor);
  if (!state) return fail(std::move(state).error());
  Result<const StoredAttribute*> stored =
      get_attribute_by_id((*state)->attributes, ids.rigid_body_state, names::kRigidBodyState);
  if (!stored) return fail(std::move(stored).error());
  auto body = typed<RigidBody>(**stored, attribute_type::kRigidBody);
  if (!body) return fail(std::move(body).error());
  return RigidBodySample{*body, (*stored)->frame_index};
}

Result<float> FrameProcessor::get_player_boost_level(const PlayerId& player) const {
  Result<ActorId> component = get_car_component_actor_id(player, car_to_boost, names::kRoleBoost);
  if (!component) return fail(std::move(component).error());
  Result<const ActorState*> state = get_actor_state(*component);
  if (!state) return fail(std::move(state).error());
  const std::optional<BoostEstimate>& estimate = (*state)->boost_estimate;
  if (!estimate) return fail(ek::DerivedKeyValueNotFound{std::string(names::kBoostEstimate)});
  return estimate->amount;
}

std::optional<std::uint8_t> FrameProcessor::get_game_state_code() const {
  Result<std::int32_t> index = get_game_state_name_index();
  if (!index) return std::nullopt;
  const std::vector<std::string>& state_names = replay->names;
  if (*index < 0 || static_cast<std::size_t>(*index) >= state_names.size()) return std::nullopt;
  const std::string& name = state_names[static_cast<std::size_t>(*index)];
  if (name == "Countdown") return std::uint8_t{53};
  if (name == "PostGoalScored" || name == "ReplayPlayback") return std::uint8_t{67};
  return std::nullopt;
}

// ---- Player and car queries ----

Result<std::vector<ActorId>> FrameProcessor::player_actor_ids() const {
  if (player_object_ids.empty()) return fail(ek::ObjectIdNotFound{names::kPlayerInfoObject});
  std::vector<ActorId> out;
  for (ObjectId object : player_object_ids) {
    auto listed = actor_state.actor_ids_by_object.find(object);
    if (listed != actor_state.actor_ids_by_object.end()) {
      out.insert(out.end(), listed->second.begin(), listed->second.end());
    }
  }
  return out;
}

Result<std::vector<ActorId>> FrameProcessor::car_actor_ids() const {
  std::vector<ActorId> out;
  for (ObjectId car : car_object_ids) {
    const std::vector<ActorId>& listed = object_actors(*this, car);
    out.insert(out.end(), listed.begin(), listed.end());
  }
  return out;
}

Result<std::vector<std::pair<ActorId, const ActorState*>>> FrameProcessor::car_actor_states() const {
  Result<std::vector<ActorId>> cars = car_actor_ids();
  if (!cars) return fail(std::move(cars).error());
  std::vector<std::pair<ActorId, const ActorState*>> out;
  out.reserve(cars->size());
  for (ActorId car : *cars) {
    // Every listed id has a state (update_actor_map keeps the two maps in
    // step); should that ever break, the query fails instead of the program.
    Result<const ActorState*> state = get_actor_state(car);
    if (!state) return fail(std::move(state).error());
    out.emplace_back(car, *state);
  }
  return out;
}

Result<PlayerId> FrameProcessor::find_player_id_by_actor(ActorId player_actor) const {
  // Binding keeps one player per actor; should two ever share one, the one
  // with the smallest debug text answers, whatever the map order.
  const PlayerId* best = nullptr;
  for (const auto& [player, actor] : player_to_actor_id) {
    if (actor != player_actor) continue;
    if (best == nullptr || trovine::player_id_less(player, *best)) best = &player;
  }
  if (best == nullptr) return fail(ek::NoMatchingPlayerId{player_actor});
  return *best;
}

Result<PlayerId> FrameProcessor::get_player_id_of_car(ActorId car) const {
  auto found = car_to_player.find(car);
  if (found == car_to_player.end()) return fail(ek::NoMatchingPlayerId{car});
  return find_player_id_by_actor(found->second);
}

}  // namespace lumen_tally
