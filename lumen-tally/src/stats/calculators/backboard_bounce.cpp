// The "backboard_bounce_state" node: ball rebounds off the backboard that a
// team attacks, attributed to the touch that sent the ball there.
//
// The latest touch of live play is the candidate. It is dropped once its
// player lands on the ground or a wall; a rebound within the attribution
// window is seen as the ball, high and close to the backboard, turning from
// moving towards it to moving away, or as the same player touching it again
// at the backboard face.

#include "stats/calculators/backboard_bounce.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "domain/arena_dimensions.hpp"
#include "domain/vector_math.hpp"
#include "lumen_tally/stats/analysis_context.hpp"
#include "lumen_tally/stats/analysis_node.hpp"
#include "stats/calculators/live_play.hpp"
#include "stats/calculators/touch_geometry.hpp"
#include "stats/calculators/touch_state.hpp"
#include "stats/frame_input/ball_frame_state.hpp"
#include "lumen_tally/stats/frame_input/frame_info.hpp"
#include "lumen_tally/stats/frame_input/player_frame_state.hpp"
#include "stats/node_inputs.hpp"
#include "stats/analysis_graph/node_output.hpp"

namespace lumen_tally {

using trovine::Vector3f;

// Takes the lowest z of the eight hitbox corners after moving each into the world, so a tilted or
// overturned car is measured at the part that really hangs lowest.
std::optional<float> car_hitbox_world_box(const trovine::RigidBody& car, const CarHitbox& hitbox) noexcept {
  const trovine::Quaternion pitch = hitbox_pitch_rotation(hitbox);
  const trovine::Quaternion rotation = car_rotation_or_identity(car.rotation);
  const float hx = hitbox.length * 0.5f;
  const float hy = hitbox.width * 0.5f;
  const float hz = hitbox.height * 0.5f;
  std::optional<float> lowest;
  // The three low bits of the index pick the sign on each axis: corner 5 (binary 101) is +hx, -hy,
  // +hz.
  for (int corner = 0; corner < 8; ++corner) {
    Vector3f p{(corner & 1) ? hx : -hx, (corner & 2) ? hy : -hy, (corner & 4) ? hz : -hz};
    // The order matters: the hitbox is pitched about its own centre, then shifted by its offset in
    // the car's frame, and only then turned and moved with the car.
    p = rotate_by(pitch, p);
    p.x += hitbox.offset_x;
    p.z += hitbox.offset_z;
    p = vec::add(rotate_by(rotation, p), car.location);
    if (!vec::is_finite(p)) return std::nullopt;
    if (!lowest || p.z < *lowest) lowest = p.z;
  }
  return lowest;
}

namespace {

constexpr float kBounceGroundHeight = 20.0f;
constexpr float kHitboxGroundClearance = 5.0f;
constexpr float kCeilingClearance = 90.0f;

class BackboardBounceNode final : public MemberStateNode<BackboardBounceState> {
 public:
  std::span<const NodeOutput> outputs() const override {
    static const std::array kOutputs{
        node_output("backboard_bounce_state", "BackboardBounceStateNode", "BackboardBounceCalculator", std::nullopt, "backboard_bounce")};
    return kOutputs;
  }

  using Inputs = NodeInputs<FrameInfo, BallFrameState, PlayerFrameState, TouchState, LivePlayState>;

  std::vector<NodeDependency> dependencies() const override { return Inputs::dependencies(); }

  Status evaluate(const AnalysisContext& context) override {
    Result<Inputs::Values> inputs = Inputs::read(context, input_hints_);
    if (!inputs) return fail(std::move(inputs.error()));
    const auto& [info, ball, players, touch, live] = *inputs;
    update(info, ball.ball, players, touch, live.is_live_play);
    return {};
  }

