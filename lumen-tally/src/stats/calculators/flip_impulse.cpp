// The "dodge" node: dodge starts during play, the early-window motion and
// boost samples, the rotation window, and the resolution into events with
// the impulse estimate and its confidence.

#include "stats/calculators/flip_impulse.hpp"

#include <cmath>
#include <memory>
#include <utility>

#include "lumen_tally/stats/analysis_context.hpp"
#include "stats/calculators/live_play.hpp"
#include "stats/calculators/touch_geometry.hpp"
#include "lumen_tally/stats/frame_input/frame_info.hpp"
#include "lumen_tally/stats/frame_input/player_frame_state.hpp"
#include "stats/node_inputs.hpp"
#include "stats/analysis_graph/node_output.hpp"

namespace lumen_tally {

namespace {

using FlipImpulseInputs = NodeInputs<FrameInfo, PlayerFrameState, LivePlayState>;

using trovine::Vector3f;

Vector3f minus(const Vector3f& a, const Vector3f& b) noexcept { return {a.x - b.x, a.y - b.y, a.z - b.z}; }

// Maps the impulse above kDodgeMinImpulse onto 0.2 to 1: 0 above gives 0.2, 140 above gives 0.2 +
// 0.8 * 0.5 = 0.6, and 280 or more gives 1. The negated comparison also turns NaN into the lowest
// value.
float magnitude_factor(float magnitude) noexcept {
  float v = (magnitude - kDodgeMinImpulse) / 280.0f;
  if (!(v > 0.0f)) v = 0.0f;
  return v > 1.0f ? 1.0f : 0.2f + 0.8f * v;
}

// One sample gives 1/3, raised to 0.35; two give about 0.67; three or more give 1.
float sample_factor(std::uint32_t samples) noexcept {
  float v = static_cast<float>(samples) / 3.0f;
  if (v < 0.35f) v = 0.35f;
  return v > 1.0f ? 1.0f : v;
}

// Lowers confidence by the share that boost has in the total: magnitude 300 with boost 100 gives 1
// - 0.75 * 100 / 400 = 0.8125. The denominator is at least 1, so two tiny lengths cannot divide by
// zero.
float boost_factor(float magnitude, float boost) noexcept {
  const float denominator = magnitude + boost > 1.0f ? magnitude + boost : 1.0f;
  float v = 1.0f - 0.75f * boost / denominator;
  if (v < 0.25f) v = 0.25f;
  return v < 1.0f ? v : 1.0f;
}

// Takes the velocity change since the dodge start, subtracts what boosting is reckoned to have
// added, and treats the rest as the dodge's impulse. There is no estimate without a velocity
// sample or below kDodgeMinImpulse; the negated test rejects NaN too, so the division by magnitude
// below is sound.
std::optional<DodgeImpulseEstimate> impulse_estimate(const PendingDodge& d) {
  if (d.sample_count == 0) return std::nullopt;
  const Vector3f raw = minus(d.end_velocity, d.start_velocity);
  const Vector3f estimated = minus(raw, d.boost_compensation);
  const float magnitude = length3(estimated);
  if (!(magnitude >= kDodgeMinImpulse)) return std::nullopt;
  DodgeImpulseEstimate e;
  e.start_position = d.start_position;
  e.end_position = d.end_position;
  e.start_speed = length3(d.start_velocity);
  e.end_speed = length3(d.end_velocity);
  e.raw_velocity_delta = raw;
  e.estimated_impulse_delta = estimated;
  e.estimated_direction = {estimated.x / magnitude, estimated.y / magnitude, estimated.z / magnitude};
  const float horizontal = std::sqrt(estimated.x * estimated.x + estimated.y * estimated.y);
  // A purely vertical impulse has no horizontal direction, so the field keeps its default instead
  // of being divided by zero.
  if (horizontal > kMechanicLengthEpsilon) {
    e.estimated_horizontal_direction = {estimated.x / horizontal, estimated.y / horizontal};
  }
  e.estimated_impulse_magnitude = magnitude;
  e.estimated_horizontal_impulse_magnitude = horizontal;
  // The unit direction is projected on the car's axes at the dodge start, not on its current ones,
  // because the car turns during the dodge. The label thresholds therefore compare against
  // fractions of the impulse, not speeds.
  e.local_forward_component = dot3(e.estimated_direction, d.start_forward);
  e.local_right_component = dot3(e.estimated_direction, d.start_right);
  e.local_up_component = dot3(e.estimated_direction, d.start_up);
  e.direction_label = dodge_direction_label(e.local_forward_component, e.local_right_component, e.local_up_component);
  e.boost_sample_count = d.boost_sample_count;
  e.sample_count = d.sample_count;
  e.boost_compensation_magnitude = length3(d.boost_compensation);
  e.confidence = boost_factor(magnitude, e.boost_compensation_magnitude) * magnitude_factor(magnitude) *
                 sample_factor(d.sample_count);
  return e;
}

}  // namespace

// Approximates the arc cosine with a polynomial in |c| times sqrt(1 - |c|), mirrored for negative
// c. Perpendicular axes give c = 0, r = 1.5707963 and so 90 degrees; opposite axes give r = 0 and
// so 180. The inputs need not be unit length, but a zero vector yields NaN.
float dodge_axis_angle_degrees(const Vector3f& a, const Vector3f& b) noexcept {
  const float c = dot3(a, b) / std::sqrt(dot3(a, a) * dot3(b, b));
  const float s = std::fabs(c);
  float p = -0.0012624911f * s + 0.00667009f;
  p = p * s - 0.017088126f;
  p = p * s + 0.03089188f;
  p = p * s - 0.050174303f;
  p = p * s + 0.08897899f;
  p = p * s - 0.2145988f;
  p = p * s + 1.5707963f;
  // Rounding can push |c| just past 1, so the difference is clamped before the root.
  const float one_minus = 1.0f - s;
  const float r = std::sqrt(one_minus > 0.0f ? one_minus : 0.0f) * p;
  const float radians = c >= 0.0f ? r : 3.1415927f - r;
  return radians * 57.29578f;
}

// Joins words with underscores, forward/backward before right/left before up/down, as in
// "forward_left_up". "neutral" stands in when both horizontal components are below the threshold
// and can still be followed by a vertical word, as in "neutral_up". The label is never empty.
std::string dodge_direction_label(float forward, float right, float up) {
  std::string label;
  const auto word = [&label](const char* text) {
    if (!label.empty()) label += '_';
    label += text;
  };
  if (std::fabs(forward) >= kDodgeHorizontalLabelThreshold) {
    word(forward >= 0.0f ? "forward" : "backward");
    if (std::fabs(right) >= kDodgeHorizontalLabelThreshold) word(right >= 0.0f ? "right" : "left");
  } else if (std::fabs(right) >= kDodgeHorizontalLabelThreshold) {
    word(right >= 0.0f ? "right" : "left");
  } else {
    word("neutral");
  }
  if (std::fabs(up) >= kDodgeVerticalLabelThreshold) word(up >= 0.0f ? "up" : "down");
  return label;
}

// The event is dated at the dodge start, while the resolved time and frame are those of the last
// early-window update, not of the frame that emits it. A dodge without an impulse estimate still
// becomes an event.
DodgeEvent dodge_event_of(const trovine::PlayerId& player, const PendingDodge& d) {
  DodgeEvent event;
  event.time = d.start_time;
  event.frame = d.start_frame;
  event.resolved_time = d.last_time;
  event.resolved_frame = d.last_frame;
  event.player = player;
  event.is_team_0 = d.is_team_0;
  event.dodge_impulse = impulse_estimate(d);
  // Without a rotation sample the extremes only hold their starting values, so the rotation is
  // left out. The initialiser is positional, with the angular velocity's y before its x.
  if (d.rotation_sample_count != 0) {
    event.dodge_rotation =
        DodgeRotation{d.onset_local_angular_velocity.y, d.onset_local_angular_velocity.x,
                      d.onset_local_angular_velocity.z, d.min_forward_z, d.max_forward_deviation_degrees,
                      d.max_up_deviation_degrees, d.min_up_z, d.rotation_sample_count};
  }
  event.dodge_torque = d.dodge_torque;
  return event;
}

std::span<const NodeOutput> FlipImpulseCalculator::outputs() const {
  // Static storage, because the returned span must outlive the call.
  static const std::array kOutputs{
      node_output("dodge", "FlipImpulseNode", "FlipImpulseCalculator", EventStreamDeclaration{0, 0.5f, "dodge"}, "dodge")};
  return kOutputs;
}

std::vector<NodeDependency> FlipImpulseCalculator::dependencies() const { return FlipImpulseInputs::dependencies(); }

Status FlipImpulseCalculator::evaluate(const AnalysisContext& context) {
  return FlipImpulseInputs::read(context, input_hints_,
                      [this](const FrameInfo& info, const PlayerFrameState& players, const LivePlayState& live_play) {
                        update_frame(info, players, live_play);
                      });
}

void FlipImpulseCalculator::update_frame(const FrameInfo& info, const PlayerFrameState& players,
                                         const LivePlayState& live_play) {
  // Leaving play discards unresolved dodges without emitting events for them.
  if (!is_kickoff_touch_or_live(live_play.phase)) {
    clear_unless_empty(pending_dodges);
    return;
  }
  const float t = info.time;
  const std::uint64_t n = info.frame_number;
  previous_dodge_active.fit(players);
  for (const PlayerFrame& player : players.players) {
    if (!previous_dodge_active.rising(player)) continue;
    if (!player.rigid_body || !player.rigid_body->linear_velocity) continue;
    const trovine::RigidBody& body = *player.rigid_body;
    const CarAxes axes = car_axes(body.rotation);
    PendingDodge d;
    d.dodge_torque = player.dodge_torque;
    // Start and end begin equal, so later samples only need to move the end.
    d.start_frame = d.last_frame = n;
    d.start_time = d.last_time = t;
    d.start_position = d.end_position = body.location;
    d.start_velocity = d.end_velocity = *body.linear_velocity;
    d.start_forward = axes.forward;
    d.start_right = axes.right;
    d.start_up = axes.up;
    if (body.angular_velocity) {
      d.onset_local_angular_velocity = rotate_by_inverse(car_rotation_or_identity(body.rotation), *body.angular_velocity);
    }
    // The minima are seeded with the onset pose, which therefore counts towards them although it
    // is not a rotation sample.
    d.min_forward_z = axes.forward.z;
    d.min_up_z = axes.up.z;
    d.is_team_0 = player.is_team_0;
    // A new dodge replaces the same player's unresolved one, which then yields no event.
    pending_dodges.insert_or_assign(player.player_id, d);
  }
  if (pending_dodges.empty()) return;
  for (auto& [player, d] : pending_dodges) {
    const PlayerFrame* entry = find_player_frame(players, player);
    if (entry == nullptr) continue;
    const float elapsed = t - d.start_time;
    // Skips dodges created in this very frame, whose elapsed time is 0.
    if (!(elapsed > 0.0f)) continue;
    // Only frames with a known velocity count as samples. Boost is summed along the forward axis
    // of the dodge start, as acceleration times dt, and counts even when the rigid body is absent.
    if (elapsed <= kDodgeEarlyWindow) {
      if (entry->rigid_body) {
        d.end_position = entry->rigid_body->location;
        if (entry->rigid_body->linear_velocity) {
          d.end_velocity = *entry->rigid_body->linear_velocity;
          d.sample_count += 1;
        }
      }
      if (entry->boost_active) {
        d.boost_sample_count += 1;
        d.boost_compensation.x += d.start_forward.x * kDodgeBoostAcceleration * info.dt;
        d.boost_compensation.y += d.start_forward.y * kDodgeBoostAcceleration * info.dt;
        d.boost_compensation.z += d.start_forward.z * kDodgeBoostAcceleration * info.dt;
      }
      d.last_time = t;
      d.last_frame = n;
    }
    if (elapsed <= kDodgeRotationWindow && entry->rigid_body) {
      const CarAxes axes = car_axes(entry->rigid_body->rotation);
      keep_min(d.min_forward_z, axes.forward.z);
      keep_max(d.max_forward_deviation_degrees, dodge_axis_angle_degrees(d.start_forward, axes.forward));
      keep_max(d.max_up_deviation_degrees, dodge_axis_angle_degrees(d.start_up, axes.up));
      keep_min(d.min_up_z, axes.up.z);
      d.rotation_sample_count += 1;
    }
  }
  // Holds pointers into pending_dodges, so the events must be built before anything is erased. The
  // window bound is inclusive here and in the sampling above, so a frame exactly on it is sampled
  // first and then resolved.
  std::vector<std::pair<trovine::PlayerId, const PendingDodge*>> due;
  for (const auto& [player, d] : pending_dodges) {
    if (t - d.start_time >= kDodgeRotationWindow) due.emplace_back(player, &d);
  }
  // The explicit key of start time, start frame and player keeps the map's iteration order from
  // deciding the event order.
  sort_by_mechanic_start(due, [](const auto& entry) {
    return MechanicStartKey{entry.second->start_time, entry.second->start_frame, &entry.first};
  });
  for (const auto& [player, d] : due) events.push_back(dodge_event_of(player, *d));
  for (const auto& [player, d] : due) pending_dodges.erase(player);
  // The negated comparison also drops an entry whose age is NaN, which could never become due.
  std::erase_if(pending_dodges, [t](const auto& entry) { return !(t - entry.second.start_time <= kDodgeDropLimit); });
}

template <>
std::unique_ptr<AnalysisNode> make_provider_node<FlipImpulseCalculator>() {
  return std::make_unique<FlipImpulseCalculator>();
}

}  // namespace lumen_tally
