#include "lumen_tally/stats/nodes/stats_timeline_events.hpp"

#include <array>
#include <vector>

namespace lumen_tally {

namespace {

// Entries without a maker wait for their node; fill one in as
// {"name", &dependency_on<ThatNodesState>} once the node is built.
constexpr std::array<TimelineEventSource, 42> kSources{{
    {"frame_info", &dependency_on<FrameInfo>},
    {"gameplay_state", &dependency_on<GameplayState>},
    {"live_play", &dependency_on<LivePlayState>},
    {"match_stats", &dependency_on<MatchStatsCalculator>},
    {"backboard", &dependency_on<BackboardCalculator>},
    {"ceiling_shot", &dependency_on<CeilingShotCalculator>},
    {"wall_aerial", &dependency_on<WallAerialCalculator>},
    {"wall_aerial_shot", &dependency_on<WallAerialShotCalculator>},
    {"double_tap", &dependency_on<DoubleTapCalculator>},
    {"one_timer", &dependency_on<OneTimerCalculator>},
    {"pass", &dependency_on<PassCalculator>},
    {"controlled_play", &dependency_on<ControlledPlayCalculator>},
    {"fifty_fifty", &dependency_on<FiftyFiftyCalculator>},
    {"kickoff", &dependency_on<KickoffCalculator>},
    {"possession", &dependency_on<PossessionCalculator>},
    {"player_possession", &dependency_on<PlayerPossessionCalculator>},
    {"loose_possession", &dependency_on<LoosePossessionCalculator>},
    {"ball_half", &dependency_on<BallHalfCalculator>},
    {"ball_third", &dependency_on<BallThirdCalculator>},
    {"territorial_pressure", &dependency_on<TerritorialPressureCalculator>},
    {"rotation", &dependency_on<RotationCalculator>},
    {"rush", &dependency_on<RushCalculator>},
    {"touch", &dependency_on<TouchCalculator>},
    {"whiff", &dependency_on<WhiffCalculator>},
    {"beaten_to_ball", &dependency_on<BeatenToBallCalculator>},
    {"wavedash", &dependency_on<WavedashCalculator>},
    {"dodge", &dependency_on<FlipImpulseCalculator>},
    {"speed_flip", &dependency_on<SpeedFlipCalculator>},
    {"half_flip", &dependency_on<HalfFlipCalculator>},
    {"flick", &dependency_on<FlickCalculator>},
    {"dodge_reset", &dependency_on<DodgeResetCalculator>},
    {"ball_carry", &dependency_on<BallCarryCalculator>},
    {"air_dribble", &dependency_on<AirDribbleCalculator>},
    {"boost", &dependency_on<BoostCalculator>},
    {"bump", &dependency_on<BumpCalculator>},
    {"half_volley", &dependency_on<HalfVolleyCalculator>},
    {"movement", &dependency_on<MovementCalculator>},
    {"positioning", &dependency_on<PositioningCalculator>},
    {"powerslide", &dependency_on<PowerslideCalculator>},
    {"demo", &dependency_on<DemoCalculator>},
    {"center", &dependency_on<CenterCalculator>},
    {"goal_context", &dependency_on<GoalContextState>},
}};

constexpr TimelineEventSource kExpectedGoalsSource{"expected_goals", &dependency_on<ExpectedGoalsCalculator>};

class StatsTimelineEventsNode final : public MemberStateNode<StatsTimelineEventsState> {
 public:
  explicit StatsTimelineEventsNode(bool include_expected_goals) { state_.include_expected_goals = include_expected_goals; }

  std::vector<NodeDependency> dependencies() const override {
    std::vector<NodeDependency> out;
    out.reserve(kSources.size() + 1);
    for (const TimelineEventSource& source : kSources) {
      if (source.dependency != nullptr) out.push_back(source.dependency());
    }
    if (state_.include_expected_goals) out.push_back(kExpectedGoalsSource.dependency());
    return out;
  }

  Status evaluate(const AnalysisContext&) override { return {}; }
};

}  // namespace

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
