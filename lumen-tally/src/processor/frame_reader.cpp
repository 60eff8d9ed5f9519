// Attribute reads with resolved actor chains and deferred errors.

#include "lumen_tally/processor/frame_reader.hpp"

#include "lumen_tally/processor/frame_input_source.hpp"
#include "lumen_tally/processor/replay_meta.hpp"

namespace lumen_tally {

namespace {

namespace ek = error_kind;
using Kind = ReadMiss::Kind;

// Reads attributes of the current frame by following links from a player, the ball or the game
// event to the actor that holds the value. A read gives a value or a ReadMiss, a small record that
// only notes what went wrong; read_miss_error builds the full error from it when a caller wants
// one. Links carry a miss along, so a chain of several steps can be resolved without checks in
// between and still reports its first break. A miss borrows its text and its player pointer, so
// both have to live until it is turned into an error.
ReadMiss miss(Kind kind, std::string_view text = {}, const PlayerId* player = nullptr) {
  ReadMiss m;
  m.kind = kind;
  m.text = text;
  m.player = player;
  return m;
}

// Takes the actor's id instead of a text, as this miss names the exact actor that has an id but no
// state.
ReadMiss no_state(ActorId actor) {
  ReadMiss m;
  m.kind = Kind::NoStateForActorId;
  m.actor = actor;
  return m;
}

}  // namespace

// The text means something different per kind: a role for ActorNotFound, an attribute name for
// ObjectIdNotFound, the expected type for UnexpectedAttributeType. From here on the player is a
// copy, so the error doesn't depend on the borrowed pointer.
LumenTallyError read_miss_error(const ReadMiss& m) {
  // A player-carrying kind without a player cannot come from the reads; an
  // empty id keeps the error well-formed should one ever do.
  const PlayerId player = m.player != nullptr ? *m.player : PlayerId{};
  switch (m.kind) {
    case Kind::NoGameActor:
      return make_lumen_tally_error(ek::NoGameActor{});
    case Kind::BallActorNotFound:
      return make_lumen_tally_error(ek::BallActorNotFound{});
    case Kind::ActorNotFound:
      return make_lumen_tally_error(ek::ActorNotFound{m.text, player});
    case Kind::NoStateForActorId:
      return make_lumen_tally_error(ek::NoStateForActorId{m.actor});
    case Kind::ObjectIdNotFound:
      return make_lumen_tally_error(ek::ObjectIdNotFound{m.text});
    case Kind::PropertyNotFoundInState:
      return make_lumen_tally_error(ek::PropertyNotFoundInState{m.text});
    case Kind::DerivedKeyValueNotFound:
      return make_lumen_tally_error(ek::DerivedKeyValueNotFound{std::string(m.text)});
    case Kind::UnexpectedAttributeType:
      return make_lumen_tally_error(ek::UnexpectedAttributeType{m.text, m.actual});
    case Kind::UnknownPlayerTeam:
      return make_lumen_tally_error(ek::UnknownPlayerTeam{player});
    case Kind::EmptyTeamName:
      return make_lumen_tally_error(ek::EmptyTeamName{player});
  }
  // Reached only by a value outside the kinds listed above; the function still has to return an
  // error then.
  return make_lumen_tally_error(ek::NoGameActor{});
}

// ---- Actor ids ----

Read<ActorId> FrameReader::player_info_id(const PlayerId& player) const {
  auto found = p_->player_to_actor_id.find(player);
  if (found == p_->player_to_actor_id.end()) return miss(Kind::ActorNotFound, names::kRolePlayer, &player);
  return found->second;
}

// One step of a chain on bare ids. An incoming miss is handed on as it is, so the error names the
// first link that broke and not the last one asked for.
Read<ActorId> FrameReader::linked_id(const Read<ActorId>& from, const ActorMap<ActorId>& map, std::string_view role,
                                     const PlayerId* player) const {
  if (!from) return from.miss;
  auto found = map.find(*from.value);
  if (found == map.end()) return miss(Kind::ActorNotFound, role, player);
  return found->second;
}

// Teams have no entry of their own: the team actor is the one linked to the first player of the
// list. An empty list gives NoGameActor, and if the first player has no team link the others
// aren't tried.
Read<ActorId> FrameReader::team_id(bool is_team_zero) const {
  const std::vector<PlayerId>& players = is_team_zero ? p_->team_zero_players : p_->team_one_players;
  if (players.empty()) return miss(Kind::NoGameActor);
  const PlayerId& first = players.front();
  return linked_id(player_info_id(first), p_->player_to_team, names::kRoleTeam, &first);
}

// ---- Chains ----

ActorLink FrameReader::actor(ActorId id) const {
  ActorLink out;
  out.id = id;
  out.state = p_->actor_state.actor_states.find(id);
  return out;
}

ActorLink FrameReader::link_of(const Read<ActorId>& id) const {
  if (!id) return ActorLink{std::nullopt, nullptr, id.miss};
  return actor(*id.value);
}

ActorLink FrameReader::link(const ActorLink& from, const ActorMap<ActorId>& map, std::string_view role,
                            const PlayerId* player) const {
  // Keeps the earlier miss. With no car, the boost link reports the missing car and not a missing
  // boost component.
  if (!from.id) return from;
  auto found = map.find(*from.id);
  if (found == map.end()) return ActorLink{std::nullopt, nullptr, miss(Kind::ActorNotFound, role, player)};
  return actor(found->second);
}

ActorLink FrameReader::game_event() const {
  const std::optional<ActorId> game = p_->find_game_actor_id();
  if (!game) return ActorLink{std::nullopt, nullptr, miss(Kind::NoGameActor)};
  return actor(*game);
}

ActorLink FrameReader::ball() const {
  if (!p_->ball_actor_id) return ActorLink{std::nullopt, nullptr, miss(Kind::BallActorNotFound)};
  return actor(*p_->ball_actor_id);
}

// Does the same as link() but reports UnknownPlayerTeam, which names the player, where link()
// would report ActorNotFound with a role.
ActorLink FrameReader::player_team(const ActorLink& info, const PlayerId& player) const {
  if (!info.id) return info;
  auto team = p_->player_to_team.find(*info.id);
  if (team == p_->player_to_team.end()) return ActorLink{std::nullopt, nullptr, miss(Kind::UnknownPlayerTeam, {}, &player)};
  return actor(team->second);
}

// Resolves all links at once without failing. Without a player-info actor every link holds that
// one miss; with it but without a car, the car and its four components miss while camera and team
// still work. The result stores the address of the given id, so it must not outlive that id.
PlayerActors FrameReader::player(const PlayerId& player) const {
  PlayerActors a;
  a.player = &player;
  a.info = link_of(player_info_id(player));
  a.car = link(a.info, p_->player_to_car, names::kRoleCar, &player);
  a.boost = link(a.car, p_->car_to_boost, names::kRoleBoost, &player);
  a.jump = link(a.car, p_->car_to_jump, names::kRoleJump, &player);
  a.double_jump = link(a.car, p_->car_to_double_jump, names::kRoleDoubleJump, &player);
  a.dodge = link(a.car, p_->car_to_dodge, names::kRoleDodge, &player);
  a.camera = link(a.info, p_->player_to_camera_actor, names::kRoleCameraSettings, &player);
  a.team = player_team(a.info, player);
  return a;
}

ActorLink FrameReader::team(bool is_team_zero) const { return link_of(team_id(is_team_zero)); }

// ---- Reads ----

Read<const StoredAttribute*> FrameReader::attribute(const ActorLink& actor, std::optional<ObjectId> id,
                                                    std::string_view property) const {
  if (!actor.id) return actor.miss;
  if (actor.state == nullptr) return no_state(*actor.id);
  if (!id) return miss(Kind::ObjectIdNotFound, property);
  auto found = actor.state->attributes.find(*id);
  if (found == actor.state->attributes.end()) return miss(Kind::PropertyNotFoundInState, property);
  return &found->second;
}

namespace {

// Matches the exact stored type and converts nothing: an integer asked for as a boolean is a miss
// that records both the expected and the actual type.
template <class T>
Read<const T*> typed(const StoredAttribute& stored, std::string_view expected_type) {
  if (const T* value = trovine::attribute_as<T>(stored.value)) return value;
  ReadMiss m = miss(Kind::UnexpectedAttributeType, expected_type);
  m.actual = trovine::attribute_variant_name(stored.value);
  return m;
}

}  // namespace

template <class T>
Read<const T*> FrameReader::stored(const ActorLink& actor, std::optional<ObjectId> id, std::string_view property,
                                   std::string_view expected_type) const {
  Read<const StoredAttribute*> found = attribute(actor, id, property);
  if (!found) return found.miss;
  return typed<T>(**found.value, expected_type);
}

// Goes through attribute() instead of stored(), because it needs the frame index kept beside the
// value. The sample points at the stored body in its raw units.
Read<RigidBodySample> FrameReader::rigid_body(const ActorLink& actor) const {
  Read<const StoredAttribute*> found = attribute(actor, ids_->rigid_body_state, names::kRigidBodyState);
  if (!found) return found.miss;
  Read<const RigidBody*> body = typed<RigidBody>(**found.value, attribute_type::kRigidBody);
  if (!body) return body.miss;
  return RigidBodySample{*body.value, (*found.value)->frame_index};
}

// The estimate sits in the actor state itself, outside the attribute map, so the steps of
// attribute() are repeated here without an object id.
Read<float> FrameReader::boost_estimate(const ActorLink& boost) const {
  if (!boost.id) return boost.miss;
  if (boost.state == nullptr) return no_state(*boost.id);
  if (!boost.state->boost_estimate) return miss(Kind::DerivedKeyValueNotFound, names::kBoostEstimate);
  return Read<float>(boost.state->boost_estimate->amount);
}

Read<float> FrameReader::boost_estimate_last(const ActorLink& boost) const {
  if (!boost.id) return boost.miss;
  if (boost.state == nullptr) return no_state(*boost.id);
  // Tests the same field as boost_estimate(), but names the other key, so the error says which of
  // the two values was asked for.
  if (!boost.state->boost_estimate) return miss(Kind::DerivedKeyValueNotFound, names::kBoostEstimateLast);
  return Read<float>(static_cast<float>(boost.state->boost_estimate->last_replicated));
}

namespace {

// Copies the value out of the stored attribute, so the typed reads below give results that stay
// good after the state changes.
template <class V, class T>
Read<V> payload(Read<const T*> read) {
  if (!read) return read.miss;
  return Read<V>(static_cast<V>((*read.value)->value));
}

}  // namespace

Read<bool> FrameReader::boolean(const ActorLink& actor, std::optional<ObjectId> id, std::string_view property) const {
  return payload<bool>(stored<trovine::attr::Boolean>(actor, id, property, attribute_type::kBoolean));
}

Read<std::uint8_t> FrameReader::byte(const ActorLink& actor, std::optional<ObjectId> id,
                                     std::string_view property) const {
  return payload<std::uint8_t>(stored<trovine::attr::Byte>(actor, id, property, attribute_type::kByte));
}

Read<std::int32_t> FrameReader::integer(const ActorLink& actor, std::optional<ObjectId> id,
                                        std::string_view property) const {
  return payload<std::int32_t>(stored<trovine::attr::Int>(actor, id, property, attribute_type::kInt));
}

Read<Vector3f> FrameReader::location(const ActorLink& actor, std::optional<ObjectId> id,
                                     std::string_view property) const {
  return payload<Vector3f>(stored<trovine::attr::Location>(actor, id, property, attribute_type::kLocation));
}

Read<std::string> FrameReader::text(const ActorLink& actor, std::optional<ObjectId> id,
                                    std::string_view property) const {
  return payload<std::string>(stored<trovine::attr::String>(actor, id, property, attribute_type::kString));
}

Read<std::int32_t> FrameReader::seconds_remaining(const ActorLink& game) const {
  // The cached id is checked before the game event is looked at.
  if (!ids_->seconds_remaining) return miss(Kind::ObjectIdNotFound, names::kSecondsRemaining);
  return integer(game, ids_->seconds_remaining, names::kSecondsRemaining);
}

// The team's name is the name of the object its actor was made from. An id outside the object list
// gives UnknownPlayerTeam, while an empty name is returned as a value and left to the caller to
// judge.
Read<std::string_view> FrameReader::team_name(const ActorLink& team, const PlayerId* player) const {
  if (!team.id) return team.miss;
  if (team.state == nullptr) return no_state(*team.id);
  const std::string* name = p_->object_name(team.state->object_id);
  if (name == nullptr) return miss(Kind::UnknownPlayerTeam, {}, player);
  return Read<std::string_view>(std::string_view(*name));
}

Read<bool> FrameReader::is_team_zero(const ActorLink& team, const PlayerId* player) const {
  Read<std::string_view> name = team_name(team, player);
  if (!name) return name.miss;
  // Has to come before back(), which must not be called on an empty view.
  if (name.value->empty()) return miss(Kind::EmptyTeamName, {}, player);
  // The last character decides; byte 0x30 never occurs inside a multi-byte
  // UTF-8 sequence, so a last byte '0' is a last character "0".
  return Read<bool>(name.value->back() == '0');
}

// Resolves just the info and team links, which saves the car, component and camera lookups that
// player() would do.
Read<bool> FrameReader::player_is_team_zero(const PlayerId& player) const {
  return is_team_zero(player_team(link_of(player_info_id(player)), player), &player);
}

Read<std::string_view> FrameReader::team_name(const PlayerActors& a) const { return team_name(a.team, a.player); }

Read<bool> FrameReader::is_team_zero(const PlayerActors& a) const { return is_team_zero(a.team, a.player); }

// Drops the reason of a failed read: a missing game event and an unlisted state both come out as
// nullopt.
std::optional<std::uint32_t> FrameReader::game_state_code(const ActorLink& game) const {
  return game_state_code_of(integer(game, ids_->game_state_name, names::kGameStateName).value);
}

std::optional<std::uint32_t> FrameReader::game_state_code_of(std::optional<std::int32_t> index) const {
  if (!index) return std::nullopt;
  const std::vector<std::string>& state_names = p_->replay->names;
  // The index comes from the replay's data, so both ends are checked: with 10 names, -1 and 10
  // give nullopt and 9 is the last one used.
  if (*index < 0 || static_cast<std::size_t>(*index) >= state_names.size()) return std::nullopt;
  const std::string& name = state_names[static_cast<std::size_t>(*index)];
  if (name == "Countdown") return 53u;
  // Two states share one code, so the code alone can't tell them apart.
  if (name == "PostGoalScored" || name == "ReplayPlayback") return 67u;
  return std::nullopt;
}

// Needs a PlayerActors made by player(), since the fallback below dereferences its player pointer.
CarHitbox FrameReader::hitbox(const PlayerActors& a) const {
  // The body of the player's loadout: the orange one for team-one players,
  // else the blue one (as the replay metadata reads it).
  std::optional<std::uint32_t> body_id;
  if (a.info.id) {
    auto loadouts = p_->player_loadouts.find(*a.info.id);
    if (loadouts != p_->player_loadouts.end()) {
      const Read<bool> team_zero = is_team_zero(a);
      // Orange needs a team that was read and isn't team zero. When the team can't be read the
      // condition is false as well, and the blue body is taken.
      body_id = team_zero && !*team_zero.value ? loadouts->second.orange.body : loadouts->second.blue.body;
    }
  }
  // A listed body id decides on its own, so the header's body name (a scan
  // of the scoreboard entries) is read only when the id does not.
  std::optional<HitboxFamily> family = classify_hitbox_family(body_id, std::nullopt);
  // Also entered when there is no loadout at all; body_id is then empty and the name alone has to
  // decide.
  if (!family) {
    const std::optional<std::string> body_name = player_loadout_body_name(*p_, *a.player);
    if (body_name) family = classify_hitbox_family(body_id, std::string_view(*body_name));
  }
  // An unknown body still gets a hitbox, that of the default family, so callers have no missing
  // case to handle.
  return car_hitbox_of_family(family.value_or(kDefaultHitboxFamily));
}

}  // namespace lumen_tally
