#pragma once
// The flick calculator: the "flick" node finds flicks. A player carries the
// ball on the roof of the car for a short while (the setup), dodges, and the
// dodge sends the ball away hard. The node follows the carry of the latest
// toucher, remembers the dodge starts that follow a qualifying carry, makes
// a candidate of every touch of a carrying player, measures over the next
// quarter second how much the touch changed the ball's velocity, and emits
// one FlickEvent per confirmed flick, scored between 0.55 and 1.
//
// The calculator is its own published state and keeps no counters: the
// module records fold its events into each player's FlickStats, the
// flick module writes them.

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "lumen_tally/processor/hash.hpp"
#include "lumen_tally/processor/touch_record.hpp"
#include "lumen_tally/stats/analysis_node.hpp"
#include "stats/calculators/ball_on_car.hpp"
#include "stats/calculators/car_mechanics.hpp"
#include "stats/frame_input/ball_frame_state.hpp"
#include "lumen_tally/stats/frame_input/player_frame_state.hpp"
#include "stats/state_ids/flick_calculator.hpp"
#include "trovine/attribute_value.hpp"
#include "trovine/player_id.hpp"

namespace lumen_tally {

struct FrameInfo;
struct LivePlayState;
struct TouchCalculator;
struct TouchEvent;
struct TouchState;

// ---- Thresholds

// The ball on the car: its height, the horizontal and vertical car-to-ball
// gaps, and the box of the car-to-ball vector in the car's frame.
inline constexpr float kFlickBallMinHeight = 97.75f;
inline constexpr float kFlickBallMaxHeight = 700.0f;
inline constexpr float kFlickMaxHorizontalGap = 157.675f;
inline constexpr float kFlickMinVerticalGap = 35.0f;
inline constexpr float kFlickMaxVerticalGap = 280.0f;
inline constexpr float kFlickMinLocalZ = 20.0f;
inline constexpr float kFlickMinLocalX = -95.0f;
inline constexpr float kFlickMaxLocalX = 210.0f;
inline constexpr float kFlickMaxLocalY = 170.0f;
// The ball on the car within those bounds: ball_on_car() (ball_on_car.hpp).
// A carry survives this long without the ball on the car.
inline constexpr float kFlickCarryGrace = 0.12f;
// A finished carry of at least kFlickDodgeSetup seconds is kept this long.
inline constexpr float kFlickCompletedSetupKeep = 0.35f;
inline constexpr float kFlickDodgeSetup = 0.2f;      // a dodge needs this much carry
inline constexpr float kFlickTouchSetup = 0.1f;      // a touch needs this much carry
inline constexpr float kFlickMaxRelativeSpeed = 300.0f;
inline constexpr float kFlickDodgeAfterCarry = 0.08f;  // a dodge at most this long after the carry
inline constexpr float kFlickPendingDodgeKeep = 0.32f;
inline constexpr float kFlickCandidateLife = 0.25f;
inline constexpr float kFlickImpulseWindow = 0.15f;
inline constexpr float kFlickDodgeBeforeTouch = 0.32f;  // touch time − dodge time, at most
inline constexpr float kFlickDodgeAfterTouch = 0.25f;   // dodge time − touch time, at most
inline constexpr float kFlickMinImpulse = 325.0f;
inline constexpr float kFlickMinAlignment = 0.15f;
inline constexpr float kFlickMinConfidence = 0.55f;
inline constexpr float kFlickGravity = 650.0f;
inline constexpr float kFlickEpsilon = 1.1920929e-7f;

// ---- Records

// One carry of one player.
struct FlickSetupWindow {
  std::uint64_t start_frame = 0;  // the frame before the first carry frame
  std::uint64_t last_frame = 0;   // the latest frame with the ball on the car
  float start_time = 0.0f;        // the first carry frame's time minus its dt
  float last_time = 0.0f;
  float duration = 0.0f;          // sum of the carry frames' dt (negative as 0)
  float horizontal_gap_sum = 0.0f;
  float vertical_gap_sum = 0.0f;
  std::uint32_t touch_count = 0;
  // Smallest horizontal ball/car speed difference seen while not dodging.
  float min_relative_speed = 0.0f;
  bool is_team_0 = false;
  bool velocities_seen = false;  // some carry frame knew both velocities
  friend bool operator==(const FlickSetupWindow&, const FlickSetupWindow&) = default;
};

// A carry read out: the two gap sums as averages over the duration.
struct FlickSetupSummary {
  std::uint64_t start_frame = 0;
  std::uint64_t last_frame = 0;
  float start_time = 0.0f;
  float last_time = 0.0f;
  float duration = 0.0f;
  float average_horizontal_gap = 0.0f;
  float average_vertical_gap = 0.0f;
  std::uint32_t touch_count = 0;
  float min_relative_speed = 0.0f;
  bool is_team_0 = false;
  bool velocities_seen = false;
  friend bool operator==(const FlickSetupSummary&, const FlickSetupSummary&) = default;
};

FlickSetupSummary flick_setup_summary(const FlickSetupWindow& window) noexcept;

// A dodge that began during or right after a qualifying carry.
struct FlickDodgeStart {
  bool rotation_known = false;
  trovine::Quaternion rotation{0, 0, 0, 1};  // normalised; identity when unknown
  std::optional<trovine::Vector3f> dodge_torque;
  FlickSetupSummary setup;
  std::uint64_t frame = 0;
  float time = 0.0f;
  friend bool operator==(const FlickDodgeStart&, const FlickDodgeStart&) = default;
};

// A touch of a carrying player, evaluated for up to a quarter second.
struct FlickCandidate {
  std::optional<FlickDodgeStart> dodge;
  TouchRecord touch;
  BallFrameState ball;  // as in the touch frame
  PlayerFrame car;      // the toucher's record of the touch frame
  float reference_time = 0.0f;
  trovine::Vector3f reference_ball_velocity;
  trovine::Vector3f peak_impulse;
  float peak_impulse_magnitude = 0.0f;
  bool touch_labelled_dodge = false;
  friend bool operator==(const FlickCandidate&, const FlickCandidate&) = default;
};

// One flick, fields in the order of its JSON form.
struct FlickEvent {
  float time = 0.0f;  // the flick touch
  std::uint64_t frame = 0;
  float sample_time = 0.0f;  // the frame in which it was confirmed
  std::uint64_t sample_frame = 0;
  trovine::PlayerId player;
  std::optional<trovine::Vector3f> player_position;
  bool is_team_0 = false;
  float dodge_time = 0.0f;
  std::uint64_t dodge_frame = 0;
  float time_since_dodge = 0.0f;  // negative when the dodge followed the touch
  float setup_start_time = 0.0f;
  std::uint64_t setup_start_frame = 0;
  float setup_duration = 0.0f;
  std::uint32_t setup_touch_count = 0;
  float average_horizontal_gap = 0.0f;
  float average_vertical_gap = 0.0f;
  float ball_speed_change = 0.0f;
  trovine::Vector3f ball_impulse;
  float impulse_away_alignment = 0.0f;
  float vertical_impulse = 0.0f;
  std::string kind;       // "other", "forward", "reverse" or "side"
  std::string direction;  // "center", "left" or "right"
  trovine::Vector3f local_ball_position;
  trovine::Vector3f local_ball_impulse;
  float dodge_forward_back = 0.0f;
  float dodge_side = 0.0f;
  std::optional<trovine::Vector3f> dodge_torque;
  float travel_offset_radians = 0.0f;
  float launch_forward_alignment = 0.0f;
  float launch_vertical_fraction = 0.0f;
  float underside_rotation = 0.0f;
  float confidence = 0.0f;
  friend bool operator==(const FlickEvent&, const FlickEvent&) = default;
};

// The measures of a confirmed candidate that decide its kind, direction and
// confidence (exposed for tests).
struct FlickClassification {
  std::string_view kind;
  std::string_view direction;
  float dodge_forward_back = 0.0f;
  float dodge_side = 0.0f;
};
// Kind and direction from the dodge torque and the launch measures.
FlickClassification classify_flick(const std::optional<trovine::Vector3f>& dodge_torque, float underside_rotation,
                                   float launch_vertical_fraction, float launch_forward_alignment) noexcept;

// The inputs of the confidence score.
struct FlickScoreInputs {
  float peak_impulse_magnitude = 0.0f;
  float setup_duration = 0.0f;
  float average_horizontal_gap = 0.0f;
  float average_vertical_gap = 0.0f;
  float time_since_dodge = 0.0f;
  float alignment = 0.0f;
  float vertical_impulse = 0.0f;
};
// The sum of the seven weighted terms (NaN when a vertical gap is NaN).
float flick_confidence(const FlickScoreInputs& inputs) noexcept;
// Only a finite score of at least 0.55 confirms a flick.
inline bool flick_confidence_passes(float confidence) noexcept {
  return confidence >= kFlickMinConfidence && std::isfinite(confidence);
}

// The states one frame update reads.
struct FlickFrameInputs {
  const FrameInfo& info;
  const BallFrameState& ball;
  const PlayerFrameState& players;
  const TouchState& touches;
  std::span<const TouchEvent> touch_events;
  const LivePlayState& live_play;
};

struct FlickCalculator final : SelfStateNode<FlickCalculator> {
 public:
  // ---- The published state

