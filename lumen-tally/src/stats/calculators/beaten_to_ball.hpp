#pragma once
// The beaten-to-ball calculator: the "beaten_to_ball" node finds players who
// were committed to reaching the ball when an opponent touched it first.
// During live play it keeps each player's recent motion relative to the ball
// (1.25 s); at every touch it examines the toucher's opponents: one who had
// been closing in steadily, was pointed at the ball and moving fast (or
// dodging towards it), and was near in distance or time yields one event.
// Its event list is its product; the histories and touch times last only
// for a stretch of live play.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "lumen_tally/processor/car_hitbox.hpp"
#include "lumen_tally/processor/hash.hpp"
#include "lumen_tally/processor/touch_record.hpp"
#include "lumen_tally/stats/analysis_node.hpp"
#include "stats/calculators/sample_queue.hpp"
#include "stats/state_ids/beaten_to_ball_calculator.hpp"
#include "trovine/attribute_value.hpp"
#include "trovine/player_id.hpp"

namespace lumen_tally {

struct PlayerFrame;

namespace beaten_to_ball_rule {
inline constexpr float kHistorySeconds = 1.25f;
inline constexpr float kLookbackSeconds = 1.0f;
inline constexpr float kCommitmentSeconds = 0.4f;
inline constexpr float kRecentTouchSeconds = 1.0f;   // an opponent who touched within this is not beaten
inline constexpr float kRepeatSeconds = 1.0f;        // at most one event per player within this
inline constexpr std::size_t kMinSamples = 4;
inline constexpr float kMinSpanSeconds = 0.4f;
inline constexpr float kMinConvergence = 200.0f;     // uu the hitbox distance shrank over the lookback
inline constexpr float kMinClosingShare = 0.7f;
inline constexpr float kMinAlignment = 0.45f;
inline constexpr float kMinApproachSpeed = 400.0f;   // uu/s, unless dodging towards the ball
inline constexpr float kMaxDistance = 1200.0f;
inline constexpr float kCloseDistance = 400.0f;      // nearer than this passes whatever the margin
inline constexpr float kMaxMarginSeconds = 0.75f;
inline constexpr float kAerialHeight = 40.0f;
inline constexpr float kEpsilon = 1.1920929e-7f;
}  // namespace beaten_to_ball_rule

// One frame of a player's motion relative to the ball.
struct MotionSample {
  float time = 0.0f;
  trovine::Vector3f position;
  float approach_speed = 0.0f;      // player velocity along the unit vector to the ball
  float closing_speed = 0.0f;       // (player − ball velocity) along it
  float velocity_alignment = 0.0f;  // cosine; 0 for a car at rest
  bool dodge_toward_ball = false;
  // What the hitbox distance is measured from: the ball centre, the car's
  // rotation and box (its place is `position`). An examination reads the
  // distance of two samples only, so it is worked out then.
  trovine::Vector3f ball_location;
  trovine::Quaternion rotation;
  CarHitbox hitbox;
  friend bool operator==(const MotionSample&, const MotionSample&) = default;
};

// The distance from the sample's ball centre to the car's hitbox (a sample
// is kept only when there is one).
float hitbox_distance(const MotionSample& sample) noexcept;

// A player's samples, oldest first (stale samples leave the front by a
// start index, so that a frame does not move the whole history).
using MotionHistory = calculators_detail::SampleQueue<MotionSample>;

// Fields in the order of its JSON form.
struct BeatenToBallEvent {
  float time = 0.0f;
  std::uint64_t frame = 0;
  trovine::PlayerId player;  // beaten
  trovine::PlayerId winner;  // toucher
  bool is_team_0 = false;    // the beaten player's team
  std::optional<trovine::Vector3f> player_position;
  float distance_at_touch = 0.0f;
  float margin_seconds = 0.0f;
  float approach_speed = 0.0f;
  float velocity_alignment = 0.0f;
  bool dodge_active = false;
  bool aerial = false;
  friend bool operator==(const BeatenToBallEvent&, const BeatenToBallEvent&) = default;
};

struct BeatenToBallFrameInputs {
  std::uint64_t frame = 0;
  float time = 0.0f;
  const std::optional<trovine::RigidBody>& ball;
  std::span<const PlayerFrame> players;
  std::span<const TouchRecord> touches;
  bool is_live_play = false;
  // PlayerFrameState::slot_count() of the state `players` come from.
  std::size_t slot_count = 0;
};

struct BeatenToBallCalculator final : SelfStateNode<BeatenToBallCalculator> {
 public:
  // In order of detection.
  std::vector<BeatenToBallEvent> events;
  // Each player's samples by slot (PlayerFrame::slot), oldest first. A
  // stoppage empties every history but keeps its storage.
  std::vector<MotionHistory> motion_history;
  PlayerMap<float> last_touch_time;
  PlayerMap<float> last_beaten_time;

  std::span<const NodeOutput> outputs() const override;
  std::vector<NodeDependency> dependencies() const override;
  Status evaluate(const AnalysisContext& context) override;

  void update_frame(const BeatenToBallFrameInputs& frame);

 private:
  void sample_players(const BeatenToBallFrameInputs& frame);
  std::optional<BeatenToBallEvent> examine(const BeatenToBallFrameInputs& frame, const TouchRecord& touch,
                                           const PlayerFrame& opponent) const;
};

}  // namespace lumen_tally
