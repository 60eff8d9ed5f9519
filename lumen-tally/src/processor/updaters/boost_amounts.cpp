// Step 5 of every frame: the boost amount of every car, estimated between the
// replicated values.

#include "processor/lookup_helpers.hpp"
#include "processor/updaters.hpp"

namespace lumen_tally {

namespace {

constexpr float kKickoffBoost = 85.0f;

template <class T>
const T* stored_as(const ActorState& state, std::optional<ObjectId> attribute) {
  if (!attribute) return nullptr;
  auto found = state.attributes.find(*attribute);
  if (found == state.attributes.end()) return nullptr;
  return std::get_if<T>(&found->second.value.variant());
}

const StoredAttribute* stored(const ActorState& state, std::optional<ObjectId> attribute) {
  if (!attribute) return nullptr;
  auto found = state.attributes.find(*attribute);
  return found == state.attributes.end() ? nullptr : &found->second;
}

template <class T>
const T* value_as(const StoredAttribute* attribute) {
  return attribute == nullptr ? nullptr : std::get_if<T>(&attribute->value.variant());
}

void look_up(BoostComponentSlot& slot, const ObjectIds& ids) {
  slot.attribute_count = slot.state->attributes.size();
  slot.replicated_boost = stored(*slot.state, ids.replicated_boost);
  slot.boost_amount = stored(*slot.state, ids.boost_amount);
  slot.active = stored(*slot.state, ids.component_active);
  slot.unlimited_count = stored(*slot.state, ids.unlimited_boost_count);
  slot.unlimited = stored(*slot.state, ids.unlimited_boost);
  slot.recharge_rate = stored(*slot.state, ids.recharge_rate);
  slot.recharge_delay = stored(*slot.state, ids.recharge_delay);
}

// Whether the component's tank is unlimited: its count of unlimited-boost
// grants is above zero, or (in the replays that send the flag) the flag is
// set.
bool unlimited_tank(const trovine::attr::Int* count, const trovine::attr::Boolean* flag) {
  return (count != nullptr && count->value > 0) || (flag != nullptr && flag->value);
}

// The estimate of one component from its replicated values. An unlimited
// tank does not fall while the car boosts: the game keeps it at the amount
// it replicates, so the estimate holds that amount.
bool recharging_tank(const trovine::attr::Float* rate) { return rate != nullptr && rate->value > 0.0f; }

// The rate is a share of a full tank a second.
void set_refill(ActorState& state, const trovine::attr::Float* rate, const trovine::attr::Float* delay) {
  BoostEstimate& estimate = *state.boost_estimate;
  estimate.recharge_per_second = rate != nullptr && rate->value > 0.0f ? rate->value * 255.0f : 0.0f;
  estimate.recharge_delay = delay != nullptr ? delay->value : 0.0f;
}

// Some modes spawn every car with a full tank and leave it so through the
// kickoff, which then replicates nothing: a tank the stream has shown only
// at its spawn, with more than the kickoff's amount, keeps what it spawned
// with. Every other tank takes the kickoff's amount, which the stream may
// replicate a little late.
float kickoff_amount(const std::optional<std::uint8_t>& spawn_amount) {
  return spawn_amount && static_cast<float>(*spawn_amount) > kKickoffBoost ? static_cast<float>(*spawn_amount)
                                                                           : kKickoffBoost;
}

void estimate(ActorState& state, std::uint8_t replicated, bool shown, bool sent, bool active, bool unlimited,
              bool recharges, bool kickoff_reset, float delta, std::uint64_t frame_index) {
  float amount = static_cast<float>(replicated);
  const std::optional<BoostEstimate>& previous = state.boost_estimate;
  std::optional<std::uint8_t> spawn_amount;
  if (!previous) {
    if (shown) spawn_amount = replicated;
  } else if (previous->spawn_amount && previous->last_replicated == replicated) {
    spawn_amount = previous->spawn_amount;
  }
  if (unlimited) {
    state.boost_estimate = BoostEstimate{amount, replicated, frame_index, true, recharges, spawn_amount, sent};
    return;
  }
  if (kickoff_reset) {
    amount = kickoff_amount(spawn_amount);
  } else if (previous && previous->last_replicated != replicated) {
    amount = static_cast<float>(replicated);
  } else if (previous) {
    amount = previous->amount;
  }
  if (active) amount = amount - delta * BoostEstimate::kDrainPerSecond;
  if (amount < 0.0f) amount = 0.0f;
  state.boost_estimate = BoostEstimate{amount, replicated, frame_index, false, recharges, spawn_amount, sent};
}

}  // namespace

bool current_kickoff_phase(const FrameProcessor& p) {
  Result<ActorId> game = p.get_game_actor_id();
  if (!game) return false;
  Result<const ActorState*> state = p.get_actor_state(*game);
  if (!state) return false;
  const ActorState& event = **state;
  if (const auto* remaining = stored_as<trovine::attr::Int>(event, p.ids.game_state_time_remaining)) {
    if (remaining->value >= 1 && remaining->value <= 3) return true;
  } else if (p.get_game_state_code() == std::uint8_t{53}) {
    return true;
  }
  if (const auto* hit = stored_as<trovine::attr::Boolean>(event, p.ids.ball_has_been_hit)) return !hit->value;
  return false;
}

Status update_boost_amounts(FrameProcessor& p, float delta, std::uint64_t frame_index) {
  const bool phase = current_kickoff_phase(p);
  const bool kickoff_reset = phase && !p.kickoff_phase;
  for (ObjectId object : p.boost_component_object_ids) {
  for (ActorId component : object_actors(p, object)) {
    Result<ActorState*> found = p.get_actor_state_mut(component);
    if (!found) continue;  // the actor map keeps every listed id live
    ActorState& state = **found;

    std::uint8_t replicated = 0;
    bool shown = true;
    const StoredAttribute* sent_value = nullptr;
    if (const auto* boost = stored_as<trovine::ReplicatedBoost>(state, p.ids.replicated_boost)) {
      replicated = boost->boost_amount;
      sent_value = stored(state, p.ids.replicated_boost);
    } else if (const auto* amount = stored_as<trovine::attr::Byte>(state, p.ids.boost_amount)) {
      replicated = amount->value;
      sent_value = stored(state, p.ids.boost_amount);
    } else {
      shown = false;
    }
    const bool sent = sent_value != nullptr && sent_value->frame_index == frame_index;
    const auto* active_value = stored_as<trovine::attr::Byte>(state, p.ids.component_active);
    const bool active = active_value != nullptr && (active_value->value & 1u) != 0;
    const bool unlimited = unlimited_tank(stored_as<trovine::attr::Int>(state, p.ids.unlimited_boost_count),
                                          stored_as<trovine::attr::Boolean>(state, p.ids.unlimited_boost));
    const bool recharges = recharging_tank(stored_as<trovine::attr::Float>(state, p.ids.recharge_rate));
    estimate(state, replicated, shown, sent, active, unlimited, recharges, kickoff_reset, delta, frame_index);
    set_refill(state, stored_as<trovine::attr::Float>(state, p.ids.recharge_rate),
               stored_as<trovine::attr::Float>(state, p.ids.recharge_delay));
  }
  }
  p.kickoff_phase = phase;
  return {};
}

Status update_boost_amounts(FrameProcessor& p, const trovine::ReplayFrame& frame, std::uint64_t frame_index) {
  const bool phase = current_kickoff_phase(p);
  const bool kickoff_reset = phase && !p.kickoff_phase;
  // The live components and their states only change with spawns and
  // deletions; the slots of the previous frame stand until then.
  BoostStepMemory& memory = p.boost_step;
  const void* owner = &p.actor_state.actor_states;
  const bool same_actors = memory.frame && *memory.frame + 1 == frame_index && memory.owner == owner &&
                           frame.new_actors.empty() && frame.deleted_actors.empty();
  if (!same_actors) {
    memory.slots.clear();
    for (ObjectId object : p.boost_component_object_ids) {
      for (ActorId component : object_actors(p, object)) {
        ActorState* found = p.actor_state.actor_states.find(component);
        if (found == nullptr) continue;  // the actor map keeps every listed id live
        BoostComponentSlot& slot = memory.slots.emplace_back();
        slot.state = found;
        look_up(slot, p.ids);
      }
    }
    memory.owner = owner;
  }
  for (BoostComponentSlot& slot : memory.slots) {
    if (slot.attribute_count != slot.state->attributes.size()) look_up(slot, p.ids);
    std::uint8_t replicated = 0;
    bool shown = true;
    const StoredAttribute* sent_value = nullptr;
    if (const auto* boost = value_as<trovine::ReplicatedBoost>(slot.replicated_boost)) {
      replicated = boost->boost_amount;
      sent_value = slot.replicated_boost;
    } else if (const auto* amount = value_as<trovine::attr::Byte>(slot.boost_amount)) {
      replicated = amount->value;
      sent_value = slot.boost_amount;
    } else {
      shown = false;
    }
    const bool sent = sent_value != nullptr && sent_value->frame_index == frame_index;
    const auto* active_value = value_as<trovine::attr::Byte>(slot.active);
    const bool active = active_value != nullptr && (active_value->value & 1u) != 0;
    const bool unlimited = unlimited_tank(value_as<trovine::attr::Int>(slot.unlimited_count),
                                          value_as<trovine::attr::Boolean>(slot.unlimited));
    const bool recharges = recharging_tank(value_as<trovine::attr::Float>(slot.recharge_rate));
    estimate(*slot.state, replicated, shown, sent, active, unlimited, recharges, kickoff_reset, frame.delta,
             frame_index);
    set_refill(*slot.state, value_as<trovine::attr::Float>(slot.recharge_rate),
               value_as<trovine::attr::Float>(slot.recharge_delay));
  }
  memory.frame = frame_index;
  p.kickoff_phase = phase;
  return {};
}

}  // namespace lumen_tally
