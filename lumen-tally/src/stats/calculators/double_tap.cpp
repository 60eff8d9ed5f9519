// The "double_tap" node: arming on attributed backboard hits, cancelling on
// a surface contact, and resolving at the frame's latest touch.

#include "stats/calculators/double_tap.hpp"

#include <cmath>
#include <memory>
#include <utility>

#include "goal_mouth.hpp"
#include "domain/arena_dimensions.hpp"
#include "lumen_tally/stats/analysis_context.hpp"
#include "stats/calculators/backboard_bounce.hpp"
#include "stats/calculators/live_play.hpp"
#include "stats/calculators/mechanic_motion.hpp"
#include "stats/calculators/touch_geometry.hpp"
#include "stats/calculators/touch_state.hpp"
#include "stats/frame_input/ball_frame_state.hpp"
#include "lumen_tally/stats/frame_input/player_frame_state.hpp"
#include "stats/node_inputs.hpp"
#include "lumen_tally/stats/state_ids/frame_info.hpp"
#include "stats/analysis_graph/node_output.hpp"

namespace lumen_tally {

namespace {

using DoubleTapInputs = NodeInputs<FrameInfo, BallFrameState, PlayerFrameState, TouchState, BackboardBounceState, LivePlayState>;

// Compared with the squared speed, so the cut is at about 0.00035 units per second: in practice it
// only rules out a ball that stands still.
constexpr float kMinSquaredSpeed = 1.1920929e-7f;

// The hit comes after the touch: a later frame, or the same frame and a
// later time.
bool hit_after_touch(const PendingDoubleTap& entry, const TouchRecord& touch) noexcept {
  // The frame number decides first and the time only breaks a tie. A hit with the touch's exact
  // frame and time is not after it, so that touch can resolve the hit.
  if (entry.backboard_frame != touch.frame) return entry.backboard_frame > touch.frame;
  return entry.backboard_time > touch.time;
}

}  // namespace

// Solves for the moment the ball's y reaches the attacked goal line and checks x and z there,
// without gravity, bounces or ball radius. A ball 2000 units short of the line at 1000 units per
// second gives t = 2, and x and z are carried on for 2 seconds.
bool double_tap_trajectory_on_target(const trovine::RigidBody& ball, bool team_zero_attacks) noexcept {
  const trovine::Vector3f& p = ball.location;
  const trovine::Vector3f v = ball.linear_velocity.value_or(trovine::Vector3f{});
  const float goal_y = team_zero_attacks ? arena::kGoalLineY : -arena::kGoalLineY;
  const float t = (goal_y - p.y) / v.y;
  // A v.y of zero makes the quotient infinite or NaN, and a negative t means the ball moves away
  // from this goal line. Both end here, before t is used.
  if (!std::isfinite(t) || t < 0.0f) return false;
  const float z = p.z + v.z * t;
  const float x = p.x + v.x * t;
  return z >= kGoalMouthLow && z <= kGoalMouthHigh && std::fabs(x) <= kGoalMouthHalfWidth;
}

std::span<const NodeOutput> DoubleTapCalculator::outputs() const {
  static const std::array kOutputs{
      node_output("double_tap", "DoubleTapNode", "DoubleTapCalculator", EventStreamDeclaration{0, 0.0f, "double_tap"}, "double_tap")};
  return kOutputs;
}

std::vector<NodeDependency> DoubleTapCalculator::dependencies() const { return DoubleTapInputs::dependencies(); }

Status DoubleTapCalculator::evaluate(const AnalysisContext& context) {
  Result<DoubleTapInputs::Values> inputs = DoubleTapInputs::read(context, input_hints_);
  if (!inputs) return fail(std::move(inputs.error()));
  const auto& [info, ball, players, touches, bounces, live] = *inputs;
  update_frame(ball, players, touches, bounces, live.is_live_play);
  return {};
}

void DoubleTapCalculator::update_frame(const BallFrameState& ball, const PlayerFrameState& players,
                                       const TouchState& touches, const BackboardBounceState& bounces, bool live) {
  // Clearing comes before arming, so it drops only hits armed in earlier frames.
  if (!live) pending.clear();
  for (const BackboardBounceEvent& bounce : bounces.events) {
    // A hit without a reported position still arms; one at exactly the ground height does not.
    if (bounce.player_position && bounce.player_position->z <= kDoubleTapGroundHeight) continue;
    // A newer hit of the same player replaces the older one, so the follow-up is measured from the
    // latest hit.
    pending.insert_or_assign(bounce.player,
                             PendingDoubleTap{bounce.player, bounce.frame, bounce.time, bounce.is_team_0});
  }
  if (pending.empty()) return;
  // Landing is checked before the touch, so a player on a surface in this frame loses the hit even
  // if the same frame holds a matching touch.
  cancel_landed(players);
  if (pending.empty() || touches.touches.empty()) return;
  const TouchRecord* touch = latest_touch(touches.touches);
  if (touch != nullptr) resolve(*touch, ball);
}

void DoubleTapCalculator::cancel_landed(const PlayerFrameState& players) {
  std::erase_if(pending, [&](const auto& entry) {
    // A player who is missing from the frame or has no rigid body keeps the armed hit, since
    // nothing shows a landing.
    const PlayerFrame* player = find_player_frame(players, entry.first);
    return player != nullptr && player->rigid_body && car_on_surface(*player);
  });
}

void DoubleTapCalculator::resolve(const TouchRecord& touch, const BallFrameState& ball) {
  const bool moving = ball.ball && [&] {
    const trovine::Vector3f v = ball.ball->linear_velocity.value_or(trovine::Vector3f{});
    return v.x * v.x + v.y * v.y + v.z * v.z > kMinSquaredSpeed;
  }();
  // The goal is chosen by the touching team, and the result is shared by all entries in the loop.
  const bool on_target = ball.ball && double_tap_trajectory_on_target(*ball.ball, touch.is_team_0);
  for (auto it = pending.begin(); it != pending.end();) {
    const PendingDoubleTap& entry = it->second;
    if (hit_after_touch(entry, touch)) {
      ++it;
      continue;
    }
    const bool matched = touch.player && touch.is_team_0 == entry.is_team_0 && moving && on_target &&
                         *touch.player == entry.player;
    if (matched) {
      events.push_back(DoubleTapEvent{touch.time, touch.frame, entry.player, touch.player_position, entry.is_team_0,
                                      entry.backboard_time, entry.backboard_frame});
    }
    // A touch at or after the hit uses it up whether or not it matched. The event is pushed first
    // because entry refers into the map element erased here.
    it = pending.erase(it);
  }
}

template <>
std::unique_ptr<AnalysisNode> make_provider_node<DoubleTapCalculator>() {
  return std::make_unique<DoubleTapCalculator>();
}

}  // namespace lumen_tally
