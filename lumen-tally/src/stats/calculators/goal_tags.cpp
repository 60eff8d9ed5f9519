// The 19 goal-tag nodes: each one's inputs (the match statistics first, then
// the detectors it reads, in dependency order) and the rule it applies.

#include "lumen_tally/stats/calculators/goal_tags.hpp"

#include <algorithm>
#include <bit>
#include <memory>
#include <tuple>
#include <utility>

#include "lumen_tally/stats/analysis_context.hpp"
#include "lumen_tally/stats/calculators/ball_carry.hpp"
#include "lumen_tally/stats/calculators/bump.hpp"
#include "lumen_tally/stats/calculators/ceiling_shot.hpp"
#include "lumen_tally/stats/calculators/demo.hpp"
#include "lumen_tally/stats/calculators/dodge_reset.hpp"
#include "lumen_tally/stats/calculators/double_tap.hpp"
#include "lumen_tally/stats/calculators/flick.hpp"
#include "lumen_tally/stats/calculators/goal_tag_rules.hpp"
#include "lumen_tally/stats/calculators/half_volley.hpp"
#include "lumen_tally/stats/calculators/match_stats.hpp"
#include "lumen_tally/stats/calculators/one_timer.hpp"
#include "lumen_tally/stats/calculators/pass.hpp"
#include "lumen_tally/stats/calculators/player_slots.hpp"
#include "lumen_tally/stats/calculators/possession.hpp"
#include "lumen_tally/stats/calculators/touch.hpp"

// The kickoff tag reads the kickoff calculator's events when this build has
// that calculator; without it no goal is a kickoff goal.
#include "lumen_tally/stats/calculators/kickoff.hpp"

