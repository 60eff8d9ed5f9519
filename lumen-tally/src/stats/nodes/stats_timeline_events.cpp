#include "lumen_tally/stats/nodes/stats_timeline_events.hpp"
#include "lumen_tally/stats/state_ids/air_dribble_calculator.hpp"
#include "lumen_tally/stats/state_ids/backboard_calculator.hpp"
#include "lumen_tally/stats/state_ids/ball_carry_calculator.hpp"
#include "lumen_tally/stats/state_ids/ball_half_calculator.hpp"
#include "lumen_tally/stats/state_ids/ball_third_calculator.hpp"
#include "lumen_tally/stats/state_ids/beaten_to_ball_calculator.hpp"
#include "lumen_tally/stats/state_ids/boost_calculator.hpp"
#include "lumen_tally/stats/state_ids/bump_calculator.hpp"
#include "lumen_tally/stats/state_ids/ceiling_shot_calculator.hpp"
#include "lumen_tally/stats/state_ids/center_calculator.hpp"
#include "lumen_tally/stats/state_ids/controlled_play_calculator.hpp"
#include "lumen_tally/stats/state_ids/demo_calculator.hpp"
#include "lumen_tally/stats/state_ids/dodge_reset_calculator.hpp"
#include "lumen_tally/stats/state_ids/double_tap_calculator.hpp"
#include "lumen_tally/stats/state_ids/expected_goals_calculator.hpp"
#include "lumen_tally/stats/state_ids/fifty_fifty_calculator.hpp"
#include "lumen_tally/stats/state_ids/flick_calculator.hpp"
#include "lumen_tally/stats/state_ids/flip_impulse_calculator.hpp"
#include "lumen_tally/stats/state_ids/frame_info.hpp"
#include "lumen_tally/stats/state_ids/gameplay_state.hpp"
#include "lumen_tally/stats/state_ids/goal_context_state.hpp"
#include "lumen_tally/stats/state_ids/half_flip_calculator.hpp"
#include "lumen_tally/stats/state_ids/half_volley_calculator.hpp"
#include "lumen_tally/stats/state_ids/kickoff_calculator.hpp"
#include "lumen_tally/stats/state_ids/live_play_state.hpp"
#include "lumen_tally/stats/state_ids/loose_possession_calculator.hpp"
#include "lumen_tally/stats/state_ids/match_stats_calculator.hpp"
#include "lumen_tally/stats/state_ids/movement_calculator.hpp"
#include "lumen_tally/stats/state_ids/one_timer_calculator.hpp"
#include "lumen_tally/stats/state_ids/pass_calculator.hpp"
#include "lumen_tally/stats/state_ids/player_possession_calculator.hpp"
#include "lumen_tally/stats/state_ids/positioning_calculator.hpp"
#include "lumen_tally/stats/state_ids/possession_calculator.hpp"
#include "lumen_tally/stats/state_ids/powerslide_calculator.hpp"
#include "lumen_tally/stats/state_ids/rotation_calculator.hpp"
#include "lumen_tally/stats/state_ids/rush_calculator.hpp"
#include "lumen_tally/stats/state_ids/speed_flip_calculator.hpp"
#include "lumen_tally/stats/state_ids/territorial_pressure_calculator.hpp"
#include "lumen_tally/stats/state_ids/touch_calculator.hpp"
#include "lumen_tally/stats/state_ids/wall_aerial_calculator.hpp"
#include "lumen_tally/stats/state_ids/wall_aerial_shot_calculator.hpp"
#include "lumen_tally/stats/state_ids/wavedash_calculator.hpp"
#include "lumen_tally/stats/state_ids/whiff_calculator.hpp"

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
