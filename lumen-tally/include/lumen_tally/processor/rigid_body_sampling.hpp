#pragma once
// Sampling an actor's rigid body from a stored sample that the caller has
// already found (FrameProcessor::get_actor_rigid_body_at looks it up first).

#include "lumen_tally/processor/frame_processor.hpp"

namespace lumen_tally {

// The actor's body at `target_time` from `stored`, the actor's current
// sample: exactly what get_actor_rigid_body_at answers once its lookup of
// the sample has succeeded.
Result<RigidBody> rigid_body_at_sample(const FrameProcessor& processor, ActorId actor, RigidBodySample stored,
                                       float target_time, float tolerance);

}  // namespace lumen_tally
