/*
 * Builds, at compile time, the table of node types that node_catalogue lists and
 * find_catalogue_entry searches. Each entry is made from its state type alone: StateIdentity gives
 * the names and id, make_provider_node the factory. The shared nodes are written out by hand,
 * while the module nodes come from the registry macro, so a new registry row needs no edit here.
 * Both lists are joined into one constant array, which nothing changes at run time.
 */
#include "stats/nodes/node_catalogue.hpp"

#include <array>

#define LUMEN_TALLY_MODULE_LIST_TYPES
#include "lumen_tally/stats/module_list.hpp"

#include "stats/state_ids/backboard_bounce_state.hpp"
#include "stats/state_ids/ball_frame_state.hpp"
#include "stats/state_ids/continuous_ball_control_state.hpp"
#include "stats/state_ids/fifty_fifty_state.hpp"
#include "lumen_tally/stats/state_ids/frame_events_state.hpp"
#include "lumen_tally/stats/state_ids/frame_info.hpp"
#include "stats/state_ids/gameplay_state.hpp"
#include "stats/state_ids/goal_context_state.hpp"
#include "stats/state_ids/live_play_state.hpp"
#include "stats/state_ids/loose_possession_calculator.hpp"
#include "lumen_tally/stats/state_ids/player_control_state.hpp"
#include "stats/state_ids/play_log_state.hpp"
#include "lumen_tally/stats/state_ids/player_frame_state.hpp"
#include "stats/state_ids/player_vertical_state.hpp"
#include "stats/state_ids/possession_state.hpp"
#include "stats/state_ids/settings_calculator.hpp"
#include "stats/state_ids/stats_timeline_events_state.hpp"
#include "stats/state_ids/stats_timeline_frame_state.hpp"
#include "lumen_tally/stats/state_ids/threat_features_state.hpp"
#include "stats/state_ids/touch_state.hpp"

namespace lumen_tally {

namespace {

template <class State>
constexpr NodeCatalogueEntry entry() {
  using Identity = StateIdentity<State>;
  // Only the factory's address is taken, so no node is made until a caller invokes it. For
  // PlayLogState it is the specialization in play_log.cpp.
  return NodeCatalogueEntry{Identity::node_name, Identity::type_name, Identity::id, &make_provider_node<State>};
}

// The nodes no module names: the frame input's states and the states the
// modules' rules share; then the roots.
constexpr NodeCatalogueEntry kSharedNodes[] = {
    entry<FrameInfo>(),
    entry<GameplayState>(),
    entry<BallFrameState>(),
    entry<PlayerFrameState>(),
    entry<PlayerControlState>(),
    entry<FrameEventsState>(),
    entry<LivePlayState>(),
    entry<BackboardBounceState>(),
    entry<ContinuousBallControlState>(),
    entry<ThreatFeaturesState>(),
    entry<FiftyFiftyState>(),
    entry<LoosePossessionCalculator>(),
    entry<PossessionState>(),
    entry<TouchState>(),
    entry<GoalContextState>(),
    entry<PlayerVerticalState>(),
    entry<SettingsCalculator>(),
    entry<PlayLogState>(),
    entry<StatsTimelineFrameState>(),
    entry<StatsTimelineEventsState>(),
};

// Every module's state, in registry order and once each.
#define LT_MODULE_NODE(name, state, frame, flags, dispatch, builder, team, player) entry<state>(),
// Only the row's state column is used; two rows with the same state give two equal entries here.
constexpr NodeCatalogueEntry kModuleNodes[] = {LUMEN_TALLY_STATS_MODULES(LT_MODULE_NODE)};
#undef LT_MODULE_NODE

constexpr auto kModuleCatalogue = first_of_each_node<kModuleNodes, [](const NodeCatalogueEntry& e) { return e.name; },
                                                     [](const NodeCatalogueEntry&) { return true; }>();

// Catalogue order: the shared nodes, then the modules'.
constexpr auto kCatalogue = [] {
  // The size follows from both lists, so the two loops fill the array exactly.
  std::array<NodeCatalogueEntry, std::size(kSharedNodes) + kModuleCatalogue.size()> out{};
  std::size_t n = 0;
  for (const NodeCatalogueEntry& e : kSharedNodes) out[n++] = e;
  for (const NodeCatalogueEntry& e : kModuleCatalogue) out[n++] = e;
  return out;
}();

}  // namespace

// The span views a constant of static storage, so it stays valid for the whole run.
std::span<const NodeCatalogueEntry> node_catalogue() noexcept { return kCatalogue; }

// Compares the whole name, entry by entry; the pointer returned is into the static table, so the
// caller must not free it.
const NodeCatalogueEntry* find_catalogue_entry(std::string_view name) noexcept {
  for (const NodeCatalogueEntry& e : kCatalogue) {
    if (e.name == name) return &e;
  }
  return nullptr;
}

}  // namespace lumen_tally
