// Step 12 of every frame: demolitions from the cars' demolition payloads.

#include <algorithm>
#include <cmath>

#include "lumen_tally/domain/vector_math.hpp"
#include "lumen_tally/processor/demolitions.hpp"
#include "lumen_tally/processor/frame_processor.hpp"

namespace lumen_tally {

namespace {

constexpr float kVelocityFactor = 100.0f;

struct DemolishParts {
  ActorId attacker_car;
  ActorId victim_car;
  trovine::Vector3f attacker_velocity;
  trovine::Vector3f victim_velocity;
};

DemolishParts parts_of(const DemolishInfo& info) {
  if (const auto* fx = std::get_if<trovine::DemolishFx>(&info)) {
    return {fx->attacker, fx->victim, fx->attack_velocity, fx->victim_velocity};
  }
  const auto& ext = std::get<trovine::DemolishExtended>(info);
  return {ext.attacker.actor, ext.victim.actor, ext.attacker_velocity, ext.victim_velocity};
}

std::uint64_t frame_distance(std::uint64_t a, std::uint64_t b) { return a > b ? a - b : b - a; }

// The car's payload in the given format, or none (missing or another variant).
std::optional<DemolishInfo> payload_of(const ObjectIds& ids, const ActorState& car, DemolishFormat format,
                                       std::uint64_t* attribute_frame = nullptr) {
  const std::optional<ObjectId>& id = format == DemolishFormat::Extended ? ids.demolish_extended : ids.demolish_goal_explosion;
  if (!id) return std::nullopt;
  auto stored = car.attributes.find(*id);
  if (stored == car.attributes.end()) return std::nullopt;
  if (attribute_frame != nullptr) *attribute_frame = stored->second.frame_index;
  if (format == DemolishFormat::Extended) {
    if (const auto* ext = trovine::attribute_as<trovine::DemolishExtended>(stored->second.value)) return *ext;
  } else {
    if (const auto* fx = trovine::attribute_as<trovine::DemolishFx>(stored->second.value)) return *fx;
  }
  return std::nullopt;
}

void detect_format(FrameProcessor& p) {
  const ObjectIds& ids = p.ids;
  if (!ids.demolish_extended && !ids.demolish_goal_explosion) return;
  std::optional<DemolishFormat> found;
  p.visit_car_states([&](ActorId, const ActorState& state) {
    if (payload_of(ids, state, DemolishFormat::Extended)) {
      found = DemolishFormat::Extended;
    } else if (payload_of(ids, state, DemolishFormat::Fx)) {
      found = DemolishFormat::Fx;
    }
    return found.has_value();
  });
  if (found) p.demolish_format = found;
}

// Whether the frame may change what the look at the cars' payloads finds:
// it spawns or deletes actors, or replicates an attribute that holds a
// payload (in either format, as the format may still be unknown).
bool changes_payloads(const ObjectIds& ids, const trovine::ReplayFrame& frame) {
  if (!frame.new_actors.empty() || !frame.deleted_actors.empty()) return true;
  for (const trovine::UpdatedAttribute& update : frame.updated_actors) {
    if (update.object_id == ids.demolish_extended || update.object_id == ids.demolish_goal_explosion) return true;
  }
  return false;
}

void forget_pending(FrameProcessor& p, const DemolishInfo& info) {
  std::erase_if(p.known_demolitions, [&](const PendingDemolition& entry) { return entry.demolish == info; });
}

const PendingDemolition* find_pending(const FrameProcessor& p, const DemolishInfo& info) {
  for (const PendingDemolition& entry : p.known_demolitions) {
    if (entry.demolish == info) return &entry;
  }
  return nullptr;
}

// Steps of building the record; the first failure is returned.
Result<DemolitionRecord> build_record(const FrameProcessor& p, const DemolishParts& parts,
                                      Result<PlayerId>& attacker, Result<PlayerId>& victim,
                                      std::uint64_t frame_index, float time) {
  if (!attacker) return fail(attacker.error());
  if (!victim) return fail(victim.error());
  std::optional<trovine::Vector3f> attacker_position = player_car_position(p, *attacker);
  Result<ActorId> victim_car = p.get_car_actor_id(*victim);
  if (!victim_car) return fail(std::move(victim_car).error());
  Result<const ActorState*> victim_state = p.get_live_or_deleted_actor_state(*victim_car);
  if (!victim_state) return fail(std::move(victim_state).error());
  Result<const StoredAttribute*> stored = p.get_attribute_by_name((*victim_state)->attributes, names::kRigidBodyState);
  if (!stored) return fail(std::move(stored).error());
  const auto* body = std::get_if<RigidBody>(&(*stored)->value.variant());
  if (body == nullptr) return fail(unexpected_attribute_type(attribute_type::kRigidBody, (*stored)->value));
  Result<std::int32_t> seconds = p.get_seconds_remaining();
  if (!seconds) return fail(std::move(seconds).error());

  trovine::Vector3f victim_position = body->location;
  if (std::fabs(p.position_scale - 1.0f) >= kFloatEpsilon) victim_position = vec::scale(victim_position, p.position_scale);
  return DemolitionRecord{*attacker,
                          *victim,
                          attacker_position,
                          frame_index,
                          time,
                          *seconds,
                          vec::scale(parts.attacker_velocity, kVelocityFactor),
                          vec::scale(parts.victim_velocity, kVelocityFactor),
                          victim_position};
}

}  // namespace

namespace {

// Calls visit(CarDemolish) for the car payloads of car_demolishes, in its
// order, without building the list.
template <class Visit>
void visit_car_demolishes(const FrameProcessor& p, Visit&& visit) {
  if (!p.demolish_format) return;
  const DemolishFormat format = *p.demolish_format;
  p.visit_car_states([&](ActorId car, const ActorState& state) {
    std::uint64_t attribute_frame = 0;
    if (std::optional<DemolishInfo> info = payload_of(p.ids, state, format, &attribute_frame)) {
      visit(CarDemolish{car, std::move(*info), attribute_frame});
    }
    return false;
  });
}

}  // namespace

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

