// The "ball_carry" and "air_dribble" nodes: carries taken from the finished
// control spans, and air dribbles chained from one player's touches.

#include "stats/calculators/ball_carry.hpp"

#include <cmath>
#include <memory>
#include <utility>

#include "domain/vector_math.hpp"
#include "lumen_tally/stats/analysis_context.hpp"
#include "stats/calculators/live_play.hpp"
#include "stats/calculators/touch.hpp"
#include "stats/frame_input/ball_frame_state.hpp"
#include "lumen_tally/stats/frame_input/frame_info.hpp"
#include "stats/node_inputs.hpp"
#include "lumen_tally/stats/state_ids/player_frame_state.hpp"
#include "stats/analysis_graph/node_output.hpp"

namespace lumen_tally {

namespace {

using BallCarryCalculatorInputs = NodeInputs<ContinuousBallControlState>;
using AirDribbleCalculatorInputs =
    NodeInputs<FrameInfo, BallFrameState, PlayerFrameState, LivePlayState, TouchCalculator>;

float horizontal_gap(const trovine::Vector3f& a, const trovine::Vector3f& b) noexcept {
  const float dx = a.x - b.x;
  const float dy = a.y - b.y;
  return std::sqrt(dx * dx + dy * dy);
}

// Both the surface tag and the ball's height must agree; a touch without a ball position is never
// an air touch.
bool is_air_touch(const TouchEvent& touch) {
  const std::optional<std::string_view> surface = touch_tag_value(touch, "surface");
  return surface && *surface == "air" && touch.ball_position && touch.ball_position->z >= kAirDribbleAirHeight;
}

}  // namespace

std::string_view ball_carry_kind_text(BallCarryKind kind) noexcept {
  return kind == BallCarryKind::AirDribble ? "air_dribble" : "carry";
}

std::string_view air_dribble_origin_text(AirDribbleOrigin origin) noexcept {
  return origin == AirDribbleOrigin::WallToAir ? "wall_to_air" : "ground_to_air";
}

// Height and nearness to a wall are both needed: a car at x = 3300 and z = 150 gives WallToAir,
// while the same car at z = 100 gives GroundToAir.
AirDribbleOrigin air_dribble_origin_of(const trovine::Vector3f& car) noexcept {
  const bool near_wall = std::fabs(car.x) >= kAirDribbleWallAbsX || std::fabs(car.y) >= kAirDribbleWallAbsY;
  return car.z >= kAirDribbleWallMinHeight && near_wall ? AirDribbleOrigin::WallToAir : AirDribbleOrigin::GroundToAir;
}

// ---- Ball carry

std::span<const NodeOutput> BallCarryCalculator::outputs() const {
  static const std::array kOutputs{
      node_output("ball_carry", "BallCarryNode", "BallCarryCalculator", EventStreamDeclaration{0, 0.0f, "ball_carry"}, "ball_carry")};
  return kOutputs;
}

std::vector<NodeDependency> BallCarryCalculator::dependencies() const {
  return BallCarryCalculatorInputs::dependencies();
}

Status BallCarryCalculator::evaluate(const AnalysisContext& context) {
  Result<BallCarryCalculatorInputs::Values> inputs = BallCarryCalculatorInputs::read(context, input_hints_);
  if (!inputs) return fail(std::move(inputs.error()));
  const auto& [control] = *inputs;
  take_spans(control);
  return {};
}

// Running evaluate again is harmless for spans already copied, because taken_spans makes it start
// behind them.
Status BallCarryCalculator::finish(const AnalysisContext& context) { return evaluate(context); }

// taken_spans is a cursor into the control state's list: with 2 taken and 4 listed, spans 2 and 3
// are copied and the cursor moves to 4. This relies on the list growing only at its end.
void BallCarryCalculator::take_spans(const ContinuousBallControlState& control) {
  const std::uint64_t length = control.spans.size();
  for (std::uint64_t i = taken_spans; i < length; ++i) {
    BallCarryEvent event = control.spans[static_cast<std::size_t>(i)];
    // The record is shared with air dribbles, so the kind is set and the origin cleared to make
    // each copy a plain carry.
    event.kind = BallCarryKind::Carry;
    event.air_dribble_origin.reset();
    events.push_back(std::move(event));
  }
  if (length > taken_spans) taken_spans = length;
}

// ---- Air dribble

std::span<const NodeOutput> AirDribbleCalculator::outputs() const {
  static const std::array kOutputs{
      node_output("air_dribble", "AirDribbleNode", "AirDribbleCalculator", EventStreamDeclaration{0, 4.0f, "air_dribble"}, "ball_carry")};
  return kOutputs;
}

std::vector<NodeDependency> AirDribbleCalculator::dependencies() const {
  return AirDribbleCalculatorInputs::dependencies();
}

Status AirDribbleCalculator::evaluate(const AnalysisContext& context) {
  Result<AirDribbleCalculatorInputs::Values> inputs = AirDribbleCalculatorInputs::read(context, input_hints_);
  if (!inputs) return fail(std::move(inputs.error()));
  const auto& [info, ball, players, live_play, touch] = *inputs;
  update_frame(info.frame_number, ball.ball, live_play.is_live_play, touch.events);
  return {};
}

Status AirDribbleCalculator::finish(const AnalysisContext&) {
  close_sequence();
  return {};
}

// Works in a fixed order: a stoppage ends the sequence, then the ball's height is applied, then
// the touches that are due are taken. A touch is therefore judged with this frame's ball height
// already counted.
void AirDribbleCalculator::update_frame(std::uint64_t frame_number, const std::optional<trovine::RigidBody>& ball,
                                        bool live, std::span<const TouchEvent> touches) {
  if (!live) {
    close_sequence();
    // Touches listed up to a stoppage are skipped for good, so they cannot start or extend a
    // sequence once play resumes.
    consumed_touches = touches.size();
    return;
  }
  if (active && ball) {
    active->lowest_ball_height = std::fmin(active->lowest_ball_height, ball->location.z);
    // Before the first air touch the ball may still be low, as in a start from the ground. After
    // it, a ball under 300 ends the sequence at once, and a touch in the same frame can only begin
    // a new one.
    if (active->air_touch_count >= 1 && ball->location.z < kAirDribbleAirHeight) close_sequence();
  }
  while (consumed_touches < touches.size()) {
    const TouchEvent& touch = touches[static_cast<std::size_t>(consumed_touches)];
    // Touches of later frames wait for their own frame. Stopping at the first of them assumes the
    // list is ordered by frame.
    if (touch.frame > frame_number) break;
    take_touch(touch);
    ++consumed_touches;
  }
}

void AirDribbleCalculator::take_touch(const TouchEvent& touch) {
  const bool has_positions = touch.player_position.has_value() && touch.ball_position.has_value();
  // The chain goes on for the same player and team when the gap is at most 3 seconds and the ball
  // stayed above 110 since the last touch. A lowest height of exactly 110 breaks it; one still at
  // infinity, with no ball seen in between, does not.
  const bool continues = active && active->player == touch.player && active->is_team_0 == touch.is_team_0 &&
                         touch.time - active->last_time <= kAirDribbleMaxTouchGapSeconds &&
                         active->lowest_ball_height > kAirDribbleMinBallHeight;
  if (continues && has_positions) {
    const trovine::Vector3f& car = *touch.player_position;
    const trovine::Vector3f& ball = *touch.ball_position;
    // The path is summed from touch to touch, not frame by frame, so detours of the car between
    // two touches are not counted.
    active->path_distance += vec::distance(active->last_position, car);
    active->horizontal_gap_sum += horizontal_gap(car, ball);
    active->vertical_gap_sum += ball.z - car.z;
    active->last_position = car;
    active->last_time = touch.time;
    active->last_frame = touch.frame;
    active->touch_count += 1;
    if (is_air_touch(touch)) active->air_touch_count += 1;
    // Starts the measurement afresh, so the next touch is judged only by how low the ball sinks
    // after this one.
    active->lowest_ball_height = std::numeric_limits<float>::infinity();
    return;
  }
  // Must run before active is overwritten below, or a finished sequence would be lost without
  // being tested. It does nothing when no sequence is active.
  close_sequence();
  // A touch that would have continued the chain but lacks a position ends it and starts nothing. A
  // touch by another player, or one too late, starts a new sequence if it has both positions.
  if (continues || !has_positions) return;
  const trovine::Vector3f& car = *touch.player_position;
  const trovine::Vector3f& ball = *touch.ball_position;
  AirDribbleSequence sequence;
  sequence.player = touch.player;
  sequence.is_team_0 = touch.is_team_0;
  sequence.first_frame = sequence.last_frame = touch.frame;
  sequence.first_time = sequence.last_time = touch.time;
  sequence.first_position = sequence.last_position = car;
  sequence.horizontal_gap_sum = horizontal_gap(car, ball);
  sequence.vertical_gap_sum = ball.z - car.z;
  sequence.touch_count = 1;
  sequence.air_touch_count = is_air_touch(touch) ? 1 : 0;
  active = std::move(sequence);
}

void AirDribbleCalculator::close_sequence() {
  if (!active) return;
  const AirDribbleSequence s = std::move(*active);
  // Emptied before the tests, so a sequence that fails them is discarded too and a repeated call
  // cannot report it twice.
  active.reset();
  const float duration = s.last_time - s.first_time;
  // Needs 3 touches, 2 of them in the air, and 0.65 seconds from first to last touch. The negated
  // comparison also rejects a NaN duration.
  if (s.touch_count < kAirDribbleMinTouches || s.air_touch_count < kAirDribbleMinAirTouches ||
      !(duration >= kAirDribbleMinSeconds)) {
    return;
  }
  // At least 3 after the test above, so the averages never divide by zero. Horizontal gaps of 30,
  // 60 and 90 over three touches average 60.
  const float touches = static_cast<float>(s.touch_count);
  BallCarryEvent event;
  event.player_id = s.player;
  event.is_team_0 = s.is_team_0;
  event.kind = BallCarryKind::AirDribble;
  event.start_position = s.first_position;
  event.end_position = s.last_position;
  event.start_frame = s.first_frame;
  event.end_frame = s.last_frame;
  event.start_time = s.first_time;
  event.end_time = s.last_time;
  event.duration = duration;
  // Measured in x and y only, so height gained between the first and last touch does not add to
  // it.
  event.straight_line_distance = horizontal_gap(s.first_position, s.last_position);
  event.path_distance = s.path_distance;
  event.average_horizontal_gap = s.horizontal_gap_sum / touches;
  event.average_vertical_gap = s.vertical_gap_sum / touches;
  // Distance between touches over time: a path of 1500 in 1.5 seconds gives 1000.
  event.average_speed = duration > 0.0f ? s.path_distance / duration : 0.0f;
  event.touch_count = s.touch_count;
  event.air_touch_count = s.air_touch_count;
  // Decided by where the car was at the first touch, even if that touch was not an air touch.
  event.air_dribble_origin = air_dribble_origin_of(s.first_position);
  events.push_back(std::move(event));
}

template <>
std::unique_ptr<AnalysisNode> make_provider_node<BallCarryCalculator>() {
  return std::make_unique<BallCarryCalculator>();
}

template <>
std::unique_ptr<AnalysisNode> make_provider_node<AirDribbleCalculator>() {
  return std::make_unique<AirDribbleCalculator>();
}

}  // namespace lumen_tally