 private:
  void update(const FrameInfo& info, const std::optional<trovine::RigidBody>& ball, const PlayerFrameState& players,
              const TouchState& touch, bool live) {
    // Cleared before the live check, so a stopped frame does not show the previous frame's rebound
    // again.
    state_.events.clear();
    std::optional<Vector3f> velocity;
    // A ball without a reported velocity counts as standing still, which meets neither the
    // approach nor the rebound limit. Without a ball the velocity stays empty, and the next frame
    // cannot detect a rebound.
    if (ball) velocity = ball->linear_velocity.value_or(Vector3f{});
    if (!live) {
      previous_velocity_ = velocity;
      candidate_.reset();
      last_bounce_.reset();
      state_.last_bounce.reset();
      return;
    }
    // Landing is checked before the rebound test, so a player who comes down in the same frame as
    // the rebound gets no credit.
    drop_grounded_candidate(players);
    if (rebounds(info, ball, velocity, touch)) {
      BackboardBounceEvent event{*candidate_->player, candidate_->player_position, info.frame_number, info.time,
                                 candidate_->is_team_0};
      // Copied before the move below, which may leave event without its contents.
      last_bounce_ = event;
      state_.events.push_back(std::move(event));
    }
    // Replaced only after the rebound test, which needs the older touch both to credit the rebound
    // and to compare it with the newest one. With no touch reported the candidate stays.
    if (const TouchRecord* latest = latest_touch(touch.touches)) candidate_ = *latest;
    previous_velocity_ = velocity;
    state_.last_bounce = last_bounce_;
  }

  void drop_grounded_candidate(const PlayerFrameState& players) {
    if (!candidate_ || !candidate_->player) return;
    for (const PlayerFrame& p : players.players) {
      if (p.player_id != *candidate_->player) continue;
      // The rigid body test must come first because car_on_surface dereferences it. A player
      // without one, or one not listed this frame, keeps the candidate.
      if (p.rigid_body && car_on_surface(p)) candidate_.reset();
      return;
    }
  }

  // A true result guarantees that candidate_ and its player are set, which update relies on when
  // it builds the event. The limits written as !(a >= b) also reject NaN.
  bool rebounds(const FrameInfo& info, const std::optional<trovine::RigidBody>& ball,
                const std::optional<Vector3f>& velocity, const TouchState& touch) const {
    if (!candidate_ || !candidate_->player || !ball || !previous_velocity_) return false;
    if (std::max(0.0f, info.time - candidate_->time) > kBackboardAttributionSeconds) return false;
    if (!(std::fabs(ball->location.x) <= arena::kSideWallX && ball->location.z >= kBackboardMinBallHeight)) {
      return false;
    }
    // Seen from the candidate's team, which attacks towards +y.
    const float side = candidate_->is_team_0 ? 1.0f : -1.0f;
    // For a team one touch with the ball at y = -4900, vy going from -600 to 300, side is -1: y
    // becomes 4900, the approach 600 and the current speed -300, so all three limits are met.
    const float y = ball->location.y * side;
    if (!(y >= kBackboardNearY)) return false;
    if (!(previous_velocity_->y * side >= kBackboardApproachSpeed)) return false;
    // The ball has not turned clearly away, so only a newer touch by the same player at the face
    // can still confirm the rebound.
    if (velocity->y * side <= kBackboardReboundSpeed) return true;
    const TouchRecord* latest = latest_touch(touch.touches);
    if (!latest || latest->is_team_0 != candidate_->is_team_0 || latest->player != candidate_->player) return false;
    if (!(y >= kBackboardFaceY)) return false;
    // Must be strictly newer, otherwise the candidate's own touch, if still the latest, would
    // confirm itself.
    return latest->frame > candidate_->frame || (latest->frame == candidate_->frame && latest->time > candidate_->time);
  }

  std::optional<TouchRecord> candidate_;
  // Kept across live frames and published each time, until a stoppage clears it.
  std::optional<BackboardBounceEvent> last_bounce_;
  std::optional<Vector3f> previous_velocity_;
};

}  // namespace

bool car_on_surface(const PlayerFrame& p) noexcept {
  const Vector3f& at = p.rigid_body->location;
  if (at.z <= kBounceGroundHeight) return true;
  const std::optional<float> lowest = car_hitbox_world_box(*p.rigid_body, p.car_hitbox);
  // An empty result, from a corner that is not finite, does not settle the matter; the wall and
  // ceiling tests below still decide.
  if (lowest && *lowest <= kHitboxGroundClearance) return true;
  if (car_is_on_wall(at)) return true;
  return arena::kCeilingZ - at.z <= kCeilingClearance;
}

template <>
std::unique_ptr<AnalysisNode> make_provider_node<BackboardBounceState>() {
  return std::make_unique<BackboardBounceNode>();
}

}  // namespace lumen_tally
