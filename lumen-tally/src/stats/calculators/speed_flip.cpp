// The "speed_flip" node: the kickoff flag and start, grounded times,
// candidates on dodge edges shortly after leaving the ground, tracking
// through the arc (with the cancel of the flip, where the spin is known), and
// the acceptance rules with the confidence.

#include "stats/calculators/speed_flip.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

#include "lumen_tally/stats/analysis_context.hpp"
#include "stats/calculators/live_play.hpp"
#include "lumen_tally/stats/frame_input/frame_info.hpp"
#include "stats/frame_input/gameplay_state.hpp"
#include "lumen_tally/stats/frame_input/player_frame_state.hpp"
#include "stats/node_inputs.hpp"
#include "stats/state_ids/ball_frame_state.hpp"
#include "stats/analysis_graph/node_output.hpp"

namespace lumen_tally {

namespace {

using SpeedFlipInputs = NodeInputs<FrameInfo, GameplayState, BallFrameState, PlayerFrameState, LivePlayState>;

// min(2·y·|x| / (x² + y²), 1) of the dodge torque.
float diagonal_score(const trovine::Vector3f& torque) noexcept {
  // This is the sine of twice the torque's angle from the y axis: (0, 1) gives 0, (0.5, 1) gives
  // 0.8 and (1, 1) gives 1. A zero torque divides 0 by 0, and the NaN fails the comparison below
  // and comes out as 1, so callers must test the length first.
  const float score = 2.0f * torque.y * std::fabs(torque.x) / (torque.x * torque.x + torque.y * torque.y);
  return score < 1.0f ? score : 1.0f;
}

// At or below the ground height, or a touchdown between samples (the
// landing rule above kSpeedFlipTouchdownHeight).
bool touched_down(const SpeedFlipCandidate& c, const trovine::RigidBody& body, const CarAxes& axes) noexcept {
  const float z = body.location.z;
  if (z <= kMechanicGroundHeight) return true;
  if (!c.cleared_touchdown_height || !(z <= kSpeedFlipTouchdownHeight) || !body.linear_velocity ||
      !c.last_vertical_speed) {
    return false;
  }
  // Compares this frame with the one tracked before, so it must run before the candidate's last
  // vertical speed is overwritten. At z 25, a change from -300 to +50 with the roof up counts as a
  // landing once the car has been above 30.
  return *c.last_vertical_speed < 0.0f && body.linear_velocity->z >= 0.0f && axes.up.z >= kSpeedFlipTouchdownUpright;
}

// A known remaining time decides alone: with 0 or 4 left the answer is false even if the state
// code says countdown. The code is consulted only when the time is absent.
bool countdown_running(const GameplayState& gameplay) noexcept {
  if (gameplay.game_state_time_remaining) {
    const std::int32_t remaining = *gameplay.game_state_time_remaining;
    return remaining >= 1 && remaining <= 3;
  }
  return gameplay.game_state == kGameStateCodeCountdown;
}

}  // namespace

bool speed_flip_accepted(const SpeedFlipCandidate& c) noexcept {
  // A candidate that ran out of time without touching down is never a speed flip, whatever its
  // other measurements.
  if (!c.landed) return false;
  if (c.max_speed < 1600.0f) return false;
  // With a torque and a measured spin the cancel decides alone, and the travel alignment is not
  // consulted. Otherwise the pose and travel rules further down apply.
  if (c.dodge_torque && c.spin_measured) {
    const trovine::Vector3f& torque = *c.dodge_torque;
    const float length = std::sqrt(torque.x * torque.x + torque.y * torque.y);
    // The order matters: the sign and length tests keep a backward or near-zero torque away from
    // the division in the score. A score of 0.35 corresponds to a dodge about 10 degrees off
    // straight ahead.
    if (torque.y <= 0.0f || length <= kMechanicLengthEpsilon || diagonal_score(torque) < 0.35f) return false;
    const float torque_pitch_share = torque.y / length;
    // For a torque of (0.7, 0.7) the pitch share is about 0.71, so the smallest share seen must
    // have fallen to about 0.35 or less.
    return c.min_pitch_share <= kSpeedFlipCancelShare * torque_pitch_share &&
           c.max_forward_deviation_degrees <= kSpeedFlipCancelledNose && c.roll_sweep_degrees >= 95.0f;
  }
  if (c.min_travel_alignment < 0.6f) return false;
  if (c.max_forward_deviation_degrees > 70.0f) return false;
  if (c.roll_sweep_degrees < 95.0f) return false;
  bool strongly_diagonal = false;
  if (c.dodge_torque) {
    const trovine::Vector3f& torque = *c.dodge_torque;
    if (torque.y <= 0.0f) return false;
    if (std::sqrt(torque.x * torque.x + torque.y * torque.y) <= kMechanicLengthEpsilon) return false;
    const float diagonal = diagonal_score(torque);
    if (diagonal < 0.35f) return false;
    strongly_diagonal = diagonal >= 0.9f;
    // Through a cancelled flip's barrel roll the nose wobbles around the
    // roll axis, so its heading leads or trails the travel for a few frames
    // while the car never goes end over end.
    if (c.max_forward_deviation_degrees <= kSpeedFlipSteadyNoseDegrees) return true;
  }
  // These tests see only noses that swung more than 45 degrees, or dodges of unknown torque, which
  // never count as strongly diagonal. With alignment 0.8 and a roll of 175 degrees, a diagonal
  // score of 0.5 is rejected here, while 0.95 passes both tests.
  if (c.min_travel_alignment < 0.89f && c.roll_sweep_degrees > 170.0f && !strongly_diagonal) return false;
  if (c.min_travel_alignment < 0.75f && c.roll_sweep_degrees >= 165.0f) return false;
  return true;
}

// The weights sum to 1, and deviation counts inverted because a steadier nose is better. Alignment
// 0.95, deviation 40, roll 180 and speed 1950 give 0.3 + 0.175 + 0.2 + 0.075 = 0.75. A flip
// accepted by its cancel may have an alignment below 0.6, which earns nothing for that part.
float speed_flip_confidence(const SpeedFlipCandidate& c) noexcept {
  const float alignment = clamp01((c.min_travel_alignment - 0.6f) / (0.95f - 0.6f));
  const float deviation = clamp01((c.max_forward_deviation_degrees - 10.0f) / 60.0f);
  const float roll = clamp01((c.roll_sweep_degrees - 95.0f) / 85.0f);
  const float speed = clamp01((c.max_speed - 1600.0f) / 700.0f);
  return clamp01((0.3f * alignment + 0.35f * (1.0f - deviation)) + 0.2f * roll + 0.15f * speed);
}

std::span<const NodeOutput> SpeedFlipCalculator::outputs() const {
  // Static, because the returned span only refers to the array and must outlive the call.
  static const std::array kOutputs{
      node_output("speed_flip", "SpeedFlipNode", "SpeedFlipCalculator", EventStreamDeclaration{0, 0.0f, "speed_flip"}, "speed_flip")};
  return kOutputs;
}

std::vector<NodeDependency> SpeedFlipCalculator::dependencies() const { return SpeedFlipInputs::dependencies(); }

Status SpeedFlipCalculator::evaluate(const AnalysisContext& context) {
  return SpeedFlipInputs::read(context, input_hints_,
                      [this](const FrameInfo& info, const GameplayState& gameplay, const BallFrameState&,
                             const PlayerFrameState& players, const LivePlayState& live_play) {
                        update_frame(info, gameplay, players, live_play.is_live_play);
                      });
}

// The order is fixed: the kickoff state and grounded times must be current before candidates
// start, since starting reads both. A candidate opened in this frame is also tracked in it, and
// decisions come last so that they see this frame's landing.
void SpeedFlipCalculator::update_frame(const FrameInfo& info, const GameplayState& gameplay,
                                       const PlayerFrameState& players, bool is_live) {
  const float t = info.time;
  const std::uint64_t n = info.frame_number;
  // 1. The kickoff flag; an unknown ball-hit flag keeps the previous one.
  if (countdown_running(gameplay)) {
    kickoff_active = true;
  } else if (gameplay.ball_has_been_hit) {
    kickoff_active = !*gameplay.ball_has_been_hit;
  }
  // 2. The phase.
  if (!is_live && !kickoff_active) {
    // Attempts still open when play stops are discarded undecided. Clearing the previous-frame
    // flag as well makes the next kickoff count as a new one.
    drop_candidates();
    kickoff_start_time.reset();
    was_kickoff_active = false;
    for (std::optional<float>& grounded : last_grounded_time) grounded.reset();
    return;
  }
  if (kickoff_active) {
    if (!was_kickoff_active) {
      // On the first frame of a kickoff, attempts from earlier play and an old start time must not
      // carry over into it.
      drop_candidates();
      kickoff_start_time.reset();
    }
    // 3. The kickoff starts moving with the first dodge or moving car.
    if (!kickoff_start_time) {
      for (const PlayerFrame& player : players.players) {
        const bool moving = player.rigid_body && player.rigid_body->linear_velocity &&
                            length3(*player.rigid_body->linear_velocity) >= kSpeedFlipKickoffMovingSpeed;
        if (player.dodge_active || moving) {
          // One start time serves both teams and stays fixed for the rest of the kickoff, so every
          // later dodge is measured from the first car to act.
          kickoff_start_time = t;
          break;
        }
      }
    }
  } else {
    kickoff_start_time.reset();
  }
  // 4. Grounded times.
  if (last_grounded_time.size() < players.slot_count()) {
    // Both lists grow together and never shrink here, so the slot indexing in the steps below
    // stays in range.
    last_grounded_time.resize(players.slot_count());
    active_candidates.resize(players.slot_count());
  }
  for (const PlayerFrame& player : players.players) {
    if (player.rigid_body && player.rigid_body->location.z <= kMechanicGroundHeight) {
      last_grounded_time[player.slot] = t;
    }
  }
  for (std::optional<float>& grounded : last_grounded_time) {
    // The memory of 2 s is far longer than the 0.3 s a dodge may follow the ground by, so expiry
    // never costs a valid start.
    if (grounded && t - *grounded > kSpeedFlipGroundedMemory) grounded.reset();
  }
  start_candidates(players, t, n);
  track_candidates(players, t, n);
  decide_candidates(t, n);
  // 10. Safety prune (only NaN times are left here).
  for (std::optional<OpenCandidate<SpeedFlipCandidate>>& open : active_candidates) {
    if (open && t - open->candidate.start_time > kSpeedFlipMaxDuration) open.reset();
  }
  was_kickoff_active = kickoff_active;
}

void SpeedFlipCalculator::drop_candidates() {
  for (std::optional<OpenCandidate<SpeedFlipCandidate>>& open : active_candidates) open.reset();
}

std::size_t SpeedFlipCalculator::open_candidates() const noexcept {
  return count_open_candidates(active_candidates);
}

void SpeedFlipCalculator::start_candidates(const PlayerFrameState& players, float t, std::uint64_t n) {
  for (const std::size_t position : previous_dodge_active.rising_positions(players)) {
    const PlayerFrame& player = players.players[position];
    // The negated comparison also turns away a NaN height, as the similar ones below do for time
    // and heading.
    if (!player.rigid_body || !(player.rigid_body->location.z <= kSpeedFlipMaxStartHeight)) continue;
    const std::optional<float>& grounded = last_grounded_time[player.slot];
    if (!grounded || !(t - *grounded <= kSpeedFlipMaxAirborneBeforeDodge)) continue;
    const trovine::RigidBody& body = *player.rigid_body;
    const CarAxes axes = car_axes(body.rotation);
    const GroundVector heading = ground_heading(axes.forward);
    if (!(squared_length2(heading) > kMechanicLengthEpsilon)) continue;
    const trovine::Vector3f velocity = body.linear_velocity.value_or(trovine::Vector3f{});
    SpeedFlipCandidate c;
    // With a kickoff that began moving at 5.0 s, a dodge at 6.0 s belongs to it and one at 6.2 s
    // does not. The start time is copied into the candidate because the calculator's own is
    // cleared once the kickoff ends.
    c.is_kickoff = kickoff_active && kickoff_start_time && t - *kickoff_start_time <= kSpeedFlipKickoffWindow;
    if (kickoff_active && kickoff_start_time) c.kickoff_start_time = *kickoff_start_time;
    c.dodge_torque = player.dodge_torque;
    c.start_frame = c.resolved_frame = n;
    c.start_heading = heading;
    c.start_time = c.resolved_time = t;
    c.start_position = c.end_position = body.location;
    c.start_speed = body.linear_velocity ? length3(velocity) : 0.0f;
    c.start_forward = axes.forward;
    c.start_up = axes.up;
    c.start_forward_speed = dot2(heading, GroundVector{velocity.x, velocity.y});
    c.max_speed = c.start_speed;
    c.max_forward_speed = c.start_forward_speed;
    c.is_team_0 = player.is_team_0;
    if (body.linear_velocity) c.last_vertical_speed = velocity.z;
    // A new dodge replaces any undecided attempt in the same slot.
    active_candidates[player.slot] = OpenCandidate<SpeedFlipCandidate>{player.player_id, c};
  }
}

void SpeedFlipCalculator::track_candidates(const PlayerFrameState& players, float t, std::uint64_t n) {
  // Each candidate of a listed player, at the player's first place in the list.
  tracked_.assign(active_candidates.size(), false);
  for (const PlayerFrame& entry : players.players) {
    std::optional<OpenCandidate<SpeedFlipCandidate>>& open = active_candidates[entry.slot];
    // A second listing of the same slot is skipped, as it would compare the vertical speed with
    // one stored in this very frame.
    if (!open || tracked_[entry.slot]) continue;
    tracked_[entry.slot] = true;
    SpeedFlipCandidate& c = open->candidate;
    if (entry.rigid_body) {
      const trovine::RigidBody& body = *entry.rigid_body;
      c.end_position = body.location;
      const CarAxes axes = car_axes(body.rotation);
      // The start frame cannot be a landing: a dodge pressed on the ground would otherwise end at
      // once.
      if (t > c.start_time && touched_down(c, body, axes)) c.landed = true;
      if (body.location.z > kSpeedFlipTouchdownHeight) c.cleared_touchdown_height = true;
      if (body.linear_velocity) {
        const trovine::Vector3f& v = *body.linear_velocity;
        c.last_vertical_speed = v.z;
        keep_max(c.max_speed, length3(v));
        keep_max(c.max_forward_speed, dot2(c.start_heading, GroundVector{v.x, v.y}));
        // At low horizontal speed the travel direction is too unsteady to compare with the nose,
        // so the alignment keeps its previous minimum.
        if (std::sqrt(v.x * v.x + v.y * v.y) >= kSpeedFlipTrackingMinHorizontalSpeed) {
          const GroundVector heading = ground_heading(axes.forward);
          const GroundVector direction = unit_ground_vector(v.x, v.y);
          if (squared_length2(heading) > kMechanicLengthEpsilon && squared_length2(direction) > kMechanicLengthEpsilon) {
            keep_min(c.min_travel_alignment, dot2(heading, direction));
          }
        }
      }
      // Both angles are taken from the start pose, not summed between frames, so they stay within
      // 180 degrees and a full roll does not read as 360.
      keep_max(c.max_forward_deviation_degrees, axis_angle_degrees(c.start_forward, axes.forward));
      keep_max(c.roll_sweep_degrees, axis_angle_degrees(c.start_up, axes.up));
      const float since = t - c.start_time;
      if (body.angular_velocity && since >= kSpeedFlipCancelFrom && since <= kSpeedFlipCancelTo) {
        const float spin = length3(*body.angular_velocity);
        if (spin >= kSpeedFlipCancelMinSpin) {
          // The minimum spin keeps this division away from zero. A pitch part of -200 in a spin of
          // 500 gives -0.4, and the smallest share is kept even if the pitch spin returns later.
          keep_min(c.min_pitch_share, dot3(*body.angular_velocity, axes.right) / spin);
          c.spin_measured = true;
        }
      }
    }
    // Advances even when the car has no body in this frame; for a player not listed, it stays at
    // the last frame that listed them.
    c.resolved_time = t;
    c.resolved_frame = n;
  }
}

void SpeedFlipCalculator::decide_candidates(float t, std::uint64_t n) {
  const auto due = take_due_candidates(active_candidates, [t](const SpeedFlipCandidate& c) {
    // The time limit mainly frees the slot, since acceptance still demands a landing.
    return t - c.start_time >= kSpeedFlipMaxDuration || c.landed;
  });
  for (const OpenCandidate<SpeedFlipCandidate>& open : due) {
    const SpeedFlipCandidate& c = open.candidate;
    const trovine::PlayerId& player = open.player;
    if (!speed_flip_accepted(c)) continue;
    SpeedFlipEvent event;
    event.time = c.start_time;
    event.frame = c.start_frame;
    event.resolved_time = c.resolved_time;
    event.resolved_frame = c.resolved_frame;
    event.player = player;
    event.is_team_0 = c.is_team_0;
    if (c.is_kickoff) {
      const float since = c.start_time - c.kickoff_start_time;
      // A dodge that itself set the kickoff moving gives 0.
      event.time_since_kickoff_start = since > 0.0f ? since : 0.0f;
    }
    event.start_position = c.start_position;
    event.end_position = c.end_position;
    event.start_speed = c.start_speed;
    event.max_speed = c.max_speed;
    // Both speeds are measured along the heading at the dodge, so turning away adds no gain: from
    // 900 to a peak of 2100 gives 1200.
    const float gain = c.max_forward_speed - c.start_forward_speed;
    event.forward_speed_gain = gain > 0.0f ? gain : 0.0f;
    event.min_travel_alignment = c.min_travel_alignment;
    event.max_forward_deviation_degrees = c.max_forward_deviation_degrees;
    event.roll_sweep_degrees = c.roll_sweep_degrees;
    event.dodge_side_component = c.dodge_torque ? c.dodge_torque->x : 0.0f;
    event.confidence = speed_flip_confidence(c);
    // This is the deciding frame, whereas the event's own frame is that of the dodge.
    event.reported_frame = n;
    events.push_back(std::move(event));
  }
}

template <>
std::unique_ptr<AnalysisNode> make_provider_node<SpeedFlipCalculator>() {
  return std::make_unique<SpeedFlipCalculator>();
}

}  // namespace lumen_tally
