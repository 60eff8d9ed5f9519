// The "beaten_to_ball" node: per-player motion histories during live play
// and the examination of each toucher's opponents at every touch.

#include "stats/calculators/beaten_to_ball.hpp"

#include <cmath>
#include <memory>
#include <utility>

#include "domain/vector_math.hpp"
#include "lumen_tally/stats/analysis_context.hpp"
#include "stats/calculators/live_play.hpp"
#include "stats/calculators/touch_geometry.hpp"
#include "stats/calculators/touch_state.hpp"
#include "stats/frame_input/ball_frame_state.hpp"
#include "lumen_tally/stats/frame_input/frame_info.hpp"
#include "lumen_tally/stats/frame_input/player_frame_state.hpp"
#include "stats/node_inputs.hpp"
#include "stats/analysis_graph/node_output.hpp"

namespace lumen_tally {

namespace {

using BeatenToBallInputs = NodeInputs<FrameInfo, BallFrameState, PlayerFrameState, TouchState, LivePlayState>;

using trovine::Vector3f;

// A body without a velocity counts as standing still, for the ball as well as for a car.
Vector3f velocity_or_zero(const trovine::RigidBody& body) { return body.linear_velocity.value_or(Vector3f{}); }

// The unit vector from `from` to `to`; zero when the inverse length is not a
// finite positive number.
Vector3f unit_towards(const Vector3f& from, const Vector3f& to) {
  const Vector3f d = vec::sub(to, from);
  // Coinciding points give an infinite inverse and an overflowing length gives zero; the next line
  // turns both, and a NaN, into the zero vector.
  const float inverse = 1.0f / vec::length(d);
  if (!std::isfinite(inverse) || !(inverse > 0.0f)) return {};
  return vec::scale(d, inverse);
}

}  // namespace

float hitbox_distance(const MotionSample& sample) noexcept {
  // The same inputs gave a distance when the sample was taken.
  return ball_hitbox_distance(sample.ball_location, sample.position, sample.rotation, sample.hitbox)->distance;
}

std::span<const NodeOutput> BeatenToBallCalculator::outputs() const {
  static const std::array kOutputs{
      node_output("beaten_to_ball", "BeatenToBallNode", "BeatenToBallCalculator", EventStreamDeclaration{0, 0.0f, "beaten_to_ball"}, "beaten_to_ball")};
  return kOutputs;
}

std::vector<NodeDependency> BeatenToBallCalculator::dependencies() const { return BeatenToBallInputs::dependencies(); }

Status BeatenToBallCalculator::evaluate(const AnalysisContext& context) {
  Result<BeatenToBallInputs::Values> inputs = BeatenToBallInputs::read(context, input_hints_);
  if (!inputs) return fail(std::move(inputs.error()));
  const auto& [info, ball, players, touches, live_play] = *inputs;
  update_frame(BeatenToBallFrameInputs{info.frame_number, info.time, ball.ball, players.players, touches.touches,
                                       live_play.is_live_play, players.slot_count()});
  return {};
}

// Adds at most one sample per player record. Without a ball nothing is added or pruned, so old
// samples may linger until examine filters them by time.
void BeatenToBallCalculator::sample_players(const BeatenToBallFrameInputs& frame) {
  if (!frame.ball) return;
  const trovine::RigidBody& ball = *frame.ball;
  const Vector3f ball_velocity = velocity_or_zero(ball);
  const float t = frame.time;
  // The list only grows, and the slots below index it unchecked, so slot_count must exceed every
  // player's slot.
  if (motion_history.size() < frame.slot_count) motion_history.resize(frame.slot_count);
  for (const PlayerFrame& player : frame.players) {
    if (!player.rigid_body) continue;
    const trovine::RigidBody& car = *player.rigid_body;
    // Only a sample with a distance is kept; the distance itself waits.
    if (!ball_hitbox_distance_surely_finite(ball.location, car, player.car_hitbox) &&
        !ball_hitbox_distance(ball.location, car, player.car_hitbox)) {
      continue;
    }
    const Vector3f u = unit_towards(car.location, ball.location);
    // A car centred on the ball has no direction to it and gets no sample; the negated comparison
    // also rejects a NaN.
    if (!(vec::length_squared(u) > beaten_to_ball_rule::kEpsilon)) continue;
    const Vector3f velocity = velocity_or_zero(car);
    const float speed = vec::length(velocity);
    // A car doing 1000 towards a ball that flees at 600 approaches at 1000 but closes at 400; a
    // faster ball makes this negative.
    const float closing_speed = vec::dot(vec::sub(velocity, ball_velocity), u);
    MotionHistory& history = motion_history[player.slot];
    // The arguments follow MotionSample's field order, so the two must change together.
    history.emplace_back(t, car.location, vec::dot(velocity, u), closing_speed,
                         speed > beaten_to_ball_rule::kEpsilon ? vec::dot(vec::scale(velocity, 1.0f / speed), u) : 0.0f,
                         player.dodge_active && closing_speed > 0.0f, ball.location, car.rotation, player.car_hitbox);
    std::size_t stale = 0;
    while (stale < history.size() && t - history[stale].time > beaten_to_ball_rule::kHistorySeconds) ++stale;
    if (stale > 0) history.drop_front(stale);
  }
}

// Returns nothing at the first failed test and changes no state; the caller records the event and
// its time. The hitbox distances are worked out only after the cheaper tests pass.
std::optional<BeatenToBallEvent> BeatenToBallCalculator::examine(const BeatenToBallFrameInputs& frame,
                                                                 const TouchRecord& touch,
                                                                 const PlayerFrame& opponent) const {
  const float t = frame.time;
  const trovine::PlayerId& id = opponent.player_id;
  // An opponent who also touched the ball in this frame was not beaten to it, whatever time their
  // touch carries.
  for (const TouchRecord& other : frame.touches) {
    if (other.player && *other.player == id) return std::nullopt;
  }
  // This limit is inclusive and the next one is not: exactly 1 s after a touch still rules the
  // player out, while exactly 1 s after an earlier event does not.
  if (auto it = last_touch_time.find(id); it != last_touch_time.end() && t - it->second <= beaten_to_ball_rule::kRecentTouchSeconds) {
    return std::nullopt;
  }
  if (auto it = last_beaten_time.find(id); it != last_beaten_time.end() && t - it->second < beaten_to_ball_rule::kRepeatSeconds) {
    return std::nullopt;
  }
  if (opponent.slot >= motion_history.size()) return std::nullopt;
  const std::span<const MotionSample> history = motion_history[opponent.slot].samples();

  // The lookback window: the newest samples within 1 s, oldest first.
  std::size_t first = 0;
  while (first < history.size() && !(history[first].time >= t - beaten_to_ball_rule::kLookbackSeconds)) ++first;
  const std::span<const MotionSample> lookback = history.subspan(first);
  // This must come before front() and back(), which need a non-empty window.
  if (lookback.size() < beaten_to_ball_rule::kMinSamples) return std::nullopt;
  const MotionSample& oldest = lookback.front();
  const MotionSample& newest = lookback.back();
  // At a high frame rate four samples may cover only a fraction of the time needed to show a
  // trend.
  if (newest.time - oldest.time < beaten_to_ball_rule::kMinSpanSeconds) return std::nullopt;
  const float newest_distance = hitbox_distance(newest);
  // Shrinking from 900 to 650 is 250 and passes; from 900 to 750 is 150 and fails.
  if (hitbox_distance(oldest) - newest_distance < beaten_to_ball_rule::kMinConvergence) return std::nullopt;

  std::size_t closing = 0;
  bool dodge = false;
  float alignment_sum = 0.0f;
  float approach_sum = 0.0f;
  std::size_t committed = 0;
  for (const MotionSample& s : lookback) {
    if (s.closing_speed > 0.0f) ++closing;
    dodge = dodge || s.dodge_toward_ball;
    // Closing and dodging count over the whole lookback, but alignment and approach are averaged
    // over the last 0.4 s only, when the player should be committed.
    if (s.time >= t - beaten_to_ball_rule::kCommitmentSeconds) {
      ++committed;
      alignment_sum += s.velocity_alignment;
      approach_sum += s.approach_speed;
    }
  }
  // Of 10 samples at least 7 must be closing; 6 are too few.
  if (beaten_to_ball_rule::kMinClosingShare * static_cast<float>(lookback.size()) > static_cast<float>(closing)) return std::nullopt;
  // The newest sample can be older than 0.4 s if the car or ball went untracked, and the averages
  // below would then divide by zero.
  if (committed == 0) return std::nullopt;
  const float alignment = alignment_sum / static_cast<float>(committed);
  if (alignment < beaten_to_ball_rule::kMinAlignment) return std::nullopt;
  const float approach = approach_sum / static_cast<float>(committed);
  if (!dodge && approach < beaten_to_ball_rule::kMinApproachSpeed) return std::nullopt;
  const float distance = newest_distance;
  if (distance > beaten_to_ball_rule::kMaxDistance) return std::nullopt;
  // A dodge waives the speed minimum, so the approach may be zero or negative here; the floor
  // keeps the division from giving a negative or infinite margin.
  const float margin = distance / (approach > beaten_to_ball_rule::kEpsilon ? approach : beaten_to_ball_rule::kEpsilon);
  // At 600 uu, an approach of 1000 gives 0.6 s and passes, while 700 gives about 0.86 s and fails;
  // at 350 uu either passes.
  if (distance > beaten_to_ball_rule::kCloseDistance && margin > beaten_to_ball_rule::kMaxMarginSeconds) return std::nullopt;

  BeatenToBallEvent event;
  event.time = t;
  event.frame = frame.frame;
  event.player = id;
  // Needs a touch with a known player, which update_frame ensures.
  event.winner = *touch.player;
  event.is_team_0 = opponent.is_team_0;
  event.player_position = newest.position;
  event.distance_at_touch = distance;
  event.margin_seconds = margin;
  event.approach_speed = approach;
  event.velocity_alignment = alignment;
  event.dodge_active = dodge;
  event.aerial = newest.position.z > beaten_to_ball_rule::kAerialHeight;
  return event;
}

// Sampling comes first, so that examine sees this frame's motion, and all touch times are stored
// before any opponent is examined.
void BeatenToBallCalculator::update_frame(const BeatenToBallFrameInputs& frame) {
  if (!frame.is_live_play) {
    // Emptied in place, so that the next stretch of play reuses the storage.
    for (MotionHistory& history : motion_history) history.clear();
    // Touches and events from before a stoppage must not rule a player out after it; the event
    // list itself is kept.
    last_touch_time.clear();
    last_beaten_time.clear();
    return;
  }
  sample_players(frame);
  for (const TouchRecord& touch : frame.touches) {
    if (touch.player) last_touch_time[*touch.player] = touch.time;
  }
  for (const TouchRecord& touch : frame.touches) {
    if (!touch.player) continue;
    for (const PlayerFrame& opponent : frame.players) {
      if (opponent.is_team_0 == touch.is_team_0) continue;
      std::optional<BeatenToBallEvent> event = examine(frame, touch, opponent);
      if (!event) continue;
      // Stored at once, so that a second touch in the same frame cannot beat the same player
      // again: the elapsed time is then 0, under the 1 s limit.
      last_beaten_time[opponent.player_id] = frame.time;
      events.push_back(std::move(*event));
    }
  }
}

template <>
std::unique_ptr<AnalysisNode> make_provider_node<BeatenToBallCalculator>() {
  return std::make_unique<BeatenToBallCalculator>();
}

}  // namespace lumen_tally
