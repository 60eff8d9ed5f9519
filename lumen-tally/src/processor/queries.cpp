// Read-only lookups of the processor: primitives, role lookups, typed
// attribute getters and the player and car queries.

#include <algorithm>

#include "lumen_tally/processor/frame_processor.hpp"
#include "lumen_tally/processor/frame_reader.hpp"
#include "processor/lookup_helpers.hpp"

namespace lumen_tally {

namespace ek = error_kind;

// ---- Lookup primitives ----

Result<ObjectId> FrameProcessor::get_object_id(std::string_view name) const {
  if (auto id = find_object_id(name)) return *id;
  return fail(ek::ObjectIdNotFound{name});
}

// The pointer leads to the processor's own state, not a copy, so it should not be kept across
// changes to the actor map.
Result<const ActorState*> FrameProcessor::get_actor_state(ActorId id) const {
  const ActorState* found = actor_state.actor_states.find(id);
  if (found == nullptr) return fail(ek::NoStateForActorId{id});
  return found;
}

Result<ActorState*> FrameProcessor::get_actor_state_mut(ActorId id) {
  ActorState* found = actor_state.actor_states.find(id);
  if (found == nullptr) return fail(ek::NoStateForActorId{id});
  return found;
}

// The live state wins when an id is in both maps, as after a deleted actor's id is used again. The
// recently deleted states are only a fallback.
Result<const ActorState*> FrameProcessor::get_live_or_deleted_actor_state(ActorId id) const {
  if (const ActorState* live = actor_state.actor_states.find(id)) return live;
  if (auto gone = actor_state.recently_deleted_actor_states.find(id);
      gone != actor_state.recently_deleted_actor_states.end()) {
    return &gone->second;
  }
  return fail(ek::NoStateForActorId{id});
}

Result<const StoredAttribute*> FrameProcessor::get_attribute_by_name(const AttributeTable& attributes,
                                                                     std::string_view name) const {
  return get_attribute_by_id(attributes, find_object_id(name), name);
}

// The two errors tell different misses apart: ObjectIdNotFound means the attribute has no known
// object id, PropertyNotFoundInState that this actor's table has no value for it. The name serves
// only the error; the lookup goes by id.
Result<const StoredAttribute*> FrameProcessor::get_attribute_by_id(const AttributeTable& attributes,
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
  // Compared at full 64-bit width before the cast below, so a huge index cannot be cut down to a
  // valid one.
  if (index >= frames.size()) return fail(ek::FrameIndexOutOfBounds{});
  return &frames[static_cast<std::size_t>(index)];
}

// ---- Role lookups ----
//
// The role lookups and typed getters follow the frame reader's chains and
// build the error of a miss only when a read fails.

Result<ActorId> FrameProcessor::get_player_actor_id(const PlayerId& player) const {
  return read_result(FrameReader(*this, ids).player_info_id(player));
}

// Follows two links: player to player-info actor, then through player_to_car, which is keyed by
// that actor and not by the PlayerId. The role name and the player are passed along to describe a
// miss.
Result<ActorId> FrameProcessor::get_car_actor_id(const PlayerId& player) const {
  const FrameReader r(*this, ids);
  return read_result(r.linked_id(r.player_info_id(player), player_to_car, names::kRoleCar, &player));
}

// Adds a third link to the car lookup. The caller chooses the component through the map, for
// example car_to_boost, and must pass the role name that belongs to it.
Result<ActorId> FrameProcessor::get_car_component_actor_id(const PlayerId& player,
                                                           const ActorMap<ActorId>& car_to_component,
                                                           std::string_view component_name) const {
  const FrameReader r(*this, ids);
  const Read<ActorId> car = r.linked_id(r.player_info_id(player), player_to_car, names::kRoleCar, &player);
  return read_result(r.linked_id(car, car_to_component, component_name, &player));
}

Result<ActorId> FrameProcessor::get_camera_settings_actor_id(const PlayerId& player) const {
  const FrameReader r(*this, ids);
  return read_result(
      r.linked_id(r.player_info_id(player), player_to_camera_actor, names::kRoleCameraSettings, &player));
}

Result<ActorId> FrameProcessor::get_team_actor_id(bool is_team_0) const {
  return read_result(FrameReader(*this, ids).team_id(is_team_0));
}

// Tries the archetype's live actors first and takes the oldest. Without one, it judges actors by
// the game-event attributes they hold, first with a cheap single-holder check and then by
// counting. Absent when no live actor holds a marker.
std::optional<ActorId> FrameProcessor::find_game_actor_id() const noexcept {
  if (ids.game_event_archetype) {
    const std::vector<ActorId>& listed = object_actors(*this, *ids.game_event_archetype);
    if (!listed.empty()) return listed.front();
  }
  // Fallback: the live actor holding the most of the four game-event
  // attributes; among equal counts the smallest actor id, so the answer does
  // not depend on map order. The actor map keeps each attribute's holders.
  constexpr WatchedAttribute kMarkers[] = {WatchedAttribute::SecondsRemaining, WatchedAttribute::GameStateName,
                                           WatchedAttribute::GameStateTimeRemaining, WatchedAttribute::BallHasBeenHit};
  // Most of the time one actor holds every marker that any actor holds: it
  // is then the only candidate, found without counting.
  std::optional<ActorId> only;
  // Stays true while each marker has either no holder or the same sole holder. If actor 7 alone
  // holds three markers and nobody holds the fourth, the loop ends with only = 7.
  bool single = true;
  for (WatchedAttribute marker : kMarkers) {
    const std::vector<ActorId>& holders = attribute_holders(actor_state, marker);
    if (holders.empty()) continue;
    if (holders.size() != 1 || (only && *only != holders.front())) {
      // Two holders of one marker, or different holders of two markers, mean real competition, so
      // the counting pass below must decide.
      single = false;
      break;
    }
    only = holders.front();
  }
  // Also covers the case without any holder, where only is still empty.
  if (single) return only;

  std::optional<ActorId> best;
  int best_count = 0;
  for (WatchedAttribute marker : kMarkers) {
    for (ActorId id : attribute_holders(actor_state, marker)) {
      int count = 0;
      for (WatchedAttribute other : kMarkers) {
        const std::vector<ActorId>& holders = attribute_holders(actor_state, other);
        // The binary search relies on each holder list being sorted by ascending actor id; an
        // unsorted list would give wrong counts.
        count += std::binary_search(holders.begin(), holders.end(), id) ? 1 : 0;
      }
      // Dereferencing best is fine here: a candidate comes from a holder list and so counts at
      // least 1, which beats the initial 0 and sets best first. With counts 2 for actor 12, 2 for
      // actor 5 and 1 for actor 3, actor 5 wins. Meeting an actor again under another marker
      // changes nothing.
      if (count > best_count || (count == best_count && id < *best)) {
        best = id;
        best_count = count;
      }
    }
  }
  return best;
}

Result<ActorId> FrameProcessor::get_game_actor_id() const {
  if (std::optional<ActorId> game = find_game_actor_id()) return *game;
  return fail(ek::NoGameActor{});
}

namespace {

// The team actor of the player's player-info actor.
ActorLink player_team_link(const FrameReader& r, const PlayerId& player) {
  // The player is passed a second time besides the link, since the link alone identifies only the
  // player-info actor.
  return r.player_team(r.link_of(r.player_info_id(player)), player);
}

}  // namespace

Result<std::string> FrameProcessor::get_player_team_name(const PlayerId& player) const {
  const FrameReader r(*this, ids);
  Read<std::string_view> name = r.team_name(player_team_link(r, player), &player);
  if (!name) return fail(read_miss_error(name.miss));
  // Copies the text, because the read yields only a view of characters stored elsewhere.
  return std::string(*name.value);
}

Result<bool> FrameProcessor::get_player_is_team_0(const PlayerId& player) const {
  return read_result(FrameReader(*this, ids).player_is_team_zero(player));
}

// ---- Typed getters ----

Result<std::int32_t> FrameProcessor::get_game_state_name_index() const {
  const FrameReader r(*this, ids);
  return read_result(r.integer(r.game_event(), ids.game_state_name, names::kGameStateName));
}

Result<std::int32_t> FrameProcessor::get_seconds_remaining() const {
  const FrameReader r(*this, ids);
  return read_result(r.seconds_remaining(r.game_event()));
}

Result<std::uint8_t> FrameProcessor::get_scored_on_team() const {
  const FrameReader r(*this, ids);
  return read_result(r.byte(r.game_event(), ids.scored_on_team, names::kScoredOnTeam));
}

Result<std::int32_t> FrameProcessor::get_team_score(bool is_team_0) const {
  const FrameReader r(*this, ids);
  return read_result(r.integer(r.team(is_team_0), ids.team_game_score, names::kTeamGameScore));
}

// Takes the component's actor id directly, so the caller resolves it first, for instance with
// get_car_component_actor_id.
Result<std::uint8_t> FrameProcessor::get_component_active(ActorId component) const {
  const FrameReader r(*this, ids);
  return read_result(r.byte(r.actor(component), ids.component_active, names::kComponentActive));
}

Result<std::string> FrameProcessor::get_player_name(const PlayerId& player) const {
  const FrameReader r(*this, ids);
  return read_result(r.text(r.link_of(r.player_info_id(player)), ids.player_name, names::kPlayerName));
}

Result<std::int32_t> FrameProcessor::get_player_int_attribute(const PlayerId& player,
                                                              std::string_view attribute_name) const {
  const FrameReader r(*this, ids);
  // The attribute name is resolved to an object id on each call, unlike the getters above, which
  // use ids already held in ids.
  return read_result(r.integer(r.link_of(r.player_info_id(player)), find_object_id(attribute_name), attribute_name));
}

Result<RigidBodySample> FrameProcessor::get_actor_rigid_body(ActorId actor) const {
  const FrameReader r(*this, ids);
  return read_result(r.rigid_body(r.actor(actor)));
}

// Walks player, player-info actor, car and boost component in turn, then asks the reader for its
// estimate on the last one. A break in the chain comes back as the error of this call.
Result<float> FrameProcessor::get_player_boost_level(const PlayerId& player) const {
  const FrameReader r(*this, ids);
  const Read<ActorId> car = r.linked_id(r.player_info_id(player), player_to_car, names::kRoleCar, &player);
  return read_result(r.boost_estimate(r.link_of(r.linked_id(car, car_to_boost, names::kRoleBoost, &player))));
}

std::optional<std::uint8_t> FrameProcessor::get_game_state_code() const {
  const FrameReader r(*this, ids);
  const std::optional<std::uint32_t> code = r.game_state_code(r.game_event());
  // A miss becomes an absent value here, where the neighbouring getters return an error.
  if (!code) return std::nullopt;
  return static_cast<std::uint8_t>(*code);
}

// ---- Player and car queries ----

Result<std::vector<ActorId>> FrameProcessor::player_actor_ids() const {
  // No known player-info object is an error, while known objects without live actors give an empty
  // list.
  if (player_object_ids.empty()) return fail(ek::ObjectIdNotFound{names::kPlayerInfoObject});
  std::vector<ActorId> out;
  for (ObjectId object : player_object_ids) {
    auto listed = actor_state.actor_ids_by_object.find(object);
    if (listed != actor_state.actor_ids_by_object.end()) {
      // Ids are grouped by object in the order of player_object_ids, and oldest first within each
      // object.
      out.insert(out.end(), listed->second.begin(), listed->second.end());
    }
  }
  return out;
}

// Unlike player_actor_ids, an empty car_object_ids is no error: the result is then simply an empty
// list.
Result<std::vector<ActorId>> FrameProcessor::car_actor_ids() const {
  std::vector<ActorId> out;
  for (ObjectId car : car_object_ids) {
    const std::vector<ActorId>& listed = object_actors(*this, car);
    out.insert(out.end(), listed.begin(), listed.end());
  }
  return out;
}

// Keeps the order of car_actor_ids. The pointers lead into the processor's actor states and must
// not outlive a change to them.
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

// Scans every binding, as the map is keyed by player. The result points at a key inside
// player_to_actor_id and dangles once that entry is erased, as bind_player_pri_actor does for
// superseded players.
const PlayerId* FrameProcessor::find_player_by_actor(ActorId player_actor) const noexcept {
  // Binding keeps one player per actor; should two ever share one, the one
  // with the smallest debug text answers, whatever the map order.
  const PlayerId* best = nullptr;
  for (const auto& [player, actor] : player_to_actor_id) {
    if (actor != player_actor) continue;
    if (best == nullptr || trovine::player_id_less(player, *best)) best = &player;
  }
  return best;
}

// Needs two steps, because car_to_player holds the player-info actor and not a PlayerId. Null
// means that either step found nothing.
const PlayerId* FrameProcessor::find_player_of_car(ActorId car) const noexcept {
  auto found = car_to_player.find(car);
  if (found == car_to_player.end()) return nullptr;
  return find_player_by_actor(found->second);
}

// Returns a copy of the id, so unlike the pointer version it stays usable after the bindings
// change.
Result<PlayerId> FrameProcessor::find_player_id_by_actor(ActorId player_actor) const {
  if (const PlayerId* player = find_player_by_actor(player_actor)) return *player;
  return fail(ek::NoMatchingPlayerId{player_actor});
}

Result<PlayerId> FrameProcessor::get_player_id_of_car(ActorId car) const {
  auto found = car_to_player.find(car);
  // The error names the car when the car has no link; if the link exists but no player is bound to
  // its actor, the error from the call below names the player-info actor instead.
  if (found == car_to_player.end()) return fail(ek::NoMatchingPlayerId{car});
  return find_player_id_by_actor(found->second);
}

}  // namespace lumen_tally
