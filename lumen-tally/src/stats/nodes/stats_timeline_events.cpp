/*
 * Builds at compile time the ordered table of states the timeline-events node depends on, and
 * defines the node that turns it into graph dependencies. Entries generated from the module list
 * are reduced to the default ones, one per node, and joined with two fixed lists into a single
 * array. The node walks that array when asked for its dependencies, and the accessor hands out the
 * same array as a span. The expected-goals source is kept out of the table, so the node's switch
 * alone decides whether it is added.
 */
#include "stats/nodes/stats_timeline_events.hpp"

#define LUMEN_TALLY_MODULE_LIST_TYPES
#include "lumen_tally/stats/module_list.hpp"
#include "lumen_tally/stats/state_ids/frame_info.hpp"
#include "stats/state_ids/gameplay_state.hpp"
#include "stats/state_ids/goal_context_state.hpp"
#include "stats/state_ids/live_play_state.hpp"
#include "stats/state_ids/loose_possession_calculator.hpp"

#include <array>
#include <vector>

namespace lumen_tally {

namespace {

template <class State>
constexpr TimelineEventSource source_of() noexcept {
  // Takes the address of the dependency maker without calling it, so the entry is a constant and
  // the dependency is made when the node is asked for its list.
  return {StateIdentity<State>::node_name, &dependency_on<State>};
}

// Every module's state, in registry order and once each (two modules may read
// one calculator). A module outside the default list is read only when asked
// for, so its state is left out here.
#define LT_MODULE_SOURCE(name, state, frame, flags, dispatch, builder, team, player) \
  ModuleSource{source_of<state>(), ((flags) & kDefaultModule) != 0},
struct ModuleSource {
  TimelineEventSource source;
  bool in_default_list;
};
constexpr ModuleSource kModuleSources[] = {LUMEN_TALLY_STATS_MODULES(LT_MODULE_SOURCE)};
#undef LT_MODULE_SOURCE

constexpr TimelineEventSource kFrameSources[] = {
    source_of<FrameInfo>(), source_of<GameplayState>(), source_of<LivePlayState>()};
constexpr TimelineEventSource kContextSources[] = {source_of<LoosePossessionCalculator>(), source_of<GoalContextState>()};

constexpr auto kDefaultModuleSources =
    first_of_each_node<kModuleSources, [](const ModuleSource& m) { return m.source.node_name; },
                       [](const ModuleSource& m) { return m.in_default_list; }>();

// The frame states, then the modules' states, then the states the modules'
// rules share (loose possession, the goal context).
constexpr auto kSources = [] {
  // The size is the sum of the three lists the loops below copy, so n ends exactly at the array's
  // size. A list added to the loops but not to the sum would index past the end, which stops
  // compilation here.
  std::array<TimelineEventSource, std::size(kFrameSources) + kDefaultModuleSources.size() + std::size(kContextSources)>
      out{};
  std::size_t n = 0;
  for (const TimelineEventSource& source : kFrameSources) out[n++] = source;
  for (const ModuleSource& module : kDefaultModuleSources) out[n++] = module.source;
  for (const TimelineEventSource& source : kContextSources) out[n++] = source;
  return out;
}();

constexpr TimelineEventSource kExpectedGoalsSource = source_of<ExpectedGoalsCalculator>();

class StatsTimelineEventsNode final : public MemberStateNode<StatsTimelineEventsState> {
 public:
  explicit StatsTimelineEventsNode(bool include_expected_goals) { state_.include_expected_goals = include_expected_goals; }

  std::vector<NodeDependency> dependencies() const override {
    std::vector<NodeDependency> out;
    out.reserve(kSources.size() + 1);
    for (const TimelineEventSource& source : kSources) {
      if (source.dependency != nullptr) out.push_back(source.dependency());
    }
    // Appended last, so the other dependencies keep their positions whether the switch is on or
    // off; the extra slot reserved above is for this entry.
    if (state_.include_expected_goals) out.push_back(kExpectedGoalsSource.dependency());
    return out;
  }

  // Succeeds without touching the context, since the state holds just the switch set in the
  // constructor.
  Status evaluate(const AnalysisContext&) override { return {}; }
};

}  // namespace

// The span views a constant array with static storage, so callers may keep it.
std::span<const TimelineEventSource> timeline_event_sources() noexcept { return kSources; }

const TimelineEventSource& timeline_expected_goals_source() noexcept { return kExpectedGoalsSource; }

std::unique_ptr<AnalysisNode> make_stats_timeline_events_node(bool include_expected_goals) {
  return std::make_unique<StatsTimelineEventsNode>(include_expected_goals);
}

template <>
std::unique_ptr<AnalysisNode> make_provider_node<StatsTimelineEventsState>() {
  return make_stats_timeline_events_node(false);
}

}  // namespace lumen_tally
