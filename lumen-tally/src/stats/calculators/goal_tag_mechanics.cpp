// The mechanic goal tags: for each goal, the detector event of the scoring
// team that best explains it (inside the goal window, meeting the tag's own
// conditions) becomes the tag, with a reference to the event. The flip-reset
// tag also pairs on-ball dodge resets with the scorer's last touch, keeps the
// later explanation per goal and counts the player's flip resets.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>
#include <utility>

#include "goal_tag_common.hpp"
#include "stats/calculators/bump.hpp"
#include "stats/calculators/ceiling_shot.hpp"
#include "stats/calculators/continuous_ball_control.hpp"
#include "stats/calculators/demo.hpp"
#include "stats/calculators/dodge_reset.hpp"
#include "stats/calculators/double_tap.hpp"
#include "stats/calculators/flick.hpp"
#include "stats/calculators/goal_tag_rules.hpp"
#include "stats/calculators/half_volley.hpp"
#include "stats/calculators/one_timer.hpp"
#include "stats/calculators/pass.hpp"
#include "stats/calculators/touch.hpp"

namespace lumen_tally {

using namespace goal_tag_detail;

namespace {

// What a tag takes from its chosen event.
struct MechanicMoment {
  // Compared with the goal's scoring team before any other condition; it has no meaning when maker
  // is null.
  bool is_team_0 = false;
  // Time and frame together place the event in the goal window, bound the uncontested test and
  // rank it against other candidates. For an air dribble they are the end of the carry.
  float time = 0.0f;
  std::uint64_t frame = 0;
  // Points into the event list, not to a copy, because the chosen moment is still read after the
  // scan has moved on to other events.
  const trovine::PlayerId* maker = nullptr;            // performer and modifier
  // Differs from maker for a pass, where the receiver is the maker and the passer is the evidence.
  // It is dereferenced without a check, so it must be set whenever maker is.
  const trovine::PlayerId* evidence_player = nullptr;  // the mechanic evidence's player
  std::optional<GoalContextPosition> evidence_position;
  float confidence = 1.0f;
};

// The fixed part of one mechanic tag: how the tag, its event reference and its evidence are
// labelled, and which window conditions apply. mechanic_goal_tags combines it with callables that
// read the event type.
struct MechanicRule {
  GoalTagKind kind;
  GoalTagEventStream stream;
  GoalTagEvidenceKind evidence_kind;
  GoalWindowClauses clauses;
  // Used for the look-back narrowing and passed on to in_goal_window, so both work with the same
  // limit.
  float max_seconds_before_goal;
  // Apply the uncontested test against these touches; none when empty.
  std::span<const TouchEvent> uncontested_touches = {};
};

struct NoDetails {
  template <class Event>
  void operator()(const Event&, GoalTagMetadata&) const {}
};

// A rule's own narrowing of the run of events worth reading for a goal
// ([first, end), already narrowed by the window); none by default.
struct NoNarrowing {
  // A replacement takes both bounds by reference and may only shrink the run, since the loop reads
  // events[k] for each index left in it.
  void operator()(const GoalContextEvent&, std::size_t&, std::size_t&) const {}
};

// The rule shape shared by the mechanic tags. `moment` maps an event to what
// the tag reads of it; a null maker means the event's team cannot match
// (an event without a known team). `qualifies` holds the tag's own further
// conditions; `details` fills the tag's free-form facts.
template <class Event, class Moment, class Qualifies, class Details = NoDetails, class Narrow = NoNarrowing>
std::vector<GoalTagEvent> mechanic_goal_tags(std::span<const GoalContextEvent> goals, std::span<const Event> events,
                                             const MechanicRule& rule, Moment&& moment, Qualifies&& qualifies,
                                             Details&& details = {}, Narrow&& narrow = {}) {
  std::vector<GoalTagEvent> tags;
  // Leaves before the order checks and the loop over the goals, neither of which could yield a
  // tag.
  if (events.empty()) return tags;
  // With the events in frame and time order, the window clauses on frame and
  // look-back each hold on one run of the list, so only that run is scanned;
  // with the touches in frame order, the uncontested test reads only the
  // touches between the event and the reference moment.
  const bool frames_ordered = in_key_order(events, [&](const Event& e) { return moment(e).frame; });
  // Checked apart from the frame order, since one may hold without the other. A NaN time makes the
  // check fail, and the look-back narrowing is then left out.
  const bool times_ordered = in_key_order(events, [&](const Event& e) { return moment(e).time; });
  const bool touches_ordered = in_key_order(rule.uncontested_touches, [](const TouchEvent& t) { return t.frame; });
  for (std::size_t i = 0; i < goals.size(); ++i) {
    const GoalContextEvent& goal = goals[i];
    std::size_t first = 0;
    std::size_t end = events.size();
    if (rule.clauses.frame && frames_ordered) {
      // Index just past the last event at or before the goal's frame.
      end = static_cast<std::size_t>(
          std::partition_point(events.begin(), events.end(),
                               [&](const Event& e) { return moment(e).frame <= goal.frame; }) -
          events.begin());
    }
    if (rule.clauses.look_back && times_ordered) {
      // Finds the first event recent enough, searching only up to end. With a goal at 100 and a
      // look-back of 5, events at 92, 96 and 99 give first = 1, as 100 - 92 = 8 is too long ago.
      first = static_cast<std::size_t>(
          std::partition_point(events.begin(), events.begin() + static_cast<std::ptrdiff_t>(end),
                               [&](const Event& e) { return !(goal.time - moment(e).time <= rule.max_seconds_before_goal); }) -
          events.begin());
    }
    // Runs after the window narrowing, so a rule's own step starts from the bounds already found.
    narrow(goal, first, end);
    std::optional<std::size_t> best;
    MechanicMoment chosen;
    for (std::size_t k = first; k < end; ++k) {
      const MechanicMoment m = moment(events[k]);
      // The null test comes first: for such an event is_team_0 is a filler value that could equal
      // the scoring team by chance.
      if (m.maker == nullptr || m.is_team_0 != goal.scoring_team_is_team_0) continue;
      // The narrowing above only saves work and may not have been applied at all, so each
      // remaining event still goes through the complete window test.
      if (!in_goal_window(m.time, m.frame, goal, rule.max_seconds_before_goal, rule.clauses)) continue;
      if (!qualifies(events[k], goal)) continue;
      if (!rule.uncontested_touches.empty()) {
        std::span<const TouchEvent> between = rule.uncontested_touches;
        // The touches are cut to the frames from the event to the reference moment, both ends
        // included. When they are out of order the full list is handed over instead.
        if (touches_ordered) {
          between = frame_range(between, m.frame, reference_moment(goal).first,
                                [](const TouchEvent& t) { return t.frame; });
        }
        if (!goal_play_uncontested(m.frame, m.time, goal, between)) continue;
      }
      // The latest candidate wins, and on equal time and frame the one further down the list does.
      // This test comes last, so an event that fails a condition never displaces a valid one.
      if (best && !replaces_best(m.time, m.frame, chosen.time, chosen.frame)) continue;
      best = k;
      chosen = m;
    }
    if (!best) continue;
    GoalTagEvent tag = new_tag(rule.kind, i);
    GoalTagMetadata& metadata = tag.tag.metadata;
    metadata.confidence = chosen.confidence;
    set_performer(metadata, goal, *chosen.maker);
    // The index counts from the start of the whole event list, not from first, so it can be used
    // directly on the list the caller passed in.
    metadata.related_events.push_back(GoalTagRelatedEvent{rule.stream, *best});
    details(events[*best], metadata);
    // The evidence player is copied into the tag here, so the finished tag holds no pointer into
    // the events.
    metadata.evidence = build_goal_tag_evidence(
        GoalTagEvidence{rule.evidence_kind, chosen.time, chosen.frame, *chosen.evidence_player,
                        chosen.evidence_position},
        goal);
    tags.push_back(std::move(tag));
  }
  // At most one tag per goal, in goal order; goals without a fitting event are simply absent.
  return tags;
}

constexpr GoalWindowClauses kAllClauses{};

// The condition for tags that ask for nothing beyond the shared tests. Callers must name the event
// type, as in any_event<FlickEvent>, because a bare template name cannot be deduced as a callable
// argument.
bool any_event(const auto&, const GoalContextEvent&) { return true; }

// The event's player is the scorer's last touch in the event's frame.
bool is_last_touch(const trovine::PlayerId& player, std::uint64_t frame, const GoalContextEvent& goal) {
  // Demands the exact frame, with no time slack, unlike is_recorded_last_touch. A goal without a
  // recorded last touch never matches.
  return goal.scorer_last_touch && goal.scorer_last_touch->player == player && goal.scorer_last_touch->frame == frame;
}

// Both group and value must match within the same tag; "dodge" under another group does not count.
bool has_dodge_tag(const TouchEvent& touch) {
  return std::any_of(touch.tags.begin(), touch.tags.end(),
                     [](const TouchTag& t) { return t.group == "dodge_state" && t.value == "dodge"; });
}

// The touch is the scorer's last touch: the same touch id when both have one,
// otherwise the same player in the same frame or within the time slack.
bool is_recorded_last_touch(const TouchEvent& touch, const ScorerLastTouch& last) {
  // Two ids settle the matter alone, so differing ids reject a touch even when player and frame
  // agree.
  if (touch.touch_id && last.touch_id) return *touch.touch_id == *last.touch_id;
  // Reached when at least one id is missing. The player must agree in either case; the slack
  // covers a touch recorded in a neighbouring frame, and its limit is inclusive.
  return touch.player == last.player &&
         (touch.frame == last.frame || std::fabs(touch.time - last.time) <= kGoalTagTimeSlack);
}

// For events whose player is maker and evidence at once. The event must be an element of the list,
// not a temporary, because the result keeps its address.
template <class Event>
MechanicMoment player_moment(const Event& e, float confidence = 1.0f) {
  return MechanicMoment{e.is_team_0, e.time, e.frame, &e.player, &e.player, std::nullopt, confidence};
}

}  // namespace

// Tags a goal with the latest uncontested flick of the scoring team, carrying over the flick's own
// confidence.
std::vector<GoalTagEvent> flick_goal_tags(std::span<const GoalContextEvent> goals, std::span<const FlickEvent> flicks,
                                          std::span<const TouchEvent> touches, float max_seconds_before_goal) {
  const MechanicRule rule{GoalTagKind::FlickGoal, GoalTagEventStream::Flick, GoalTagEvidenceKind::Flick, kAllClauses,
                          max_seconds_before_goal, touches};
  return mechanic_goal_tags(
      goals, flicks, rule, [](const FlickEvent& e) { return player_moment(e, e.confidence); }, any_event<FlickEvent>,
      [](const FlickEvent& e, GoalTagMetadata& metadata) {
        metadata.details.push_back(GoalTagDetail{"kind", e.kind});
        // The direction is stated only when it is not "center", so a tag without this detail means
        // a centre flick.
        if (e.direction != "center") metadata.details.push_back(GoalTagDetail{"direction", e.direction});
      });
}

std::vector<GoalTagEvent> ceiling_shot_goal_tags(std::span<const GoalContextEvent> goals,
                                                 std::span<const CeilingShotEvent> shots,
                                                 std::span<const TouchEvent> touches, float max_seconds_before_goal) {
  // The touches go into the rule, which turns on the uncontested test for this tag.
  const MechanicRule rule{GoalTagKind::CeilingShotGoal, GoalTagEventStream::CeilingShot,
                          GoalTagEvidenceKind::CeilingShot, kAllClauses, max_seconds_before_goal, touches};
  return mechanic_goal_tags(
      goals, shots, rule, [](const CeilingShotEvent& e) { return player_moment(e, e.confidence); },
      any_event<CeilingShotEvent>);
}

std::vector<GoalTagEvent> double_tap_goal_tags(std::span<const GoalContextEvent> goals,
                                               std::span<const DoubleTapEvent> double_taps,
                                               std::span<const TouchEvent> touches, float max_seconds_before_goal) {
  const MechanicRule rule{GoalTagKind::DoubleTapGoal, GoalTagEventStream::DoubleTap, GoalTagEvidenceKind::DoubleTap,
                          kAllClauses, max_seconds_before_goal, touches};
  // No confidence is passed, so the tag gets the default of 1.0.
  return mechanic_goal_tags(
      goals, double_taps, rule, [](const DoubleTapEvent& e) { return player_moment(e); }, any_event<DoubleTapEvent>);
}

std::vector<GoalTagEvent> one_timer_goal_tags(std::span<const GoalContextEvent> goals,
                                              std::span<const OneTimerEvent> one_timers,
                                              std::span<const TouchEvent> touches, float max_seconds_before_goal) {
  // Same pattern as the double tap: window and uncontested test, with no further condition on the
  // event.
  const MechanicRule rule{GoalTagKind::OneTimerGoal, GoalTagEventStream::OneTimer, GoalTagEvidenceKind::OneTimer,
                          kAllClauses, max_seconds_before_goal, touches};
  return mechanic_goal_tags(
      goals, one_timers, rule, [](const OneTimerEvent& e) { return player_moment(e); }, any_event<OneTimerEvent>);
}

std::vector<GoalTagEvent> passing_goal_tags(std::span<const GoalContextEvent> goals, std::span<const PassEvent> passes,
                                            float max_seconds_before_goal) {
  // No touches are given, so the uncontested test is left out; the link to the scorer's last touch
  // takes its place.
  const MechanicRule rule{GoalTagKind::PassingGoal, GoalTagEventStream::Pass, GoalTagEvidenceKind::Pass, kAllClauses,
                          max_seconds_before_goal};
  return mechanic_goal_tags(
      goals, passes, rule,
      [](const PassEvent& e) {
        // The receiver counts as the one who made the play, while the evidence shows the passer
        // and where the pass came from.
        return MechanicMoment{e.is_team_0, e.time, e.frame, &e.receiver, &e.passer,
                              goal_position_of(e.passer_position), 1.0f};
      },
      [](const PassEvent& e, const GoalContextEvent& goal) {
        // The pass must arrive at the scorer in the very frame of the last touch. As the maker is
        // then the scorer, a passing goal always has the performer Scorer.
        return goal.scorer && *goal.scorer == e.receiver && is_last_touch(e.receiver, e.frame, goal);
      });
}

std::vector<GoalTagEvent> air_dribble_goal_tags(std::span<const GoalContextEvent> goals,
                                                std::span<const BallCarryEvent> air_dribbles,
                                                float max_seconds_before_goal) {
  const MechanicRule rule{GoalTagKind::AirDribbleGoal, GoalTagEventStream::BallCarry, GoalTagEvidenceKind::AirDribble,
                          kAllClauses, max_seconds_before_goal};
  return mechanic_goal_tags(
      goals, air_dribbles, rule,
      [](const BallCarryEvent& e) {
        // Uses the end of the carry, so the latest-candidate rule compares when the dribbles
        // finished, not when they began.
        return MechanicMoment{e.is_team_0,   e.end_time,  e.end_frame, &e.player_id,
                              &e.player_id, GoalContextPosition{e.end_position.x, e.end_position.y, e.end_position.z},
                              1.0f};
      },
      [max_seconds_before_goal](const BallCarryEvent& e, const GoalContextEvent& goal) {
        // The start of the carry is tested as well, with a reduced set of clauses. A long dribble
        // that ends inside the window but began before the look-back is therefore rejected.
        constexpr GoalWindowClauses kStartClauses{true, true, false, false};
        // The list may hold other kinds of carry, so the kind is tested on each event instead of
        // being assumed from the parameter's name.
        return e.kind == BallCarryKind::AirDribble &&
               in_goal_window(e.start_time, e.start_frame, goal, max_seconds_before_goal, kStartClauses);
      });
}

std::vector<GoalTagEvent> flip_into_ball_goal_tags(std::span<const GoalContextEvent> goals,
                                                   std::span<const TouchEvent> touches,
                                                   float max_seconds_before_goal) {
  // The touch must be the scorer's last touch, which itself is at most the
  // look-back before the goal; no other window clause applies.
  const MechanicRule rule{GoalTagKind::FlipIntoBallGoal, GoalTagEventStream::Touch, GoalTagEvidenceKind::FlipIntoBall,
                          GoalWindowClauses{false, false, false, false}, max_seconds_before_goal};
  // When every touch has an id and the ids ascend along the list, a last
  // touch with an id is matched by the one touch of that id alone.
  bool ids_ascend = true;
  // Stops at the first touch without an id or with an id not above the one before it. Duplicate
  // ids therefore also switch the shortcut off.
  for (std::size_t k = 0; k < touches.size() && ids_ascend; ++k) {
    ids_ascend = touches[k].touch_id && (k == 0 || *touches[k - 1].touch_id < *touches[k].touch_id);
  }
  const auto narrow = [&](const GoalContextEvent& goal, std::size_t& first, std::size_t& end) {
    // Leaves the bounds as they are when the ids cannot be used, so the slower scan compares
    // player, frame and time instead.
    if (!ids_ascend || !goal.scorer_last_touch || !goal.scorer_last_touch->touch_id) return;
    const std::uint64_t id = *goal.scorer_last_touch->touch_id;
    const auto begin = touches.begin() + static_cast<std::ptrdiff_t>(first);
    const auto stop = touches.begin() + static_cast<std::ptrdiff_t>(end);
    const auto at = std::partition_point(begin, stop, [&](const TouchEvent& t) { return *t.touch_id < id; });
    first = static_cast<std::size_t>(at - touches.begin());
    // With ids 3, 5 and 9, looking for 5 gives the run [1, 2), while looking for 6 stops at index
    // 2, finds 9 there and leaves the empty run [2, 2).
    end = at != stop && *at->touch_id == id ? first + 1 : first;
  };
  return mechanic_goal_tags(
      goals, touches, rule,
      [](const TouchEvent& e) {
        return MechanicMoment{e.is_team_0, e.time, e.frame, &e.player, &e.player, goal_position_of(e.player_position),
                              1.0f};
      },
      [max_seconds_before_goal](const TouchEvent& e, const GoalContextEvent& goal) {
        const std::optional<ScorerLastTouch>& last = goal.scorer_last_touch;
        // The look-back is measured from the last touch and not from the event, because the shared
        // window clauses are switched off for this rule.
        return last && goal.time - last->time <= max_seconds_before_goal && is_recorded_last_touch(e, *last) &&
               has_dodge_tag(e);
      },
      NoDetails{}, narrow);
}

// Credits the initiator of the latest bump in the window whose is_team_bump is false. There is no
// uncontested test, so touches between bump and goal do not matter.
std::vector<GoalTagEvent> bump_goal_tags(std::span<const GoalContextEvent> goals, std::span<const BumpEvent> bumps,
                                         float max_seconds_before_goal) {
  const MechanicRule rule{GoalTagKind::BumpGoal, GoalTagEventStream::Bump, GoalTagEvidenceKind::Bump, kAllClauses,
                          max_seconds_before_goal};
  return mechanic_goal_tags(
      goals, bumps, rule,
      [](const BumpEvent& e) {
        return MechanicMoment{e.initiator_is_team_0,
                              e.time,
                              e.frame,
                              &e.initiator,
                              &e.initiator,
                              GoalContextPosition{e.initiator_position.x, e.initiator_position.y,
                                                  e.initiator_position.z},
                              e.confidence};
      },
      [](const BumpEvent& e, const GoalContextEvent&) { return !e.is_team_bump; });
}

std::vector<GoalTagEvent> demo_goal_tags(std::span<const GoalContextEvent> goals,
                                         std::span<const DemolitionEvent> demolitions, float max_seconds_before_goal) {
  const MechanicRule rule{GoalTagKind::DemoGoal, GoalTagEventStream::Demo, GoalTagEvidenceKind::Demo,
                          GoalWindowClauses{true, true, true, false}, max_seconds_before_goal};
  // An unknown attacker team turns into false through value_or, which on its own would match goals
  // of the team that is not team 0. The null maker keeps such an event out.
  return mechanic_goal_tags(
      goals, demolitions, rule,
      [](const DemolitionEvent& e) {
        // An attacker of unknown team matches neither team.
        return MechanicMoment{e.attacker_is_team_0.value_or(false), e.time, e.frame,
                              e.attacker_is_team_0 ? &e.attacker : nullptr, &e.attacker,
                              goal_position_of(e.attacker_position), 1.0f};
      },
      any_event<DemolitionEvent>);
}

std::vector<GoalTagEvent> half_volley_goal_tags(std::span<const GoalContextEvent> goals,
                                                std::span<const HalfVolleyEvent> half_volleys,
                                                float max_seconds_before_goal, float min_goal_alignment) {
  const MechanicRule rule{GoalTagKind::HalfVolleyGoal, GoalTagEventStream::HalfVolley, GoalTagEvidenceKind::HalfVolley,
                          GoalWindowClauses{true, false, true, true}, max_seconds_before_goal};
  return mechanic_goal_tags(
      goals, half_volleys, rule,
      [](const HalfVolleyEvent& e) {
        return MechanicMoment{e.is_team_0, e.time, e.frame, &e.player, &e.player, goal_position_of(e.player_position),
                              1.0f};
      },
      [min_goal_alignment](const HalfVolleyEvent& e, const GoalContextEvent& goal) {
        // The alignment limit is inclusive, and a NaN alignment fails it. The half volley must
        // also be the scorer's last touch in the same frame, so an earlier half volley in the same
        // attack gives no tag.
        return e.goal_alignment >= min_goal_alignment && is_last_touch(e.player, e.frame, goal);
      });
}

namespace {

// List B of the flip-reset tag: an on-ball dodge reset of the scorer's last
// touch that was itself a dodge touch.
std::vector<GoalTagEvent> dodge_reset_touch_tags(std::span<const GoalContextEvent> goals,
                                                 std::span<const DodgeResetEvent> resets,
                                                 std::span<const TouchEvent> touches, float max_seconds_before_goal) {
  std::vector<GoalTagEvent> tags;
  // Both lists are needed: a tag here always refers to one dodge reset and one touch.
  if (resets.empty() || touches.empty()) return tags;
  for (std::size_t g = 0; g < goals.size(); ++g) {
    const GoalContextEvent& goal = goals[g];
    // Without a recorded last touch there is nothing to tie a reset to.
    if (!goal.scorer_last_touch) continue;
    const ScorerLastTouch& last = *goal.scorer_last_touch;
    std::optional<std::size_t> best_reset, best_touch;
    for (std::size_t i = 0; i < resets.size(); ++i) {
      const DodgeResetEvent& d = resets[i];
      if (!d.on_ball || d.is_team_0 != goal.scoring_team_is_team_0) continue;
      if (!in_goal_window(d.time, d.frame, goal, max_seconds_before_goal)) continue;
      // The reset must belong to the player of the last touch and lie in its frame or within the
      // slack on either side. A reset earlier in the attack is therefore not enough.
      if (!(d.player == last.player) ||
          !(d.frame == last.frame || std::fabs(last.time - d.time) <= kGoalTagTimeSlack)) {
        continue;
      }
      // Looks for the touch record behind the last touch, taking the latest when several fit.
      std::optional<std::size_t> touch;
      for (std::size_t j = 0; j < touches.size(); ++j) {
        const TouchEvent& t = touches[j];
        if (!is_recorded_last_touch(t, last) || t.is_team_0 != d.is_team_0 || !has_dodge_tag(t)) continue;
        if (touch && !replaces_best(t.time, t.frame, touches[*touch].time, touches[*touch].frame)) continue;
        touch = j;
      }
      // A reset without a matching dodge touch must not become the best one, as both indices are
      // dereferenced after the loop.
      if (!touch) continue;
      // Reset and touch are replaced together, so the stored pair always comes from the same pass
      // of the loop.
      if (best_reset && !replaces_best(d.time, d.frame, resets[*best_reset].time, resets[*best_reset].frame)) continue;
      best_reset = i;
      best_touch = touch;
    }
    if (!best_reset) continue;
    const DodgeResetEvent& d = resets[*best_reset];
    const TouchEvent& t = touches[*best_touch];
    GoalTagEvent tag = new_tag(GoalTagKind::FlipResetGoal, g);
    GoalTagMetadata& metadata = tag.tag.metadata;
    set_performer(metadata, goal, d.player);
    metadata.related_events = {GoalTagRelatedEvent{GoalTagEventStream::DodgeReset, *best_reset},
                               GoalTagRelatedEvent{GoalTagEventStream::Touch, *best_touch}};
    metadata.evidence = build_goal_tag_evidence(
        GoalTagEvidence{GoalTagEvidenceKind::FlipReset, d.time, d.frame, d.player, goal_position_of(d.player_position)},
        goal);
    // Added after the flip-reset evidence, so the evidence holds both halves of the explanation:
    // the reset and the dodge into the ball.
    metadata.evidence.push_back(GoalTagEvidence{GoalTagEvidenceKind::FlipIntoBall, t.time, t.frame, t.player,
                                                goal_position_of(t.player_position)});
    tags.push_back(std::move(tag));
  }
  return tags;
}

// A tag without evidence counts as time 0, so it gives way to a tag whose first evidence has a
// positive time.
float first_evidence_time(const GoalTagEvent& tag) noexcept {
  return tag.tag.metadata.evidence.empty() ? 0.0f : tag.tag.metadata.evidence.front().time;
}

// One tag per goal: a later tag replaces a held one only when its first
// evidence is later; then in goal order.
std::vector<GoalTagEvent> merge_by_goal(std::vector<GoalTagEvent> first, std::vector<GoalTagEvent> second) {
  std::vector<GoalTagEvent> merged;
  merged.reserve(first.size() + second.size());
  // The first list goes in first and the comparison below is strict, so on equal times the tag
  // from a flip-reset event is kept over the one from a dodge reset.
  for (std::vector<GoalTagEvent>* list : {&first, &second}) {
    for (GoalTagEvent& tag : *list) {
      // Example: if goal 2 is held with first evidence at 50.0, a second tag for goal 2 at 50.4
      // replaces it and one at 49.8 is dropped. A tag for goal 3 is appended.
      auto held = std::find_if(merged.begin(), merged.end(),
                               [&](const GoalTagEvent& m) { return m.goal_index == tag.goal_index; });
      if (held == merged.end()) {
        merged.push_back(std::move(tag));
      } else if (first_evidence_time(tag) > first_evidence_time(*held)) {
        *held = std::move(tag);
      }
    }
  }
  // Needed because goals found only in the second list are appended after the whole first list.
  std::stable_sort(merged.begin(), merged.end(),
                   [](const GoalTagEvent& a, const GoalTagEvent& b) { return a.goal_index < b.goal_index; });
  return merged;
}

// Adds the number of flip resets that the player of the latest one in the
// goal window made there, with their references and evidence.
void count_flip_resets(GoalTagEvent& tag, const GoalContextEvent& goal, std::span<const FlipResetEvent> flip_resets,
                       float max_seconds_before_goal) {
  // Holds indices instead of copies, since the related events must refer to positions in the full
  // flip-reset list.
  std::vector<std::size_t> window;
  std::optional<std::size_t> best;
  for (std::size_t i = 0; i < flip_resets.size(); ++i) {
    const FlipResetEvent& e = flip_resets[i];
    if (e.is_team_0 != goal.scoring_team_is_team_0) continue;
    if (!in_goal_window(e.time, e.frame, goal, max_seconds_before_goal)) continue;
    window.push_back(i);
    if (!best || replaces_best(e.time, e.frame, flip_resets[*best].time, flip_resets[*best].frame)) best = i;
  }
  // Without a flip reset of the scoring team in the window the tag stays as it is, with no count.
  // This can happen to a tag that comes from a dodge reset.
  if (!best) return;
  const trovine::PlayerId& player = flip_resets[*best].player;
  // Resets by teammates are dropped after the latest one has been found. The player reference
  // points into flip_resets, so erasing from the window does not disturb it.
  std::erase_if(window, [&](std::size_t i) { return !(flip_resets[i].player == player); });
  GoalTagMetadata& metadata = tag.tag.metadata;
  // Any earlier count is removed first, so the details hold one entry for this key.
  std::erase_if(metadata.details, [](const GoalTagDetail& d) { return d.key == "flip_reset_count"; });
  // The count is at least 1, because the latest reset itself always passes the player filter.
  metadata.details.push_back(GoalTagDetail{"flip_reset_count", std::to_string(window.size())});
  for (std::size_t i : window) {
    const FlipResetEvent& e = flip_resets[i];
    const GoalTagRelatedEvent related{GoalTagEventStream::FlipReset, i};
    // A tag built from a flip-reset event already refers to that event, and it must not be listed
    // twice.
    if (std::find(metadata.related_events.begin(), metadata.related_events.end(), related) ==
        metadata.related_events.end()) {
      metadata.related_events.push_back(related);
    }
    // Matched by kind and frame, not by player or time. Evidence taken from a dodge reset in the
    // same frame therefore stands for the flip reset too.
    const bool evidenced = std::any_of(metadata.evidence.begin(), metadata.evidence.end(), [&](const GoalTagEvidence& v) {
      return v.kind == GoalTagEvidenceKind::FlipReset && v.frame == e.frame;
    });
    if (!evidenced) {
      metadata.evidence.push_back(GoalTagEvidence{GoalTagEvidenceKind::FlipReset, e.time, e.frame, e.player, std::nullopt});
    }
  }
}

}  // namespace

// Works in three steps: tags from flip-reset events, merged with tags from dodge resets that led
// to the last touch, then the flip-reset count added to the survivors. Counting must follow the
// merge, or its additions would be lost with a replaced tag.
std::vector<GoalTagEvent> flip_reset_goal_tags(std::span<const GoalContextEvent> goals,
                                               std::span<const FlipResetEvent> flip_resets,
                                               std::span<const DodgeResetEvent> dodge_resets,
                                               std::span<const TouchEvent> touches, float max_seconds_before_goal) {
  // List A: the flip-reset events themselves (an empty touch list leaves
  // every event uncontested).
  const MechanicRule rule{GoalTagKind::FlipResetGoal, GoalTagEventStream::FlipReset, GoalTagEvidenceKind::FlipReset,
                          kAllClauses, max_seconds_before_goal, touches};
  // The uncontested test applies to this list alone; the dodge-reset list relies on its tie to the
  // last touch.
  std::vector<GoalTagEvent> from_flip_resets = mechanic_goal_tags(
      goals, flip_resets, rule, [](const FlipResetEvent& e) { return player_moment(e); }, any_event<FlipResetEvent>);
  std::vector<GoalTagEvent> tags = merge_by_goal(
      std::move(from_flip_resets), dodge_reset_touch_tags(goals, dodge_resets, touches, max_seconds_before_goal));
  // Nothing could be counted, so the tags from dodge resets are returned without a count.
  if (flip_resets.empty()) return tags;
  for (GoalTagEvent& tag : tags) {
    if (tag.goal_index < goals.size()) {
      // Takes the goal by the tag's own index and not by its place in tags, as goals without a tag
      // leave gaps.
      count_flip_resets(tag, goals[tag.goal_index], flip_resets, max_seconds_before_goal);
    }
  }
  return tags;
}

}  // namespace lumen_tally