  const DemolishParts parts = parts_of(info);
  Result<PlayerId> attacker = p.get_player_id_of_car(parts.attacker_car);
  Result<PlayerId> victim = p.get_player_id_of_car(parts.victim_car);

  if (attacker && victim) {
    const trovine::Vector3f attacker_velocity = vec::scale(parts.attacker_velocity, kVelocityFactor);
    const trovine::Vector3f victim_velocity = vec::scale(parts.victim_velocity, kVelocityFactor);
    const bool repeat = std::any_of(p.demolition_events.begin(), p.demolition_events.end(), [&](const auto& record) {
      return record.attacker == *attacker && record.victim == *victim &&
             record.attacker_velocity == attacker_velocity && record.victim_velocity == victim_velocity &&
             frame_distance(record.frame, frame_index) < kDemolitionWindowFrames;
    });
    if (repeat) {
      forget_pending(p, info);
      return DemolitionOutcome::Repeat;
    }
  }

  const PendingDemolition* pending = find_pending(p, info);
  if (pending != nullptr && pending->player_missing && (!attacker || !victim)) return DemolitionOutcome::Waiting;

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
  return DemolitionOutcome::Recorded;
}

Status update_demolitions(FrameProcessor& p, const trovine::ReplayFrame& frame, std::uint64_t frame_index) {
  DemolitionStepMemory& memory = p.demolition_step;
  const void* owner = &p.actor_state.actor_states;
  if (!(memory.settled && memory.frame && *memory.frame + 1 == frame_index && memory.owner == owner &&
        memory.format == p.demolish_format && !changes_payloads(p.ids, frame))) {
    if (!p.demolish_format) detect_format(p);

    // Recording touches neither the cars nor their states, so the payloads
    // are visited in place (the payload of every car that ever held one is
    // looked at each frame).
    bool settled = true;
    visit_car_demolishes(p, [&](const CarDemolish& payload) {
      // The payload stays on the car after it arrives; one whose attribute
      // has not been replicated again since it was recorded (or found a
      // repeat) is the same demolition.
      auto seen = p.demolition_state_frames.find(payload.car);
      if (seen != p.demolition_state_frames.end() && seen->second == payload.attribute_frame) return;
      const DemolitionOutcome outcome = record_demolition(p, payload.demolish, frame_index, frame.time);
      if (outcome == DemolitionOutcome::Recorded || outcome == DemolitionOutcome::Repeat) {
        p.demolition_state_frames.insert_or_assign(payload.car, payload.attribute_frame);
      } else {
        settled = false;
      }
    });
    memory.owner = owner;
    memory.format = p.demolish_format;
    memory.settled = settled;
  }
  memory.frame = frame_index;

  for (const trovine::UpdatedAttribute& update : frame.updated_actors) {
    if (const auto* ext = trovine::attribute_as<trovine::DemolishExtended>(update.attribute)) {
      p.demolish_format = DemolishFormat::Extended;
      record_demolition(p, *ext, frame_index, frame.time);
    } else if (const auto* fx = trovine::attribute_as<trovine::DemolishFx>(update.attribute)) {
      p.demolish_format = DemolishFormat::Fx;
      record_demolition(p, *fx, frame_index, frame.time);
    }
  }
  return {};
}

}  // namespace lumen_tally
