// The "player_possession" node: spans per controlling player with pause and
// resume, and the touch, progress, close and carry figures of each span.

#include "stats/calculators/player_possession.hpp"

#include <cmath>
#include <memory>
#include <utility>

#include "lumen_tally/processor/touch_record.hpp"
#include "lumen_tally/stats/analysis_context.hpp"
#include "stats/calculators/ball_zone.hpp"
#include "stats/calculators/live_play.hpp"
#include "stats/calculators/mechanic_motion.hpp"
#include "stats/calculators/possession_state.hpp"
#include "stats/calculators/touch_state.hpp"
#include "stats/frame_input/ball_frame_state.hpp"
#include "lumen_tally/stats/frame_input/frame_info.hpp"
#include "lumen_tally/stats/frame_input/player_frame_state.hpp"
#include "stats/node_inputs.hpp"
#include "stats/analysis_graph/node_output.hpp"

namespace lumen_tally {

namespace {

using PlayerPossessionInputs = NodeInputs<FrameInfo, BallFrameState, PlayerFrameState, PossessionState, TouchState, LivePlayState>;

// Greatest distance between car and ball locations at which a frame adds to close_time.
constexpr float kCloseDistance = 700.0f;
// A touch sooner than this after the last counted one is not counted again.
constexpr float kTouchMergeWindow = 0.12f;
// Touches with the car at or below this height are neither wall nor aerial touches.
constexpr float kGroundHeight = 20.0f;
constexpr float kWallHeight = 120.0f;
constexpr float kCarryBallMinZ = 97.75f;
constexpr float kCarryBallMaxZ = 600.0f;
constexpr float kCarryReach = 129.85f;
constexpr float kCarryMaxLift = 220.0f;

float distance3(const trovine::Vector3f& a, const trovine::Vector3f& b) noexcept {
  const float dx = a.x - b.x;
  const float dy = a.y - b.y;
  const float dz = a.z - b.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Tests one frame for a ball carried above the car: close horizontally, level with the car or
// higher, and not on a wall. With the car at z = 20 and the ball 50 to the side at z = 140, the
// lift is 120 and the frame counts; at z = 250 the lift is 230 and it does not.
bool carry_frame(const trovine::Vector3f& car, const trovine::Vector3f& ball) noexcept {
  if (car_on_wall(car.x, car.y, car.z)) return false;
  if (!(ball.z >= kCarryBallMinZ && ball.z <= kCarryBallMaxZ)) return false;
  const float dx = car.x - ball.x;
  const float dy = car.y - ball.y;
  if (!(std::sqrt(dx * dx + dy * dy) <= kCarryReach)) return false;
  const float lift = ball.z - car.z;
  return lift >= 0.0f && lift <= kCarryMaxLift;
}

}  // namespace

// Away from the ends only the side walls count. From |y| = 5000 on, a car more than 900 from the
// centre line counts too, which leaves out the middle. At z = 300, (3700, 0) and (1000, 5100) are
// on a wall, (0, 5100) is not.
bool car_on_wall(float x, float y, float z) noexcept {
  if (!(z >= kWallHeight)) return false;
  const float ax = std::fabs(x);
  const float ay = std::fabs(y);
  if (ay < 5000.0f) return ax >= 3600.0f;
  return ax > 900.0f;
}

std::span<const NodeOutput> PlayerPossessionCalculator::outputs() const {
  static const std::array kOutputs{
      node_output("player_possession", "PlayerPossessionNode", "PlayerPossessionCalculator", EventStreamDeclaration{0, 2.0f, "player_possession"}, "player_possession")};
  return kOutputs;
}

std::vector<NodeDependency> PlayerPossessionCalculator::dependencies() const { return PlayerPossessionInputs::dependencies(); }

Status PlayerPossessionCalculator::evaluate(const AnalysisContext& context) {
  Result<PlayerPossessionInputs::Values> inputs = PlayerPossessionInputs::read(context, input_hints_);
  if (!inputs) return fail(std::move(inputs.error()));
  const auto& [info, ball, players, possession, touch, live] = *inputs;
  update_frame(info, ball, players, possession, touch.touches, live.is_live_play);
  return {};
}

// Closes a span and leaves the slot empty, whether or not an event was written. Spans with fewer
// than two counted touches are dropped. An empty slot is a no-op, so callers need not check.
void PlayerPossessionCalculator::finalize(std::optional<PlayerPossessionSpan>& span) {
  if (!span) return;
  PlayerPossessionSpan& s = *span;
  if (s.event.touch_count >= 2) {
    const float spread =
        s.first_touch_time && s.last_touch_time ? std::fmax(*s.last_touch_time - *s.first_touch_time, 0.0f) : 0.0f;
    // Uses the totals copied at the player's last touch. Touches at 5.0 and 6.2 with a duration of
    // 1.3 and a close time of 0.8 qualify; with a close time of 0.7 they do not.
    s.event.sustained_control = s.event.duration >= 1.0f && s.first_touch_time && s.last_touch_time &&
                                spread >= 1.0f && s.event.close_time >= 0.75f;
    events.push_back(std::move(s.event));
  }
  span.reset();
}

void PlayerPossessionCalculator::update_frame(const FrameInfo& info, const BallFrameState& ball,
                                              const PlayerFrameState& players, const PossessionState& possession,
                                              std::span<const TouchRecord> touches, bool live) {
  const bool ball_present = ball.ball.has_value();
  const float ball_y = ball_present ? ball.ball->location.y : 0.0f;
  if (!live) {
    // At most one of the two slots is filled between frames, so their order here does not affect
    // the events.
    finalize(current_span);
    finalize(paused_span);
    last_ball_present = ball_present;
    last_ball_y = ball_y;
    return;
  }
  const float t = info.time;
  // Expiry comes before the possessor is examined, so a player who returns too late gets a new
  // span instead of resuming the old one.
  if (paused_span && t - paused_at > kPlayerPossessionMergeGap) finalize(paused_span);

  // The possessor is pointed to, not copied: an id copy allocates, and this
  // runs on every live frame.
  const trovine::PlayerId* controller = possession.current_possessor ? &*possession.current_possessor : nullptr;
  if (controller && ball_present) {
    const PlayerFrame* entry = find_player_frame(players, *controller);
    // A possessor out of reach counts as no controller, which pauses the span rather than ending
    // it. If the car or ball location is missing, the possessor is accepted unchecked.
    if (entry && entry->rigid_body &&
        distance3(entry->rigid_body->location, ball.ball->location) > kPlayerPossessionControlReach) {
      controller = nullptr;
    }
  }
  std::optional<std::string_view> third;
  if (ball_present) third = ball_third_label(ball_third_zone(ball_y));

  if (current_span) {
    if (!controller) {
      // Cleared so that carrying after a resume counts as a new carry.
      current_span->carrying = false;
      paused_span = std::move(current_span);
      current_span.reset();
      paused_at = t;
    } else if (current_span->event.player_id != *controller) {
      // Control passing directly to another player skips the pause; the new player's span opens in
      // the block below in the same frame.
      finalize(current_span);
    }
  }
  if (controller && !current_span) {
    // The same player resumes with all totals intact. Paused frames added nothing to them, so the
    // duration covers controlled time only.
    if (paused_span && paused_span->event.player_id == *controller) {
      current_span = std::move(paused_span);
      paused_span.reset();
    } else {
      finalize(paused_span);
      PlayerPossessionSpan span;
      span.event.player_id = *controller;
      // The team comes from the possession state, else from the player's listing, else defaults to
      // team 0.
      if (possession.current_team_is_team_0) {
        span.event.is_team_0 = *possession.current_team_is_team_0;
      } else if (const PlayerFrame* entry = find_player_frame(players, *controller)) {
        span.event.is_team_0 = entry->is_team_0;
      } else {
        span.event.is_team_0 = true;
      }
      span.event.start_field_third = third;
      span.event.end_field_third = third;
      // The span starts one frame back because this frame's dt is counted in it. Frame 120 at 10.0
      // s with a dt of 0.1 gives a start at frame 119 and 9.9 s; both are held at zero or above.
      span.event.start_frame = info.frame_number > 0 ? info.frame_number - 1 : 0;
      span.event.end_frame = info.frame_number;
      span.event.start_time = std::fmax(t - info.dt, 0.0f);
      span.event.end_time = t;
      current_span = std::move(span);
    }
  }
  if (current_span) {
    PlayerPossessionSpan& span = *current_span;
    // A negative or NaN interval adds no time.
    const float d = info.dt > 0.0f ? info.dt : 0.0f;
    span.running.duration += d;
    span.event.end_frame = info.frame_number;
    span.event.end_time = t;
    if (third) span.event.end_field_third = third;
    const PlayerFrame* entry = find_player_frame(players, span.event.player_id);
    const bool car_known = entry != nullptr && entry->rigid_body.has_value();
    if (!ball_present) {
      span.carrying = false;
    } else {
      const trovine::Vector3f& at = ball.ball->location;
      if (car_known && distance3(entry->rigid_body->location, at) <= kCloseDistance) span.running.close_time += d;
      // Needs a ball in the previous frame too, otherwise the step would start from the
      // placeholder 0.
      if (last_ball_present) {
        float delta = ball_y - last_ball_y;
        // Makes positive mean towards the opponent's goal. For team 1, a ball going from y = 200
        // to y = 50 is an advance of 150.
        if (!span.event.is_team_0) delta = -delta;
        if (delta >= 0.0f) {
          span.running.advance_distance += delta;
        } else {
          span.running.retreat_distance += -delta;
        }
      }
      if (car_known && carry_frame(entry->rigid_body->location, at)) {
        // Counts the start of each carry, not its frames.
        if (!span.carrying) span.event.carry_count += 1;
        span.running.carry_time += d;
        span.carrying = true;
      } else {
        span.carrying = false;
      }
    }
    for (const TouchRecord& touch : touches) {
      if (!touch.player || *touch.player != span.event.player_id) continue;
      // The event receives the running totals only at the controller's own touches, so time after
      // the last touch is left out: a touch at 1.2 s of control followed by 0.6 s without one
      // leaves a duration of 1.2. This precedes the merge check, so merged touches refresh the
      // totals too.
      span.event.duration = span.running.duration;
      span.event.close_time = span.running.close_time;
      span.event.advance_distance = span.running.advance_distance;
      span.event.retreat_distance = span.running.retreat_distance;
      span.event.carry_time = span.running.carry_time;
      span.event.air_dribble_time = span.running.air_dribble_time;
      // Measured from the last counted touch, not the last merged one: of touches at 5.00, 5.08
      // and 5.14, the second is merged and the third counts.
      if (span.last_touch_time && touch.time - *span.last_touch_time < kTouchMergeWindow) continue;
      if (!span.first_touch_time) span.first_touch_time = touch.time;
      span.last_touch_time = touch.time;
      span.event.touch_count += 1;
      if (touch.player_position) {
        const trovine::Vector3f& p = *touch.player_position;
        if (p.z <= kGroundHeight) continue;
        if (car_on_wall(p.x, p.y, p.z)) {
          span.event.wall_touch_count += 1;
        } else {
          span.event.aerial_touch_count += 1;
        }
      }
    }
  }
  // Saved even without an open span, so one that opens next frame can measure its first ball step.
  last_ball_present = ball_present;
  last_ball_y = ball_y;
}

// Closes what is still open at the end, under the same two-touch rule.
Status PlayerPossessionCalculator::finish(const AnalysisContext&) {
  finalize(current_span);
  finalize(paused_span);
  return {};
}

template <>
std::unique_ptr<AnalysisNode> make_provider_node<PlayerPossessionCalculator>() {
  return std::make_unique<PlayerPossessionCalculator>();
}

}  // namespace lumen_tally
