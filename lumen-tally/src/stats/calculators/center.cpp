// The "center" node: the pending centering touch, tested against the ball
// on every frame of its window, and replaced by each new touch.

#include "stats/calculators/center.hpp"

#include <cmath>
#include <memory>
#include <utility>

#include "domain/vector_math.hpp"
#include "lumen_tally/stats/analysis_context.hpp"
#include "stats/calculators/live_play.hpp"
#include "stats/calculators/pass.hpp"
#include "stats/calculators/touch_state.hpp"
#include "lumen_tally/stats/frame_events.hpp"
#include "stats/frame_input/ball_frame_state.hpp"
#include "lumen_tally/stats/frame_input/frame_info.hpp"
#include "stats/node_inputs.hpp"
#include "stats/analysis_graph/node_output.hpp"

namespace lumen_tally {

namespace {

using CenterInputs = NodeInputs<FrameInfo, BallFrameState, TouchState, FrameEventsState, LivePlayState>;

// Mirrors y for the other team, so that larger values mean farther up the attacking end for both:
// for team 1 a ball at y = -3000 counts as 3000.
float attacking_y(const trovine::Vector3f& p, bool is_team_0) noexcept { return is_team_0 ? p.y : -p.y; }

// A shot record of the player for that team, or a goal the player scored (a
// goal without a scorer counts for every player of the scoring team).
bool has_shot_or_goal(const FrameEventsState& events, const trovine::PlayerId& player, bool is_team_0) noexcept {
  // Both the player and the team must match, so another player's shot does not count here.
  for (const PlayerStatEvent& stat : events.player_stat_events) {
    if (stat.kind == PlayerStatKind::Shot && stat.player == player && stat.is_team_0 == is_team_0) return true;
  }
  for (const GoalRecord& goal : events.goals) {
    if (goal.scorer ? *goal.scorer == player : goal.scoring_team_is_team_0 == is_team_0) return true;
  }
  return false;
}

// All conditions must hold together. Sideways positions are taken as absolute values, so the side
// does not matter and the ball may cross the middle: from x = -2500 to x = 500 it has narrowed by
// 2000. The travel limit uses the full distance, height included.
bool is_center(const PendingCenter& pending, const trovine::Vector3f& ball) noexcept {
  const float touch_abs_x = std::fabs(pending.ball_location.x);
  const float ball_abs_x = std::fabs(ball.x);
  return attacking_y(pending.ball_location, pending.is_team_0) >= kCenterMinTouchAttackingY &&
         attacking_y(ball, pending.is_team_0) >= kCenterMinBallAttackingY && ball_abs_x <= kCenterMaxBallAbsX &&
         touch_abs_x >= kCenterMinTouchAbsX && touch_abs_x - ball_abs_x >= kCenterMinNarrowing &&
         vec::distance(ball, pending.ball_location) >= kCenterMinTravel;
}

}  // namespace

std::span<const NodeOutput> CenterCalculator::outputs() const {
  static const std::array kOutputs{
      node_output("center", "CenterNode", "CenterCalculator", EventStreamDeclaration{0, 0.0f, "center"}, "center")};
  return kOutputs;
}

std::vector<NodeDependency> CenterCalculator::dependencies() const { return CenterInputs::dependencies(); }

Status CenterCalculator::evaluate(const AnalysisContext& context) {
  Result<CenterInputs::Values> inputs = CenterInputs::read(context, input_hints_);
  if (!inputs) return fail(std::move(inputs.error()));
  const auto& [info, ball, touches, frame_events, live_play] = *inputs;
  update_frame(info, ball, touches, frame_events, live_play);
  return {};
}

void CenterCalculator::update_frame(const FrameInfo& info, const BallFrameState& ball, const TouchState& touches,
                                    const FrameEventsState& frame_events, const LivePlayState& live_play) {
  // Outside live play the pending touch is dropped, and touches listed in the same frame are not
  // taken up.
  if (!live_play.is_live_play) {
    pending.reset();
    return;
  }
  // Without a ball the pending touch is kept but not tested. Its age goes on growing, because it
  // is measured from the frame time.
  if (!ball.ball) return;
  const trovine::Vector3f location = ball.ball->location;
  if (pending) {
    const float age = info.time - pending->time;
    // Tested before the centre itself, so a touch that led to a shot or goal is dropped even if
    // the ball has reached a centering position. An age equal to the window still counts; a
    // negative age leaves the touch pending without a test.
    if (has_shot_or_goal(frame_events, pending->player, pending->is_team_0) || age > kCenterWindowSeconds) {
      pending.reset();
    } else if (age >= 0.0f && is_center(*pending, location)) {
      CenterEvent event;
      event.time = info.time;
      event.frame = info.frame_number;
      event.player = pending->player;
      event.player_position = pending->player_position;
      event.is_team_0 = pending->is_team_0;
      event.start_time = pending->time;
      event.start_frame = pending->frame;
      event.duration = info.time - pending->time;
      event.start_ball_position = pending->ball_location;
      event.end_ball_position = location;
      event.ball_travel_distance = vec::distance(location, pending->ball_location);
      // Negative when the ball has moved back from the attacking end since the touch.
      event.ball_advance_distance =
          attacking_y(location, pending->is_team_0) - attacking_y(pending->ball_location, pending->is_team_0);
      // Positive toward the middle; is_center has already required the minimum narrowing.
      event.lateral_centering_distance = std::fabs(pending->ball_location.x) - std::fabs(location.x);
      events.push_back(std::move(event));
      // Uses up the touch, so it gives at most one event however long the ball stays in front of
      // the goal.
      pending.reset();
    }
  }
  // Comes after the test above, so the old touch is still measured against this frame's ball
  // before a new one replaces it. With several touches in a frame, the last in pass order decides
  // what stays pending.
  for (const TouchRecord* touch : touches_in_pass_order(touches.touches)) {
    // A touch without a known player, or by one with a shot or goal in this frame, also ends the
    // earlier pending touch.
    if (!touch->player || has_shot_or_goal(frame_events, *touch->player, touch->is_team_0)) {
      pending.reset();
      continue;
    }
    // The start position is the ball's location in this frame, so travel is counted from here and
    // the first test comes on a later frame.
    pending = PendingCenter{*touch->player, touch->player_position, touch->frame,
                            touch->time,    location,               touch->is_team_0};
  }
}

template <>
std::unique_ptr<AnalysisNode> make_provider_node<CenterCalculator>() {
  return std::make_unique<CenterCalculator>();
}

}  // namespace lumen_tally
