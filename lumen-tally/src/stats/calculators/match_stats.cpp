// The "match_stats" node.

#include "lumen_tally/stats/calculators/match_stats.hpp"

#include <memory>

#include "lumen_tally/stats/analysis_context.hpp"
#include "lumen_tally/stats/analysis_node.hpp"
#include "lumen_tally/stats/calculators/frame_components.hpp"

namespace lumen_tally {

std::string_view match_timeline_event_kind_text(MatchTimelineEventKind kind) noexcept {
  switch (kind) {
    case MatchTimelineEventKind::Goal: return "Goal";
    case MatchTimelineEventKind::Shot: return "Shot";
    case MatchTimelineEventKind::Save: return "Save";
    case MatchTimelineEventKind::Assist: return "Assist";
  }
  return "Unknown";
}

std::string_view goal_buildup_text(GoalBuildup buildup) noexcept {
  switch (buildup) {
    case GoalBuildup::CounterAttack: return "counter_attack";
    case GoalBuildup::SustainedPressure: return "sustained_pressure";
    case GoalBuildup::Other: return "other";
  }
  return "other";
}

MatchStatsCalculator match_stats_calculator_new() { return MatchStatsCalculator{}; }

namespace {

class MatchStatsNode final : public MemberStateNode<MatchStatsCalculator> {
 public:
  std::vector<NodeDependency> dependencies() const override {
    return {dependency_on<FrameInfo>(),        dependency_on<GameplayState>(),    dependency_on<BallFrameState>(),
            dependency_on<PlayerFrameState>(), dependency_on<FrameEventsState>(), dependency_on<LivePlayState>()};
  }
  Status evaluate(const AnalysisContext&) override { return {}; }
};

}  // namespace

template <>
std::unique_ptr<AnalysisNode> make_provider_node<MatchStatsCalculator>() {
  return std::make_unique<MatchStatsNode>();
}

}  // namespace lumen_tally
