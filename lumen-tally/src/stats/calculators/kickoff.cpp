// The "kickoff" node: opening a record in the kickoff phase, the per-frame
// tracking of the open record, deciding it (goal, end of the takers'
// exchange, a quiet ball, post-goal), building its event, emitting it, and
// the label texts.

#include "stats/calculators/kickoff.hpp"

#include <array>
#include <memory>
#include <utility>

#include "kickoff_rules.hpp"
#include "lumen_tally/stats/analysis_context.hpp"
#include "stats/calculators/boost.hpp"
#include "stats/calculators/speed_flip.hpp"
#include "stats/calculators/touch_state.hpp"
#include "lumen_tally/stats/frame_events.hpp"
#include "stats/frame_input/ball_frame_state.hpp"
#include "lumen_tally/stats/frame_input/frame_info.hpp"
#include "stats/frame_input/gameplay_state.hpp"
#include "stats/node_inputs.hpp"
#include "lumen_tally/stats/state_ids/player_frame_state.hpp"
#include "stats/analysis_graph/node_output.hpp"

namespace lumen_tally {

namespace {

using KickoffInputs = NodeInputs<FrameInfo, GameplayState, BallFrameState, PlayerFrameState, TouchState, FrameEventsState,
                          SpeedFlipCalculator, BoostCalculator>;

// A value outside the table gets the last text, so each table ends with the text that serves as
// its fallback. The enum value is the index, so the order of a table has to follow its enum.
template <class Enum, std::size_t N>
std::string_view label_text(const std::array<std::string_view, N>& texts, Enum value) noexcept {
  const auto index = static_cast<std::size_t>(value);
  return index < N ? texts[index] : texts[N - 1];
}

constexpr std::array<std::string_view, 4> kTypeTexts{"diagonal", "center_offset", "center", "unknown"};
// Shared by the kickoff direction and the ball direction, so both enums have to keep this order.
constexpr std::array<std::string_view, 4> kSideTexts{"left", "right", "center", "unknown"};
constexpr std::array<std::string_view, 4> kOutcomeTexts{"team_zero_win", "team_one_win", "neutral", "unknown"};
constexpr std::array<std::string_view, 4> kBandTexts{"narrow", "clear", "strong", "unknown"};
constexpr std::array<std::string_view, 5> kPossessionTexts{"team_zero_possession", "team_one_possession",
                                                           "team_zero_advantage", "team_one_advantage", "contested"};
// Pairs of team zero and team one for each kind of advantage, with the case of no advantage last.
// kickoff_advantage_of computes its values from this layout.
constexpr std::array<std::string_view, 7> kAdvantageTexts{"team_zero_possession", "team_one_possession",
                                                          "team_zero_pressure",   "team_one_pressure",
                                                          "team_zero_goal",       "team_one_goal",
                                                          "no_advantage"};
constexpr std::array<std::string_view, 6> kSpawnTexts{"center",        "off_center_left", "off_center_right",
                                                      "diagonal_left", "diagonal_right",  "unknown"};
constexpr std::array<std::string_view, 4> kTakerOutcomeTexts{"touched", "fake", "missed", "unknown"};
constexpr std::array<std::string_view, 6> kApproachTexts{"speed_flip",  "boost_into_ball", "fake_go_for_boost",
                                                         "front_flip",  "diagonal_flip",   "other"};
constexpr std::array<std::string_view, 3> kFlipSideTexts{"left", "right", "not_applicable"};
constexpr std::array<std::string_view, 4> kSupportTexts{"go_for_boost", "cheat", "other", "unknown"};

}  // namespace

std::string_view kickoff_type_text(KickoffType v) noexcept { return label_text(kTypeTexts, v); }
std::string_view kickoff_direction_text(KickoffDirection v) noexcept { return label_text(kSideTexts, v); }
std::string_view kickoff_outcome_text(KickoffOutcome v) noexcept { return label_text(kOutcomeTexts, v); }
std::string_view win_strength_band_text(WinStrengthBand v) noexcept { return label_text(kBandTexts, v); }
std::string_view kickoff_possession_outcome_text(KickoffPossessionOutcome v) noexcept {
  return label_text(kPossessionTexts, v);
}
std::string_view kickoff_advantage_text(KickoffAdvantage v) noexcept { return label_text(kAdvantageTexts, v); }
std::string_view kickoff_spawn_position_text(KickoffSpawnPosition v) noexcept { return label_text(kSpawnTexts, v); }
std::string_view kickoff_ball_direction_text(KickoffBallDirection v) noexcept { return label_text(kSideTexts, v); }
std::string_view kickoff_taker_outcome_text(KickoffTakerOutcome v) noexcept {
  return label_text(kTakerOutcomeTexts, v);
}
std::string_view kickoff_approach_text(KickoffApproach v) noexcept { return label_text(kApproachTexts, v); }
std::string_view approach_flip_direction_text(ApproachFlipDirection v) noexcept {
  return label_text(kFlipSideTexts, v);
}
std::string_view support_behavior_text(SupportBehavior v) noexcept { return label_text(kSupportTexts, v); }

// Each kind takes two consecutive values, team 0 first. Kind 1 for the other team gives 2 * 1 + 1
// = 3, which reads "team_one_pressure".
KickoffAdvantage kickoff_advantage_of(const AdvantageMark& mark) noexcept {
  return static_cast<KickoffAdvantage>(2 * static_cast<int>(mark.kind) + (mark.team_is_team_0 ? 0 : 1));
}

bool kickoff_post_goal(const GameplayState& g) noexcept { return g.game_state == kGameStateCodePostGoal; }

// The remaining time decides alone when it is present: at 0 the countdown is over even if the
// state code still says countdown. The code is used only when there is no time.
bool kickoff_in_countdown(const GameplayState& g) noexcept {
  if (g.game_state_time_remaining) {
    const std::int32_t left = *g.game_state_time_remaining;
    return left >= 1 && left <= 3;
  }
  return g.game_state == kGameStateCodeCountdown;
}

// Covers the countdown and also the stretch after it in which the ball is reported as not yet hit.
// A post-goal state overrides both.
bool kickoff_phase(const GameplayState& g) noexcept {
  return !kickoff_post_goal(g) && (kickoff_in_countdown(g) || g.ball_has_been_hit == false);
}

// ---- The node

std::span<const NodeOutput> KickoffCalculator::outputs() const {
  static const std::array kOutputs{
      node_output("kickoff", "KickoffNode", "KickoffCalculator", EventStreamDeclaration{0, 12.0f, "kickoff"}, "kickoff")};
  return kOutputs;
}

std::vector<NodeDependency> KickoffCalculator::dependencies() const { return KickoffInputs::dependencies(); }

Status KickoffCalculator::evaluate(const AnalysisContext& context) {
  return KickoffInputs::read(
      context, input_hints_,
      [this](const FrameInfo& info, const GameplayState& gameplay, const BallFrameState& ball,
             const PlayerFrameState& players, const TouchState& touches, const FrameEventsState& frame_events,
             const SpeedFlipCalculator& speed_flip, const BoostCalculator& boost) {
        // The boost node's list holds earlier pickups too, and those of this frame start at the
        // given index. The check avoids a subspan that starts past the end, which would be
        // undefined; with no new pickups the span is empty.
        const std::vector<BoostPickupEvent>& pickups = boost.pickup_events;
        const std::size_t first = boost.pickup_events_frame_start;
        const std::span<const BoostPickupEvent> frame_pickups =
            first < pickups.size() ? std::span<const BoostPickupEvent>(pickups).subspan(first)
                                   : std::span<const BoostPickupEvent>();
        update_frame(
            KickoffFrame{info, gameplay, ball, players, touches, frame_events, speed_flip.events, frame_pickups});
      });
}

// No frame is at hand here, so only events built during the updates can still be emitted.
Status KickoffCalculator::finish(const AnalysisContext&) {
  finish_kickoffs();
  return {};
}

// ---- The lifecycle

namespace {

// The event of a record as the frame decides it.
KickoffEvent build_kickoff_event(PendingKickoff& record, const KickoffFrame& frame) {
  // The record is not const because its speed flips are merged here. The steps depend on each
  // other: the flips are merged before the takers are chosen, and the takers are needed for the
  // follow-up and the player records.
  KickoffEvent event;
  event.start_time = record.start_time;
  event.start_frame = record.start_frame;
  event.end_time = frame.info.time;
  event.end_frame = frame.info.frame_number;
  event.live_action_start_time = record.live_action_start_time;
  event.live_action_start_frame = record.live_action_start_frame;
  // A record decided before any movement was noted uses its own start, while the live action
  // fields are copied as they are and may stay empty.
  event.movement_start_time = record.movement_start_time.value_or(record.start_time);
  event.movement_start_frame = record.movement_start_frame.value_or(record.start_frame);
  event.first_touch_time = record.first_touch_time;
  event.first_touch_frame = record.first_touch_frame;
  event.first_touch_team_is_team_0 = record.first_touch_is_team_0;
  if (!record.touches.empty()) event.first_touch_player = record.touches.front().player;
  event.first_touch_id = record.first_touch_id;
  event.first_touch_ball_position = record.first_touch_ball_position;
  if (record.first_touch_ball_position) {
    // The absolute value drops the side of the field, so touches at x = -90 and x = 90 both give
    // 90.
    event.first_touch_ball_abs_x = std::abs(record.first_touch_ball_position->x);
    event.first_touch_ball_height = record.first_touch_ball_position->z;
  }
  event.first_touch_ball_velocity = record.first_touch_ball_velocity;

  // The update merges these flips as well, but a kickoff decided by the start of the next phase
  // gets here before that step has run for the frame.
  merge_kickoff_speed_flips(record, frame.speed_flips, frame.info.time);
  apply_kickoff_outcome(event, record, frame);
  const GoalEvent* goal = earliest_kickoff_goal(frame.frame_events.goals);
  if (goal != nullptr) apply_kickoff_goal_at_decision(event, record, *goal);
  const KickoffTakers takers = choose_kickoff_takers(record);
  apply_kickoff_takers(event, record, takers);
  apply_kickoff_follow_up(event, record, takers, goal != nullptr);
  build_kickoff_player_records(event, record, takers, frame);
  // The advantage fields are filled at the emission.
  return event;
}

// Counts from the first touch, and later touches do not restart the wait. It is false as long as
// nobody has touched the ball, and a wait of exactly the given length is enough.
bool quiet_since_first_touch(const PendingKickoff& record, float now, float seconds) {
  return record.first_touch_time && now - *record.first_touch_time >= seconds;
}

}  // namespace

// The record must hold an event, since it is dereferenced unchecked. Erasing invalidates
// references to this record and those behind it, and moves the next record to the same index.
void KickoffCalculator::emit_at(std::size_t index) {
  PendingKickoff record = std::move(active_kickoffs[index]);
  active_kickoffs.erase(active_kickoffs.begin() + static_cast<std::ptrdiff_t>(index));
  KickoffEvent event = std::move(*record.event);
  // Without a mark the event keeps its default advantage fields. The delay also needs a first
  // touch: a touch at 12.0 and a mark at 13.5 give 1.5 s.
  if (record.advantage_mark) {
    const AdvantageMark& mark = *record.advantage_mark;
    event.advantage = kickoff_advantage_of(mark);
    event.advantage_team_is_team_0 = mark.team_is_team_0;
    event.advantage_time = mark.time;
    event.advantage_frame = mark.frame;
    if (event.first_touch_time) event.advantage_seconds_after_first_touch = mark.time - *event.first_touch_time;
    event.advantage_player = mark.player;
  }
  events.push_back(std::move(event));
}

// A record goes from open to decided, when its event is set, to emitted, when it leaves the list.
// The three steps run in this order so that the tracking of the frame is complete before the last
// step decides on it.
void KickoffCalculator::update_frame(const KickoffFrame& frame) {
  const float now = frame.info.time;
  const bool post_goal = kickoff_post_goal(frame.gameplay);
  const bool goal_frame = !frame.frame_events.goals.empty();

  // 1. The kickoff phase emits the decided records and opens a new one when
  // none is left. A kickoff phase that begins after the open record's ball
  // was played is the next kickoff: that record is decided with what it has
  // and emitted. Only a goal or a post-goal state decides a kickoff whose
  // touches were not seen, and neither comes before the kickoff of an
  // overtime (the clock ran out, the game goes straight to the countdown).
  // A kickoff nobody goes for, which the game starts by itself, keeps its
  // untouched form for the end of the replay (see finish_kickoffs).
  const bool phase = kickoff_phase(frame.gameplay);
  const bool phase_begins = phase && !previous_phase_;
  // Stored on every frame, whatever the steps below do, or the next start of a phase would be
  // missed or seen twice.
  previous_phase_ = phase;
  if (phase) {
    // The index advances only when the record stays, because emit_at moves the following record
    // into its place.
    for (std::size_t i = 0; i < active_kickoffs.size();) {
      PendingKickoff& record = active_kickoffs[i];
      // Both conditions are needed. The ball may be played while the flag still reports it as not
      // hit, and without the test for a new phase the record would be decided in the middle of its
      // own kickoff.
      if (!record.event && phase_begins && record.ball_played) record.event = build_kickoff_event(record, frame);
      if (record.event) {
        emit_at(i);
      } else {
        ++i;
      }
    }
    // Checked after the emissions, so the next kickoff opens on the same frame that closed the
    // last one. An undecided record whose ball was never played stays in the list and carries on
    // into this phase instead of a new one.
    if (active_kickoffs.empty()) {
      PendingKickoff& opened = active_kickoffs.emplace_back();
      opened.start_frame = frame.info.frame_number;
      opened.start_time = now;
      opened.players = open_kickoff_samples(frame.players);
    }
  }

  // 2. Only the first record is followed.
  if (!active_kickoffs.empty()) {
    PendingKickoff& record = active_kickoffs.front();
    // The event is already built, so the other tracking is skipped and only touches are still
    // collected.
    if (record.event) {
      record_kickoff_touches(record, frame);
    } else {
      // Each start is written once, on the first frame outside the countdown that finds it empty.
      // If the remaining time reads 3, 2, 1 and 0, that is the frame with 0.
      if (!kickoff_in_countdown(frame.gameplay)) {
        if (!record.movement_start_frame) {
          record.movement_start_frame = frame.info.frame_number;
          record.movement_start_time = now;
        }
        if (!record.live_action_start_frame) {
          record.live_action_start_frame = frame.info.frame_number;
          record.live_action_start_time = now;
        }
      }
      // Only the horizontal distance from the centre counts, so a ball that merely moves up and
      // down is not played. The flag is never cleared here, even if the ball returns to the
      // middle.
      if (const std::optional<trovine::RigidBody>& ball = frame.ball.ball;
          ball && kickoff_horizontal_length(ball->location.x, ball->location.y) > kKickoffBallPlayedDistance) {
        record.ball_played = true;
      }
      // Starts the wait for a kickoff nobody touches. This frame's touches are recorded only
      // further down, so the wait may start on the frame of a touch; the last step therefore tests
      // for a first touch again.
      if (!record.play_started_untouched_time && !record.first_touch_time &&
          !kickoff_in_countdown(frame.gameplay) && frame.gameplay.ball_has_been_hit == true) {
        record.play_started_untouched_time = now;
      }
      track_kickoff_players(record, frame);
      record_kickoff_touches(record, frame);
      count_kickoff_pickups(record, frame.pickups);
      merge_kickoff_speed_flips(record, frame.speed_flips, now);
      update_kickoff_outcome_ball(record, frame);
      test_kickoff_advantage(record, frame);
    }
  }

  // 3. Deciding and emitting, each record visited once.
  for (std::size_t i = 0; i < active_kickoffs.size();) {
    PendingKickoff& record = active_kickoffs[i];
    bool emit_now = false;
    if (record.event) {
      if (goal_frame) {
        // The event was built before this goal, so the goal is added to it now, and the record
        // leaves at once.
        apply_kickoff_goal_after_decision(*record.event, record, *earliest_kickoff_goal(frame.frame_events.goals));
        emit_now = true;
      } else {
        // An event without a first touch has no goal window to wait for and leaves at once.
        // Otherwise it is held until the window has passed, so that a goal can still be credited
        // to the kickoff.
        emit_now = !record.first_touch_time || quiet_since_first_touch(record, now, kKickoffGoalWindow) || post_goal;
      }
    } else {
      bool decide = goal_frame;
      // Choosing the takers needs the recorded touches, and this test is tried only once the
      // outcome ball is known as well. It can end the kickoff before the fixed wait does.
      if (!decide && record.first_touch_time && record.outcome_ball && !record.touches.empty()) {
        decide = kickoff_follow_up_index(record, choose_kickoff_takers(record)).has_value();
      }
      decide = decide || quiet_since_first_touch(record, now, kKickoffDecideAfterTouch) || post_goal;
      // This event is kept apart from the record's own, because setting that one would decide the
      // kickoff and stop its tracking. It is built once, so it describes the moment the wait ran
      // out, however long the ball then lies untouched.
      if (!decide && !record.untouched_event && !record.first_touch_time && record.play_started_untouched_time &&
          now - *record.play_started_untouched_time >= kKickoffDecideAfterTouch) {
        record.untouched_event = build_kickoff_event(record, frame);
      }
      if (decide) {
        record.event = build_kickoff_event(record, frame);
        // A goal or post-goal frame leaves nothing to wait for. In the other cases the decided
        // record stays at least until the next frame, where the branch above takes it over.
        emit_now = goal_frame || post_goal;
      }
    }
    if (emit_now) {
      emit_at(i);
    } else {
      ++i;
    }
  }
}

// Each pass removes the front record, emitted or dropped, so the loop ends and events keep the
// order in which the kickoffs were opened.
void KickoffCalculator::finish_kickoffs() {
  while (!active_kickoffs.empty()) {
    PendingKickoff& record = active_kickoffs.front();
    // A kickoff the game started by itself, which no touch, goal or later
    // kickoff decided before the replay ended, took place all the same.
    if (!record.event && record.untouched_event && !record.first_touch_time) {
      record.event = std::move(record.untouched_event);
    }
    if (record.event) {
      emit_at(0);
    } else {
      // An open record with neither event was still undecided at the end and is dropped without a
      // report.
      active_kickoffs.erase(active_kickoffs.begin());
    }
  }
}

template <>
std::unique_ptr<AnalysisNode> make_provider_node<KickoffCalculator>() {
  return std::make_unique<KickoffCalculator>();
}

}  // namespace lumen_tally
