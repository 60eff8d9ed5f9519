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
    entry<BackboardCalculator>(),
    entry<BackboardBounceState>(),
    entry<CeilingShotCalculator>(),
    entry<CenterCalculator>(),
    entry<ControlledPlayCalculator>(),
    entry<ContinuousBallControlState>(),
    entry<DoubleTapCalculator>(),
    entry<ThreatFeaturesState>(),
    entry<ExpectedGoalsCalculator>(),
    entry<FiftyFiftyCalculator>(),
    entry<FiftyFiftyState>(),
    entry<KickoffCalculator>(),
    entry<PlayerPossessionCalculator>(),
    entry<LoosePossessionCalculator>(),
    entry<PossessionCalculator>(),
    entry<PossessionState>(),
    entry<BallHalfCalculator>(),
    entry<BallThirdCalculator>(),
    entry<TerritorialPressureCalculator>(),
    entry<RushCalculator>(),
    entry<RotationCalculator>(),
    entry<TouchCalculator>(),
    entry<TouchState>(),
    entry<WallAerialCalculator>(),
    entry<WallAerialShotCalculator>(),
    entry<WhiffCalculator>(),
    entry<BeatenToBallCalculator>(),
    entry<HalfVolleyCalculator>(),
    entry<OneTimerCalculator>(),
    entry<PassCalculator>(),
    entry<BallCarryCalculator>(),
    entry<AirDribbleCalculator>(),
    entry<WavedashCalculator>(),
    entry<FlipImpulseCalculator>(),
    entry<SpeedFlipCalculator>(),
    entry<HalfFlipCalculator>(),
    entry<FlickCalculator>(),
    entry<AerialGoalCalculator>(),
    entry<HighAerialGoalCalculator>(),
    entry<LongDistanceGoalCalculator>(),
    entry<OwnHalfGoalCalculator>(),
    entry<EmptyNetGoalCalculator>(),
    entry<CounterAttackGoalCalculator>(),
    entry<SustainedPressureGoalCalculator>(),
    entry<KickoffGoalCalculator>(),
    entry<FlickGoalCalculator>(),
    entry<CeilingShotGoalCalculator>(),
    entry<DoubleTapGoalCalculator>(),
    entry<OneTimerGoalCalculator>(),
    entry<PassingGoalCalculator>(),
    entry<AirDribbleGoalCalculator>(),
    entry<FlipResetGoalCalculator>(),
    entry<FlipIntoBallGoalCalculator>(),
    entry<BumpGoalCalculator>(),
    entry<DemoGoalCalculator>(),
    entry<HalfVolleyGoalCalculator>(),
    entry<GoalContextState>(),
    entry<DodgeResetCalculator>(),
    entry<BoostCalculator>(),
    entry<BumpCalculator>(),
    entry<MovementCalculator>(),
    entry<PowerslideCalculator>(),
    entry<PositioningCalculator>(),
    entry<PlayerVerticalState>(),
    entry<DemoCalculator>(),
    entry<SettingsCalculator>(),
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
