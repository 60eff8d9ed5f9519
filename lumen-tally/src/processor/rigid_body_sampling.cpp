// Sampling an actor's rigid body at a replay time from the stored sample and
// the neighbouring update of the actor (found through rigid_body_updates).

#include <algorithm>
#include <cmath>

#include "lumen_tally/processor/rigid_body_sampling.hpp"
#include "processor/update_index.hpp"

namespace lumen_tally {

RigidBody FrameProcessor::normalize_rigid_body(const RigidBody& body) const {
  return lumen_tally::normalize_rigid_body(body, rigid_body_units());
}

Result<RigidBody> FrameProcessor::extrapolate_rigid_body(const RigidBody& sample, std::uint64_t frame_index,
                                                         float target_time) const {
  Result<const trovine::ReplayFrame*> frame = get_frame(frame_index);
  if (!frame) return fail(std::move(frame).error());
  const float delta = target_time - (*frame)->time;
  return extrapolate_normalized_rigid_body(normalize_rigid_body(sample), delta);
}

Result<RigidBody> FrameProcessor::get_actor_rigid_body_at(ActorId actor, float target_time, float tolerance) const {
  Result<RigidBodySample> stored = get_actor_rigid_body(actor);
  if (!stored) return fail(std::move(stored).error());
  return rigid_body_at_sample(*this, actor, *stored, target_time, tolerance);
}

Result<RigidBody> rigid_body_at_sample(const FrameProcessor& p, ActorId actor, RigidBodySample stored,
                                       float target_time, float tolerance) {
  const RigidBody& sample = *stored.body;
  const std::uint64_t e = stored.frame_index;
  Result<const trovine::ReplayFrame*> sample_frame = p.get_frame(e);
  if (!sample_frame) return fail(std::move(sample_frame).error());
  const float te = (*sample_frame)->time;
  const float d = target_time - te;
  if (std::fabs(d) <= tolerance) return p.normalize_rigid_body(sample);

  if (!p.ids.rigid_body_state) return fail(error_kind::ObjectIdNotFound{names::kRigidBodyState});
  const std::optional<ObjectId> attribute = p.ids.rigid_body_state;

  // get_frame(e) succeeded, so the frames are present and e is in range.
  const bool forward = d > 0.0f;
  const auto& frames = p.replay->network_frames->frames;
  const std::optional<AttributeUpdate> neighbour =
      p.rigid_body_updates ? p.rigid_body_updates->neighbour(frames, actor, *attribute, e, forward)
                           : scan_neighbour_update(frames, actor, *attribute, e, forward);
  if (!neighbour) {
    // No update in that direction (the search's NoUpdateAfterFrame): the
    // stored sample is extrapolated instead.
    return p.extrapolate_rigid_body(sample, e, target_time);
  }

  const RigidBody* other = trovine::attribute_as<RigidBody>(neighbour->update->attribute);
  if (other == nullptr) return fail(unexpected_attribute_type(attribute_type::kRigidBody, neighbour->update->attribute));
  const float tf = frames[static_cast<std::size_t>(neighbour->frame_index)].time;
  if (std::fabs(tf - target_time) <= tolerance) return p.normalize_rigid_body(*other);

  const RigidBody here = p.normalize_rigid_body(sample);
  const RigidBody there = p.normalize_rigid_body(*other);
  if (forward) return interpolate_rigid_body(here, te, there, tf, target_time);
  return interpolate_rigid_body(there, tf, here, te, target_time);
}

Result<RigidBody> FrameProcessor::get_ball_rigid_body_at(float target_time, float tolerance) const {
  if (!ball_actor_id) return fail(error_kind::BallActorNotFound{});
  return get_actor_rigid_body_at(*ball_actor_id, target_time, tolerance);
}

}  // namespace lumen_tally
