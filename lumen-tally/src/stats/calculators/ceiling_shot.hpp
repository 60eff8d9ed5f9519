#pragma once
// The ceiling shot calculator: the "ceiling_shot" node remembers each
// player's latest frame against the ceiling wheels first (within 90 of it,
// roof facing down), and records a ceiling shot when the same player, clear
// of the ceiling again within 1.35 s, strikes the ball hard with the ball
// ahead of the car's nose while driving towards it. Each candidate is scored
// from seven factors; those scoring below 0.54 are not recorded. A contact
// stays until it expires, so one contact can give several shots.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "lumen_tally/processor/hash.hpp"
#include "lumen_tally/stats/analysis_node.hpp"
#include "stats/state_ids/ceiling_shot_calculator.hpp"
#include "trovine/attribute_value.hpp"
#include "trovine/player_id.hpp"

namespace lumen_tally {

struct BallFrameState;
struct FrameInfo;
struct PlayerFrameState;
struct TouchRecord;
struct TouchState;

inline constexpr float kCeilingShotContactWindow = 1.35f;
inline constexpr float kCeilingShotMinConfidence = 0.54f;

struct CeilingContact {
  std::uint64_t frame = 0;
  float time = 0.0f;
  trovine::Vector3f position;
  // −(up · ẑ): 1 with the wheels flat against the ceiling.
  float roof_alignment = 0.0f;
  friend bool operator==(const CeilingContact&, const CeilingContact&) = default;
};

// One ceiling shot, fields in the order of its JSON form.
struct CeilingShotEvent {
  float time = 0.0f;
  std::uint64_t frame = 0;
  trovine::PlayerId player;
  std::optional<trovine::Vector3f> player_position;
  bool is_team_0 = false;
  float ceiling_contact_time = 0.0f;
  std::uint64_t ceiling_contact_frame = 0;
  float time_since_ceiling_contact = 0.0f;
  trovine::Vector3f ceiling_contact_position;
  trovine::Vector3f touch_position;
  trovine::Vector3f local_ball_position;
  float separation_from_ceiling = 0.0f;
  float roof_alignment = 0.0f;
  float forward_alignment = 0.0f;
  float forward_approach_speed = 0.0f;
  float ball_speed_change = 0.0f;
  float confidence = 0.0f;
  friend bool operator==(const CeilingShotEvent&, const CeilingShotEvent&) = default;
};

// The score of a candidate (each factor clamped to [0, 1]).
struct CeilingShotFactors {
  float time_since_contact = 0.0f;
  float roof_alignment = 0.0f;
  float separation = 0.0f;
  float height = 0.0f;  // the larger of the car's and the ball's
  float forward_alignment = 0.0f;
  float approach_speed = 0.0f;
  float ball_speed_change = 0.0f;
};
float ceiling_shot_confidence(const CeilingShotFactors& factors) noexcept;

struct CeilingShotCalculator final : SelfStateNode<CeilingShotCalculator> {
 public:
  std::vector<CeilingShotEvent> events;
  std::optional<trovine::Vector3f> previous_ball_velocity;
  PlayerMap<CeilingContact> ceiling_contacts;

  std::span<const NodeOutput> outputs() const override;
  std::vector<NodeDependency> dependencies() const override;
  Status evaluate(const AnalysisContext& context) override;

  void update_frame(const FrameInfo& info, const BallFrameState& ball, const PlayerFrameState& players,
                    const TouchState& touches, bool live);

 private:
  void match_touch(const TouchRecord& touch, const BallFrameState& ball, const PlayerFrameState& players,
                   float speed_change);
  void record_contacts(const FrameInfo& info, const PlayerFrameState& players);
};

}  // namespace lumen_tally
