// The "ceiling_shot" node: ceiling contacts, the touches that follow them
// and their score.

#include "stats/calculators/ceiling_shot.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

#include "domain/arena_dimensions.hpp"
#include "domain/vector_math.hpp"
#include "lumen_tally/stats/analysis_context.hpp"
#include "stats/calculators/live_play.hpp"
#include "stats/calculators/mechanic_motion.hpp"
#include "stats/calculators/touch_geometry.hpp"
#include "stats/calculators/touch_state.hpp"
#include "stats/frame_input/ball_frame_state.hpp"
#include "lumen_tally/stats/frame_input/frame_info.hpp"
#include "lumen_tally/stats/frame_input/player_frame_state.hpp"
#include "stats/node_inputs.hpp"
#include "stats/analysis_graph/node_output.hpp"

namespace lumen_tally {

namespace {

using CeilingShotInputs = NodeInputs<FrameInfo, BallFrameState, PlayerFrameState, TouchState, LivePlayState>;

using trovine::Vector3f;

constexpr float kContactReach = 90.0f;
// About the cosine of 44 degrees, the largest tilt from wheels flat on the ceiling that still
// counts as contact.
constexpr float kMinRoofAlignment = 0.72f;
constexpr float kMinBallHeight = 220.0f;
constexpr float kMinCarHeight = 260.0f;
// Larger than kContactReach, so a car still within contact range of the ceiling cannot score a
// shot.
constexpr float kMinSeparation = 120.0f;
constexpr float kMaxLocalHeight = 240.0f;
constexpr float kMinLocalForward = -120.0f;
constexpr float kMaxLocalSide = 260.0f;
constexpr float kMinForwardAlignment = 0.12f;
constexpr float kMinApproachSpeed = 90.0f;
constexpr float kMinSpeedChange = 120.0f;
constexpr float kMinSquaredDistance = 1.1920929e-7f;

}  // namespace

// A weighted sum whose weights add up to 1, so the score stays within 0 and 1. Each factor rises
// linearly over its own range, except time, which is inverted so that a quick touch scores more:
// 0.6 s after contact gives t = 0.4 and adds 0.2 * 0.6 = 0.12. A touch that barely meets the
// minimum of every other factor reaches only about 0.21 even at once after contact, well under the
// recording limit.
float ceiling_shot_confidence(const CeilingShotFactors& f) noexcept {
  const float t = clamp_unit((f.time_since_contact - 0.1f) / 1.25f);
  const float r = clamp_unit((f.roof_alignment - 0.72f) / 0.26f);
  const float s = clamp_unit((f.separation - 140.0f) / 380.0f);
  const float h = clamp_unit((f.height - 220.0f) / 680.0f);
  const float g = clamp_unit((f.forward_alignment - 0.12f) / 0.8f);
  const float p = clamp_unit((f.approach_speed - 90.0f) / 810.0f);
  const float i = clamp_unit((f.ball_speed_change - 120.0f) / 780.0f);
  return 0.2f * (1.0f - t) + 0.1f * r + 0.15f * s + 0.12f * h + 0.17f * g + 0.16f * p + 0.1f * i;
}

std::span<const NodeOutput> CeilingShotCalculator::outputs() const {
  // Static because the returned span only points at the array, which must outlive the call.
  static const std::array kOutputs{
      node_output("ceiling_shot", "CeilingShotNode", "CeilingShotCalculator", EventStreamDeclaration{0, 0.0f, "ceiling_shot"}, "ceiling_shot")};
  return kOutputs;
}

std::vector<NodeDependency> CeilingShotCalculator::dependencies() const { return CeilingShotInputs::dependencies(); }

Status CeilingShotCalculator::evaluate(const AnalysisContext& context) {
  Result<CeilingShotInputs::Values> inputs = CeilingShotInputs::read(context, input_hints_);
  // A failed read returns before any state is touched.
  if (!inputs) return fail(std::move(inputs.error()));
  const auto& [info, ball, players, touches, live] = *inputs;
  update_frame(info, ball, players, touches, live.is_live_play);
  return {};
}

void CeilingShotCalculator::update_frame(const FrameInfo& info, const BallFrameState& ball,
                                         const PlayerFrameState& players, const TouchState& touches, bool live) {
  // Contacts do not carry over a break in live play. The ball velocity at the end is stored either
  // way, so the first live frame has a previous value to compare with.
  if (!live) {
    ceiling_contacts.clear();
  } else {
    // Expired contacts go before any touch is matched. One exactly as old as the window is kept.
    std::erase_if(ceiling_contacts, [&](const auto& entry) {
      return info.time - entry.second.time > kCeilingShotContactWindow;
    });
    if (!ceiling_contacts.empty()) {
      // One value for the whole frame, shared by all its touches, and worked out only when some
      // contact is left to match.
      const float speed_change = gravity_corrected_speed_change(ball.ball, previous_ball_velocity, info.dt);
      for (const TouchRecord& touch : touches.touches) {
        if (touch.player) match_touch(touch, ball, players, speed_change);
      }
    }
    // Runs after the matching, so touches are paired with contacts from earlier frames and not
    // with one that this frame would write over them.
    record_contacts(info, players);
  }
  // Has to come last: the speed change above compares the ball with the velocity of the frame
  // before.
  previous_ball_velocity = remembered_ball_velocity(ball.ball);
}

// Passes one touch through a chain of tests, each leaving without a record, and appends an event
// only if the score is high enough too. The player must be listed in this frame, have a rigid body
// and hold a remembered contact.
void CeilingShotCalculator::match_touch(const TouchRecord& touch, const BallFrameState& ball,
                                        const PlayerFrameState& players, float speed_change) {
  const PlayerFrame* player = find_player_frame(players, *touch.player);
  const auto contact_it = ceiling_contacts.find(*touch.player);
  if (player == nullptr || contact_it == ceiling_contacts.end()) return;
  const CeilingContact& contact = contact_it->second;
  if (!ball.ball || !player->rigid_body) return;
  const trovine::RigidBody& car = *player->rigid_body;
  const Vector3f& car_at = car.location;
  const Vector3f& ball_at = ball.ball->location;
  // Measured to the touch's own time, not the frame's, so the window is tested again below, and a
  // touch earlier than the contact is refused.
  const float since_contact = touch.time - contact.time;
  const float separation = arena::kCeilingZ - car_at.z;
  // Written as a negated conjunction so that a NaN in any of the values fails the test instead of
  // slipping past it.
  if (!(ball_at.z >= kMinBallHeight && car_at.z >= kMinCarHeight && since_contact >= 0.0f &&
        since_contact <= kCeilingShotContactWindow && separation >= kMinSeparation)) {
    return;
  }
  const Vector3f d = vec::sub(ball_at, car_at);
  // With the ball and car centres practically on one spot there is no direction to measure
  // alignment or approach along.
  if (!(vec::length_squared(d) > kMinSquaredDistance)) return;
  // Turns the world offset into the car's frame, so that the limits on x, y and z apply to the
  // car's own nose, side and roof directions.
  const Vector3f local = rotate_by_inverse(car_rotation_or_identity(car.rotation), d);
  if (!(std::fabs(local.z) <= kMaxLocalHeight && local.x >= kMinLocalForward && std::fabs(local.y) <= kMaxLocalSide)) {
    return;
  }
  const Vector3f direction = unit_or_zero(d);
  const float forward = vec::dot(direction, car_forward_axis(car));
  if (!(forward >= kMinForwardAlignment)) return;
  // The car's speed along the line to the ball; the ball's own motion does not enter. A missing
  // velocity counts as zero and so fails the minimum.
  const float approach = vec::dot(direction, car.linear_velocity.value_or(Vector3f{}));
  if (!(approach >= kMinApproachSpeed) || !(speed_change >= kMinSpeedChange)) return;
  const float confidence = ceiling_shot_confidence(
      CeilingShotFactors{since_contact, contact.roof_alignment, separation, std::max(car_at.z, ball_at.z), forward,
                         approach, speed_change});
  if (!(confidence >= kCeilingShotMinConfidence)) return;
  CeilingShotEvent event;
  event.time = touch.time;
  event.frame = touch.frame;
  event.player = player->player_id;
  event.player_position = car_at;
  event.is_team_0 = player->is_team_0;
  event.ceiling_contact_time = contact.time;
  event.ceiling_contact_frame = contact.frame;
  event.time_since_ceiling_contact = since_contact;
  event.ceiling_contact_position = contact.position;
  event.touch_position = ball_at;
  event.local_ball_position = local;
  event.separation_from_ceiling = separation;
  // The alignment at the contact, not at the touch, when the car may have turned.
  event.roof_alignment = contact.roof_alignment;
  event.forward_alignment = forward;
  event.forward_approach_speed = approach;
  event.ball_speed_change = speed_change;
  event.confidence = confidence;
  events.push_back(std::move(event));
}

void CeilingShotCalculator::record_contacts(const FrameInfo& info, const PlayerFrameState& players) {
  for (const PlayerFrame& player : players.players) {
    if (!player.rigid_body) continue;
    const float below = arena::kCeilingZ - player.rigid_body->location.z;
    // Refuses a position above the ceiling plane as well as one too far below it.
    if (!(below >= 0.0f && below <= kContactReach)) continue;
    const float roof = -car_up_axis(*player.rigid_body).z;
    if (!(roof >= kMinRoofAlignment)) continue;
    // Each further frame at the ceiling overwrites the last, so the time since contact runs from
    // the latest qualifying frame, not from the first.
    ceiling_contacts.insert_or_assign(player.player_id,
                                      CeilingContact{info.frame_number, info.time, player.rigid_body->location, roof});
  }
}

template <>
std::unique_ptr<AnalysisNode> make_provider_node<CeilingShotCalculator>() {
  return std::make_unique<CeilingShotCalculator>();
}

}  // namespace lumen_tally
