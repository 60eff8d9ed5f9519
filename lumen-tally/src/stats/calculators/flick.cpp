// The "flick" node: carry tracking of the latest toucher, dodge starts after
// a qualifying carry, a candidate per touch of a carrying player, and the
// candidates' measurement, classification and score.

#include "stats/calculators/flick.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <memory>
#include <utility>

#include "domain/vector_math.hpp"
#include "lumen_tally/stats/analysis_context.hpp"
#include "stats/calculators/live_play.hpp"
#include "stats/calculators/mechanic_motion.hpp"
#include "stats/calculators/same_player_id.hpp"
#include "stats/calculators/touch.hpp"
#include "stats/calculators/touch_geometry.hpp"
#include "stats/calculators/touch_state.hpp"
#include "stats/frame_input/ball_frame_state.hpp"
#include "lumen_tally/stats/frame_input/frame_info.hpp"
#include "lumen_tally/stats/frame_input/player_frame_state.hpp"
#include "stats/node_inputs.hpp"
#include "stats/stat_labels.hpp"
#include "stats/analysis_graph/node_output.hpp"
#include "touch_frame.hpp"

namespace lumen_tally {

namespace {

using FlickInputs = NodeInputs<FrameInfo, BallFrameState, PlayerFrameState, TouchState, TouchCalculator, LivePlayState>;

using trovine::PlayerId;
using trovine::Quaternion;
using trovine::Vector3f;

// Fills the rotation of a dodge whose player has no rigid body. rotation_known is then false, and
// the measures use the car's rotation at the touch instead.
constexpr Quaternion kIdentity{0, 0, 0, 1};

float horizontal_length(float x, float y) noexcept { return std::sqrt(x * x + y * y); }

// All three must agree; two absent touch ids count as equal, leaving player and frame to decide.
bool same_touch(const TouchRecord& a, const TouchRecord& b) noexcept {
  return a.player == b.player && a.frame == b.frame && a.touch_id == b.touch_id;
}

// The touch calculator's event of the candidate's touch: by touch id when
// both carry one, else by player and frame. Searched from the newest.
const TouchEvent* find_touch_event(std::span<const TouchEvent> events, const TouchRecord& touch) noexcept {
  for (auto it = events.rbegin(); it != events.rend(); ++it) {
    // Once both sides carry an id, a mismatch is final and player and frame are not tried for that
    // event.
    if (touch.touch_id && it->touch_id) {
      if (*it->touch_id == *touch.touch_id) return &*it;
    } else if (touch.player && it->player == *touch.player && it->frame == touch.frame) {
      return &*it;
    }
  }
  return nullptr;
}

// Depends on the order of kDodgeStateValues: the second value is the one taken as the dodge label.
bool labelled_dodge(const TouchEvent& event) noexcept {
  for (const TouchTag& tag : event.tags) {
    if (tag.group == stat_label::kDodgeState && tag.value == stat_label::kDodgeStateValues[1]) return true;
  }
  return false;
}


// A carry without any velocity pair cannot be judged and passes. One whose velocities were seen
// only during a dodge still has an infinite minimum and counts as too fast.
bool setup_too_fast(const FlickSetupSummary& s) noexcept {
  return s.velocities_seen && s.min_relative_speed > kFlickMaxRelativeSpeed;
}

}  // namespace

// Tests the ball's height and the world-space gaps first, then the position in the car's own axes.
// The returned gaps are the world-space ones. The comparisons are written as negated acceptances,
// so a NaN coordinate fails instead of slipping through.
std::optional<BallOnCarGaps> ball_on_car(const Vector3f& ball, const trovine::RigidBody& car) noexcept {
  if (!(ball.z >= kFlickBallMinHeight && ball.z <= kFlickBallMaxHeight)) return std::nullopt;
  const float dx = ball.x - car.location.x;
  const float dy = ball.y - car.location.y;
  const float h = horizontal_length(dx, dy);
  if (!(h <= kFlickMaxHorizontalGap)) return std::nullopt;
  const float v = ball.z - car.location.z;
  if (!(v >= kFlickMinVerticalGap && v <= kFlickMaxVerticalGap)) return std::nullopt;
  // Turns the offset into car axes, x along the car's nose, so that the limits follow a tilted
  // car: a ball straight above in the world may lie outside them when the car is rolled.
  const Vector3f local = rotate_by_inverse(car_rotation_or_identity(car.rotation), Vector3f{dx, dy, v});
  if (!(local.z >= kFlickMinLocalZ)) return std::nullopt;
  if (!(local.x >= kFlickMinLocalX && local.x <= kFlickMaxLocalX)) return std::nullopt;
  if (!(std::fabs(local.y) <= kFlickMaxLocalY)) return std::nullopt;
  return BallOnCarGaps{h, v};
}

// The sums hold gap times seconds, so dividing by the duration gives averages weighted by time. A
// gap of 40 for 0.1 s and 60 for 0.3 s sums to 22, and 22 / 0.4 = 55. The small lower bound on the
// divisor covers a carry that has lasted no time: its sums are 0 as well, and so are the averages.
FlickSetupSummary flick_setup_summary(const FlickSetupWindow& w) noexcept {
  const float divisor = std::max(w.duration, kFlickEpsilon);
  return FlickSetupSummary{w.start_frame,
                           w.last_frame,
                           w.start_time,
                           w.last_time,
                           w.duration,
                           w.horizontal_gap_sum / divisor,
                           w.vertical_gap_sum / divisor,
                           w.touch_count,
                           w.min_relative_speed,
                           w.is_team_0,
                           w.velocities_seen};
}

// Reads the dodge direction from the torque's x and y, scaled to unit length, then takes the first
// kind that fits. Torque (-4, 3) has length 5, so side = 0.8 and forward_back = 0.6: the direction
// is "right" and the kind "side", although the forward test would pass too.
FlickClassification classify_flick(const std::optional<Vector3f>& torque, float underside_rotation,
                                   float launch_vertical_fraction, float launch_forward_alignment) noexcept {
  FlickClassification out{"other", "center", 0.0f, 0.0f};
  if (!torque) return out;
  const float tx = torque->x;
  const float ty = torque->y;
  const float squared = tx * tx + ty * ty;
  // A missing, vanishing or NaN torque has no direction and keeps the defaults "other" and
  // "center".
  if (!(squared > kFlickEpsilon)) return out;
  const float n = std::sqrt(squared);
  const float forward_back = ty / n;
  const float side = -tx / n;
  out.dodge_forward_back = forward_back;
  out.dodge_side = side;
  if (side >= 0.25f) {
    out.direction = "right";
  } else if (side <= -0.25f) {
    out.direction = "left";
  }
  // Tested first because a reverse flick may also have a large side part. A backward dodge that
  // misses one of the other three conditions ends as "side" or "other".
  if (std::fabs(underside_rotation) >= 0.2f && launch_vertical_fraction <= 0.6f && launch_forward_alignment >= 0.4f &&
      forward_back <= -0.25f) {
    out.kind = "reverse";
  } else if (std::fabs(side) >= 0.6f) {
    out.kind = "side";
  } else if (forward_back >= 0.35f) {
    out.kind = "forward";
  }
  return out;
}

float flick_confidence(const FlickScoreInputs& in) noexcept {
  const float m = in.peak_impulse_magnitude;
  // Rises linearly from the minimum impulse; 562.5 above it earns half the share, 0.11.
  float sum = 0.22f * clamp_unit((m - kFlickMinImpulse) / 1125.0f);
  sum += 0.19f * clamp_unit((in.setup_duration - kFlickDodgeSetup) / 0.55f);
  sum += 0.12f * (1.0f - clamp_unit(in.average_horizontal_gap / kFlickMaxHorizontalGap));
  // Highest when the touch comes right at the dodge. A touch slightly before the dodge has a
  // negative time and loses nothing.
  sum += 0.16f * (1.0f - clamp_unit(in.time_since_dodge / kFlickDodgeBeforeTouch));
  // Not clamped: a NaN vertical gap makes the whole score NaN, which never
  // passes (flick_confidence_passes).
  const float r = std::fabs(in.average_vertical_gap - 110.0f) / 280.0f;
  // Best at a gap of 110, and nothing from 280 away on. A gap of 180 gives r = 0.25 and adds
  // 0.075.
  sum += r > 1.0f ? 0.0f : 0.1f * (1.0f - r);
  sum += 0.15f * clamp_unit((in.alignment - kFlickMinAlignment) / 0.7000000477f);
  sum += 0.06f * clamp_unit((in.vertical_impulse - 100.0f) / 650.0f);
  return sum;
}

std::span<const NodeOutput> FlickCalculator::outputs() const {
  // Static, since the returned span refers to it after the call.
  static const std::array kOutputs{
      node_output("flick", "FlickNode", "FlickCalculator", EventStreamDeclaration{0, 0.0f, "flick"}, "flick")};
  return kOutputs;
}

std::vector<NodeDependency> FlickCalculator::dependencies() const { return FlickInputs::dependencies(); }

Status FlickCalculator::evaluate(const AnalysisContext& context) {
  return FlickInputs::read(
      context, input_hints_,
      [this](const FrameInfo& info, const BallFrameState& ball, const PlayerFrameState& players,
             const TouchState& touches, const TouchCalculator& touch_calculator, const LivePlayState& live_play) {
        update_frame(FlickFrameInputs{info, ball, players, touches, touch_calculator.events, live_play});
      });
}

// A running carry takes precedence and is summarised as it stands now, whatever time is asked for;
// the time only limits the age of a completed one. Nothing is returned when the player has
// neither, or when the completed one is too old.
std::optional<FlickSetupSummary> FlickCalculator::setup_summary_at(const PlayerId& player, float at) const {
  if (auto active = active_setups.find(player); active != active_setups.end()) {
    return flick_setup_summary(active->second);
  }
  if (auto completed = completed_setups.find(player); completed != completed_setups.end()) {
    if (at - completed->second.last_time <= kFlickCompletedSetupKeep) return completed->second;
  }
  return std::nullopt;
}

// Moves a carry from active to completed, replacing the player's earlier one; a carry too short
// for a dodge is dropped. Erasing invalidates the iterator passed in, so loops must go on from the
// returned one.
PlayerMap<FlickSetupWindow>::iterator FlickCalculator::finish_setup(PlayerMap<FlickSetupWindow>::iterator setup) {
  if (setup->second.duration >= kFlickDodgeSetup) {
    completed_setups.insert_or_assign(setup->first, flick_setup_summary(setup->second));
  }
  return active_setups.erase(setup);
}

// Forgets what belongs to the current stretch of play. The collected events stay, and update_frame
// looks after the previous ball velocity itself.
void FlickCalculator::clear_transient() {
  candidates.clear();
  // Every frame of a stoppage comes here, and a clear wipes a map's whole
  // bucket array even when the map is empty: the maps are cleared once.
  if (active_setups.empty() && completed_setups.empty() && pending_dodges.empty() && previous_dodge_active.empty() &&
      last_flick_dodge_frame.empty()) {
    return;
  }
  active_setups.clear();
  completed_setups.clear();
  pending_dodges.clear();
  previous_dodge_active.clear();
  last_flick_dodge_frame.clear();
}

// Opens, extends and closes carry windows. Only the latest toucher can gain carry time in a frame;
// the other windows just age until the grace period has passed.
void FlickCalculator::track_carry(const FlickFrameInputs& in) {
  if (!in.ball.ball) {
    // Without a ball there is no grace period: every carry ends at once.
    for (auto it = active_setups.begin(); it != active_setups.end();) it = finish_setup(it);
    return;
  }
  const trovine::RigidBody& ball = *in.ball.ball;
  const float t = in.info.time;
  const std::uint64_t frame = in.info.frame_number;
  // A negative frame time counts as zero, so a carry's duration cannot shrink.
  const float d = std::max(in.info.dt, 0.0f);
  // The carrier seen in this frame (a player of the frame's list).
  const PlayerId* seen = nullptr;
  if (in.touches.last_touch_player) {
    for (const PlayerFrame& player : in.players.players) {
      if (!player.rigid_body || !calculators_detail::same_player_id(player.player_id, *in.touches.last_touch_player)) {
        continue;
      }
      const trovine::RigidBody& car = *player.rigid_body;
      const std::optional<BallOnCarGaps> gaps = ball_on_car(ball.location, car);
      if (!gaps) continue;
      // Finds the running window or opens an empty one; opened tells whether its fields still have
      // to be filled.
      auto [it, opened] = active_setups.try_emplace(player.player_id);
      FlickSetupWindow& w = it->second;
      if (opened) {
        // The first frame already contributes its dt, so the carry starts one frame back. Frame 0
        // is kept at 0, as the unsigned number would wrap around.
        w.start_frame = frame > 0 ? frame - 1 : 0;
        w.last_frame = frame;
        w.start_time = std::max(t - in.info.dt, 0.0f);
        w.last_time = t;
        w.duration = d;
        w.horizontal_gap_sum = d * gaps->horizontal;
        w.vertical_gap_sum = d * gaps->vertical;
        w.touch_count = 0;
        // Infinity lets the first measured speed become the minimum.
        w.min_relative_speed = std::numeric_limits<float>::infinity();
        w.is_team_0 = player.is_team_0;
        w.velocities_seen = false;
      } else if (w.last_frame != frame) {
        w.last_time = t;
        w.last_frame = frame;
        w.duration += d;
        w.horizontal_gap_sum += d * gaps->horizontal;
        w.vertical_gap_sum += d * gaps->vertical;
      }
      if (ball.linear_velocity && car.linear_velocity) {
        w.velocities_seen = true;
        // Speeds during a dodge do not count towards the minimum, although they do mark velocities
        // as seen.
        if (!player.dodge_active) {
          const float relative = horizontal_length(ball.linear_velocity->x - car.linear_velocity->x,
                                                   ball.linear_velocity->y - car.linear_velocity->y);
          if (relative < w.min_relative_speed) w.min_relative_speed = relative;
        }
      }
      // Points into the frame's player list and is used only until this call ends.
      seen = &player.player_id;
    }
  }
  // Runs after the windows are updated, so that a touch in the first frame of a carry is counted.
  for (const TouchRecord& touch : in.touches.touches) {
    if (!touch.player) continue;
    if (auto it = active_setups.find(*touch.player); it != active_setups.end()) it->second.touch_count += 1;
  }
  for (auto it = active_setups.begin(); it != active_setups.end();) {
    // A carrier who loses the ball briefly keeps the window. The time away is not added to the
    // duration, because only frames with the ball on the car add their dt.
    const bool gone = (seen == nullptr || it->first != *seen) && t - it->second.last_time > kFlickCarryGrace;
    it = gone ? finish_setup(it) : std::next(it);
  }
}

// Remembers a dodge if it follows a carry that was long enough, slow enough at some moment
// relative to the ball, and recent enough. It relies on track_carry having handled this frame
// already.
void FlickCalculator::record_dodge_starts(const FlickFrameInputs& in) {
  const float t = in.info.time;
  previous_dodge_active.fit(in.players);
  for (const PlayerFrame& player : in.players.players) {
    if (!previous_dodge_active.rising(player)) continue;
    const std::optional<FlickSetupSummary> setup = setup_summary_at(player.player_id, t);
    if (!setup || !(setup->duration >= kFlickDodgeSetup) || setup_too_fast(*setup) ||
        !(t - setup->last_time <= kFlickDodgeAfterCarry)) {
      continue;
    }
    FlickDodgeStart dodge;
    // The attitude is stored now, because evaluate_candidate expresses the ball's impulse in the
    // car's axes at the start of the dodge, not after the car has turned.
    dodge.rotation_known = player.rigid_body.has_value();
    dodge.rotation = player.rigid_body ? car_rotation_or_identity(player.rigid_body->rotation) : kIdentity;
    dodge.dodge_torque = player.dodge_torque;
    dodge.setup = *setup;
    dodge.frame = in.info.frame_number;
    dodge.time = t;
    // A new dodge replaces the player's earlier one.
    pending_dodges.insert_or_assign(player.player_id, std::move(dodge));
  }
}

// Makes a candidate for each touch of a player with a sufficient carry, holding at most one
// candidate per player. The velocity passed in must be from before the touch, since the impulse is
// measured against it.
void FlickCalculator::open_candidates(const FlickFrameInputs& in, const Vector3f& pre_touch_velocity) {
  for (const TouchRecord& touch : in.touches.touches) {
    if (!touch.player) continue;
    const PlayerFrame* car = find_player_frame(in.players, *touch.player);
    if (car == nullptr) continue;
    // A touch that is still listed in a later frame must not restart its own candidate.
    const bool known = std::any_of(candidates.begin(), candidates.end(),
                                   [&](const FlickCandidate& c) { return same_touch(c.touch, touch); });
    if (known) continue;
    const std::optional<FlickSetupSummary> setup = setup_summary_at(*touch.player, touch.time);
    if (!setup || !(setup->duration >= kFlickTouchSetup)) continue;

    FlickCandidate candidate;
    candidate.reference_time = touch.time;
    candidate.reference_ball_velocity = pre_touch_velocity;
    // A further touch while a candidate is open counts as part of the same action. It inherits the
    // reference and the peak, so the impulse is measured from before the first contact and not
    // from a ball already in motion. The values must be copied before the old candidate is erased
    // below.
    for (const FlickCandidate& earlier : candidates) {
      if (earlier.touch.player != touch.player || !(earlier.touch.time <= touch.time)) continue;
      candidate.reference_time = earlier.reference_time;
      candidate.reference_ball_velocity = earlier.reference_ball_velocity;
      candidate.peak_impulse = earlier.peak_impulse;
      candidate.peak_impulse_magnitude = earlier.peak_impulse_magnitude;
      break;
    }
    std::erase_if(candidates, [&](const FlickCandidate& c) { return c.touch.player == touch.player; });
    // May find nothing yet: a dodge can also begin just after the touch, and evaluate_candidate
    // looks again in each frame.
    if (auto dodge = pending_dodges.find(*touch.player); dodge != pending_dodges.end()) candidate.dodge = dodge->second;
    candidate.touch = touch;
    // Ball and car are copied as they are in this frame, since the candidate is judged over
    // several later frames in which both move on.
    candidate.ball = in.ball;
    candidate.car = *car;
    candidates.push_back(std::move(candidate));
  }
}

// Returns true to keep the candidate for another frame and false to drop it, either because it has
// expired, its dodge is already used, or it has just become a flick. A failed test mostly returns
// true, as the peak impulse may still grow or a dodge may still appear.
bool FlickCalculator::evaluate_candidate(FlickCandidate& c, const FlickFrameInputs& in,
                                         std::vector<FlickEvent>& emitted) {
  const float t = in.info.time;
  const PlayerId& player = *c.touch.player;
  // C1: a quarter second at most.
  const float age = std::max(t - c.touch.time, 0.0f);
  if (age > kFlickCandidateLife) return false;
  // C2: the largest gravity-compensated velocity change so far.
  if (age <= kFlickImpulseWindow && in.ball.ball) {
    const Vector3f velocity = in.ball.ball->linear_velocity.value_or(Vector3f{});
    Vector3f impulse = vec::sub(velocity, c.reference_ball_velocity);
    // Gives back the fall caused by gravity since the reference: after 0.1 s a tenth of
    // kFlickGravity is added, so a ball in free flight shows an impulse near zero.
    impulse.z += kFlickGravity * std::max(t - c.reference_time, 0.0f);
    const float magnitude = vec::length(impulse);
    if (magnitude > c.peak_impulse_magnitude) {
      c.peak_impulse = impulse;
      c.peak_impulse_magnitude = magnitude;
    }
  }
  // C3: the dodge of the touch.
  if (!c.dodge) {
    // record_dodge_starts has already run, so a dodge that begins in this very frame is found.
    if (auto dodge = pending_dodges.find(player); dodge != pending_dodges.end()) c.dodge = dodge->second;
  }
  if (!c.touch_labelled_dodge) {
    // Looked up again each frame until found, then remembered in the candidate.
    const TouchEvent* event = find_touch_event(in.touch_events, c.touch);
    if (event != nullptr && labelled_dodge(*event)) c.touch_labelled_dodge = true;
  }
  // Replaces a dodge start that was not recorded when the touch itself is labelled a dodge. It
  // takes the touch as the start, so the time since the dodge is 0. It lives for this call only,
  // which lets a real dodge start found in a later frame take precedence.
  std::optional<FlickDodgeStart> borrowed;
  if (!c.dodge) {
    if (!c.touch_labelled_dodge) return true;
    const std::optional<FlickSetupSummary> setup = setup_summary_at(player, c.touch.time);
    if (!setup || !(setup->duration >= kFlickTouchSetup) || setup_too_fast(*setup)) return true;
    FlickDodgeStart dodge;
    dodge.rotation_known = c.car.rigid_body.has_value();
    dodge.rotation = c.car.rigid_body ? car_rotation_or_identity(c.car.rigid_body->rotation) : kIdentity;
    dodge.dodge_torque = c.car.dodge_torque;
    dodge.setup = *setup;
    dodge.frame = c.touch.frame;
    dodge.time = c.touch.time;
    borrowed = std::move(dodge);
  }
  // One of the two is present here: every path without a recorded dodge has either returned or
  // filled borrowed.
  const FlickDodgeStart& dodge = c.dodge ? *c.dodge : *borrowed;
  // C4: one flick per dodge.
  if (auto last = last_flick_dodge_frame.find(player); last != last_flick_dodge_frame.end() && last->second == dodge.frame) {
    return false;
  }
  // Flicks of this frame enter last_flick_dodge_frame only after the candidate loop, so they are
  // checked separately.
  for (const FlickEvent& e : emitted) {
    if (e.player == player && e.dodge_frame == dodge.frame) return false;
  }
  // C5: timing and strength.
  if (!c.ball.ball || !c.car.rigid_body) return true;
  const trovine::RigidBody& ball = *c.ball.ball;
  const trovine::RigidBody& car = *c.car.rigid_body;
  // Negative when the dodge began after the touch: a touch at 12.00 s and a dodge at 12.03 s give
  // -0.03, and the range below allows for that.
  const float since_dodge = c.touch.time - dodge.time;
  if (!(since_dodge >= -kFlickDodgeAfterTouch && since_dodge <= kFlickDodgeBeforeTouch)) return true;
  if (!(c.peak_impulse_magnitude >= kFlickMinImpulse)) return true;
  // C6: the ball sent away from the car.
  const Vector3f away = vec::sub(ball.location, car.location);
  const Vector3f away_unit = unit_or_zero(away);
  const Vector3f impulse_unit = unit_or_zero(c.peak_impulse);
  // A ball at the car's own position, or an impulse of zero, has no direction to compare.
  if (!(vec::length_squared(away_unit) > kFlickEpsilon) || !(vec::length_squared(impulse_unit) > kFlickEpsilon)) {
    return true;
  }
  const float alignment = vec::dot(away_unit, impulse_unit);
  if (!(alignment >= kFlickMinAlignment)) return true;
  // C7: the measures.
  const Quaternion touch_rotation = car_rotation_or_identity(car.rotation);
  const Vector3f& impulse = c.peak_impulse;
  const Vector3f local_ball_position = rotate_by_inverse(touch_rotation, away);
  // The position above uses the car's axes at the touch, the impulse those at the start of the
  // dodge where they are known.
  const Vector3f local_ball_impulse = rotate_by_inverse(dodge.rotation_known ? dodge.rotation : touch_rotation, impulse);
  float travel_offset = 0.0f;
  float launch_forward = 0.0f;
  if (car.linear_velocity) {
    const Vector3f forward = rotate_by(touch_rotation, Vector3f{1, 0, 0});
    const float f_len = horizontal_length(forward.x, forward.y);
    const Vector3f& velocity = *car.linear_velocity;
    const float u_len = horizontal_length(velocity.x, velocity.y);
    // Headings are compared only when the nose is not nearly vertical and the car really moves;
    // otherwise the angle would be mostly noise, and it stays 0.
    if (f_len > 0.3f && u_len > 50.0f) {
      const float fx = forward.x / f_len, fy = forward.y / f_len;
      const float ux = velocity.x / u_len, uy = velocity.y / u_len;
      // The signed angle from the car's nose to its direction of travel, from cross and dot
      // product. A nose along (1, 0) and travel along (0, 1) give atan2(1, 0), a quarter turn.
      travel_offset = std::atan2(fx * uy - fy * ux, fx * ux + fy * uy);
    }
    const float i_len = horizontal_length(impulse.x, impulse.y);
    if (i_len > kFlickEpsilon && u_len > 50.0f) {
      // The cosine between the ball's horizontal impulse and the car's travel, from -1 to 1. Where
      // it cannot be computed it stays 0, which rules out the kind "reverse".
      launch_forward = (impulse.x * velocity.x + impulse.y * velocity.y) / (i_len * u_len);
    }
  }
  // The downward tilt of the car's y axis: 0 for a level car, near 1 or -1 for one lying on its
  // side.
  const float underside_rotation = -rotate_by(touch_rotation, Vector3f{0, 1, 0}).z;
  const float vertical_fraction =
      c.peak_impulse_magnitude > kFlickEpsilon ? impulse.z / c.peak_impulse_magnitude : 0.0f;
  const float vertical_impulse = std::max(impulse.z, 0.0f);
  // C8: kind and direction.
  const FlickClassification kind =
      classify_flick(dodge.dodge_torque, underside_rotation, vertical_fraction, launch_forward);
  // C9: the score.
  const FlickSetupSummary& setup = dodge.setup;
  const float confidence = flick_confidence(FlickScoreInputs{c.peak_impulse_magnitude, setup.duration,
                                                             setup.average_horizontal_gap, setup.average_vertical_gap,
                                                             since_dodge, alignment, vertical_impulse});
  // A later frame may raise the peak and with it the score, so the candidate stays.
  if (!flick_confidence_passes(confidence)) return true;
  // C10: the flick.
  FlickEvent e;
  e.time = c.touch.time;
  e.frame = c.touch.frame;
  // Provisional; update_frame overwrites both sample fields with the frame in which the flick was
  // confirmed.
  e.sample_time = e.time;
  e.sample_frame = e.frame;
  e.player = player;
  e.player_position = car.location;
  e.is_team_0 = c.car.is_team_0;
  e.dodge_time = dodge.time;
  e.dodge_frame = dodge.frame;
  e.time_since_dodge = since_dodge;
  e.setup_start_time = setup.start_time;
  e.setup_start_frame = setup.start_frame;
  e.setup_duration = setup.duration;
  e.setup_touch_count = setup.touch_count;
  e.average_horizontal_gap = setup.average_horizontal_gap;
  e.average_vertical_gap = setup.average_vertical_gap;
  e.ball_speed_change = c.peak_impulse_magnitude;
  e.ball_impulse = impulse;
  e.impulse_away_alignment = alignment;
  e.vertical_impulse = vertical_impulse;
  e.kind = kind.kind;
  e.direction = kind.direction;
  e.local_ball_position = local_ball_position;
  e.local_ball_impulse = local_ball_impulse;
  e.dodge_forward_back = kind.dodge_forward_back;
  e.dodge_side = kind.dodge_side;
  e.dodge_torque = dodge.dodge_torque;
  e.travel_offset_radians = travel_offset;
  e.launch_forward_alignment = launch_forward;
  e.launch_vertical_fraction = vertical_fraction;
  e.underside_rotation = underside_rotation;
  e.confidence = confidence;
  emitted.push_back(std::move(e));
  return false;
}

// Runs one frame in a fixed order: expire, track carries, record dodges, open candidates, judge
// them. Each step reads what the steps before it have stored, so the order matters.
void FlickCalculator::update_frame(const FlickFrameInputs& in) {
  const float t = in.info.time;
  // A ball without a velocity counts as resting; without a ball there is no value at all.
  const std::optional<Vector3f> ball_velocity =
      in.ball.ball ? std::optional<Vector3f>(in.ball.ball->linear_velocity.value_or(Vector3f{})) : std::nullopt;
  if (!in.live_play.is_live_play) {
    clear_transient();
    // Kept up to date during stoppages, so that a touch in the first live frame has a reference.
    previous_ball_velocity = ball_velocity;
    return;
  }
  std::erase_if(completed_setups, [&](const auto& entry) { return t - entry.second.last_time > kFlickCompletedSetupKeep; });
  std::erase_if(pending_dodges, [&](const auto& entry) { return t - entry.second.time > kFlickPendingDodgeKeep; });
  track_carry(in);
  record_dodge_starts(in);
  // The velocity of the frame before, because the current one may already contain the effect of
  // the touch. Without it the current velocity must serve, or zero.
  const Vector3f pre_touch_velocity = previous_ball_velocity ? *previous_ball_velocity : ball_velocity.value_or(Vector3f{});
  open_candidates(in, pre_touch_velocity);

  std::vector<FlickEvent> emitted;
  // Closes the gaps in place and keeps the order: when the second of three candidates is dropped,
  // the third moves to index 1 and kept ends at 2.
  std::size_t kept = 0;
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    if (!evaluate_candidate(candidates[i], in, emitted)) continue;
    if (kept != i) candidates[kept] = std::move(candidates[i]);
    ++kept;
  }
  candidates.resize(kept);
  for (FlickEvent& e : emitted) {
    // From the next frame on this stops a second flick from the same dodge.
    last_flick_dodge_frame.insert_or_assign(e.player, e.dodge_frame);
    e.sample_time = t;
    e.sample_frame = in.info.frame_number;
    events.push_back(std::move(e));
  }
  // Stored last, since this frame's touches needed the older value.
  previous_ball_velocity = ball_velocity;
}

template <>
std::unique_ptr<AnalysisNode> make_provider_node<FlickCalculator>() {
  return std::make_unique<FlickCalculator>();
}

}  // namespace lumen_tally
