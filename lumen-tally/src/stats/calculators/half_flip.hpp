#pragma once
// The half flip calculator: the "half_flip" node finds, while play is live
// or a kickoff is being approached, a dodge whose flip is cancelled so that
// the car ends up facing roughly the opposite way, without a full
// end-over-end flip and with its nose level enough to give a clear facing. A
// candidate opens on the dodge's rising edge, follows the nose through a
// 0.65 s window and is then accepted with a quality in [0, 1] or rejected;
// the finish decides the candidates still open.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "lumen_tally/processor/hash.hpp"
#include "lumen_tally/stats/analysis_node.hpp"
#include "stats/calculators/car_mechanics.hpp"
#include "stats/state_ids/half_flip_calculator.hpp"
#include "trovine/attribute_value.hpp"
#include "trovine/player_id.hpp"

namespace lumen_tally {

struct FrameInfo;
struct LivePlayState;
struct PlayerFrameState;

inline constexpr float kHalfFlipWindow = 0.65f;
inline constexpr float kHalfFlipMaxCandidateAge = 1.0f;
inline constexpr float kHalfFlipMinReversal = 0.75f;
inline constexpr float kHalfFlipMinRetainedReversal = 0.45f;
inline constexpr float kHalfFlipMinHorizontalFacing = 0.55f;
inline constexpr float kHalfFlipMinForwardVertical = 0.55f;
inline constexpr float kHalfFlipMinQuality = 0.55f;

struct HalfFlipCandidate {
  std::uint64_t start_frame = 0;
  std::uint64_t end_frame = 0;
  GroundVector start_heading{};
  float start_time = 0.0f;
  float end_time = 0.0f;
  trovine::Vector3f start_position;
  trovine::Vector3f end_position;
  float start_speed = 0.0f;
  float end_speed = 0.0f;
  float start_backward_alignment = 0.0f;
  float best_reorientation_alignment = 0.0f;
  float best_forward_reversal = 0.0f;
  float end_forward_reversal = 0.0f;
  float min_retained_reversal = 1.0f;
  float end_horizontal_facing = 0.0f;
  float max_forward_vertical = 0.0f;
  float pre_dodge_angular_speed = 0.0f;
  float pre_dodge_forward_vertical = 0.0f;
  bool is_team_0 = false;
  friend bool operator==(const HalfFlipCandidate&, const HalfFlipCandidate&) = default;
};

// One accepted half flip, fields in output order.
struct HalfFlipEvent {
  float time = 0.0f;  // the last tracked frame
  std::uint64_t frame = 0;
  trovine::PlayerId player;
  bool is_team_0 = false;
  trovine::Vector3f start_position;
  trovine::Vector3f end_position;
  float start_speed = 0.0f;
  float end_speed = 0.0f;
  float start_backward_alignment = 0.0f;
  float best_reorientation_alignment = 0.0f;
  float best_forward_reversal = 0.0f;
  float max_forward_vertical = 0.0f;
  float confidence = 0.0f;
  // The frame at whose evaluate (or the finish after the last one) the
  // calculator reported the event: its gate and recency are those of then.
  std::uint64_t reported_frame = 0;
  friend bool operator==(const HalfFlipEvent&, const HalfFlipEvent&) = default;
};

// The quality of a candidate that passed the first tests, or nothing when
// it is rejected.
std::optional<float> half_flip_quality(const HalfFlipCandidate& candidate) noexcept;

// The car of a player's last live frame without a dodge, kept as read: its
// angular speed and |nose z| are worked out only when a dodge starts.
struct HalfFlipPreDodgeCar {
  bool has_body = false;
  std::optional<trovine::Vector3f> angular_velocity;
  trovine::Quaternion rotation;
};

struct HalfFlipCalculator final : SelfStateNode<HalfFlipCalculator> {
 public:
  std::vector<HalfFlipEvent> events;
  // By slot (PlayerFrame::slot): at most one open candidate a player.
  OpenCandidates<HalfFlipCandidate> active_candidates;
  DodgeFlags previous_dodge_active;
  // Each player's car at the last live frame without a dodge, by slot.
  std::vector<std::optional<HalfFlipPreDodgeCar>> pre_dodge_state;

  std::span<const NodeOutput> outputs() const override;
  std::vector<NodeDependency> dependencies() const override;
  Status evaluate(const AnalysisContext& context) override;
  // Decides every open candidate at the last frame's time.
  Status finish(const AnalysisContext& context) override;

  // in_play: the kickoff approach or live play; any other frame drops the
  // open candidates.
  void update_frame(const FrameInfo& info, const PlayerFrameState& players, bool in_play);
  // Decides the candidates at least 0.65 s old (every one when forced).
  void finalize(float time, std::uint64_t frame, bool force);
  std::size_t open_candidates() const noexcept;

 private:
  // The slots listed in this frame, valid within one update.
  std::vector<bool> listed_;
};

}  // namespace lumen_tally