namespace lumen_tally {

namespace {

// The states of the types, looked up in order; the first missing one fails.
template <class State, class... Rest>
Result<std::tuple<const State*, const Rest*...>> lookup_states(const AnalysisContext& context) {
  Result<const State*> first = get_state<State>(context);
  if (!first) return fail(std::move(first.error()));
  if constexpr (sizeof...(Rest) == 0) {
    return std::tuple<const State*>{*first};
  } else {
    Result<std::tuple<const Rest*...>> rest = lookup_states<Rest...>(context);
    if (!rest) return fail(std::move(rest.error()));
    return std::tuple_cat(std::tuple<const State*>{*first}, *rest);
  }
}

// The marks of each detector's state in the input stamp.
template <class Calculator>
void mark_inputs(GoalTagInputStamp& stamp, const Calculator& calculator, std::span<const GoalContextEvent>) {
  stamp.add(calculator.events.size());
}

void mark_inputs(GoalTagInputStamp& stamp, const DodgeResetCalculator& resets, std::span<const GoalContextEvent>) {
  stamp.add(resets.dodge_reset_events.size());
  stamp.add(resets.flip_reset_events.size());
}

// An open period matters only up to the latest frame a goal's window is
// looked up at, so its end is marked no further than that.
void mark_inputs(GoalTagInputStamp& stamp, const PossessionCalculator& possession,
                 std::span<const GoalContextEvent> goals) {
  std::uint64_t reach = 0;
  for (const GoalContextEvent& goal : goals) {
    reach = std::max(reach, goal.scorer_last_touch ? goal.scorer_last_touch->frame : goal.frame);
  }
  stamp.add(possession.events.size());
  for (const std::optional<PossessionEvent>* open : {&possession.open_inactive_span, &possession.open_possession}) {
    stamp.add(open->has_value());
    if (!*open) continue;
    stamp.add(static_cast<std::uint64_t>((*open)->possession_state));
    stamp.add((*open)->frame);
    stamp.add(std::min((*open)->end_frame, reach));
  }
}

// A calculator's inputs: the match statistics, then the detectors.
template <class... Detectors>
struct GoalTagInputs {
  static std::vector<NodeDependency> dependencies() {
    return {dependency_on<MatchStatsCalculator>(), dependency_on<Detectors>()...};
  }
  // events = rule(match statistics, detectors...) with the states found,
  // unless the inputs are those of the list already held.
  template <class Rule>
  static Status apply(const AnalysisContext& context, GoalTagInputStamp& stamp, std::vector<GoalTagEvent>& events,
                      Rule&& rule) {
    Result<std::tuple<const MatchStatsCalculator*, const Detectors*...>> states =
        lookup_states<MatchStatsCalculator, Detectors...>(context);
    if (!states) return fail(std::move(states.error()));
    const MatchStatsCalculator& match_stats = *std::get<0>(*states);
    const std::vector<GoalContextEvent>& goals = match_stats.goals;
    stamp.begin();
    std::apply([&](const MatchStatsCalculator*, const auto*... detector) { (mark_inputs(stamp, *detector, goals), ...); },
               *states);
    if (stamp.unchanged(goals, match_stats.goals_revision)) return {};
    events = std::apply([&](const auto*... state) { return rule(*state...); }, *states);
    return {};
  }
};

using GoalsOnly = GoalTagInputs<>;
using KickoffInputs = GoalTagInputs<KickoffCalculator>;
using HighAerialInputs = GoalTagInputs<TouchCalculator, PossessionCalculator>;
using FlickInputs = GoalTagInputs<FlickCalculator, TouchCalculator>;
using CeilingShotInputs = GoalTagInputs<CeilingShotCalculator, TouchCalculator>;
using DoubleTapInputs = GoalTagInputs<DoubleTapCalculator, TouchCalculator>;
using OneTimerInputs = GoalTagInputs<OneTimerCalculator, TouchCalculator>;
using PassingInputs = GoalTagInputs<PassCalculator>;
using AirDribbleInputs = GoalTagInputs<AirDribbleCalculator>;
using FlipResetInputs = GoalTagInputs<DodgeResetCalculator, TouchCalculator>;
using FlipIntoBallInputs = GoalTagInputs<TouchCalculator>;
using BumpInputs = GoalTagInputs<BumpCalculator>;
using DemoInputs = GoalTagInputs<DemoCalculator>;
using HalfVolleyInputs = GoalTagInputs<HalfVolleyCalculator>;


}  // namespace

bool GoalTagInputStamp::unchanged(std::span<const GoalContextEvent> goals, std::uint64_t goals_revision) {
  bool same = valid_ && goals.size() == goals_.size() && next_marks_ == marks_;
  if (same && goals_revision != 0 && goals_revision == revision_ && goals.data() == goals_data_) return true;
  // The numbers first, the ids last.
  for (std::size_t i = 0; same && i < goals.size(); ++i) {
    const GoalContextEvent& goal = goals[i];
    const GoalKey& key = goals_[i];
    const std::optional<ScorerLastTouch>& touch = goal.scorer_last_touch;
    same = touch.has_value() == key.has_last_touch && goal.scorer.has_value() == key.scorer.has_value() &&
           (!touch || (touch->frame == key.frame && touch->touch_id == key.touch_id &&
                       std::bit_cast<std::uint32_t>(touch->time) == key.time_bits &&
                       calculators_detail::same_player_id(touch->player, key.player))) &&
           (!goal.scorer || calculators_detail::same_player_id(*goal.scorer, *key.scorer));
  }
  revision_ = goals_revision;
  goals_data_ = goals.data();
  if (same) return true;
  valid_ = true;
  marks_.swap(next_marks_);
  goals_.clear();
  goals_.reserve(goals.size());
  for (const GoalContextEvent& goal : goals) {
    GoalKey key;
    key.scorer = goal.scorer;
    if (goal.scorer_last_touch) {
      key.has_last_touch = true;
      key.touch_id = goal.scorer_last_touch->touch_id;
      key.frame = goal.scorer_last_touch->frame;
      key.time_bits = std::bit_cast<std::uint32_t>(goal.scorer_last_touch->time);
      key.player = goal.scorer_last_touch->player;
    }
    goals_.push_back(std::move(key));
  }
  return false;
}

#define LUMEN_TALLY_GOAL_TAG_NODE(Calculator, Inputs, ...)                                                  \
  std::vector<NodeDependency> Calculator::tag_dependencies() { return Inputs::dependencies(); }            \
  Status Calculator::tag_goals(const AnalysisContext& context) {                                            \
    return Inputs::apply(context, input_stamp_, events, __VA_ARGS__);                                      \
  }                                                                                                        \
  template <>                                                                                              \
  std::unique_ptr<AnalysisNode> make_provider_node<Calculator>() {                                         \
    return std::make_unique<Calculator>();                                                                 \
  }

LUMEN_TALLY_GOAL_TAG_NODE(AerialGoalCalculator, GoalsOnly, [this](const MatchStatsCalculator& m) {
  return aerial_goal_tags(m.goals, min_ball_height);
})

LUMEN_TALLY_GOAL_TAG_NODE(HighAerialGoalCalculator, HighAerialInputs,
                          [this](const MatchStatsCalculator& m, const TouchCalculator& t,
                                 const PossessionCalculator& p) {
                            std::vector<PossessionEvent> open;
                            if (p.open_inactive_span) open.push_back(*p.open_inactive_span);
                            if (p.open_possession) open.push_back(*p.open_possession);
                            return high_aerial_goal_tags(m.goals, t.events, p.events, open, min_ball_height);
                          })

LUMEN_TALLY_GOAL_TAG_NODE(LongDistanceGoalCalculator, GoalsOnly, [this](const MatchStatsCalculator& m) {
  return tag_goals_by_last_touch_y(m.goals, GoalTagKind::LongDistanceGoal, std::nullopt, max_attacking_y);
})

LUMEN_TALLY_GOAL_TAG_NODE(OwnHalfGoalCalculator, GoalsOnly, [this](const MatchStatsCalculator& m) {
  return tag_goals_by_last_touch_y(m.goals, GoalTagKind::OwnHalfGoal, kOwnHalfGoalMaxTouchAge, max_attacking_y);
})

LUMEN_TALLY_GOAL_TAG_NODE(EmptyNetGoalCalculator, GoalsOnly, [this](const MatchStatsCalculator& m) {
  return empty_net_goal_tags(m.goals, min_defender_gap_behind_ball, min_defender_ball_distance, max_attacking_y);
})

LUMEN_TALLY_GOAL_TAG_NODE(CounterAttackGoalCalculator, GoalsOnly, [](const MatchStatsCalculator& m) {
  return buildup_goal_tags(m.goals, GoalBuildup::CounterAttack);
})

LUMEN_TALLY_GOAL_TAG_NODE(SustainedPressureGoalCalculator, GoalsOnly, [](const MatchStatsCalculator& m) {
  return buildup_goal_tags(m.goals, GoalBuildup::SustainedPressure);
})

LUMEN_TALLY_GOAL_TAG_NODE(KickoffGoalCalculator, KickoffInputs,
                          [](const MatchStatsCalculator& m, const KickoffCalculator& k) {
                            return kickoff_goal_tags(m.goals, k.events);
                          })

LUMEN_TALLY_GOAL_TAG_NODE(FlickGoalCalculator, FlickInputs,
                          [this](const MatchStatsCalculator& m, const FlickCalculator& f, const TouchCalculator& t) {
                            return flick_goal_tags(m.goals, f.events, t.events, max_seconds_before_goal);
                          })

LUMEN_TALLY_GOAL_TAG_NODE(CeilingShotGoalCalculator, CeilingShotInputs,
                          [this](const MatchStatsCalculator& m, const CeilingShotCalculator& c,
                                 const TouchCalculator& t) {
                            return ceiling_shot_goal_tags(m.goals, c.events, t.events, max_seconds_before_goal);
                          })

LUMEN_TALLY_GOAL_TAG_NODE(DoubleTapGoalCalculator, DoubleTapInputs,
                          [this](const MatchStatsCalculator& m, const DoubleTapCalculator& d,
                                 const TouchCalculator& t) {
                            return double_tap_goal_tags(m.goals, d.events, t.events, max_seconds_before_goal);
                          })

LUMEN_TALLY_GOAL_TAG_NODE(OneTimerGoalCalculator, OneTimerInputs,
                          [this](const MatchStatsCalculator& m, const OneTimerCalculator& o,
                                 const TouchCalculator& t) {
                            return one_timer_goal_tags(m.goals, o.events, t.events, max_seconds_before_goal);
                          })

LUMEN_TALLY_GOAL_TAG_NODE(PassingGoalCalculator, PassingInputs,
                          [this](const MatchStatsCalculator& m, const PassCalculator& p) {
                            return passing_goal_tags(m.goals, p.events, max_seconds_before_goal);
                          })

LUMEN_TALLY_GOAL_TAG_NODE(AirDribbleGoalCalculator, AirDribbleInputs,
                          [this](const MatchStatsCalculator& m, const AirDribbleCalculator& a) {
                            return air_dribble_goal_tags(m.goals, a.events, max_seconds_before_goal);
                          })

LUMEN_TALLY_GOAL_TAG_NODE(FlipResetGoalCalculator, FlipResetInputs,
                          [this](const MatchStatsCalculator& m, const DodgeResetCalculator& d,
                                 const TouchCalculator& t) {
                            return flip_reset_goal_tags(m.goals, d.flip_reset_events, d.dodge_reset_events, t.events,
                                                        max_seconds_before_goal);
                          })

LUMEN_TALLY_GOAL_TAG_NODE(FlipIntoBallGoalCalculator, FlipIntoBallInputs,
                          [this](const MatchStatsCalculator& m, const TouchCalculator& t) {
                            return flip_into_ball_goal_tags(m.goals, t.events, max_seconds_before_goal);
                          })

LUMEN_TALLY_GOAL_TAG_NODE(BumpGoalCalculator, BumpInputs, [this](const MatchStatsCalculator& m, const BumpCalculator& b) {
  return bump_goal_tags(m.goals, b.events, max_seconds_before_goal);
})

LUMEN_TALLY_GOAL_TAG_NODE(DemoGoalCalculator, DemoInputs, [this](const MatchStatsCalculator& m, const DemoCalculator& d) {
  return demo_goal_tags(m.goals, d.events, max_seconds_before_goal);
})

LUMEN_TALLY_GOAL_TAG_NODE(HalfVolleyGoalCalculator, HalfVolleyInputs,
                          [this](const MatchStatsCalculator& m, const HalfVolleyCalculator& h) {
                            return half_volley_goal_tags(m.goals, h.events, max_seconds_before_goal,
                                                         min_goal_alignment);
                          })

#undef LUMEN_TALLY_GOAL_TAG_NODE

}  // namespace lumen_tally
