// The "one_timer" node: each new pass of the current frame, tested on the
// ball's speed, its alignment with the opponent goal and its straight-line
// course through the goal mouth.

#include "stats/calculators/one_timer.hpp"

#include <cmath>
#include <limits>
#include <memory>
#include <utility>

#include "domain/arena_dimensions.hpp"
#include "lumen_tally/stats/analysis_context.hpp"
#include "stats/calculators/live_play.hpp"
#include "stats/calculators/pass.hpp"
#include "stats/frame_input/ball_frame_state.hpp"
#include "lumen_tally/stats/frame_input/frame_info.hpp"
#include "stats/node_inputs.hpp"
#include "stats/analysis_graph/node_output.hpp"
#include "touch_frame.hpp"

namespace lumen_tally {

namespace {

using OneTimerInputs = NodeInputs<FrameInfo, BallFrameState, PassCalculator, LivePlayState>;

// The one-timer's speed and alignment, or nothing when the pass's receiving
// touch does not send the ball at the goal.
struct OneTimerShot {
  // Length of the full 3D velocity, so vertical motion counts towards the minimum speed.
  float speed = 0;
  float alignment = 0;
};

// Runs its tests in turn and returns nothing at the first that fails: speed, alignment, time to
// the goal line, then the crossing point. Each comparison is written as a negated pass condition,
// so a NaN fails it. A ball without a velocity is read as motionless and fails the speed test.
std::optional<OneTimerShot> one_timer_shot(const trovine::RigidBody& ball, bool is_team_0) {
  const trovine::Vector3f v = ball.linear_velocity.value_or(trovine::Vector3f{});
  const float speed = vec::length(v);
  if (!(speed >= kOneTimerMinBallSpeed)) return std::nullopt;
  const trovine::Vector3f& b = ball.location;
  const float goal_y = is_team_0 ? arena::kGoalLineY : -arena::kGoalLineY;
  // The goal centre lies at x = 0, and z is left out. Climb therefore lowers the cosine: straight
  // ahead of goal, velocity (0, 1000, 1000) gives 0.71 and passes, while (0, 1000, 1200) gives
  // 0.64 and fails.
  const trovine::Vector3f to_goal = unit_or_zero(trovine::Vector3f{-b.x, goal_y - b.y, 0.0f});
  const trovine::Vector3f direction = unit_or_zero(v);
  // Keeps the division by v.y below away from zero.
  if (!(std::fabs(v.y) > std::numeric_limits<float>::epsilon())) return std::nullopt;
  const float alignment = vec::dot(to_goal, direction);
  if (!(alignment >= kOneTimerMinGoalAlignment)) return std::nullopt;
  // Negative when the ball moves away from the goal line. A ball 3000 short of it with 1500 along
  // y arrives in 2 s; at 700 it would need about 4.3 s and is refused.
  const float t = (goal_y - b.y) / v.y;
  if (!std::isfinite(t) || !(t >= 0.0f) || !(t <= kOneTimerMaxSecondsToGoalLine)) return std::nullopt;
  // Height and side offset at the crossing, extrapolated without gravity or bounces.
  const float z = b.z + v.z * t;
  const float x = b.x + v.x * t;
  if (!(z >= kGoalMouthLow && z <= kGoalMouthHigh) || !(std::fabs(x) <= kGoalMouthHalfWidth)) return std::nullopt;
  return OneTimerShot{speed, alignment};
}

}  // namespace

std::span<const NodeOutput> OneTimerCalculator::outputs() const {
  static const std::array kOutputs{
      node_output("one_timer", "OneTimerNode", "OneTimerCalculator", EventStreamDeclaration{0, 0.0f, "one_timer"}, "one_timer")};
  return kOutputs;
}

std::vector<NodeDependency> OneTimerCalculator::dependencies() const { return OneTimerInputs::dependencies(); }

Status OneTimerCalculator::evaluate(const AnalysisContext& context) {
  Result<OneTimerInputs::Values> inputs = OneTimerInputs::read(context, input_hints_);
  if (!inputs) return fail(std::move(inputs.error()));
  const auto& [info, ball, pass, live_play] = *inputs;
  update_frame(info, ball, pass.events, live_play);
  return {};
}

void OneTimerCalculator::update_frame(const FrameInfo& info, const BallFrameState& ball,
                                      std::span<const PassEvent> passes, const LivePlayState& live_play) {
  const std::uint64_t length = passes.size();
  const std::uint64_t start = examined_passes < length ? examined_passes : length;
  // Advanced before the early return, so passes that arrive in a frame without live play or a ball
  // are skipped for good and not tested later against another frame's ball.
  examined_passes = length;
  if (!live_play.is_live_play || !ball.ball) return;
  for (std::uint64_t i = start; i < length; ++i) {
    const PassEvent& pass = passes[static_cast<std::size_t>(i)];
    // The receiving touch must belong to this frame, because the velocity tested is this frame's.
    if (pass.frame != info.frame_number) continue;
    // Passes off the backboard are left out; a fifty-fifty pass without a rebound still qualifies.
    if (pass.pass_kind == PassKind::Backboard || pass.pass_kind == PassKind::FiftyFiftyBackboard) continue;
    const std::optional<OneTimerShot> shot = one_timer_shot(*ball.ball, pass.is_team_0);
    if (!shot) continue;
    // Positional initialisation: the arguments must follow the field order of OneTimerEvent.
    events.push_back(OneTimerEvent{pass.time, pass.frame, pass.receiver, pass.receiver_position, pass.passer,
                                   pass.passer_position, pass.is_team_0, pass.start_time, pass.start_frame,
                                   pass.duration, pass.ball_travel_distance, pass.ball_advance_distance, shot->speed,
                                   shot->alignment});
  }
}

template <>
std::unique_ptr<AnalysisNode> make_provider_node<OneTimerCalculator>() {
  return std::make_unique<OneTimerCalculator>();
}

}  // namespace lumen_tally