  // Every flick so far, in emission order; only grows.
  std::vector<FlickEvent> events;
  // Touches still being measured, oldest first.
  std::vector<FlickCandidate> candidates;
  // The ball's velocity at the end of the previous frame.
  std::optional<trovine::Vector3f> previous_ball_velocity;
  // Carries in progress, within the grace after the ball left the car.
  PlayerMap<FlickSetupWindow> active_setups;
  // Finished carries of at least 0.2 s, kept 0.35 s after their last frame.
  PlayerMap<FlickSetupSummary> completed_setups;
  // Dodge starts that followed a qualifying carry, kept 0.32 s.
  PlayerMap<FlickDodgeStart> pending_dodges;
  DodgeFlags previous_dodge_active;
  // Dodge frame of the player's latest flick: one flick per dodge.
  PlayerMap<std::uint64_t> last_flick_dodge_frame;

  // ---- The node

  std::span<const NodeOutput> outputs() const override;
  std::vector<NodeDependency> dependencies() const override;
  // Looks the inputs up in dependency order and runs update_frame; a missing
  // input fails the frame and changes nothing.
  Status evaluate(const AnalysisContext& context) override;

  void update_frame(const FlickFrameInputs& in);

 private:
  // The player's carry as a summary at time `at`: the active one, else the
  // completed one when it ended at most 0.35 s before.
  std::optional<FlickSetupSummary> setup_summary_at(const trovine::PlayerId& player, float at) const;
  // Ends the carry: kept as the completed setup when it lasted 0.2 s.
  PlayerMap<FlickSetupWindow>::iterator finish_setup(PlayerMap<FlickSetupWindow>::iterator setup);
  void track_carry(const FlickFrameInputs& in);
  void record_dodge_starts(const FlickFrameInputs& in);
  void open_candidates(const FlickFrameInputs& in, const trovine::Vector3f& pre_touch_velocity);
  // C1 to C10: true keeps the candidate open; an emitted event is appended
  // to `emitted`.
  bool evaluate_candidate(FlickCandidate& candidate, const FlickFrameInputs& in, std::vector<FlickEvent>& emitted);
  void clear_transient();
};

}  // namespace lumen_tally
