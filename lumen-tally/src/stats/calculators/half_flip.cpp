// The "half_flip" node: candidates on dodge edges, the nose followed through
// the window, the reversal and facing tests, the quality.

#include "stats/calculators/half_flip.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <utility>

#include "lumen_tally/stats/analysis_context.hpp"
#include "stats/calculators/live_play.hpp"
#include "lumen_tally/stats/frame_input/frame_info.hpp"
#include "lumen_tally/stats/frame_input/player_frame_state.hpp"
#include "stats/node_inputs.hpp"
#include "stats/analysis_graph/node_output.hpp"

namespace lumen_tally {

namespace {

using HalfFlipInputs = NodeInputs<FrameInfo, PlayerFrameState, LivePlayState>;

// Horizontal velocity, its length and its direction.
struct HorizontalMotion {
  GroundVector velocity{};
  float speed = 0.0f;
  GroundVector direction{};
};

// Gives all zeros when the body or its velocity is missing or the car hardly moves on the ground.
// For a velocity of (600, 800) it gives speed 1000 and direction (0.6, 0.8).
HorizontalMotion horizontal_motion(const trovine::RigidBody* body) noexcept {
  HorizontalMotion motion;
  if (body == nullptr || !body->linear_velocity) return motion;
  const trovine::Vector3f& v = *body->linear_velocity;
  // Written as a negated comparison so that a NaN velocity is turned away too.
  if (!(v.x * v.x + v.y * v.y > kMechanicLengthEpsilon)) return motion;
  motion.velocity = {v.x, v.y};
  motion.speed = std::sqrt(v.x * v.x + v.y * v.y);
  const float inverse = 1.0f / motion.speed;
  // If the squares overflow, speed is infinite and its inverse 0. The direction then stays zero,
  // which callers recognise by its length.
  if (std::isfinite(inverse) && inverse > 0.0f) motion.direction = {v.x * inverse, v.y * inverse};
  return motion;
}

// Rounding can push the dot product of two unit vectors slightly past 1. A NaN passes through
// unchanged.
float clamp_signed_unit(float value) noexcept {
  if (value < -1.0f) return -1.0f;
  if (value > 1.0f) return 1.0f;
  return value;
}

// Brings a candidate up to the current frame: the end values are overwritten, while the best,
// maximum and retained values only move one way.
void track(HalfFlipCandidate& candidate, const PlayerFrame& player, float t, std::uint64_t n) {
  if (!player.rigid_body) {
    // Without a body the end position, facing and reversal stay as last seen; only the speed, time
    // and frame are updated.
    candidate.end_speed = 0.0f;
  } else {
    const trovine::RigidBody& body = *player.rigid_body;
    candidate.end_position = body.location;
    const HorizontalMotion motion = horizontal_motion(&body);
    candidate.end_speed = motion.speed;
    const trovine::Vector3f nose = car_axes(body.rotation).forward;
    keep_max(candidate.max_forward_vertical, std::fabs(nose.z));
    candidate.end_horizontal_facing = std::sqrt(nose.x * nose.x + nose.y * nose.y);
    // A nose pointing nearly straight up or down has no dependable heading, so such frames leave
    // every reversal value as it was.
    if (candidate.end_horizontal_facing >= kHalfFlipMinHorizontalFacing) {
      GroundVector heading{};
      const float inverse = 1.0f / candidate.end_horizontal_facing;
      if (std::isfinite(inverse) && inverse > 0.0f) heading = {nose.x * inverse, nose.y * inverse};
      // 1 means the nose points opposite to its heading at the dodge, -1 that it has not turned.
      // From (1, 0) to (-0.8, 0.6) the dot product is -0.8 and the reversal 0.8.
      const float reversal = clamp_signed_unit(-dot2(candidate.start_heading, heading));
      candidate.end_forward_reversal = reversal;
      keep_max(candidate.best_forward_reversal, reversal);
      // The low point counts only from the frame where the best reversal first reaches the
      // minimum; before that a low value is just the turn in progress. The best must be updated
      // first so that this frame is included.
      if (candidate.best_forward_reversal >= kHalfFlipMinReversal) keep_min(candidate.min_retained_reversal, reversal);
      // A car without ground motion has a zero direction, whose dot product of 0 would replace a
      // negative best alignment.
      if (squared_length2(motion.direction) > kMechanicLengthEpsilon) {
        keep_max(candidate.best_reorientation_alignment, dot2(motion.direction, heading));
      }
    }
  }
  candidate.end_time = t;
  candidate.end_frame = n;
}

}  // namespace

// Scores a candidate, or gives nothing if it is no half flip. The reversal must hold at the end
// and since it was first reached, and the nose must have risen or dipped far enough on the way.
std::optional<float> half_flip_quality(const HalfFlipCandidate& c) noexcept {
  const float r = c.end_forward_reversal;
  // Negated comparisons make a NaN in any of these values fail the test.
  if (!(r >= kHalfFlipMinReversal) || !(c.min_retained_reversal >= kHalfFlipMinRetainedReversal) ||
      !(c.end_horizontal_facing >= kHalfFlipMinHorizontalFacing) ||
      !(c.max_forward_vertical >= kHalfFlipMinForwardVertical)) {
    return std::nullopt;
  }
  // Reversal carries three quarters of the score and is full at 0.98; nose pitch carries the rest
  // and is full at 0.3 above its minimum. A reversal of 0.98 with pitch 0.15 above the minimum
  // gives 0.75 + 0.125 = 0.875.
  const float quality = 0.75f * clamp01((r - kHalfFlipMinReversal) / (0.98f - kHalfFlipMinReversal)) +
                        0.25f * clamp01((c.max_forward_vertical - kHalfFlipMinForwardVertical) / 0.3f);
  if (!(quality >= kHalfFlipMinQuality)) return std::nullopt;
  const bool spun_or_pitched = c.pre_dodge_angular_speed >= 250.0f || c.pre_dodge_forward_vertical >= 0.5f;
  // A car already spinning or pitched before the dodge must not have been moving forward along its
  // nose. A car at rest has alignment 0 and passes.
  if (spun_or_pitched && c.start_backward_alignment < 0.0f) return std::nullopt;
  return quality;
}

std::span<const NodeOutput> HalfFlipCalculator::outputs() const {
  // Static because the returned span points into it after the call ends.
  static const std::array kOutputs{
      node_output("half_flip", "HalfFlipNode", "HalfFlipCalculator", EventStreamDeclaration{0, 0.0f, "half_flip"}, "half_flip")};
  return kOutputs;
}

std::vector<NodeDependency> HalfFlipCalculator::dependencies() const { return HalfFlipInputs::dependencies(); }

Status HalfFlipCalculator::evaluate(const AnalysisContext& context) {
  return HalfFlipInputs::read(context, input_hints_,
                      [this](const FrameInfo& info, const PlayerFrameState& players, const LivePlayState& live_play) {
                        // The kickoff approach is play: a kickoff is taken with these dodges,
                        // before the game reports the ball as hit.
                        update_frame(info, players, is_kickoff_touch_or_live(live_play.phase));
                      });
}

Status HalfFlipCalculator::finish(const AnalysisContext& context) {
  Result<const FrameInfo*> info = get_state<FrameInfo>(context);
  if (!info) return fail(std::move(info.error()));
  // Forced, so candidates still inside their window are judged on what they have shown so far
  // rather than lost.
  finalize((*info)->time, (*info)->frame_number, true);
  return {};
}

// Runs one frame in a fixed order: open candidates on dodge edges, track them all, note the cars
// not dodging, judge those due, then drop the stale ones.
void HalfFlipCalculator::update_frame(const FrameInfo& info, const PlayerFrameState& players, bool in_play) {
  if (!in_play) {
    // Leaving play discards open candidates without judging them.
    for (std::optional<OpenCandidate<HalfFlipCandidate>>& open : active_candidates) open.reset();
    return;
  }
  const float t = info.time;
  const std::uint64_t n = info.frame_number;
  // Both vectors are indexed by the player's slot and grow together, so one size check covers
  // them.
  if (active_candidates.size() < players.slot_count()) {
    active_candidates.resize(players.slot_count());
    pre_dodge_state.resize(players.slot_count());
  }
  for (const std::size_t position : previous_dodge_active.rising_positions(players)) {
    const PlayerFrame& player = players.players[position];
    if (!player.rigid_body) continue;
    const trovine::RigidBody& body = *player.rigid_body;
    const trovine::Vector3f nose = car_axes(body.rotation).forward;
    const GroundVector heading = ground_heading(nose);
    // The reversal is measured against this heading, so without one no candidate can start.
    if (!(squared_length2(heading) > kMechanicLengthEpsilon)) continue;
    const HorizontalMotion motion = horizontal_motion(&body);
    HalfFlipCandidate candidate;
    candidate.start_frame = candidate.end_frame = n;
    candidate.start_heading = heading;
    candidate.start_time = candidate.end_time = t;
    candidate.start_position = candidate.end_position = body.location;
    candidate.start_speed = candidate.end_speed = motion.speed;
    // Positive when the car moves backwards: nose (1, 0) with motion (-1, 0) gives 1.
    candidate.start_backward_alignment = -dot2(motion.direction, heading);
    candidate.end_horizontal_facing = std::sqrt(squared_length2(heading));
    candidate.max_forward_vertical = std::fabs(nose.z);
    // Still holds the last frame before the dodge, because the loop below writes it only for
    // players who are not dodging.
    if (const std::optional<HalfFlipPreDodgeCar>& pre = pre_dodge_state[player.slot]) {
      float angular_speed = 0.0f;
      float nose_vertical = 0.0f;
      if (pre->has_body) {
        if (pre->angular_velocity) angular_speed = length3(*pre->angular_velocity);
        nose_vertical = std::fabs(car_axes(pre->rotation).forward.z);
      }
      candidate.pre_dodge_angular_speed = angular_speed;
      candidate.pre_dodge_forward_vertical = nose_vertical;
    }
    candidate.is_team_0 = player.is_team_0;
    // Replaces a candidate still open in this slot, which then yields no event.
    active_candidates[player.slot] = OpenCandidate<HalfFlipCandidate>{player.player_id, candidate};
  }
  // The candidates of the listed players, tracked at each of their places.
  listed_.assign(active_candidates.size(), false);
  for (const PlayerFrame& player : players.players) {
    if (std::optional<OpenCandidate<HalfFlipCandidate>>& open = active_candidates[player.slot]) {
      track(open->candidate, player, t, n);
      listed_[player.slot] = true;
    }
    if (!player.dodge_active) {
      // Recorded even without a body, so an older pose is not taken for the state just before the
      // dodge.
      HalfFlipPreDodgeCar car;
      if (player.rigid_body) {
        car.has_body = true;
        car.angular_velocity = player.rigid_body->angular_velocity;
        car.rotation = player.rigid_body->rotation;
      }
      pre_dodge_state[player.slot] = car;
    }
  }
  // Comes before the dropping below, so a candidate that is due is still judged when its player is
  // missing from this frame.
  finalize(t, info.frame_number, false);
  // A candidate whose player is not listed in this frame, or one older than
  // the candidate age, is dropped.
  for (std::size_t slot = 0; slot < active_candidates.size(); ++slot) {
    std::optional<OpenCandidate<HalfFlipCandidate>>& open = active_candidates[slot];
    if (open && (!listed_[slot] || t - open->candidate.start_time > kHalfFlipMaxCandidateAge)) open.reset();
  }
}

// Takes out the candidates whose window has passed, or all of them when forced, and turns those
// with a quality into events. The others leave no trace.
void HalfFlipCalculator::finalize(float time, std::uint64_t frame, bool force) {
  const auto due = take_due_candidates(active_candidates, [&](const HalfFlipCandidate& c) {
    return force || time - c.start_time >= kHalfFlipWindow;
  });
  for (const OpenCandidate<HalfFlipCandidate>& open : due) {
    const HalfFlipCandidate& c = open.candidate;
    const trovine::PlayerId& player = open.player;
    const std::optional<float> quality = half_flip_quality(c);
    if (!quality) continue;
    // The values are given by position, and neighbouring floats would swap without a compile
    // error. The last one is the frame of the decision, which can lie after the candidate's own
    // end frame.
    events.push_back(HalfFlipEvent{c.end_time, c.end_frame, player, c.is_team_0, c.start_position, c.end_position,
                                   c.start_speed, c.end_speed, c.start_backward_alignment,
                                   c.best_reorientation_alignment, c.best_forward_reversal, c.max_forward_vertical,
                                   *quality, frame});
  }
}

std::size_t HalfFlipCalculator::open_candidates() const noexcept {
  return count_open_candidates(active_candidates);
}

template <>
std::unique_ptr<AnalysisNode> make_provider_node<HalfFlipCalculator>() {
  return std::make_unique<HalfFlipCalculator>();
}

}  // namespace lumen_tally
