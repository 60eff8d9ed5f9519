#pragma once
// The center calculator: the "center" node recognises centering touches. A
// touch in the attacking half from a wide position stays pending; when,
// within kCenterWindowSeconds, the ball has come to a central position deep
// in the attacking half, the touch is a center. A later touch replaces the
// pending one, and a touch that is the player's shot or goal never becomes
// pending.
//
// The attacking y of a position is its y for team zero and −y for team one.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "lumen_tally/stats/analysis_node.hpp"
#include "stats/state_ids/center_calculator.hpp"
#include "trovine/attribute_value.hpp"
#include "trovine/player_id.hpp"

namespace lumen_tally {

struct BallFrameState;
struct FrameEventsState;
struct FrameInfo;
struct LivePlayState;
struct TouchState;

inline constexpr float kCenterWindowSeconds = 3.0f;
inline constexpr float kCenterMinTouchAttackingY = 128.0f;   // the touch in the attacking half
inline constexpr float kCenterMinBallAttackingY = 2300.0f;   // the ball deep in it
inline constexpr float kCenterMaxBallAbsX = 1400.0f;         // the ball central
inline constexpr float kCenterMinTouchAbsX = 1600.0f;        // the touch wide
inline constexpr float kCenterMinNarrowing = 500.0f;
inline constexpr float kCenterMinTravel = 500.0f;

// One center, fields in the order of its JSON form.
struct CenterEvent {
  float time = 0;               // the confirming frame
  std::uint64_t frame = 0;
  trovine::PlayerId player;
  std::optional<trovine::Vector3f> player_position;
  bool is_team_0 = false;
  float start_time = 0;         // the centering touch
  std::uint64_t start_frame = 0;
  float duration = 0;
  trovine::Vector3f start_ball_position;
  trovine::Vector3f end_ball_position;
  float ball_travel_distance = 0;
  float ball_advance_distance = 0;
  // |x| at the touch − |x| at confirmation.
  float lateral_centering_distance = 0;
  friend bool operator==(const CenterEvent&, const CenterEvent&) = default;
};

struct PendingCenter {
  trovine::PlayerId player;
  std::optional<trovine::Vector3f> player_position;
  std::uint64_t frame = 0;
  float time = 0;
  trovine::Vector3f ball_location;  // in the frame that evaluated the touch
  bool is_team_0 = false;
  friend bool operator==(const PendingCenter&, const PendingCenter&) = default;
};

struct CenterCalculator final : SelfStateNode<CenterCalculator> {
 public:
  // In detection order; only grows.
  std::vector<CenterEvent> events;
  std::optional<PendingCenter> pending;

  std::span<const NodeOutput> outputs() const override;
  std::vector<NodeDependency> dependencies() const override;
  Status evaluate(const AnalysisContext& context) override;

  void update_frame(const FrameInfo& info, const BallFrameState& ball, const TouchState& touches,
                    const FrameEventsState& frame_events, const LivePlayState& live_play);
};

}  // namespace lumen_tally
