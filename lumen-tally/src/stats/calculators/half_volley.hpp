#pragma once
// The half volley calculator: the "half_volley" node recognises a player who
// leaves the ground with a dodge and strikes the ball hard just after the
// ball bounced off the floor. It remembers the last floor bounce, each
// player's last ground contact and dodge start, and tests every touch
// against them.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "lumen_tally/processor/hash.hpp"
#include "lumen_tally/stats/analysis_node.hpp"
#include "stats/calculators/car_mechanics.hpp"
#include "stats/state_ids/half_volley_calculator.hpp"
#include "trovine/attribute_value.hpp"
#include "trovine/player_id.hpp"

namespace lumen_tally {

struct BallFrameState;
struct FrameInfo;
struct LivePlayState;
struct PlayerFrameState;
struct TouchState;

inline constexpr float kHalfVolleyBounceToTouchSeconds = 0.45f;
inline constexpr float kHalfVolleyMinBallSpeed = 1000.0f;
inline constexpr float kHalfVolleyDodgeToTouchSeconds = 0.35f;
inline constexpr float kHalfVolleyGroundToDodgeSeconds = 0.45f;
// The single-precision value just below 0.8: a contact 0.8 s old has expired.
inline constexpr float kHalfVolleyGroundContactSeconds = 0.79999995f;
inline constexpr float kHalfVolleyGroundHeight = 20.0f;
inline constexpr float kHalfVolleyBounceMaxHeight = 137.75f;
inline constexpr float kHalfVolleyBounceFallSpeed = -250.0f;  // previous vz, at most
inline constexpr float kHalfVolleyBounceRiseSpeed = 150.0f;   // current vz, at least

// One half volley, fields in the order of its JSON form.
struct HalfVolleyEvent {
  float time = 0;  // the touch
  std::uint64_t frame = 0;
  float sample_time = 0;  // the recognising frame
  std::uint64_t sample_frame = 0;
  trovine::PlayerId player;
  std::optional<trovine::Vector3f> player_position;
  bool is_team_0 = false;
  float bounce_time = 0;
  std::uint64_t bounce_frame = 0;
  float bounce_to_touch_seconds = 0;
  float ball_speed = 0;
  float goal_alignment = 0;
  friend bool operator==(const HalfVolleyEvent&, const HalfVolleyEvent&) = default;
};

struct HalfVolleyBounce {
  std::uint64_t frame = 0;
  float time = 0;
  friend bool operator==(const HalfVolleyBounce&, const HalfVolleyBounce&) = default;
};

struct HalfVolleyDodge {
  float dodge_time = 0;
  float ground_contact_time = 0;  // the player's last ground contact before it
  friend bool operator==(const HalfVolleyDodge&, const HalfVolleyDodge&) = default;
};

struct HalfVolleyCalculator final : SelfStateNode<HalfVolleyCalculator> {
 public:
  // In detection order; only grows.
  std::vector<HalfVolleyEvent> events;
  std::optional<HalfVolleyBounce> last_bounce;
  bool previous_ball_present = false;
  trovine::Vector3f previous_ball_velocity;
  // By slot (PlayerFrame::slot); absent when none is recent enough.
  std::vector<std::optional<float>> last_ground_contact;
  PlayerMap<HalfVolleyDodge> dodges;
  DodgeFlags last_dodge_flag;

  std::span<const NodeOutput> outputs() const override;
  std::vector<NodeDependency> dependencies() const override;
  Status evaluate(const AnalysisContext& context) override;

  void update_frame(const FrameInfo& info, const BallFrameState& ball, const PlayerFrameState& players,
                    const TouchState& touches, const LivePlayState& live_play);

 private:
  void track_players(const PlayerFrameState& players, float now);
  void track_bounce(const BallFrameState& ball, const TouchState& touches, const FrameInfo& info);
  void remember_ball(const BallFrameState& ball);
};

}  // namespace lumen_tally
