#pragma once
// Team possession spans: the "possession" node turns the shared possession
// tracker's closed segments into spans labelled "team_zero", "team_one" or
// "neutral" (with the possessing player when known), and each stretch of
// non-live play into one inactive "neutral" span. It also keeps the
// segments closed in the latest frame, which the module records credit its
// queued per-frame samples with. The loose-possession node writes spans of
// the same form.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "lumen_tally/stats/analysis_node.hpp"
#include "stats/calculators/possession_state.hpp"
#include "stats/state_ids/possession_calculator.hpp"
#include "trovine/player_id.hpp"

namespace lumen_tally {

struct FrameInfo;

struct PossessionEvent {
  float time = 0.0f;
  std::uint64_t frame = 0;
  float end_time = 0.0f;
  std::uint64_t end_frame = 0;
  bool active = false;
  float duration = 0.0f;
  PossessionTeam possession_state = PossessionTeam::Neutral;
  std::optional<trovine::PlayerId> player_id;
  friend bool operator==(const PossessionEvent&, const PossessionEvent&) = default;
};

// max(end - start, 0).
float span_duration(float start, float end) noexcept;
// An active span of a closed segment.
PossessionEvent possession_event_of(const PossessionSegment& segment);
// The inactive "neutral" span of non-live play: opened at (frame, time), or
// extended to it.
void extend_inactive_span(std::optional<PossessionEvent>& span, std::uint64_t frame, float time);
// The open active span from (frame, time) to (end_frame, end_time), every
// member set: the same as a new event, but the player's id is assigned into
// the one the span holds, whose storage it reuses from frame to frame.
void refill_open_span(PossessionEvent& span, float time, std::uint64_t frame, float end_time, std::uint64_t end_frame,
                      PossessionTeam team, const std::optional<trovine::PlayerId>& player);

struct PossessionCalculator final : SelfStateNode<PossessionCalculator> {
  std::vector<PossessionEvent> events;
  std::vector<PossessionSegment> frame_segments;
  std::optional<PossessionEvent> open_possession;
  std::optional<PossessionEvent> open_inactive_span;

  std::span<const NodeOutput> outputs() const override;
  std::vector<NodeDependency> dependencies() const override;
  Status evaluate(const AnalysisContext& context) override;
  // Appends the open inactive span, then the open possession.
  Status finish(const AnalysisContext& context) override;

  void update_frame(const FrameInfo& info, const PossessionState& possession, bool live);
};

}  // namespace lumen_tally
