#pragma once
// The "stats_timeline_events" root node. It computes nothing: its dependency
// list names the state of every node that records match events, so that
// building a graph from it brings all of them in, among them goal_context and
// through it the 19 goal-tag calculators, which the goal-tag modules read and
// no other root depends on. The node publishes only its settings.

#include <memory>
#include <span>
#include <string_view>

#include "lumen_tally/stats/analysis_node.hpp"
#include "stats/state_ids/stats_timeline_events_state.hpp"

namespace lumen_tally {

struct StatsTimelineEventsState {
  // When set, the expected-goals calculator is a dependency too (after every
  // other source). Collection runs leave it off.
  bool include_expected_goals = false;
  friend bool operator==(const StatsTimelineEventsState&, const StatsTimelineEventsState&) = default;
};

// One node whose state the events node depends on, in dependency order. A
// source whose node is not part of the build yet has no dependency maker;
// the node skips it until that node's own change fills the entry in.
struct TimelineEventSource {
  std::string_view node_name;
  NodeDependency (*dependency)() noexcept = nullptr;
};

// The sources: the three frame states, every default module's state
// (module_list.hpp) once, then loose_possession and goal_context.
std::span<const TimelineEventSource> timeline_event_sources() noexcept;

// The expected-goals calculator, depended on only with the switch on.
const TimelineEventSource& timeline_expected_goals_source() noexcept;

// A new node with the given switch; make_provider_node<StatsTimelineEventsState>()
// is the same with the switch off.
std::unique_ptr<AnalysisNode> make_stats_timeline_events_node(bool include_expected_goals);

}  // namespace lumen_tally
