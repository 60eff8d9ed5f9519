// The "goal_context" node: the goals with their tags, as timeline events.

#include "lumen_tally/stats/nodes/goal_context.hpp"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <utility>

#include "lumen_tally/stats/analysis_context.hpp"
#include "lumen_tally/stats/analysis_node.hpp"
#include "lumen_tally/stats/calculators/goal_tags.hpp"
#include "lumen_tally/stats/float_order.hpp"
#include "lumen_tally/stats/node_outputs.hpp"
#include "lumen_tally/stats/timeline_event.hpp"

namespace lumen_tally {

template <>
struct TimelinePayloadKindOf<GoalContextEvent> {
  static constexpr TimelinePayloadKind value = TimelinePayloadKind::GoalContext;
};

std::string_view goal_tag_kind_name(GoalTagKind kind) noexcept {
  switch (kind) {
    case GoalTagKind::AerialGoal: return "AerialGoal";
    case GoalTagKind::HighAerialGoal: return "HighAerialGoal";
    case GoalTagKind::LongDistanceGoal: return "LongDistanceGoal";
    case GoalTagKind::OwnHalfGoal: return "OwnHalfGoal";
    case GoalTagKind::EmptyNetGoal: return "EmptyNetGoal";
    case GoalTagKind::CounterAttackGoal: return "CounterAttackGoal";
    case GoalTagKind::SustainedPressureGoal: return "SustainedPressureGoal";
    case GoalTagKind::FlickGoal: return "FlickGoal";
    case GoalTagKind::CeilingShotGoal: return "CeilingShotGoal";
    case GoalTagKind::DoubleTapGoal: return "DoubleTapGoal";
    case GoalTagKind::OneTimerGoal: return "OneTimerGoal";
    case GoalTagKind::PassingGoal: return "PassingGoal";
    case GoalTagKind::AirDribbleGoal: return "AirDribbleGoal";
    case GoalTagKind::FlipResetGoal: return "FlipResetGoal";
    case GoalTagKind::FlipIntoBallGoal: return "FlipIntoBallGoal";
    case GoalTagKind::BumpGoal: return "BumpGoal";
    case GoalTagKind::DemoGoal: return "DemoGoal";
    case GoalTagKind::HalfVolleyGoal: return "HalfVolleyGoal";
    case GoalTagKind::KickoffGoal: return "KickoffGoal";
  }
  return "Unknown";
}

std::vector<GoalContextEvent> tag_goals(std::span<const GoalContextEvent> goals,
                                        const std::array<std::span<const GoalTagEvent>, kGoalTagKindCount>& lists) {
  std::vector<const GoalTagEvent*> collected;
  for (std::span<const GoalTagEvent> list : lists) {
    for (const GoalTagEvent& event : list) collected.push_back(&event);
  }
  std::stable_sort(collected.begin(), collected.end(), [](const GoalTagEvent* a, const GoalTagEvent* b) {
    if (a->goal_index != b->goal_index) return a->goal_index < b->goal_index;
    return goal_tag_kind_name(a->tag.kind) < goal_tag_kind_name(b->tag.kind);
  });
  std::vector<GoalContextEvent> tagged(goals.begin(), goals.end());
  for (const GoalTagEvent* event : collected) {
    if (event->goal_index < tagged.size()) tagged[event->goal_index].tags.push_back(event->tag);
  }
  for (GoalContextEvent& goal : tagged) {
    std::stable_sort(goal.tags.begin(), goal.tags.end(), [](const GoalTag& a, const GoalTag& b) {
      const std::string_view a_name = goal_tag_kind_name(a.kind);
      const std::string_view b_name = goal_tag_kind_name(b.kind);
      if (a_name != b_name) return a_name < b_name;
      return f32_total_order_key(a.metadata.confidence) > f32_total_order_key(b.metadata.confidence);
    });
  }
  return tagged;
}

namespace {

template <class... Calculators>
struct GoalTagStates {
  static std::vector<NodeDependency> dependencies() {
    return {dependency_on<MatchStatsCalculator>(), dependency_on<Calculators>()...};
  }

  // The 19 lists in dependency order, or the first failed lookup's error.
  static Result<std::array<std::span<const GoalTagEvent>, kGoalTagKindCount>> lists(const AnalysisContext& context) {
    static_assert(sizeof...(Calculators) == kGoalTagKindCount);
    std::array<std::span<const GoalTagEvent>, kGoalTagKindCount> out;
    std::optional<LumenTallyError> error;
    std::size_t next = 0;
    const auto take = [&](auto found) {
      if (error) return;
      if (!found) {
        error = std::move(found.error());
        return;
      }
      out[next++] = (*found)->events;
    };
    (take(get_state<Calculators>(context)), ...);
    if (error) return fail(std::move(*error));
    return out;
  }
};

// Kind order, the kickoff tag last.
using AllGoalTags =
    GoalTagStates<AerialGoalCalculator, HighAerialGoalCalculator, LongDistanceGoalCalculator, OwnHalfGoalCalculator,
                  EmptyNetGoalCalculator, CounterAttackGoalCalculator, SustainedPressureGoalCalculator,
                  FlickGoalCalculator, CeilingShotGoalCalculator, DoubleTapGoalCalculator, OneTimerGoalCalculator,
                  PassingGoalCalculator, AirDribbleGoalCalculator, FlipResetGoalCalculator, FlipIntoBallGoalCalculator,
                  BumpGoalCalculator, DemoGoalCalculator, HalfVolleyGoalCalculator, KickoffGoalCalculator>;

class GoalContextNode final : public MemberStateNode<GoalContextState> {
 public:
  std::span<const NodeOutput> outputs() const override { return builtin_node_outputs("goal_context"); }
  std::vector<NodeDependency> dependencies() const override { return AllGoalTags::dependencies(); }
  Status evaluate(const AnalysisContext&) override { return {}; }

  Result<std::vector<TimelineEventEntry>> project_timeline_events(const AnalysisContext& context) const override {
    Result<const MatchStatsCalculator*> match_stats = get_state<MatchStatsCalculator>(context);
    if (!match_stats) return fail(std::move(match_stats.error()));
    Result<std::array<std::span<const GoalTagEvent>, kGoalTagKindCount>> lists = AllGoalTags::lists(context);
    if (!lists) return fail(std::move(lists.error()));
    std::vector<GoalContextEvent> goals = tag_goals((*match_stats)->goals, *lists);
    TimelineEventBuffer buffer;
    for (GoalContextEvent& goal : goals) {
      const std::uint64_t frame = goal.frame;
      const float time = goal.time;
      const std::optional<trovine::PlayerId> scorer = goal.scorer;
      const bool team = goal.scoring_team_is_team_0;
      std::optional<trovine::Vector3f> ball;
      if (goal.ball_position) ball = trovine::Vector3f{goal.ball_position->x, goal.ball_position->y, goal.ball_position->z};
      buffer.push_timeline_event("goal_context", frame, TimelineEventStatus::Confirmed, TimelineAt{time, frame},
                                 TimelineEventPayload::of(std::move(goal)), scorer, std::nullopt, team, std::nullopt,
                                 ball, std::nullopt);
    }
    return buffer.take_entries();
  }
};

}  // namespace

template <>
std::unique_ptr<AnalysisNode> make_provider_node<GoalContextState>() {
  return std::make_unique<GoalContextNode>();
}

}  // namespace lumen_tally
