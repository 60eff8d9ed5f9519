#pragma once
// The dodge impulse calculator: the "dodge" node records one event for every
// dodge started during play (awaiting the kickoff touch, or live). From the
// dodge's rising edge it samples the car's motion over an early window
// (0.18 s) and its rotation over a longer one (0.45 s); 0.45 s after the
// start the dodge becomes an event with, when the velocity change is
// measurable, a rough estimate of the dodge impulse (the early velocity
// change less an approximate boost contribution, classified in the car's own
// frame) and a summary of the rotation. The dodge module writes the events.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "lumen_tally/processor/hash.hpp"
#include "lumen_tally/stats/analysis_node.hpp"
#include "stats/calculators/car_mechanics.hpp"
#include "stats/state_ids/flip_impulse_calculator.hpp"
#include "trovine/attribute_value.hpp"
#include "trovine/player_id.hpp"

namespace lumen_tally {

struct FrameInfo;
struct LivePlayState;
struct PlayerFrameState;

inline constexpr float kDodgeEarlyWindow = 0.18f;
inline constexpr float kDodgeRotationWindow = 0.45f;
inline constexpr float kDodgeDropLimit = 0.6f;
inline constexpr float kDodgeBoostAcceleration = 991.6667f;
inline constexpr float kDodgeMinImpulse = 10.0f;
inline constexpr float kDodgeHorizontalLabelThreshold = 0.28f;
inline constexpr float kDodgeVerticalLabelThreshold = 0.45f;

struct PendingDodge {
  std::optional<trovine::Vector3f> dodge_torque;
  std::uint64_t start_frame = 0;
  float start_time = 0.0f;
  std::uint64_t last_frame = 0;
  float last_time = 0.0f;
  trovine::Vector3f start_position;
  trovine::Vector3f end_position;
  trovine::Vector3f start_velocity;
  trovine::Vector3f end_velocity;
  trovine::Vector3f start_forward;
  trovine::Vector3f start_right;
  trovine::Vector3f start_up;
  trovine::Vector3f boost_compensation;
  std::uint32_t sample_count = 0;
  std::uint32_t boost_sample_count = 0;
  trovine::Vector3f onset_local_angular_velocity;
  float min_forward_z = 0.0f;
  float min_up_z = 0.0f;
  float max_forward_deviation_degrees = 0.0f;
  float max_up_deviation_degrees = 0.0f;
  std::uint32_t rotation_sample_count = 0;
  bool is_team_0 = false;
  friend bool operator==(const PendingDodge&, const PendingDodge&) = default;
};

// The impulse estimate, fields in output order.
struct DodgeImpulseEstimate {
  trovine::Vector3f start_position;
  trovine::Vector3f end_position;
  float start_speed = 0.0f;
  float end_speed = 0.0f;
  trovine::Vector3f raw_velocity_delta;
  trovine::Vector3f estimated_impulse_delta;
  trovine::Vector3f estimated_direction;
  GroundVector estimated_horizontal_direction{};
  float estimated_impulse_magnitude = 0.0f;
  float estimated_horizontal_impulse_magnitude = 0.0f;
  float local_forward_component = 0.0f;
  float local_right_component = 0.0f;
  float local_up_component = 0.0f;
  std::string direction_label;
  std::uint32_t boost_sample_count = 0;
  std::uint32_t sample_count = 0;
  float boost_compensation_magnitude = 0.0f;
  float confidence = 0.0f;
  friend bool operator==(const DodgeImpulseEstimate&, const DodgeImpulseEstimate&) = default;
};

// How the car rotated over the rotation window.
struct DodgeRotation {
  float onset_pitch_rate = 0.0f;
  float onset_roll_rate = 0.0f;
  float onset_yaw_rate = 0.0f;
  float min_forward_z = 0.0f;
  float max_forward_deviation_degrees = 0.0f;
  float max_up_deviation_degrees = 0.0f;
  float min_up_z = 0.0f;
  std::uint32_t sample_count = 0;
  friend bool operator==(const DodgeRotation&, const DodgeRotation&) = default;
};

struct DodgeEvent {
  float time = 0.0f;  // start
  std::uint64_t frame = 0;
  float resolved_time = 0.0f;  // the last early-window frame
  std::uint64_t resolved_frame = 0;
  trovine::PlayerId player;
  bool is_team_0 = false;
  std::optional<DodgeImpulseEstimate> dodge_impulse;
  std::optional<DodgeRotation> dodge_rotation;
  std::optional<trovine::Vector3f> dodge_torque;
  friend bool operator==(const DodgeEvent&, const DodgeEvent&) = default;
};

// The angle in degrees between two axes by the polynomial arc cosine.
float dodge_axis_angle_degrees(const trovine::Vector3f& a, const trovine::Vector3f& b) noexcept;
// The direction words of a unit impulse in the car's frame ("forward_left",
// "neutral_up", ...).
std::string dodge_direction_label(float forward, float right, float up);
// The event of a resolved dodge.
DodgeEvent dodge_event_of(const trovine::PlayerId& player, const PendingDodge& dodge);

struct FlipImpulseCalculator final : SelfStateNode<FlipImpulseCalculator> {
 public:
  // In resolution order; only grows.
  std::vector<DodgeEvent> events;
  PlayerMap<PendingDodge> pending_dodges;
  // Each player's dodge flag in the last frame of play that listed them.
  DodgeFlags previous_dodge_active;

  std::span<const NodeOutput> outputs() const override;
  std::vector<NodeDependency> dependencies() const override;
  Status evaluate(const AnalysisContext& context) override;

  void update_frame(const FrameInfo& info, const PlayerFrameState& players, const LivePlayState& live_play);
};

}  // namespace lumen_tally
