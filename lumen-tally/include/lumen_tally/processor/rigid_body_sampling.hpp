#pragma once
// Sampling an actor's rigid body from a stored sample that the caller has
// already found (FrameProcessor::get_actor_rigid_body_at looks it up first).

#include <cstdint>
#include <optional>

#include "lumen_tally/processor/frame_processor.hpp"
#include "lumen_tally/processor/update_cursor.hpp"

namespace lumen_tally {

// The actor's body at `target_time` from `stored`, the actor's current
// sample: exactly what get_actor_rigid_body_at answers once its lookup of
// the sample has succeeded.
Result<RigidBody> rigid_body_at_sample(const FrameProcessor& processor, ActorId actor, RigidBodySample stored,
                                       float target_time, float tolerance);

// rigid_body_at_sample for one actor asked again at every frame. A sample
// usually stands for a few frames, and all that follows from it alone (its
// frame's time, its normalised body, the neighbouring update each way and
// that update's normalised body) is kept until the sample changes, so a
// frame costs only the interpolation itself. Answers exactly as
// rigid_body_at_sample, with null for its failures. A sampler belongs to the
// walk of one processor: it keeps places in that processor's update index.
class RigidBodySampler {
 public:
  // The body at `target_time`, or null where rigid_body_at_sample fails. The
  // pointee stays valid until the next call.
  const RigidBody* at(const FrameProcessor& processor, ActorId actor, RigidBodySample stored, float target_time,
                      float tolerance);

 private:
  // The neighbouring update in one direction, looked up on first need.
  struct Neighbour {
    enum class Kind : std::uint8_t { NotLooked, None, NotARigidBody, Found };
    Kind kind = Kind::NotLooked;
    float time = 0.0f;
    RigidBody body;  // normalised
    // The rotations' path of the interpolations towards it, once made.
    std::optional<SlerpPath> path;
  };
  void take(const FrameProcessor& processor, ActorId actor, RigidBodySample stored);
  void look(Neighbour& neighbour, const FrameProcessor& processor, bool forward);

  // The sample the rest describes: the processor, the actor, the sample's
  // frame and a copy of its body (a record assigned in place keeps its
  // address, so the address alone would not tell a new value).
  const FrameProcessor* processor_ = nullptr;
  ActorId actor_;
  std::uint64_t frame_index_ = 0;
  RigidBody sample_;
  bool taken_ = false;
  // Whether the sample's frame exists, its time, and the normalised sample.
  bool frame_found_ = false;
  float sample_time_ = 0.0f;
  RigidBody here_;
  Neighbour ahead_;
  Neighbour behind_;
  // The actor's forward searches, kept across samples: the next sample is
  // usually the update the last search found.
  AttributeUpdateCursor ahead_search_;

  RigidBody answer_;
};

}  // namespace lumen_tally
