// The processor side of a shot's details: the ball's and the shooter's car
// state at the shot frame, handed to the ball-flight prediction.

#include "lumen_tally/processor/ball_flight.hpp"
#include "lumen_tally/processor/frame_processor.hpp"
#include "lumen_tally/processor/match_counters.hpp"

namespace lumen_tally {

std::optional<ShotDetails> build_shot_details(const FrameProcessor& p, const PlayerId& shooter,
                                              bool shooter_is_team_0, float time) {
  Result<RigidBody> ball = p.get_ball_rigid_body_at(time, 0.0f);
  if (!ball) return std::nullopt;
  std::optional<RigidBody> car_body;
  if (Result<ActorId> car = p.get_car_actor_id(shooter)) {
    if (Result<RigidBody> body = p.get_actor_rigid_body_at(*car, time, 0.0f)) car_body = std::move(*body);
  }
  return shot_details_from_states(*ball, car_body, shooter_is_team_0);
}

}  // namespace lumen_tally
