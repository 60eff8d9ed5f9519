// The "backboard" node: a copy of every rebound the bounce state reports.

#include "lumen_tally/stats/calculators/backboard.hpp"

#include <memory>
#include <utility>

#include "lumen_tally/stats/analysis_context.hpp"
#include "lumen_tally/stats/calculators/frame_components.hpp"
#include "lumen_tally/stats/node_outputs.hpp"
#include "lumen_tally/stats/timeline_event.hpp"

namespace lumen_tally {

template <>
struct TimelinePayloadKindOf<BackboardBounceEvent> {
  static constexpr TimelinePayloadKind value = TimelinePayloadKind::Backboard;
};

std::span<const NodeOutput> BackboardCalculator::outputs() const { return builtin_node_outputs("backboard"); }

std::vector<NodeDependency> BackboardCalculator::dependencies() const {
  return {dependency_on<FrameInfo>(), dependency_on<BackboardBounceState>()};
}

Status BackboardCalculator::evaluate(const AnalysisContext& context) {
  Result<const FrameInfo*> info = get_state_frame_info(context);
  if (!info) return fail(std::move(info.error()));
  Result<const BackboardBounceState*> bounces = get_state_backboard_bounce_state(context);
  if (!bounces) return fail(std::move(bounces.error()));
  update_frame(**bounces);
  return {};
}

void BackboardCalculator::update_frame(const BackboardBounceState& bounces) {
  events.insert(events.end(), bounces.events.begin(), bounces.events.end());
}

Result<std::vector<TimelineEventEntry>> BackboardCalculator::project_timeline_events(const AnalysisContext&) const {
  TimelineEventBuffer buffer;
  for (const BackboardBounceEvent& event : events) {
    buffer.push_timeline_event("backboard", event.frame, TimelineEventStatus::Finalized,
                               TimelineAt{event.time, event.frame}, TimelineEventPayload::of(event), event.player,
                               std::nullopt, event.is_team_0, event.player_position, std::nullopt, std::nullopt);
  }
  return buffer.take_entries();
}

template <>
std::unique_ptr<AnalysisNode> make_provider_node<BackboardCalculator>() {
  return std::make_unique<BackboardCalculator>();
}

}  // namespace lumen_tally
