// The 19 goal-tag nodes: each one's inputs (the match statistics first, then
// the detectors it reads, in dependency order) and the rule it applies.

#include "stats/calculators/goal_tags.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "lumen_tally/stats/analysis_context.hpp"
#include "stats/calculators/ball_carry.hpp"
#include "stats/calculators/bump.hpp"
#include "stats/calculators/ceiling_shot.hpp"
#include "stats/calculators/demo.hpp"
#include "stats/calculators/dodge_reset.hpp"
#include "stats/calculators/double_tap.hpp"
#include "stats/calculators/flick.hpp"
#include "stats/calculators/goal_tag_rules.hpp"
#include "stats/calculators/half_volley.hpp"
#include "stats/calculators/match_stats.hpp"
#include "stats/calculators/one_timer.hpp"
#include "stats/calculators/pass.hpp"
#include "stats/calculators/possession.hpp"
#include "stats/calculators/same_player_id.hpp"
#include "stats/calculators/touch.hpp"
#include "stats/node_inputs.hpp"

// The kickoff tag reads the kickoff calculator's events when this build has
// that calculator; without it no goal is a kickoff goal.
#include "stats/calculators/kickoff.hpp"

namespace lumen_tally {

// Turns the recorded goals and the detectors' event lists into one tag list per goal-tag
// calculator, and rebuilds a list only when its inputs have changed. Each
// LUMEN_TALLY_GOAL_TAG_NODE line binds a calculator to its inputs and to a lambda that calls its
// rule. On evaluation, tag_goals enters GoalTagInputs::apply, which reads the states, has
// input_marks reduce each detector to a few numbers, and hands goals and marks to the calculator's
// GoalTagInputStamp. The stamp compares and records in one call, so it must be asked exactly once
// per evaluation, just before the rule would run.
template <std::size_t N>
[[gnu::always_inline]] inline bool GoalTagInputStamp::unchanged(std::span<const GoalContextEvent> goals, std::uint64_t goals_revision,
                                  const std::array<std::uint64_t, N>& marks) {
  static_assert(N <= kMaxMarks);
  // The few marks one by one: std::equal would call memcmp.
  bool same = valid_ && goals.size() == goals_.size();
  // Stops at the first difference. With N = 0, as for the tags that read goals alone, the loop
  // never runs and the goals decide by themselves.
  for (std::size_t i = 0; same && i < N; ++i) same = marks[i] == marks_[i];
  // A revision of 0 counts as unset and forces the comparison by keys. The data pointer must match
  // too, since an equal revision on another list would prove nothing. The size test above has to
  // come first, because same_goal_keys indexes goals_ by the positions of goals.
  same = same && ((goals_revision != 0 && goals_revision == revision_ && goals.data() == goals_data_) ||
                  same_goal_keys(goals));
  // Stored even when nothing changed: if the same goals now sit in new storage or carry a new
  // revision, this reading compares their keys, and the next one can take the short way again.
  revision_ = goals_revision;
  goals_data_ = goals.data();
  if (same) return true;
  // Reached only on a change. Marks and keys are left alone on the equal path because they already
  // hold these values.
  valid_ = true;
  for (std::size_t i = 0; i < N; ++i) marks_[i] = marks[i];
  keep_goal_keys(goals);
  return false;
}

// The numbers first, the ids last.
bool GoalTagInputStamp::same_goal_keys(std::span<const GoalContextEvent> goals) const {
  // Only the scorer and the last touch are compared, so every other goal field that a rule reads
  // must stay fixed once the goal is listed. A rule that starts to read a field which changes
  // later needs that field in GoalKey, or its list would go stale.
  for (std::size_t i = 0; i < goals.size(); ++i) {
    const GoalContextEvent& goal = goals[i];
    const GoalKey& key = goals_[i];
    const std::optional<ScorerLastTouch>& touch = goal.scorer_last_touch;
    // Presence is compared first, which makes the dereference of key.scorer below valid: once both
    // sides agree, a goal with a scorer implies a key with one. The time is compared by its bits,
    // so a NaN time equals itself and does not force a rebuild on every frame.
    const bool same =
        touch.has_value() == key.has_last_touch && goal.scorer.has_value() == key.scorer.has_value() &&
        (!touch || (touch->frame == key.frame && touch->touch_id == key.touch_id &&
                    std::bit_cast<std::uint32_t>(touch->time) == key.time_bits &&
                    calculators_detail::same_player_id(touch->player, key.player))) &&
        (!goal.scorer || calculators_detail::same_player_id(*goal.scorer, *key.scorer));
    if (!same) return false;
  }
  return true;
}

// Copies the compared fields into keys the stamp owns, so the next comparison does not depend on
// the goal list keeping its storage or its old values.
void GoalTagInputStamp::keep_goal_keys(std::span<const GoalContextEvent> goals) {
  goals_.clear();
  goals_.reserve(goals.size());
  for (const GoalContextEvent& goal : goals) {
    // A goal without a last touch keeps the defaults here. They are never compared, because
    // has_last_touch is checked before them.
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
}

namespace {

// The marks of each detector's state in the input stamp.
template <class Calculator>
std::array<std::uint64_t, 1> input_marks(const Calculator& calculator, std::span<const GoalContextEvent>) {
  // The length alone can stand for the whole list because detector lists only grow and tags read
  // nothing that is revised later. A detector that removes or rewrites events needs an overload of
  // its own, as the two below.
  return {calculator.events.size()};
}

std::array<std::uint64_t, 2> input_marks(const DodgeResetCalculator& resets, std::span<const GoalContextEvent>) {
  // Both lengths are kept apart rather than summed, so each list is compared on its own.
  return {resets.dodge_reset_events.size(), resets.flip_reset_events.size()};
}

// The completed periods' count, then for each open period whether it is
// open and, when it is, its state, its first frame and its end frame. An
// open period matters only up to the latest frame a goal's window is looked
// up at, so its end is marked no further than that.
std::array<std::uint64_t, 9> input_marks(const PossessionCalculator& possession,
                                         std::span<const GoalContextEvent> goals) {
  // The latest frame at which any goal looks into the possession periods: the scorer's last touch,
  // or the goal's own frame when there is none.
  std::uint64_t reach = 0;
  for (const GoalContextEvent& goal : goals) {
    reach = std::max(reach, goal.scorer_last_touch ? goal.scorer_last_touch->frame : goal.frame);
  }
  // The remaining eight marks start at zero, four for each open period. A period that is not open
  // leaves its four at zero, and the leading 1 tells it from an open one whose other values happen
  // to be zero.
  std::array<std::uint64_t, 9> marks{possession.events.size()};
  const auto mark_open = [&](std::size_t at, const std::optional<PossessionEvent>& open) {
    if (!open) return;
    marks[at] = 1;
    marks[at + 1] = static_cast<std::uint64_t>(open->possession_state);
    // The first frame tells a new period from the one that was open before, even when both have
    // the same state.
    marks[at + 2] = open->frame;
    // An open period's end moves on with play, which would otherwise change the stamp on each
    // frame. With the latest goal touch at frame 900, ends of 1000 and 1001 are both marked 900
    // and the list is kept, while an end going from 880 to 881 is marked as a change.
    marks[at + 3] = std::min(open->end_frame, reach);
  };
  mark_open(1, possession.open_inactive_span);
  mark_open(5, possession.open_possession);
  return marks;
}

// The number of marks, taken from the return type of the input_marks overload that fits the
// detector, without calling it. Overloads have to be declared above this point, as the name is
// looked up from here.
template <class Detector>
constexpr std::size_t kMarkCount =
    std::tuple_size_v<decltype(input_marks(std::declval<const Detector&>(), std::span<const GoalContextEvent>{}))>;

// A calculator's inputs: the match statistics, then the detectors.
template <class... Detectors>
struct GoalTagInputs {
  using Reads = NodeInputs<MatchStatsCalculator, Detectors...>;
  // The trailing 0 gives the empty pack a value. FlipResetGoalInputs comes to 2 + 1 = 3, and
  // HighAerialGoalInputs to 1 + 9 = 10, which already fills kMaxMarks, so one more mark there
  // fails the assertion below.
  static constexpr std::size_t kMarks = (kMarkCount<Detectors> + ... + 0);
  static_assert(kMarks <= GoalTagInputStamp::kMaxMarks);

  static std::vector<NodeDependency> dependencies() { return Reads::dependencies(); }

  // The detectors' marks, in order (none without detectors).
  static std::array<std::uint64_t, kMarks> marks_of([[maybe_unused]] std::span<const GoalContextEvent> goals,
                                                    const Detectors&... detectors) {
    std::array<std::uint64_t, kMarks> marks{};
    std::size_t next = 0;
    // The comma fold below runs from left to right, so the marks lie in the order of Detectors on
    // every call and can be compared place by place. With no detectors the lambda is unused, hence
    // the attribute.
    [[maybe_unused]] const auto take = [&](const auto& more) {
      for (std::uint64_t mark : more) marks[next++] = mark;
    };
    (take(input_marks(detectors, goals)), ...);
    return marks;
  }

  // events = rule(match statistics, detectors...) with the states found,
  // unless the inputs are those of the list already held.
  template <class Rule>
  static Status apply(const AnalysisContext& context, NodeInputHints& slots, GoalTagInputStamp& stamp,
                      std::vector<GoalTagEvent>& events, Rule&& rule) {
    return Reads::read(context, slots, [&](const MatchStatsCalculator& match_stats, const Detectors&... detectors) {
      const std::vector<GoalContextEvent>& goals = match_stats.goals;
      // Without goals every rule tags nothing.
      if (goals.empty()) {
        // The stamp has to be reset along with the list. Otherwise goals that vanish and come back
        // with the same keys would match the old stamp, and the emptied list would be kept.
        events.clear();
        stamp.reset();
        return;
      }
      // The call also records the new inputs, so it must not be repeated or skipped on the way to
      // the rule.
      if (!stamp.unchanged(goals, match_stats.goals_revision, marks_of(goals, detectors...))) {
        events = rule(match_stats, detectors...);
      }
    });
  }
};

using GoalsOnly = GoalTagInputs<>;
using KickoffGoalInputs = GoalTagInputs<KickoffCalculator>;
using HighAerialGoalInputs = GoalTagInputs<TouchCalculator, PossessionCalculator>;
using FlickGoalInputs = GoalTagInputs<FlickCalculator, TouchCalculator>;
using CeilingShotGoalInputs = GoalTagInputs<CeilingShotCalculator, TouchCalculator>;
using DoubleTapGoalInputs = GoalTagInputs<DoubleTapCalculator, TouchCalculator>;
using OneTimerGoalInputs = GoalTagInputs<OneTimerCalculator, TouchCalculator>;
using PassingGoalInputs = GoalTagInputs<PassCalculator>;
using AirDribbleGoalInputs = GoalTagInputs<AirDribbleCalculator>;
using FlipResetGoalInputs = GoalTagInputs<DodgeResetCalculator, TouchCalculator>;
using FlipIntoBallGoalInputs = GoalTagInputs<TouchCalculator>;
using BumpGoalInputs = GoalTagInputs<BumpCalculator>;
using DemoGoalInputs = GoalTagInputs<DemoCalculator>;
using HalfVolleyGoalInputs = GoalTagInputs<HalfVolleyCalculator>;

}  // namespace

// Defines the static dependency list, tag_goals and the provider of one calculator. The rule comes
// in through __VA_ARGS__ because braces do not shield commas from the preprocessor: the
// std::array<PossessionEvent, 2> in the high aerial rule would otherwise split the lambda into two
// arguments.
#define LUMEN_TALLY_GOAL_TAG_NODE(Calculator, Inputs, ...)                                                  \
  std::vector<NodeDependency> Calculator::tag_dependencies() { return Inputs::dependencies(); }            \
  Status Calculator::tag_goals(const AnalysisContext& context) {                                            \
    return Inputs::apply(context, input_hints_, input_stamp_, events, __VA_ARGS__);                        \
  }                                                                                                        \
  template <>                                                                                              \
  std::unique_ptr<AnalysisNode> make_provider_node<Calculator>() {                                         \
    return std::make_unique<Calculator>();                                                                 \
  }

LUMEN_TALLY_GOAL_TAG_NODE(AerialGoalCalculator, GoalsOnly, [this](const MatchStatsCalculator& m) {
  // Thresholds are read through this when the rule runs and are not part of the input stamp.
  // Changing one after an evaluation therefore shows in events only after the goals or marks
  // change.
  return aerial_goal_tags(m.goals, min_ball_height);
})

LUMEN_TALLY_GOAL_TAG_NODE(HighAerialGoalCalculator, HighAerialGoalInputs,
                          [this](const MatchStatsCalculator& m, const TouchCalculator& t,
                                 const PossessionCalculator& p) {
                            // At most two periods can be open, so a fixed array serves. Only the
                            // filled front part is passed on as a span, which is empty when
                            // neither is open.
                            std::array<PossessionEvent, 2> open;
                            std::size_t open_count = 0;
                            if (p.open_inactive_span) open[open_count++] = *p.open_inactive_span;
                            if (p.open_possession) open[open_count++] = *p.open_possession;
                            // The open periods go in beside the completed ones because the
                            // possession run before a goal may not have been closed yet.
                            return high_aerial_goal_tags(m.goals, t.events, p.events,
                                                         std::span<const PossessionEvent>(open.data(), open_count),
                                                         min_ball_height);
                          })

LUMEN_TALLY_GOAL_TAG_NODE(LongDistanceGoalCalculator, GoalsOnly, [this](const MatchStatsCalculator& m) {
  // Shares its rule with the own-half tag but passes no limit on the touch's age, so an old touch
  // still counts.
  return tag_goals_by_last_touch_y(m.goals, GoalTagKind::LongDistanceGoal, std::nullopt, max_attacking_y);
})

LUMEN_TALLY_GOAL_TAG_NODE(OwnHalfGoalCalculator, GoalsOnly, [this](const MatchStatsCalculator& m) {
  // Here a touch age limit applies as well. The two lists are built independently, so one goal can
  // stand in both.
  return tag_goals_by_last_touch_y(m.goals, GoalTagKind::OwnHalfGoal, kOwnHalfGoalMaxTouchAge, max_attacking_y);
})

LUMEN_TALLY_GOAL_TAG_NODE(EmptyNetGoalCalculator, GoalsOnly, [this](const MatchStatsCalculator& m) {
  return empty_net_goal_tags(m.goals, min_defender_gap_behind_ball, min_defender_ball_distance, max_attacking_y);
})

LUMEN_TALLY_GOAL_TAG_NODE(CounterAttackGoalCalculator, GoalsOnly, [](const MatchStatsCalculator& m) {
  // Needs no capture: the buildup is stored on the goal and there is no threshold to read.
  return buildup_goal_tags(m.goals, GoalBuildup::CounterAttack);
})

LUMEN_TALLY_GOAL_TAG_NODE(SustainedPressureGoalCalculator, GoalsOnly, [](const MatchStatsCalculator& m) {
  return buildup_goal_tags(m.goals, GoalBuildup::SustainedPressure);
})

LUMEN_TALLY_GOAL_TAG_NODE(KickoffGoalCalculator, KickoffGoalInputs,
                          [](const MatchStatsCalculator& m, const KickoffCalculator& k) {
                            return kickoff_goal_tags(m.goals, k.events);
                          })

LUMEN_TALLY_GOAL_TAG_NODE(FlickGoalCalculator, FlickGoalInputs,
                          [this](const MatchStatsCalculator& m, const FlickCalculator& f, const TouchCalculator& t) {
                            // The touches are a second input beside the flicks, so a new touch
                            // alone changes the marks and makes this rule run again. The same
                            // holds for the other rules that take t.events.
                            return flick_goal_tags(m.goals, f.events, t.events, max_seconds_before_goal);
                          })

LUMEN_TALLY_GOAL_TAG_NODE(CeilingShotGoalCalculator, CeilingShotGoalInputs,
                          [this](const MatchStatsCalculator& m, const CeilingShotCalculator& c,
                                 const TouchCalculator& t) {
                            return ceiling_shot_goal_tags(m.goals, c.events, t.events, max_seconds_before_goal);
                          })

LUMEN_TALLY_GOAL_TAG_NODE(DoubleTapGoalCalculator, DoubleTapGoalInputs,
                          [this](const MatchStatsCalculator& m, const DoubleTapCalculator& d,
                                 const TouchCalculator& t) {
                            return double_tap_goal_tags(m.goals, d.events, t.events, max_seconds_before_goal);
                          })

LUMEN_TALLY_GOAL_TAG_NODE(OneTimerGoalCalculator, OneTimerGoalInputs,
                          [this](const MatchStatsCalculator& m, const OneTimerCalculator& o,
                                 const TouchCalculator& t) {
                            return one_timer_goal_tags(m.goals, o.events, t.events, max_seconds_before_goal);
                          })

LUMEN_TALLY_GOAL_TAG_NODE(PassingGoalCalculator, PassingGoalInputs,
                          [this](const MatchStatsCalculator& m, const PassCalculator& p) {
                            return passing_goal_tags(m.goals, p.events, max_seconds_before_goal);
                          })

LUMEN_TALLY_GOAL_TAG_NODE(AirDribbleGoalCalculator, AirDribbleGoalInputs,
                          [this](const MatchStatsCalculator& m, const AirDribbleCalculator& a) {
                            return air_dribble_goal_tags(m.goals, a.events, max_seconds_before_goal);
                          })

LUMEN_TALLY_GOAL_TAG_NODE(FlipResetGoalCalculator, FlipResetGoalInputs,
                          [this](const MatchStatsCalculator& m, const DodgeResetCalculator& d,
                                 const TouchCalculator& t) {
                            // The flip resets are passed before the dodge resets, the reverse of
                            // their order in the marks. The mark order matters only to the stamp.
                            return flip_reset_goal_tags(m.goals, d.flip_reset_events, d.dodge_reset_events, t.events,
                                                        max_seconds_before_goal);
                          })

LUMEN_TALLY_GOAL_TAG_NODE(FlipIntoBallGoalCalculator, FlipIntoBallGoalInputs,
                          [this](const MatchStatsCalculator& m, const TouchCalculator& t) {
                            return flip_into_ball_goal_tags(m.goals, t.events, max_seconds_before_goal);
                          })

LUMEN_TALLY_GOAL_TAG_NODE(BumpGoalCalculator, BumpGoalInputs, [this](const MatchStatsCalculator& m, const BumpCalculator& b) {
  return bump_goal_tags(m.goals, b.events, max_seconds_before_goal);
})

LUMEN_TALLY_GOAL_TAG_NODE(DemoGoalCalculator, DemoGoalInputs, [this](const MatchStatsCalculator& m, const DemoCalculator& d) {
  return demo_goal_tags(m.goals, d.events, max_seconds_before_goal);
})

LUMEN_TALLY_GOAL_TAG_NODE(HalfVolleyGoalCalculator, HalfVolleyGoalInputs,
                          [this](const MatchStatsCalculator& m, const HalfVolleyCalculator& h) {
                            // Besides the time window this rule takes an alignment bound, 0.55 by
                            // default.
                            return half_volley_goal_tags(m.goals, h.events, max_seconds_before_goal,
                                                         min_goal_alignment);
                          })

#undef LUMEN_TALLY_GOAL_TAG_NODE

}  // namespace lumen_tally
