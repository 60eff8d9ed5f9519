#pragma once
// Ball half and ball third: the "ball_half" and "ball_third" nodes cut the
// frames into contiguous spans over which their key stays the same (whether
// play is tracked, and which zone along the field's long axis the ball is
// in). A frame is tracked (active) while play is live and the ball's body is
// known; inactive frames share one zone. The spans are the modules' events;
// the module records sum the active spans' durations by zone.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "lumen_tally/stats/analysis_node.hpp"
#include "stats/state_ids/ball_half_calculator.hpp"
#include "stats/state_ids/ball_third_calculator.hpp"

namespace lumen_tally {

struct BallFrameState;
struct FrameInfo;
struct LivePlayState;

// One span; `zone` holds the zone's static label text.
struct BallZoneSpan {
  float time = 0.0f;
  std::uint64_t frame = 0;
  float end_time = 0.0f;
  std::uint64_t end_frame = 0;
  bool active = false;
  float duration = 0.0f;
  std::string_view zone;
  std::uint8_t zone_code = 0;
  friend bool operator==(const BallZoneSpan&, const BallZoneSpan&) = default;
};

struct BallHalfEvent : BallZoneSpan {};
struct BallThirdEvent : BallZoneSpan {};

inline constexpr float kBallHalfNeutralBand = 200.0f;
inline constexpr float kBallThirdBoundary = 2300.0f;

// Zone codes and texts. Half: 0 "team_zero_side", 1 "team_one_side",
// 2 "neutral" (also the inactive zone). Third: 0 "team_zero_third",
// 1 "neutral_third" (also the inactive zone), 2 "team_one_third".
std::uint8_t ball_half_zone(float y) noexcept;
std::uint8_t ball_third_zone(float y) noexcept;
std::string_view ball_half_label(std::uint8_t zone) noexcept;
std::string_view ball_third_label(std::uint8_t zone) noexcept;

// The span bookkeeping both nodes share.
template <class Event>
struct BallZoneSpans {
  std::vector<Event> events;
  std::optional<Event> open_span;
  std::optional<bool> last_active;
  std::uint8_t last_zone = 0;

  // One frame: a frame with an unchanged key and no credited time changes
  // nothing; a changed key closes the open span and opens a new one.
  void update(std::uint64_t frame, float time, bool active, float interval, std::uint8_t zone,
              std::string_view label);
  // Moves the open span into events.
  void close();
  // The open span, else the last finished one, else null.
  const Event* latest() const noexcept;
};

struct BallHalfCalculator final : SelfStateNode<BallHalfCalculator>, BallZoneSpans<BallHalfEvent> {
  float zone_limit = kBallHalfNeutralBand;

  std::span<const NodeOutput> outputs() const override;
  std::vector<NodeDependency> dependencies() const override;
  Status evaluate(const AnalysisContext& context) override;
  Status finish(const AnalysisContext& context) override;
  void update_frame(const FrameInfo& info, const BallFrameState& ball, const LivePlayState& live);
};

struct BallThirdCalculator final : SelfStateNode<BallThirdCalculator>, BallZoneSpans<BallThirdEvent> {
  float zone_limit = kBallThirdBoundary;

  std::span<const NodeOutput> outputs() const override;
  std::vector<NodeDependency> dependencies() const override;
  Status evaluate(const AnalysisContext& context) override;
  Status finish(const AnalysisContext& context) override;
  void update_frame(const FrameInfo& info, const BallFrameState& ball, const LivePlayState& live);
};

}  // namespace lumen_tally
