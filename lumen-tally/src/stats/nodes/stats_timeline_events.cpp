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
    {"backboard", nullptr},
    {"ceiling_shot", nullptr},
    {"wall_aerial", nullptr},
    {"wall_aerial_shot", nullptr},
    {"double_tap", nullptr},
    {"one_timer", nullptr},
    {"pass", nullptr},
    {"controlled_play", nullptr},
    {"fifty_fifty", &dependency_on<FiftyFiftyCalculator>},
    {"kickoff", nullptr},
    {"possession", nullptr},
    {"player_possession", nullptr},
    {"loose_possession", nullptr},
    {"ball_half", nullptr},
    {"ball_third", nullptr},
    {"territorial_pressure", nullptr},
    {"rotation", nullptr},
    {"rush", nullptr},
    {"touch", &dependency_on<TouchCalculator>},
    {"whiff", nullptr},
    {"beaten_to_ball", &dependency_on<BeatenToBallCalculator>},
    {"wavedash", nullptr},
    {"dodge", nullptr},
    {"speed_flip", nullptr},
    {"half_flip", nullptr},
    {"flick", nullptr},
    {"dodge_reset", nullptr},
    {"ball_carry", nullptr},
    {"air_dribble", nullptr},
    {"boost", nullptr},
    {"bump", &dependency_on<BumpCalculator>},
    {"half_volley", nullptr},
    {"movement", nullptr},
    {"positioning", nullptr},
    {"powerslide", nullptr},
    {"demo", &dependency_on<DemoCalculator>},
    {"center", nullptr},
    {"goal_context", nullptr},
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
