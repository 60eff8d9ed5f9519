#pragma once
// The speed flip calculator: the "speed_flip" node finds forward-diagonal
// dodges started just after the car leaves the ground whose flip is
// cancelled into a roll back onto the wheels, so that the car lands quickly,
// fast, still pointed along its travel, having rolled through a real
// recovery. A candidate opens on the dodge's rising edge, follows the car
// through the airborne arc and is decided when the car lands or 1.8 s have
// passed. Accepted attempts are `events`, each with a confidence in [0, 1]
// and, for flips made in a kickoff, the time since the kickoff started
// moving. The kickoff calculator reads `events`.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "lumen_tally/processor/hash.hpp"
#include "lumen_tally/stats/analysis_node.hpp"
#include "stats/calculators/car_mechanics.hpp"
#include "stats/state_ids/speed_flip_calculator.hpp"
#include "trovine/attribute_value.hpp"
#include "trovine/player_id.hpp"

namespace lumen_tally {

struct FrameInfo;
struct GameplayState;
struct LivePlayState;
struct PlayerFrameState;

inline constexpr float kSpeedFlipMaxStartHeight = 130.0f;
inline constexpr float kSpeedFlipMaxAirborneBeforeDodge = 0.3f;
inline constexpr float kSpeedFlipGroundedMemory = 2.0f;
inline constexpr float kSpeedFlipMaxDuration = 1.8f;
inline constexpr float kSpeedFlipKickoffWindow = 1.1f;
inline constexpr float kSpeedFlipKickoffMovingSpeed = 100.0f;
inline constexpr float kSpeedFlipTrackingMinHorizontalSpeed = 200.0f;
// A diagonal dodge whose nose never swung further than this from its start
// direction rolled about the nose: it did not tumble end over end, even when
// the nose led its travel by 30 to 45 degrees through the roll.
inline constexpr float kSpeedFlipSteadyNoseDegrees = 45.0f;
// The cancel. A dodge spins the car about the dodge torque's axis at its
// full rate (about 5.5 rad/s) until the flip ends; a speed flip's cancel
// (the stick pulled back right after the diagonal dodge) stops the pitch
// part of that spin within a few frames while the roll goes on. So from
// kSpeedFlipCancelFrom to kSpeedFlipCancelTo seconds after the dodge, in the
// frames whose spin is at least kSpeedFlipCancelMinSpin (in the replay's
// angular velocity units, 1/100 rad/s), the share of the spin about the
// car's pitch axis in the dodge's sense (nose down for a forward dodge) is
// followed; the flip was cancelled when its smallest share fell to at most
// kSpeedFlipCancelShare of the torque's own pitch share (a cancel pulled
// hard enough to lift the nose gives a negative share). A cancelled flip is judged by its cancel: its nose wobbles about
// the roll and its travel turns with the diagonal impulse, so the travel
// alignment says nothing, and only a nose swung past kSpeedFlipCancelledNose
// degrees (end over end) rejects it.
inline constexpr float kSpeedFlipCancelFrom = 0.08f;
inline constexpr float kSpeedFlipCancelTo = 0.4f;
inline constexpr float kSpeedFlipCancelMinSpin = 100.0f;
inline constexpr float kSpeedFlipCancelShare = 0.5f;
inline constexpr float kSpeedFlipCancelledNose = 90.0f;
// The landing. The car lands in the first tracked frame after the start in
// which it stands at most kMechanicGroundHeight high, or in which it touched
// down between two samples: having been higher than kSpeedFlipTouchdownHeight
// since the start, it is back at most that high, roof up (roof z at least
// kSpeedFlipTouchdownUpright), and rising while it was falling in the frame
// tracked before. A car whose dodge is spent cannot turn its fall into a
// rise in the air so close to the floor; on a kickoff the wheels often touch
// and jump again for the ball within one sample, so no sample shows them at
// rest. The height it must have reached first keeps the take-off itself (a
// dodge pressed with the jump, the car still settling on its wheels) from
// counting as a landing.
inline constexpr float kSpeedFlipTouchdownHeight = 30.0f;
inline constexpr float kSpeedFlipTouchdownUpright = 0.7f;

struct SpeedFlipCandidate {
  bool is_kickoff = false;
  float kickoff_start_time = 0.0f;  // read only when is_kickoff
  std::optional<trovine::Vector3f> dodge_torque;
  std::uint64_t start_frame = 0;
  GroundVector start_heading{};
  std::uint64_t resolved_frame = 0;
  float start_time = 0.0f;
  trovine::Vector3f start_position;
  trovine::Vector3f end_position;
  float start_speed = 0.0f;
  trovine::Vector3f start_forward;
  trovine::Vector3f start_up;
  float start_forward_speed = 0.0f;
  float max_speed = 0.0f;
  float max_forward_speed = 0.0f;
  float min_travel_alignment = 1.0f;
  float max_forward_deviation_degrees = 0.0f;
  float roll_sweep_degrees = 0.0f;
  float resolved_time = 0.0f;
  bool is_team_0 = false;
  bool landed = false;
  // The vertical velocity in the last frame tracked with one; the start
  // frame's when none has been tracked since.
  std::optional<float> last_vertical_speed;
  // Whether the car has been higher than kSpeedFlipTouchdownHeight since the
  // start.
  bool cleared_touchdown_height = false;
  // The smallest signed share of the spin about the pitch axis (positive
  // nose down) in the cancel window, and whether any frame there had spin
  // enough to measure it.
  float min_pitch_share = 1.0f;
  bool spin_measured = false;
  friend bool operator==(const SpeedFlipCandidate&, const SpeedFlipCandidate&) = default;
};

// One accepted speed flip, fields in output order.
struct SpeedFlipEvent {
  float time = 0.0f;
  std::uint64_t frame = 0;
  float resolved_time = 0.0f;
  std::uint64_t resolved_frame = 0;
  trovine::PlayerId player;
  bool is_team_0 = false;
  float time_since_kickoff_start = 0.0f;  // 0 outside a kickoff
  trovine::Vector3f start_position;
  trovine::Vector3f end_position;
  float start_speed = 0.0f;
  float max_speed = 0.0f;
  float forward_speed_gain = 0.0f;
  float min_travel_alignment = 0.0f;
  float max_forward_deviation_degrees = 0.0f;
  float roll_sweep_degrees = 0.0f;
  float dodge_side_component = 0.0f;
  float confidence = 0.0f;
  // The frame at whose evaluate (or the finish after the last one) the
  // calculator reported the event: its gate and recency are those of then.
  std::uint64_t reported_frame = 0;
  friend bool operator==(const SpeedFlipEvent&, const SpeedFlipEvent&) = default;
};

// Whether a decided candidate is a speed flip. The two tumble tests (poor
// travel alignment with a near-full roll) are waived for a forward-diagonal
// dodge whose nose stayed within kSpeedFlipSteadyNoseDegrees of its start.
bool speed_flip_accepted(const SpeedFlipCandidate& candidate) noexcept;
float speed_flip_confidence(const SpeedFlipCandidate& candidate) noexcept;

struct SpeedFlipCalculator final : SelfStateNode<SpeedFlipCalculator> {
 public:
  // In the order decided; never cleared.
  std::vector<SpeedFlipEvent> events;
  // By slot (PlayerFrame::slot): at most one open candidate a player.
  OpenCandidates<SpeedFlipCandidate> active_candidates;
  DodgeFlags previous_dodge_active;
  // By slot, the last time each car was at most 20 uu high; older than 2 s
  // is dropped.
  std::vector<std::optional<float>> last_grounded_time;
  // When the current kickoff started moving; none outside a kickoff.
  std::optional<float> kickoff_start_time;
  bool kickoff_active = false;
  bool was_kickoff_active = false;

  std::span<const NodeOutput> outputs() const override;
  std::vector<NodeDependency> dependencies() const override;
  // BallFrameState is required, not read.
  Status evaluate(const AnalysisContext& context) override;

  void update_frame(const FrameInfo& info, const GameplayState& gameplay, const PlayerFrameState& players,
                    bool is_live);
  std::size_t open_candidates() const noexcept;

 private:
  void start_candidates(const PlayerFrameState& players, float t, std::uint64_t n);
  void track_candidates(const PlayerFrameState& players, float t, std::uint64_t n);
  void decide_candidates(float t, std::uint64_t n);
  // Empties active_candidates.
  void drop_candidates();
  // The slots whose candidate was tracked in this frame, valid within one
  // update.
  std::vector<bool> tracked_;
};

}  // namespace lumen_tally
