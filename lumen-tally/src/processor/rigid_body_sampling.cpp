// Sampling an actor's rigid body at a replay time from the stored sample and
// the neighbouring update of the actor (found through rigid_body_updates).

#include <algorithm>
#include <cmath>

#include "lumen_tally/processor/rigid_body_sampling.hpp"
#include "processor/update_index.hpp"

namespace lumen_tally {

// Gives an actor's normalized rigid body at any time, whether or not a frame falls on it. Two
// routes take the same steps: the stored sample if it is near enough in time, else the
// neighbouring update if that is, else a blend of the two, with extrapolation when there is no
// neighbour. rigid_body_at_sample works everything out on each call and reports errors, while
// RigidBodySampler keeps the sample and its neighbours between calls and answers null where the
// other fails. In the sampler, at calls take before look, since look relies on the frame and actor
// that take stored.
RigidBody FrameProcessor::normalize_rigid_body(const RigidBody& body) const {
  return lumen_tally::normalize_rigid_body(body, rigid_body_units());
}

// The step is signed: with the frame at 10.0 and a target of 9.5, delta is -0.5 and the body is
// carried backwards.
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

// stored.body is dereferenced without a test, so it must point to a body.
Result<RigidBody> rigid_body_at_sample(const FrameProcessor& p, ActorId actor, RigidBodySample stored,
                                       float target_time, float tolerance) {
  const RigidBody& sample = *stored.body;
  const std::uint64_t e = stored.frame_index;
  Result<const trovine::ReplayFrame*> sample_frame = p.get_frame(e);
  if (!sample_frame) return fail(std::move(sample_frame).error());
  const float te = (*sample_frame)->time;
  const float d = target_time - te;
  // Tested before the attribute id is needed, so a target on the sample's own frame is answered
  // even when the replay has no such id. A tolerance of 0 accepts only an equal time.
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
  // An update of another type is an error here; only a missing neighbour leads to extrapolation.
  if (other == nullptr) return fail(unexpected_attribute_type(attribute_type::kRigidBody, neighbour->update->attribute));
  const float tf = frames[static_cast<std::size_t>(neighbour->frame_index)].time;
  if (std::fabs(tf - target_time) <= tolerance) return p.normalize_rigid_body(*other);

  const RigidBody here = p.normalize_rigid_body(sample);
  const RigidBody there = p.normalize_rigid_body(*other);
  // The earlier body goes first. With the sample at 10.0, a neighbour at 9.8 and a target of 9.9,
  // the backward call runs from 9.8 to 10.0.
  if (forward) return interpolate_rigid_body(here, te, there, tf, target_time);
  return interpolate_rigid_body(there, tf, here, te, target_time);
}

Result<RigidBody> FrameProcessor::get_ball_rigid_body_at(float target_time, float tolerance) const {
  if (!ball_actor_id) return fail(error_kind::BallActorNotFound{});
  return get_actor_rigid_body_at(*ball_actor_id, target_time, tolerance);
}

}  // namespace lumen_tally

namespace lumen_tally {

// Copies the body, so that at can notice a stored body that changed within the same frame index.
// Both neighbours are marked as not looked for, because they belong to the previous sample.
void RigidBodySampler::take(const FrameProcessor& p, ActorId actor, RigidBodySample stored) {
  processor_ = &p;
  actor_ = actor;
  frame_index_ = stored.frame_index;
  sample_ = *stored.body;
  taken_ = true;
  ahead_.kind = Neighbour::Kind::NotLooked;
  behind_.kind = Neighbour::Kind::NotLooked;
  // get_frame's own test: the frames are present and the index is in range.
  frame_found_ = p.replay != nullptr && p.replay->network_frames &&
                 stored.frame_index < p.replay->network_frames->frames.size();
  // taken_ is already set, so a repeated question about this sample answers null without taking it
  // again.
  if (!frame_found_) return;
  sample_time_ = p.replay->network_frames->frames[static_cast<std::size_t>(stored.frame_index)].time;
  here_ = p.normalize_rigid_body(sample_);
}

// Dereferences the attribute id and the frames unchecked; at tests both before it calls this.
void RigidBodySampler::look(Neighbour& n, const FrameProcessor& p, bool forward) {
  const ObjectId attribute = *p.ids.rigid_body_state;
  const auto& frames = p.replay->network_frames->frames;
  std::optional<AttributeUpdate> found;
  if (!p.rigid_body_updates) {
    found = scan_neighbour_update(frames, actor_, attribute, frame_index_, forward);
  } else if (forward) {
    // take leaves ahead_search_ alone, so samples asked in ascending frame order continue one
    // search instead of starting anew.
    found = p.rigid_body_updates->next_update(frames, actor_, attribute, frame_index_, ahead_search_);
  } else {
    found = p.rigid_body_updates->neighbour(frames, actor_, attribute, frame_index_, false);
  }
  if (!found) {
    n.kind = Neighbour::Kind::None;
    return;
  }
  const RigidBody* other = trovine::attribute_as<RigidBody>(found->update->attribute);
  if (other == nullptr) {
    n.kind = Neighbour::Kind::NotARigidBody;
    return;
  }
  n.kind = Neighbour::Kind::Found;
  n.time = frames[static_cast<std::size_t>(found->frame_index)].time;
  n.body = p.normalize_rigid_body(*other);
  // The path was filled for an earlier pair of bodies and must not be used with this one.
  n.path.reset();
}

// The pointer leads into the sampler itself (here_, a neighbour's body or answer_), so a later
// call may overwrite what it shows.
const RigidBody* RigidBodySampler::at(const FrameProcessor& p, ActorId actor, RigidBodySample stored,
                                      float target_time, float tolerance) {
  if (!taken_ || processor_ != &p || actor_ != actor || frame_index_ != stored.frame_index ||
      !(sample_ == *stored.body)) {
    take(p, actor, stored);
  }
  // The steps of rigid_body_at_sample, in its order, on the kept values.
  if (!frame_found_) return nullptr;
  const float d = target_time - sample_time_;
  if (std::fabs(d) <= tolerance) return &here_;
  if (!p.ids.rigid_body_state) return nullptr;
  const bool forward = d > 0.0f;
  Neighbour& n = forward ? ahead_ : behind_;
  // Each direction is searched at most once per taken sample, and only when a target lies on that
  // side.
  if (n.kind == Neighbour::Kind::NotLooked) look(n, p, forward);
  switch (n.kind) {
    case Neighbour::Kind::NotLooked:
    case Neighbour::Kind::NotARigidBody:
      return nullptr;
    case Neighbour::Kind::None:
      // extrapolate_rigid_body: the same step from the same frame time.
      answer_ = extrapolate_normalized_rigid_body(here_, d);
      return &answer_;
    case Neighbour::Kind::Found:
      break;
  }
  if (std::fabs(n.time - target_time) <= tolerance) return &n.body;
  Result<RigidBody> between = forward
                                   ? interpolate_rigid_body(here_, sample_time_, n.body, n.time, target_time, n.path)
                                   : interpolate_rigid_body(n.body, n.time, here_, sample_time_, target_time, n.path);
  if (!between) return nullptr;
  answer_ = std::move(*between);
  return &answer_;
}

}  // namespace lumen_tally
