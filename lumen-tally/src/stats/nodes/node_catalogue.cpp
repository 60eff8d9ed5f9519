#include "lumen_tally/stats/nodes/node_catalogue.hpp"

#include "lumen_tally/stats/state_types.hpp"

namespace lumen_tally {

namespace {

template <class State>
constexpr NodeCatalogueEntry entry() {
  using Identity = StateIdentity<State>;
  return NodeCatalogueEntry{Identity::node_name, Identity::type_name, Identity::id, &make_provider_node<State>};
}

// Catalogue order.
constexpr NodeCatalogueEntry kCatalogue[] = {
    entry<FrameInfo>(),
    entry<GameplayState>(),
    entry<BallFrameState>(),
    entry<PlayerFrameState>(),
    entry<PlayerControlState>(),
    entry<FrameEventsState>(),
    entry<LivePlayState>(),
    entry<MatchStatsCalculator>(),
    entry<BackboardBounceState>(),
    entry<ContinuousBallControlState>(),
    entry<ThreatFeaturesState>(),
    entry<ExpectedGoalsCalculator>(),
    entry<FiftyFiftyCalculator>(),
    entry<FiftyFiftyState>(),
    entry<PossessionState>(),
    entry<TouchCalculator>(),
    entry<TouchState>(),
    entry<BeatenToBallCalculator>(),
    entry<BumpCalculator>(),
    entry<PlayerVerticalState>(),
    entry<DemoCalculator>(),
    entry<StatsProjectionState>(),
    entry<StatsTimelineFrameState>(),
    entry<StatsTimelineEventsState>(),
};

}  // namespace

std::span<const NodeCatalogueEntry> node_catalogue() noexcept { return kCatalogue; }

const NodeCatalogueEntry* find_catalogue_entry(std::string_view name) noexcept {
  for (const NodeCatalogueEntry& e : kCatalogue) {
    if (e.name == name) return &e;
  }
  return nullptr;
}

}  // namespace lumen_tally
