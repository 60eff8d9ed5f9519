// The touch calculator's follow-ups: how its events are revised after their
// frame (raised actions, dodge relabels, possession tags, ball movement), the
// stoppage reset, and the closing of every follow-up at finish.

#include <algorithm>
#include <cmath>
#include <iterator>
#include <utility>

#include "domain/arena_dimensions.hpp"
#include "stats/calculators/fifty_fifty_state.hpp"
#include "stats/calculators/possession_state.hpp"
#include "stats/calculators/touch.hpp"
#include "lumen_tally/stats/frame_events.hpp"
#include "lumen_tally/stats/frame_input/player_frame_state.hpp"
#include "touch_frame.hpp"

namespace lumen_tally {

namespace {

using trovine::Vector3f;

// Compared with a squared speed in the goal-mouth test and with a plain distance in
// follow_ball_movement, so it serves as a near-zero cut-off in two different units.
constexpr float kFlightEpsilon = 1.1920929e-7f;

// A NaN also gives 0. Callers pass a signed progress and its negation to split it in two: progress
// -30 gives advance 0 and retreat 30.
float not_below_zero(float value) { return value > 0.0f ? value : 0.0f; }

// The goal line the team attacks: team zero attacks team one's, y = +5120.
float attacked_goal_line(bool is_team_0) { return is_team_0 ? arena::kGoalLineY : -arena::kGoalLineY; }

}  // namespace

bool ball_heads_into_goal_mouth(const Vector3f& position, const Vector3f& velocity, float goal_line) noexcept {
  const float speed_squared = vec::length_squared(velocity);
  // Both tests are negated so that a NaN speed fails them and the ball counts as not heading for
  // the goal.
  if (!(std::sqrt(speed_squared) >= kShotMinBallSpeed) || !(speed_squared > kFlightEpsilon)) return false;
  return flight_reaches_goal_mouth(position, velocity, goal_line, kShotFollowupWindow);
}

void TouchCalculator::upgrade_action(std::size_t index, TouchAction action) {
  // The event is listed as revised only when upgrade_touch_action returns true.
  if (upgrade_touch_action(events, index, action)) note_revised(index);
}

void TouchCalculator::note_revised(std::size_t index) {
  // Once per frame and event is enough: readers look at the event as the
  // frame leaves it.
  for (std::size_t i = revised_at_frame_start_; i < revised_events.size(); ++i) {
    if (revised_events[i] == index) return;
  }
  revised_events.push_back(index);
}

void TouchCalculator::set_event_tag(std::size_t index, std::string_view group, std::string_view value) {
  if (index >= events.size()) return;
  TouchEvent& event = events[index];
  // Setting a value the event already has is not a revision, so callers may repeat a tag without
  // filling revised_events.
  if (touch_tag_value(event, group) == value) return;
  set_touch_tag(event, group, value);
  note_revised(index);
}

// Only the player's latest touch event is considered. It must not be later than `time` and may be
// at most `window` older, both ends included: for time 10.0 and window 2.0, touches from 8.0 to
// 10.0 qualify, while one at 10.1 is left alone even if an earlier touch would have fitted.
void TouchCalculator::upgrade_recent_touch_action(const trovine::PlayerId& player, float time, float window,
                                                  TouchAction action) {
  const auto it = last_touch_event_by_player.find(player);
  if (it == last_touch_event_by_player.end() || it->second >= events.size()) return;
  const float t = events[it->second].time;
  if (t <= time && time - t <= window) upgrade_action(it->second, action);
}

void TouchCalculator::upgrade_goal_scorers(const FrameContext& frame) {
  for (const GoalRecord& goal : frame.inputs.events.goals) {
    if (goal.scorer) upgrade_recent_touch_action(*goal.scorer, goal.time, kGoalUpgradeWindow, TouchAction::Shot);
  }
}

// Movement, possession and shot follow-ups are settled with what they have gathered so far,
// whereas waiting dodge follow-ups are dropped unjudged. The previous ball state is taken from
// this frame, so the next displacement is measured from here. Without a ball it stays empty and
// the next frame with one only sets the starting point.
void TouchCalculator::reset_at_stoppage(const FrameContext& frame) {
  finalize_movement_tracker();
  previous_ball_velocity.reset();
  previous_ball_position.reset();
  if (frame.ball != nullptr) {
    previous_ball_velocity = frame.ball_velocity;
    previous_ball_position = frame.ball->location;
  }
  contest_travel.active = false;
  dodge_followups.clear();
  recent_stat_events.clear();
  last_toucher.reset();
  close_possession_without_touch();
  close_shot_without_touch();
}

void TouchCalculator::close_possession_without_touch() {
  if (!pending_possession) return;
  const PendingPossessionCheck check = std::move(*pending_possession);
  pending_possession.reset();
  // Comparing with share × elapsed avoids a division when nothing was followed. With 2.0 s
  // followed and 1.5 s controlled, the test holds for any share up to 0.75. If either condition
  // fails, the event keeps the possession tag it had.
  if (check.elapsed >= kPossessionMinFollowed && check.controlled_time >= kPossessionControlledShare * check.elapsed) {
    set_event_tag(check.event_index, touch_tag::kPossession, touch_tag::kControl);
  }
}

// With no next touch to cut the flight short, the newest sample decides. It must be old enough
// after the touch to show the settled flight, and without samples the action stays as it is.
void TouchCalculator::close_shot_without_touch() {
  if (!pending_shot) return;
  PendingShotCheck& check = *pending_shot;
  if (!check.samples.empty()) {
    const ShotBallSample& newest = check.samples.back();
    if (newest.time - check.touch_time >= kShotSettleAfterTouch &&
        ball_heads_into_goal_mouth(newest.position, newest.velocity, attacked_goal_line(check.is_team_0))) {
      upgrade_action(check.event_index, TouchAction::Shot);
    }
  }
  // The buffer goes back to the spare slot so that open_followups can reuse its memory. This must
  // come before the reset, because `check` refers into pending_shot.
  spare_shot_samples_ = std::move(check.samples);
  spare_shot_samples_.clear();
  pending_shot.reset();
}

// Settles the pending checks when the next touch arrives, by whichever player. The same player
// touching again within the window proves possession without the controlled-time test, and the
// farthest distance reached decides between advance and control. Another player, or a late touch,
// falls back to the rule used when no touch follows.
void TouchCalculator::resolve_followups_at_touch(const trovine::PlayerId& player, float time) {
  if (pending_possession) {
    if (pending_possession->player == player && time - pending_possession->touch_time <= kPossessionFollowupWindow) {
      // The index and the distance result are copied out first, because the reset destroys the
      // check they come from.
      const std::size_t index = pending_possession->event_index;
      const bool advanced = pending_possession->max_distance >= kPossessionAdvanceDistance;
      pending_possession.reset();
      set_event_tag(index, touch_tag::kPossession, advanced ? touch_tag::kAdvance : touch_tag::kControl);
    } else {
      close_possession_without_touch();
    }
  }
  if (pending_shot) {
    PendingShotCheck& check = *pending_shot;
    const float latest = time - kShotSampleBeforeNextTouch;
    // Walks back from the newest sample to the first one at or before `latest` and judges that one
    // alone, so samples close to the new touch do not count. If the margin were 0.1 s and the new
    // touch came at 10.5, samples at 10.45 and 10.38 would lead to the one at 10.38. Should it
    // fail, no older sample is tried.
    for (auto it = check.samples.rbegin(); it != check.samples.rend(); ++it) {
      if (!(it->time <= latest)) continue;
      if (it->time - check.touch_time >= kShotSettleAfterTouch &&
          ball_heads_into_goal_mouth(it->position, it->velocity, attacked_goal_line(check.is_team_0))) {
        upgrade_action(check.event_index, TouchAction::Shot);
      }
      break;
    }
    spare_shot_samples_ = std::move(check.samples);
    spare_shot_samples_.clear();
    pending_shot.reset();
  }
}

// `index` must be a valid event index, as it is not checked here. Dodge follow-ups collect side by
// side, but there is one slot each for possession and shot, and a check still waiting there is
// overwritten unjudged. Hence resolve_followups_at_touch has to run before this.
void TouchCalculator::open_followups(const trovine::PlayerId& player, std::size_t index, float time) {
  const TouchEvent& event = events[index];
  if (touch_tag_value(event, touch_tag::kDodgeState) == touch_tag::kNoDodge) {
    dodge_followups.push_back(DodgeFollowup{player, index, time});
  }
  const std::optional<std::string_view> action = touch_tag_value(event, touch_tag::kAction);
  // For other actions no possession check is opened, and the slot is left as it was.
  if (!action || *action == "clear" || *action == "boom" || *action == "pass") {
    pending_possession = PendingPossessionCheck{player, index, time, 0.0f, 0.0f, 0.0f};
  }
  PendingShotCheck shot;
  shot.samples = std::move(spare_shot_samples_);
  shot.samples.clear();
  shot.event_index = index;
  shot.touch_time = time;
  shot.is_team_0 = event.is_team_0;
  pending_shot = std::move(shot);
}

void TouchCalculator::run_followups_after_touches(const FrameContext& frame) {
  const float now = frame.time;

  // Replay shots and saves that land after a touch.
  for (const PlayerStatEvent& e : frame.inputs.events.player_stat_events) {
    if (e.kind == PlayerStatKind::Shot || e.kind == PlayerStatKind::Save) {
      // The window is measured from the stat event's own time, not from the frame's.
      upgrade_recent_touch_action(e.player, e.time, kStatEventUpgradeWindow,
                                  e.kind == PlayerStatKind::Save ? TouchAction::Save : TouchAction::Shot);
    }
  }

  // A dodge started shortly after a touch makes it a dodge touch.
  std::size_t kept = 0;
  // Compacts the list in place: entries still waiting move down to `kept` in their old order, and
  // expired or resolved ones are cut off afterwards. Expiry is tested first, so a dodge seen after
  // the window no longer changes the tag.
  for (std::size_t i = 0; i < dodge_followups.size(); ++i) {
    DodgeFollowup& entry = dodge_followups[i];
    if (now - entry.touch_time > kDodgeFollowupWindow) continue;
    const PlayerFrame* record = find_player_frame(frame.inputs.players, entry.player);
    if (record != nullptr && record->dodge_active) {
      set_event_tag(entry.event_index, touch_tag::kDodgeState, touch_tag::kDodge);
      continue;
    }
    if (kept != i) dodge_followups[kept] = std::move(entry);
    ++kept;
  }
  dodge_followups.erase(dodge_followups.begin() + static_cast<std::ptrdiff_t>(kept), dodge_followups.end());

  // Whether the toucher stays with the ball.
  if (pending_possession) {
    PendingPossessionCheck& check = *pending_possession;
    if (now - check.touch_time > kPossessionFollowupWindow) {
      close_possession_without_touch();
    } else {
      // Time counts as followed even when the player or the ball is absent, which lowers the
      // controlled share.
      check.elapsed += frame.dt;
      const PlayerFrame* record = find_player_frame(frame.inputs.players, check.player);
      bool near = false;
      if (record != nullptr && record->rigid_body && frame.ball != nullptr) {
        const float d = vec::distance(frame.ball->location, record->rigid_body->location);
        if (d > check.max_distance) check.max_distance = d;
        near = d <= kPossessionNearDistance;
      }
      // `near` is true only if the record and its rigid body exist, so they can be dereferenced
      // here. Control needs closeness and a velocity similar to the ball's.
      if (near && record->rigid_body->linear_velocity &&
          vec::distance(frame.ball_velocity, *record->rigid_body->linear_velocity) <= kPossessionMatchedVelocity) {
        check.controlled_time += frame.dt;
      }
    }
  }

  // The ball's flight after the touch.
  if (pending_shot) {
    PendingShotCheck& check = *pending_shot;
    if (now - check.touch_time > kShotFollowupWindow) {
      close_shot_without_touch();
    } else if (frame.ball != nullptr) {
      std::vector<ShotBallSample>& samples = check.samples;
      // At capacity the oldest sample makes room. Samples are appended in frame order, so the
      // expired ones are at the front and can be erased as one block.
      if (samples.size() >= kShotSampleCapacity) samples.erase(samples.begin());
      samples.push_back(ShotBallSample{frame.ball->location, frame.ball_velocity, now});
      std::size_t expired = 0;
      while (expired < samples.size() && now - kShotSampleWindow > samples[expired].time) ++expired;
      samples.erase(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(expired));
    }
  }

  follow_ball_movement(frame);
}

// Writes each open movement to its event as final and empties the tracker, so later travel starts
// a new item. Calling it with nothing open does nothing.
void TouchCalculator::finalize_movement_tracker() {
  for (const InFlightItem& item : movement_tracker.items) {
    if (item.event_index >= events.size()) continue;
    TouchBallMovement movement = item.movement;
    movement.finalized = true;
    events[item.event_index].ball_movement = movement;
    note_revised(item.event_index);
  }
  movement_tracker.items.clear();
}

// Adds travel to the player's latest touch event, or drops it if there is none. If that event is
// already tracked, the totals grow and the start frame and time stay those of the first delta.
// Otherwise the open movement is finalised and a new one begins, which keeps at most one item in
// the tracker.
void TouchCalculator::attribute_ball_movement(const trovine::PlayerId& player, const TouchBallMovement& delta,
                                              const std::optional<Vector3f>& position) {
  const auto entry = last_touch_event_by_player.find(player);
  if (entry == last_touch_event_by_player.end()) return;
  const std::size_t index = entry->second;
  const bool in_range = index < events.size();

  for (InFlightItem& item : movement_tracker.items) {
    if (item.event_index != index) continue;
    TouchBallMovement& m = item.movement;
    m.end_frame = delta.end_frame;
    m.end_time = delta.end_time;
    m.duration += delta.duration;
    m.travel_distance += delta.travel_distance;
    m.advance_distance += delta.advance_distance;
    m.retreat_distance += delta.retreat_distance;
    if (in_range) {
      TouchEvent& event = events[index];
      event.ball_movement = m;
      event.ball_movement->finalized = false;
      if (position) event.player_position = position;
      note_revised(index);
    }
    return;
  }

  finalize_movement_tracker();
  if (in_range) {
    TouchEvent& event = events[index];
    if (position) event.player_position = position;
    event.ball_movement = delta;
    note_revised(index);
  }
  movement_tracker.items.push_back(InFlightItem{index, delta});
}

// Sums the travel of one contest, keyed by its start frame. Distances 50 and 30 under the same key
// give 80; a different key, or an inactive total, starts again at 30.
void TouchCalculator::add_contest_travel(std::uint64_t key, float distance, float dy) {
  if (contest_travel.active && contest_travel.key == key) {
    contest_travel.distance += distance;
    contest_travel.dy += dy;
  } else {
    contest_travel = ContestTravel{true, key, distance, dy};
  }
}

void TouchCalculator::follow_ball_movement(const FrameContext& frame) {
  if (frame.ball == nullptr) {
    finalize_movement_tracker();
    // Forgetting the position keeps the gap until the ball reappears from being counted as travel.
    previous_ball_position.reset();
    contest_travel.active = false;
    return;
  }
  const Vector3f& at = frame.ball->location;
  if (!previous_ball_position) {
    previous_ball_position = at;
    return;
  }
  const Vector3f displacement = vec::sub(at, *previous_ball_position);
  // Updated before the returns below, so travel that is credited to nobody is not added to a later
  // frame's displacement.
  previous_ball_position = at;
  const float distance = vec::length(displacement);
  const float dy = displacement.y;
  // A ball that did not move (or whose position is not a number) credits nothing.
  if (!(distance > kFlightEpsilon)) return;

  const FiftyFiftyState& contests = frame.inputs.fifty_fifty;
  if (contests.active_contest) {
    // While a contest is open nobody is credited; the travel is saved up until a winner is known.
    finalize_movement_tracker();
    add_contest_travel(contests.active_contest->start_frame, distance, dy);
    return;
  }
  if (!contests.resolved_this_frame.empty()) {
    const FiftyFiftyEvent& contest = contests.resolved_this_frame.back();
    add_contest_travel(contest.start_frame, distance, dy);
    // This only ends the total. Its distance and dy stay readable for the credit below, and they
    // already include this frame's displacement.
    contest_travel.active = false;
    const trovine::PlayerId* winner = nullptr;
    Vector3f position;
    float progress = 0.0f;
    if (contest.winning_team_is_team_0 == true && contest.team_zero_player) {
      winner = &*contest.team_zero_player;
      position = contest.team_zero_position;
      progress = contest_travel.dy;
    } else if (contest.winning_team_is_team_0 == false && contest.team_one_player) {
      winner = &*contest.team_one_player;
      position = contest.team_one_position;
      progress = -contest_travel.dy;
    }
    if (winner == nullptr) return;
    const TouchBallMovement credited{contest.resolve_frame, contest.resolve_frame, contest.resolve_time,
                                     contest.resolve_time,  0.0f,                  contest_travel.distance,
                                     not_below_zero(progress), not_below_zero(-progress), false};
    // Finalising before and after keeps the contest's travel a movement of its own. Without the
    // first call it could merge into one already open for the winner's event, and without the
    // second later possession travel could be added to it.
    finalize_movement_tracker();
    attribute_ball_movement(*winner, credited, position);
    finalize_movement_tracker();
    return;
  }

  contest_travel.active = false;
  const PossessionState& possession = frame.inputs.possession;
  if (!possession.previous_possessor || !possession.previous_team_is_team_0) {
    finalize_movement_tracker();
    return;
  }
  // Team zero advances towards +y and team one towards -y. For dy = -30, team zero gets retreat 30
  // and team one gets advance 30.
  const float progress = *possession.previous_team_is_team_0 ? dy : -dy;
  const TouchBallMovement delta{frame.frame_number, frame.frame_number, frame.time,
                                frame.time,         frame.dt,           distance,
                                not_below_zero(progress), not_below_zero(-progress), false};
  std::optional<Vector3f> position;
  if (const PlayerFrame* record = find_player_frame(frame.inputs.players, *possession.previous_possessor);
      record != nullptr && record->rigid_body) {
    position = record->rigid_body->location;
  }
  attribute_ball_movement(*possession.previous_possessor, delta, position);
}

void TouchCalculator::close_followups() {
  // Moves the mark to the end of the list, so events revised by this closing are listed even if
  // they were already listed in the last frame.
  revised_at_frame_start_ = revised_events.size();
  finalize_movement_tracker();
  close_possession_without_touch();
  close_shot_without_touch();
}

}  // namespace lumen_tally
