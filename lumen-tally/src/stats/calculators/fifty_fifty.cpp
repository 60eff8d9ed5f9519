// The "fifty_fifty" node: collects the resolved contests of the fifty-fifty
// state and shows each as a timeline span.

#include "lumen_tally/stats/calculators/fifty_fifty.hpp"

#include <memory>
#include <utility>

#include "lumen_tally/stats/analysis_context.hpp"
#include "lumen_tally/stats/node_outputs.hpp"
#include "lumen_tally/stats/timeline_event.hpp"

namespace lumen_tally {

template <>
struct TimelinePayloadKindOf<FiftyFiftyEvent> {
  static constexpr TimelinePayloadKind value = TimelinePayloadKind::FiftyFifty;
};

std::span<const NodeOutput> FiftyFiftyCalculator::outputs() const { return builtin_node_outputs("fifty_fifty"); }

std::vector<NodeDependency> FiftyFiftyCalculator::dependencies() const { return {dependency_on<FiftyFiftyState>()}; }

void FiftyFiftyCalculator::append_resolved(const FiftyFiftyState& state) {
  events.insert(events.end(), state.resolved_this_frame.begin(), state.resolved_this_frame.end());
}

Status FiftyFiftyCalculator::evaluate(const AnalysisContext& context) {
  Result<const FiftyFiftyState*> state = get_state_fifty_fifty_state(context);
  if (!state) return fail(std::move(state.error()));
  append_resolved(**state);
  return {};
}

Result<std::vector<TimelineEventEntry>> FiftyFiftyCalculator::project_timeline_events(const AnalysisContext&) const {
  TimelineEventBuffer buffer;
  for (const FiftyFiftyEvent& event : events) {
    const TimelineEventTiming timing =
        TimelineRange{event.start_time, event.resolve_time, event.start_frame, event.resolve_frame};
    buffer.push_timeline_event("fifty_fifty", event.start_frame, TimelineEventStatus::Confirmed, timing,
                               TimelineEventPayload::of(event), event.team_zero_player, event.team_one_player,
                               event.winning_team_is_team_0, std::nullopt, std::nullopt, std::nullopt);
  }
  return buffer.take_entries();
}

template <>
std::unique_ptr<AnalysisNode> make_provider_node<FiftyFiftyCalculator>() {
  return std::make_unique<FiftyFiftyCalculator>();
}

}  // namespace lumen_tally
