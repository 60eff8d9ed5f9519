// Step 6 of every frame: boost pad pickups and respawns, and the
// identification of the pad actors as pads of the standard field.

#include <cmath>

#include "domain/boost_pad_locations.hpp"
#include "domain/vector_math.hpp"
#include "lumen_tally/processor/boost_pads.hpp"
#include "lumen_tally/processor/frame_processor.hpp"

namespace lumen_tally {

namespace {

// The display name of an actor from its state (live, or deleted in this
// frame): its spawn name when it has one, else its object's name; null when
// it has neither.
const std::string* pad_display_name(const FrameProcessor& p, const ActorState& state) {
  const std::vector<std::string>& spawn_names = p.replay->names;
  if (state.name_id && *state.name_id >= 0 && static_cast<std::size_t>(*state.name_id) < spawn_names.size()) {
    return &spawn_names[static_cast<std::size_t>(*state.name_id)];
  }
  return p.object_name(state.object_id);
}

std::optional<ActorId> instigator_of(const trovine::CompactAttribute& value) {
  if (const auto* pickup = value.get_if<trovine::Pickup>()) return pickup->instigator;
  if (const auto* pickup = value.get_if<trovine::PickupNew>()) return pickup->instigator;
  return std::nullopt;
}

// The car location of the player for pad identification; absent on any failure.
std::optional<trovine::Vector3f> car_location(const FrameProcessor& p, const PlayerId& player) {
  Result<ActorId> car = p.get_car_actor_id(player);
  if (!car) return std::nullopt;
  Result<RigidBodySample> body = p.get_actor_rigid_body(*car);
  if (!body) return std::nullopt;
  return p.normalize_rigid_body(*body->body).location;
}

void identify_pad(FrameProcessor& p, const std::string& pad_name, const trovine::Vector3f& location) {
  std::vector<trovine::Vector3f>& seen = p.boost_pad_positions[pad_name];
  if (vec::is_finite(location)) seen.push_back(location);
  if (p.boost_pad_indices.contains(pad_name)) return;

  trovine::Vector3f reference = location;
  if (!seen.empty()) {
    trovine::Vector3f sum{};
    for (const trovine::Vector3f& v : seen) sum = vec::add(sum, v);
    const float n = static_cast<float>(seen.size());
    reference = {sum.x / n, sum.y / n, sum.z / n};
  }
  if (!vec::is_finite(reference)) return;

  // The assigned indices form a set; match_boost_pad only tests membership,
  // so the map's order does not matter.
  std::vector<std::size_t> assigned;
  assigned.reserve(p.boost_pad_indices.size());
  for (const auto& [name, index] : p.boost_pad_indices) assigned.push_back(index);
  const std::vector<BoostPad>& pads = boost_pad_table();
  std::optional<BoostPadMatch> match = match_boost_pad(pads, assigned, seen, reference, false);
  if (!match) match = match_boost_pad(pads, assigned, seen, reference, true);
  if (match) p.boost_pad_indices.emplace(pad_name, match->index);
}

}  // namespace

std::optional<BoostPadEventKind> classify_boost_pickup(const trovine::CompactAttribute& value) {
  if (const auto* pickup = value.get_if<trovine::Pickup>()) {
    const bool has_instigator = pickup->instigator && pickup->instigator->value >= 0;
    if (has_instigator && pickup->picked_up) return boost_pad_kind::PickedUp{1};
    // The older value keeps its flag set when the pad comes back: a value
    // without an instigator, one respawn time after the pickup, is the pad
    // available again.
    if (!pickup->instigator) return boost_pad_kind::Available{};
    return std::nullopt;
  }
  if (const auto* pickup = value.get_if<trovine::PickupNew>()) {
    const bool has_instigator = pickup->instigator && pickup->instigator->value >= 0;
    if (has_instigator && pickup->picked_up != kPickupNewAvailable) {
      return boost_pad_kind::PickedUp{pickup->picked_up};
    }
    if (!pickup->instigator && pickup->picked_up == kPickupNewAvailable) return boost_pad_kind::Available{};
    return std::nullopt;
  }
  return std::nullopt;
}

Status update_boost_pads(FrameProcessor& p, const trovine::ReplayFrame& frame, std::uint64_t frame_index) {
  p.current_frame_boost_pad_events.clear();
  for (const trovine::UpdatedAttribute& update : frame.updated_actors) {
    // Only pickup values count; the type is tested before the actor is
    // looked up, as most updates are of other attributes.
    const trovine::CompactAttribute& value = update.attribute;
    if (!value.get_if<trovine::Pickup>() && !value.get_if<trovine::PickupNew>()) {
      continue;
    }
    Result<const ActorState*> state = p.get_live_or_deleted_actor_state(update.actor_id);
    if (!state) continue;
    const std::int32_t object = (*state)->object_id.value;
    if (object < 0 || static_cast<std::size_t>(object) >= p.boost_pad_object_flags.size() ||
        !p.boost_pad_object_flags[static_cast<std::size_t>(object)]) {
      continue;
    }
    // The name is copied only into a recorded event: a pickup replicated
    // again builds nothing.
    const std::string* pad_name = pad_display_name(p, **state);
    if (pad_name == nullptr) return fail(error_kind::NoStateForActorId{update.actor_id});
    std::optional<BoostPadEventKind> kind = classify_boost_pickup(value);
    if (!kind) continue;

    const auto* picked = std::get_if<boost_pad_kind::PickedUp>(&*kind);
    if (picked == nullptr) {
      BoostPadEvent event{*pad_name, std::nullopt, std::nullopt, frame_index, frame.time, *kind, std::nullopt};
      p.current_frame_boost_pad_events.push_back(event);
      p.boost_pad_events.push_back(std::move(event));
      continue;
    }

    // A pickup of the same pad with the same value within the window is the
    // same pickup replicated again. A time earlier than the last one counts
    // as a new pickup.
    const std::pair<std::string_view, std::uint8_t> key{*pad_name, picked->pickup_value};
    auto last = p.boost_pickup_last_times.find(key);
    if (last != p.boost_pickup_last_times.end()) {
      const float since = frame.time - last->second;
      if (since >= 0.0f && since < kBoostPickupRepeatSeconds) continue;
      last->second = frame.time;
    } else {
      p.boost_pickup_last_times.emplace(std::pair<std::string, std::uint8_t>{*pad_name, picked->pickup_value},
                                        frame.time);
    }

    BoostPadEvent event{*pad_name, std::nullopt, std::nullopt, frame_index, frame.time, *kind, instigator_of(value)};
    if (const PlayerId* player = p.find_player_of_car(*instigator_of(value))) {
      event.player = *player;
      event.player_position = player_car_position(p, *event.player);
    }

    if (event.player) {
      if (std::optional<trovine::Vector3f> location = car_location(p, *event.player)) {
        identify_pad(p, event.pad_name, *location);
      }
    }
    p.current_frame_boost_pad_events.push_back(event);
    p.boost_pad_events.push_back(std::move(event));
  }
  return {};
}

}  // namespace lumen_tally
