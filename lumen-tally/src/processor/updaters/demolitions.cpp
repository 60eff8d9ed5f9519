// Step 12 of every frame: demolitions from the cars' demolition payloads.

#include <algorithm>
#include <cmath>

#include "domain/vector_math.hpp"
#include "lumen_tally/processor/demolitions.hpp"
#include "lumen_tally/processor/frame_processor.hpp"
#include "processor/updaters.hpp"

namespace lumen_tally {

namespace {

constexpr float kVelocityFactor = 100.0f;

std::uint64_t frame_distance(std::uint64_t a, std::uint64_t b) { return a > b ? a - b : b - a; }

void forget_pending(FrameProcessor& p, const DemolishInfo& info) {
  std::erase_if(p.known_demolitions, [&](const PendingDemolition& entry) { return entry.demolish == info; });
}

const PendingDemolition* find_pending(const FrameProcessor& p, const DemolishInfo& info) {
  for (const PendingDemolition& entry : p.known_demolitions) {
    if (entry.demolish == info) return &entry;
  }
  return nullptr;
}

// A payload's victim is a wreck from then on, whoever the payload names as
// attacker (a car may blow up with none), as long as it is live. A repeat
// is passed over: the stream resends an attacker's payload at intervals,
// long after its victim's id may have gone to a new car.
void note_wreck(FrameProcessor& p, ActorId victim, DemolitionOutcome outcome) {
  if (outcome == DemolitionOutcome::Repeat || victim.value < 0) return;
  if (p.actor_state.actor_states.find(victim) != nullptr) p.wrecked_cars.insert(victim);
}

// Steps of building the record; the first failure is returned. `attacker`
// is none for a payload that names no attacker.
Result<DemolitionRecord> build_record(const FrameProcessor& p, const DemolishParts& parts,
                                      const std::optional<Result<PlayerId>>& attacker, Result<PlayerId>& victim,
                                      std::uint64_t frame_index, float time) {
  if (attacker && !*attacker) return fail(attacker->error());
  if (!victim) return fail(victim.error());
  // The cars the payload names, which their players may no longer be linked
  // to (a player's car link can lag behind the car it drives); else the cars
  // the players are linked to.
  std::optional<trovine::Vector3f> attacker_position;
  if (attacker) {
    if (Result<RigidBodySample> body = p.get_actor_rigid_body(parts.attacker_car)) {
      attacker_position = p.normalize_rigid_body(*body->body).location;
    } else {
      attacker_position = player_car_position(p, **attacker);
    }
  }
  Result<const ActorState*> victim_state = p.get_live_or_deleted_actor_state(parts.victim_car);
  if (!victim_state) {
    Result<ActorId> victim_car = p.get_car_actor_id(*victim);
    if (!victim_car) return fail(std::move(victim_car).error());
    victim_state = p.get_live_or_deleted_actor_state(*victim_car);
  }
  if (!victim_state) return fail(std::move(victim_state).error());
  Result<const StoredAttribute*> stored = p.get_attribute_by_name((*victim_state)->attributes, names::kRigidBodyState);
  if (!stored) return fail(std::move(stored).error());
  const auto* body = std::get_if<RigidBody>(&(*stored)->value.variant());
  if (body == nullptr) return fail(unexpected_attribute_type(attribute_type::kRigidBody, (*stored)->value));
  Result<std::int32_t> seconds = p.get_seconds_remaining();
  if (!seconds) return fail(std::move(seconds).error());

  trovine::Vector3f victim_position = body->location;
  if (std::fabs(p.position_scale - 1.0f) >= kFloatEpsilon) victim_position = vec::scale(victim_position, p.position_scale);
  return DemolitionRecord{attacker ? std::optional<PlayerId>(**attacker) : std::nullopt,
                          *victim,
                          attacker_position,
                          frame_index,
                          time,
                          *seconds,
                          vec::scale(parts.attacker_velocity, kVelocityFactor),
                          vec::scale(parts.victim_velocity, kVelocityFactor),
                          victim_position};
}

// The payload of one form stored under `id`, with its frame index, when the
// attribute holds a value of that form.
template <class Form>
std::optional<StoredDemolish> stored_form(const ActorState& car, const std::optional<ObjectId>& id) {
  if (!id) return std::nullopt;
  auto stored = car.attributes.find(*id);
  if (stored == car.attributes.end()) return std::nullopt;
  const auto* value = trovine::attribute_as<Form>(stored->second.value);
  if (value == nullptr) return std::nullopt;
  return StoredDemolish{*value, stored->second.frame_index};
}

// Calls visit(CarDemolish) for the car payloads of car_demolishes, in its
// order, without building the list.
template <class Visit>
void visit_car_demolishes(const FrameProcessor& p, Visit&& visit) {
  p.visit_car_states([&](ActorId car, const ActorState& state) {
    if (std::optional<StoredDemolish> stored = car_demolish(p.ids, state)) {
      visit(CarDemolish{car, std::move(stored->demolish), stored->frame_index});
    }
    return false;
  });
}

}  // namespace

bool changes_demolish_payloads(const ObjectIds& ids, const trovine::ReplayFrame& frame,
                               std::optional<std::uint8_t> update_marks) {
  if (!frame.new_actors.empty() || !frame.deleted_actors.empty()) return true;
  if (update_marks) return (*update_marks & kMarkDemolishPayload) != 0;
  for (const trovine::UpdatedAttribute& update : frame.updated_actors) {
    if (update.object_id == ids.demolish_extended || update.object_id == ids.demolish_goal_explosion ||
        update.object_id == ids.demolish_custom_fx || update.object_id == ids.demolish_plain) {
      return true;
    }
  }
  return false;
}

DemolishParts demolish_parts(const DemolishInfo& info) noexcept {
  if (const auto* fx = std::get_if<trovine::DemolishFx>(&info)) {
    return {fx->attacker, fx->victim, fx->attack_velocity, fx->victim_velocity};
  }
  if (const auto* plain = std::get_if<trovine::Demolish>(&info)) {
    return {plain->attacker, plain->victim, plain->attack_velocity, plain->victim_velocity};
  }
  const auto& ext = std::get<trovine::DemolishExtended>(info);
  return {ext.attacker.actor, ext.victim.actor, ext.attacker_velocity, ext.victim_velocity};
}

bool names_an_attacker(const DemolishParts& parts) noexcept {
  return parts.attacker_car.value >= 0 && parts.attacker_car != parts.victim_car;
}

std::optional<StoredDemolish> car_demolish(const ObjectIds& ids, const ActorState& car) {
  // In order of preference on a tie.
  const std::optional<StoredDemolish> forms[] = {
      stored_form<trovine::DemolishExtended>(car, ids.demolish_extended),
      stored_form<trovine::DemolishFx>(car, ids.demolish_goal_explosion),
      stored_form<trovine::DemolishFx>(car, ids.demolish_custom_fx),
      stored_form<trovine::Demolish>(car, ids.demolish_plain),
  };
  const std::optional<StoredDemolish>* latest = nullptr;
  for (const std::optional<StoredDemolish>& form : forms) {
    if (form && (latest == nullptr || form->frame_index > (*latest)->frame_index)) latest = &form;
  }
  if (latest == nullptr || !names_an_attacker(demolish_parts((*latest)->demolish))) return std::nullopt;
  return *latest;
}

Result<std::vector<CarDemolish>> car_demolishes(FrameProcessor& p) {
  std::vector<CarDemolish> out;
  visit_car_demolishes(p, [&](CarDemolish&& payload) { out.push_back(std::move(payload)); });
  return out;
}

DemolitionOutcome record_demolition(FrameProcessor& p, const DemolishInfo& info, std::uint64_t frame_index,
                                    float time) {
  std::erase_if(p.known_demolitions, [&](const PendingDemolition& entry) {
    return frame_distance(entry.frame, frame_index) > kDemolitionWindowFrames - 1;
  });

  const DemolishParts parts = demolish_parts(info);
  if (std::find(p.recorded_demolishes.begin(), p.recorded_demolishes.end(), parts) != p.recorded_demolishes.end()) {
    forget_pending(p, info);
    return DemolitionOutcome::Repeat;
  }
  std::optional<Result<PlayerId>> attacker;
  if (names_an_attacker(parts)) attacker = p.get_player_id_of_car(parts.attacker_car);
  Result<PlayerId> victim = p.get_player_id_of_car(parts.victim_car);

  const PendingDemolition* pending = find_pending(p, info);
  if (pending != nullptr && pending->player_missing && ((attacker && !*attacker) || !victim)) {
    return DemolitionOutcome::Waiting;
  }

  Result<DemolitionRecord> record = build_record(p, parts, attacker, victim, frame_index, time);
  if (!record) {
    if (pending == nullptr) {
      const bool player_missing = record.error().is<error_kind::NoMatchingPlayerId>();
      p.known_demolitions.push_back(PendingDemolition{frame_index, info, player_missing});
    }
    return DemolitionOutcome::Pending;
  }
  forget_pending(p, info);
  p.demolition_events.push_back(std::move(*record));
  p.recorded_demolishes.push_back(parts);
  return DemolitionOutcome::Recorded;
}

Status update_demolitions(FrameProcessor& p, const trovine::ReplayFrame& frame, std::uint64_t frame_index,
                          std::optional<std::uint8_t> update_marks) {
  DemolitionStepMemory& memory = p.demolition_step;
  const void* owner = &p.actor_state.actor_states;
  if (!(memory.settled && memory.frame && *memory.frame + 1 == frame_index && memory.owner == owner &&
        !changes_demolish_payloads(p.ids, frame, update_marks))) {
    // Recording touches neither the cars nor their states, so the payloads
    // are visited in place (the payload of every car that ever held one is
    // looked at each frame).
    bool settled = true;
    visit_car_demolishes(p, [&](const CarDemolish& payload) {
      // A payload whose attribute has not been replicated again since it was
      // recorded (or found a repeat) is the same demolition.
      auto seen = p.demolition_state_frames.find(payload.car);
      if (seen != p.demolition_state_frames.end() && seen->second == payload.attribute_frame) return;
      const DemolitionOutcome outcome = record_demolition(p, payload.demolish, frame_index, frame.time);
      // The frame's update of the payload, looked at below, is a repeat now.
      note_wreck(p, demolish_parts(payload.demolish).victim_car, outcome);
      if (outcome == DemolitionOutcome::Recorded || outcome == DemolitionOutcome::Repeat) {
        p.demolition_state_frames.insert_or_assign(payload.car, payload.attribute_frame);
      } else {
        settled = false;
      }
    });
    memory.owner = owner;
    memory.settled = settled;
  }
  memory.frame = frame_index;

  for (const trovine::UpdatedAttribute& update : frame.updated_actors) {
    if (const auto* ext = trovine::attribute_as<trovine::DemolishExtended>(update.attribute)) {
      note_wreck(p, ext->victim.actor, record_demolition(p, *ext, frame_index, frame.time));
    } else if (const auto* fx = trovine::attribute_as<trovine::DemolishFx>(update.attribute)) {
      note_wreck(p, fx->victim, record_demolition(p, *fx, frame_index, frame.time));
    } else if (const auto* plain = trovine::attribute_as<trovine::Demolish>(update.attribute)) {
      note_wreck(p, plain->victim, record_demolition(p, *plain, frame_index, frame.time));
    }
  }
  return {};
}

}  // namespace lumen_tally
