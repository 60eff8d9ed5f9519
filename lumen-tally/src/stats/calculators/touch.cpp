// The "touch" node: its identity and inputs, and the
// classification of each confirmed touch. What happens to an event after its
// frame is in touch_outcomes.cpp.

#include "stats/calculators/touch.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

#include "domain/arena_dimensions.hpp"
#include "domain/vector_math.hpp"
#include "lumen_tally/stats/analysis_context.hpp"
#include "stats/calculators/fifty_fifty_state.hpp"
#include "stats/calculators/live_play.hpp"
#include "stats/calculators/pass.hpp"
#include "stats/calculators/player_vertical_state.hpp"
#include "stats/calculators/possession_state.hpp"
#include "stats/calculators/rotation.hpp"
#include "stats/calculators/touch_geometry.hpp"
#include "stats/calculators/touch_state.hpp"
#include "lumen_tally/stats/frame_events.hpp"
#include "stats/frame_input/ball_frame_state.hpp"
#include "lumen_tally/stats/frame_input/frame_info.hpp"
#include "lumen_tally/stats/frame_input/player_frame_state.hpp"
#include "stats/node_inputs.hpp"
#include "stats/analysis_graph/node_output.hpp"
#include "touch_frame.hpp"

namespace lumen_tally {

// The switch has no default, so a compiler can warn when an enumerator is added without a text. A
// value outside the enumerators falls through to "unknown".
std::string_view rotation_role_text(RotationRole role) noexcept {
  switch (role) {
    case RotationRole::Unknown: return "unknown";
    case RotationRole::FirstMan: return "first_man";
    case RotationRole::SecondMan: return "second_man";
    case RotationRole::ThirdMan: return "third_man";
    case RotationRole::Ambiguous: return "ambiguous";
  }
  return "unknown";
}

std::string_view play_depth_text(PlayDepth depth) noexcept {
  switch (depth) {
    case PlayDepth::Unknown: return "unknown";
    case PlayDepth::BehindPlay: return "behind_play";
    case PlayDepth::LevelWithPlay: return "level_with_play";
    case PlayDepth::AheadOfPlay: return "ahead_of_play";
  }
  return "unknown";
}

std::string_view touch_action_text(TouchAction action) noexcept {
  switch (action) {
    case TouchAction::Shot: return "shot";
    case TouchAction::Save: return "save";
    case TouchAction::Clear: return "clear";
    case TouchAction::Boom: return "boom";
    case TouchAction::Pass: return "pass";
  }
  return "shot";
}

int touch_action_rank(std::string_view action_text) noexcept {
  if (action_text == "save") return 5;
  if (action_text == "shot") return 4;
  if (action_text == "clear") return 3;
  if (action_text == "pass") return 2;
  if (action_text == "boom") return 1;
  return 0;
}

// The returned view points into the event's own tag string, so use it before that tag is rewritten
// or the tag list grows or shrinks.
std::optional<std::string_view> touch_tag_value(const TouchEvent& event, std::string_view group) noexcept {
  for (const TouchTag& tag : event.tags) {
    if (tag.group == group) return std::string_view(tag.value);
  }
  return std::nullopt;
}

// Replacing in place keeps the tag's position, so the order set at classification survives a later
// change of value.
void set_touch_tag(TouchEvent& event, std::string_view group, std::string_view value) {
  for (TouchTag& tag : event.tags) {
    if (tag.group == group) {
      tag.value.assign(value);
      return;
    }
  }
  event.tags.push_back(TouchTag{std::string(group), std::string(value)});
}

bool upgrade_touch_action(std::vector<TouchEvent>& events, std::size_t index, TouchAction action) {
  if (index >= events.size()) return false;
  TouchEvent& event = events[index];
  // An event without an action tag reads as the empty text, which ranks 0, so each of the five
  // actions can be set on it.
  const int present = touch_action_rank(touch_tag_value(event, touch_tag::kAction).value_or(std::string_view{}));
  const std::string_view text = touch_action_text(action);
  // Equal ranks stop here too, so true means the tag really changed. A pass (2) raised to a shot
  // (4) passes; a shot offered to a save (5) does not.
  if (touch_action_rank(text) <= present) return false;
  set_touch_tag(event, touch_tag::kAction, text);
  return true;
}

namespace {

using trovine::Vector3f;
namespace vec = lumen_tally::vec;

// This limit serves three decisions that must agree: the control kind, which touches are kept as
// pending, and which next frame counts as showing the hit.
constexpr float kControlMaxSpeedChange = 320.0f;
constexpr float kHardHitMinSpeedChange = 900.0f;
// A ball resting on the car's roof is a control touch whatever its speed change.
constexpr float kCarryHorizontalReach = 129.85f;
// These two heights bound the ball itself, while kCarryMaxAboveCar bounds its height over the
// car's location.
constexpr float kCarryBallMinHeight = 97.75f;
constexpr float kCarryBallMaxHeight = 600.0f;
constexpr float kCarryMaxAboveCar = 220.0f;
// Below this car height a touch counts as on the ground.
constexpr float kAirborneTouchHeight = 100.0f;
constexpr float kWallTouchMinHeight = 120.0f;
constexpr float kBackWallY = 5000.0f;
constexpr float kBackWallMinX = 900.0f;
constexpr float kSideWallTouchX = 3600.0f;
constexpr float kReceptionGap = 2.5f;
// Used twice: to drop old replay stats from the list, and to match a stat to a touch on either
// side of its time.
constexpr float kStatEventMatchWindow = 0.75f;
constexpr float kDefensiveThirdY = 1706.6666f;
constexpr float kSaveMinPreviousSpeed = 250.0f;
constexpr float kSaveMaxSeconds = 2.0f;
constexpr float kShotMaxSeconds = 2.5f;
constexpr float kClearMinSpeed = 1300.0f;
constexpr float kClearMinAlignment = 0.2f;
// Compared with the squared speed: 250000 is 500 squared, so a pass needs a ball speed of at least
// 500.
constexpr float kPassMinSpeedSquared = 250000.0f;
constexpr float kPassMinSeconds = 0.15f;
constexpr float kPassMaxSeconds = 2.5f;
constexpr float kPassMaxMiss = 800.0f;
constexpr float kBoomMinSpeed = 1500.0f;
constexpr float kBoomMinAlignment = 0.3f;
// The touch state's reach for a strong deflection: a late hit must show while
// the toucher's car is still this close to the ball.
constexpr float kLateResponseReach = 25.0f;

// Judges by the car's location alone. At height 300, a car at x 3700, y 0 is on a side wall; one
// at x 500, y 5050 is not on a wall, because near the back wall x must lie more than 900 from the
// centre.
bool on_wall(const PlayerFrame* record) {
  if (record == nullptr || !record->rigid_body) return false;
  const Vector3f& at = record->rigid_body->location;
  // Written as a negated comparison so that a NaN height is rejected as well.
  if (!(at.z >= kWallTouchMinHeight)) return false;
  const float ax = std::fabs(at.x);
  const float ay = std::fabs(at.y);
  if (ay >= kBackWallY) return ax > kBackWallMinX;
  return ay < kBackWallY && ax >= kSideWallTouchX;
}

}  // namespace

std::span<const NodeOutput> TouchCalculator::outputs() const {
  // The array is static because the returned span only refers to it and must stay valid after the
  // call.
  static const std::array kOutputs{
      node_output("touch", "TouchNode", "TouchCalculator", EventStreamDeclaration{2, 0.0f, "touch"}, "touch")};
  return kOutputs;
}

namespace {

// The rotation calculator gives the toucher's role and play depth.
using TouchInputs = NodeInputs<FrameInfo, BallFrameState, PlayerFrameState, PlayerVerticalState, RotationCalculator,
                          TouchState, PossessionState, FiftyFiftyState, FrameEventsState, LivePlayState>;

}  // namespace

// The dependencies and the lookup in evaluate come from the same TouchInputs list, so an input
// added there is both declared and read.
std::vector<NodeDependency> TouchCalculator::dependencies() const { return TouchInputs::dependencies(); }

Status TouchCalculator::evaluate(const AnalysisContext& context) {
  // The lambda's parameters follow the order of the TouchInputs list, and read_hints_ has one slot
  // for each of its ten types. Change all three together.
  return TouchInputs::read(
      context, read_hints_,
      [this](const FrameInfo& info, const BallFrameState& ball, const PlayerFrameState& players,
             const PlayerVerticalState& vertical, const RotationCalculator& rotation, const TouchState& touches,
             const PossessionState& possession, const FiftyFiftyState& fifty_fifty, const FrameEventsState& events,
             const LivePlayState& live_play) {
        // TouchFrameInputs is filled by position, and its order differs from the lambda's:
        // rotation comes last, as a pointer. It holds references, so it is good only for this
        // call.
        update_frame(TouchFrameInputs{info, ball, players, vertical, touches, possession, fifty_fifty, events,
                                      live_play, &rotation});
      });
}

Status TouchCalculator::finish(const AnalysisContext&) {
  // No further touch will settle what is still open, so the follow-ups are closed here instead of
  // staying pending.
  close_followups();
  return {};
}

TouchCalculator::FrameContext TouchCalculator::FrameContext::of(const TouchFrameInputs& in) {
  // Filled by position, so the values must match the field order of FrameContext. The context
  // refers to the inputs and must not outlive them.
  FrameContext frame{in, 0, 0.0f, 0.0f, nullptr, {}, 0.0f, false};
  frame.frame_number = in.info.frame_number;
  frame.time = in.info.time;
  // A negative or NaN dt becomes 0, which leaves the gravity correction in update_frame without
  // effect.
  frame.dt = in.info.dt > 0.0f ? in.info.dt : 0.0f;
  if (in.ball.ball) {
    // Points into the optional held by the inputs, so no ball is copied.
    frame.ball = &*in.ball.ball;
    frame.ball_velocity = in.ball.ball->linear_velocity.value_or(Vector3f{});
  }
  return frame;
}

// The order of steps matters: late responses first, then goal upgrades, then the stoppage exit,
// then this frame's stats, touches and follow-ups. The previous ball velocity is replaced only at
// the end, because the earlier steps compare against it.
void TouchCalculator::update_frame(const TouchFrameInputs& inputs) {
  FrameContext frame = FrameContext::of(inputs);
  // Marks where this frame's entries in revised_events begin, so it has to be taken before the
  // first step that may revise an event.
  revised_at_frame_start_ = revised_events.size();
  if (frame.ball != nullptr && previous_ball_velocity) {
    // Adds back what gravity took, so free flight counts as no change. With dt 0.04 a falling ball
    // loses 26 of vertical velocity and 26 is added again. The result is the length of the
    // velocity change, so a ball turned from 1000 to -1000 gives about 2000, not 0.
    const Vector3f change =
        vec::add(vec::sub(frame.ball_velocity, *previous_ball_velocity), Vector3f{0.0f, 0.0f, kGravity * frame.dt});
    frame.speed_change = vec::length(change);
  }
  // The kickoff's first contact shows in the frame before the game marks the
  // ball as hit: the touch state keeps it, and it is play.
  const bool in_play =
      inputs.live_play.is_live_play ||
      (inputs.live_play.phase == LivePlayPhase::AwaitingKickoffTouch && !inputs.touches.touches.empty());
  // Before any outcome evidence of this frame, which only ever raises what
  // the classification found.
  if (in_play) reclassify_late_responses(frame);
  // Each pending touch gets one following frame and no more. Clearing here, before the stoppage
  // exit and before the touch loop, also keeps old entries from mixing with the ones added below.
  pending_responses.clear();
  // Runs before the stoppage exit, so it also takes effect in a frame that is no longer in play.
  upgrade_goal_scorers(frame);
  if (!in_play) {
    reset_at_stoppage(frame);
    return;
  }

  // The stats are gathered before the touches are classified, so a shot or save reported in this
  // same frame can already decide a touch's action.
  for (const PlayerStatEvent& e : inputs.events.player_stat_events) {
    if (e.kind == PlayerStatKind::Shot || e.kind == PlayerStatKind::Save) {
      recent_stat_events.push_back(
          RecentStatEvent{e.player, e.time, e.kind == PlayerStatKind::Save ? TouchAction::Save : TouchAction::Shot});
    }
  }
  // Stats are appended as they arrive, so the scan drops them from the front and stops at the
  // first one still in the window. With a stat at 10.0, a frame at 10.75 keeps it and one at 10.8
  // drops it.
  std::size_t expired = 0;
  while (expired < recent_stat_events.size() && frame.time - recent_stat_events[expired].time > kStatEventMatchWindow) {
    ++expired;
  }
  recent_stat_events.erase(recent_stat_events.begin(), recent_stat_events.begin() + static_cast<std::ptrdiff_t>(expired));

  bool team_zero_touched = false;
  bool team_one_touched = false;
  // The conditional picks which flag to set. Both flags are complete before the loop below, so the
  // first touch of a frame shared by both teams is marked contested just like the last.
  for (const TouchRecord& touch : inputs.touches.touches) (touch.is_team_0 ? team_zero_touched : team_one_touched) = true;
  frame.both_teams_touched = team_zero_touched && team_one_touched;

  for (const TouchRecord& touch : inputs.touches.touches) {
    if (!touch.player) continue;
    // Follow-ups left by earlier touches are settled before the new event exists. classify_touch
    // then appends exactly one event, which is why events.size() - 1 names this touch in the next
    // two calls.
    resolve_followups_at_touch(*touch.player, touch.time);
    classify_touch(frame, touch);
    open_followups(*touch.player, events.size() - 1, touch.time);
    // A small change may mean that the ball does not show the hit yet. The touch record is copied
    // because the next frame's inputs will no longer be these.
    if (frame.speed_change <= kControlMaxSpeedChange) pending_responses.push_back({events.size() - 1, touch});
  }

  run_followups_after_touches(frame);
  // Reset first, so a frame without a ball leaves no velocity behind and the next frame reports a
  // speed change of 0 instead of one measured across the gap.
  previous_ball_velocity.reset();
  if (frame.ball != nullptr) previous_ball_velocity = frame.ball_velocity;
}

// The caller must have checked that the touch has a player, since it is dereferenced at once. The
// event is built from this frame's state and appended last, after the reception reference has been
// updated.
void TouchCalculator::classify_touch(const FrameContext& frame, const TouchRecord& touch) {
  const trovine::PlayerId& player = *touch.player;
  const PlayerFrame* record = find_player_frame(frame.inputs.players, player);

  // Ground is the starting value, so it also holds for a player without a vertical state and for a
  // height below 100, whatever band that state reports.
  std::string_view height_band = touch_tag::kGround;
  if (const auto it = frame.inputs.vertical.players.find(player);
      it != frame.inputs.vertical.players.end() && !(it->second.height < kAirborneTouchHeight)) {
    height_band = height_band_label(it->second.height_band);
  }
  const bool wall = on_wall(record);
  // The wall wins over the air: a car high on a wall keeps its airborne height band but gets the
  // wall surface.
  const std::string_view surface = wall                                ? touch_tag::kWall
                                   : height_band != touch_tag::kGround ? touch_tag::kAir
                                                                       : touch_tag::kGround;
  const bool dodge = touch.dodge_active || (record != nullptr && record->dodge_active);

  const std::string_view kind = classify_kind(frame, record);

  bool contested = frame.both_teams_touched;
  // Without touches from both teams, an active contest still marks the touch, but only when the
  // toucher is the player his team has in that contest. A teammate's touch stays uncontested.
  if (!contested && frame.inputs.fifty_fifty.active_contest) {
    const FiftyFiftyEvent& contest = *frame.inputs.fifty_fifty.active_contest;
    const std::optional<trovine::PlayerId>& own = touch.is_team_0 ? contest.team_zero_player : contest.team_one_player;
    contested = own && *own == player;
  }

  const std::optional<TouchAction> action = classify_action(frame, touch);

  const float t = touch.time;
  // Must be read before the reference below is updated. For one player, touches at 10.0 and 12.5
  // are a continuation, while a gap above 2.5 starts a new reception.
  const bool first_touch = !last_toucher || !(*last_toucher == player) || t - last_touch_time > kReceptionGap;
  // A contested touch soon after the last one only refreshes the time and leaves the holder in
  // place. If A touches at 10.0, B contests at 10.5 and A touches at 11.0, A's second touch is
  // still a continuation.
  if (last_toucher && contested && t - last_touch_time <= kReceptionGap) {
    last_touch_time = t;
  } else {
    last_toucher = player;
    last_touch_time = t;
  }

  TouchEvent event;
  event.touch_id = touch.touch_id;
  event.time = touch.time;
  event.frame = touch.frame;
  event.sample_time = frame.time;
  event.sample_frame = frame.frame_number;
  event.player = player;
  if (touch.player_position) {
    event.player_position = touch.player_position;
  } else if (record != nullptr && record->rigid_body) {
    event.player_position = record->rigid_body->location;
  }
  if (frame.ball != nullptr) event.ball_position = frame.ball->location;
  event.is_team_0 = touch.is_team_0;
  // Room for the five tags every event gets plus the optional action and contested tags.
  event.tags.reserve(7);
  event.tags.push_back(TouchTag{std::string(touch_tag::kKind), std::string(kind)});
  event.tags.push_back(TouchTag{std::string(touch_tag::kHeightBand), std::string(height_band)});
  event.tags.push_back(TouchTag{std::string(touch_tag::kSurface), std::string(surface)});
  event.tags.push_back(
      TouchTag{std::string(touch_tag::kDodgeState), std::string(dodge ? touch_tag::kDodge : touch_tag::kNoDodge)});
  event.tags.push_back(TouchTag{std::string(touch_tag::kReception),
                                std::string(first_touch ? touch_tag::kFirstTouch : touch_tag::kContinuation)});
  if (action) event.tags.push_back(TouchTag{std::string(touch_tag::kAction), std::string(touch_action_text(*action))});
  if (contested) event.tags.push_back(TouchTag{std::string(touch_tag::kContested), std::string(touch_tag::kContested)});
  // Without a rotation input the role and play depth keep their Unknown defaults.
  if (frame.inputs.rotation != nullptr) {
    const PlayerRotationRole current = frame.inputs.rotation->role_of(frame.inputs.players.find_slot(player));
    event.role = current.role;
    event.play_depth = current.play_depth;
  }
  event.ball_speed_change = frame.speed_change;

  events.push_back(std::move(event));
  // Replaces the player's older index. Indices into events stay valid as the list grows, which
  // pointers or references to its elements would not.
  last_touch_event_by_player.insert_or_assign(player, events.size() - 1);
}

std::string_view TouchCalculator::classify_kind(const FrameContext& frame, const PlayerFrame* record) const {
  // This also covers a frame without a ball or a previous velocity, where the speed change is 0.
  if (frame.speed_change <= kControlMaxSpeedChange) return touch_tag::kControl;
  if (frame.ball != nullptr && record != nullptr && record->rigid_body && !on_wall(record)) {
    const Vector3f& car = record->rigid_body->location;
    const Vector3f& ball = frame.ball->location;
    const float horizontal = std::hypot(ball.x - car.x, ball.y - car.y);
    const float above = ball.z - car.z;
    // Example: car at height 17, ball 30 to the side at height 160, speed change 1000. The ball is
    // 143 above the car and within reach, so the touch is control instead of a hard hit.
    if (horizontal <= kCarryHorizontalReach && ball.z >= kCarryBallMinHeight && ball.z <= kCarryBallMaxHeight &&
        above >= 0.0f && above <= kCarryMaxAboveCar) {
      return touch_tag::kControl;
    }
  }
  // Above 320 and below 900 is a medium hit; exactly 900 is already a hard hit.
  return frame.speed_change < kHardHitMinSpeedChange ? touch_tag::kMediumHit : touch_tag::kHardHit;
}

void TouchCalculator::reclassify_late_responses(const FrameContext& frame) {
  // If this frame has touches of its own, its speed change belongs to them, so the pending touches
  // stay as they were classified.
  if (pending_responses.empty() || !frame.inputs.touches.touches.empty() || frame.ball == nullptr ||
      !(frame.speed_change > kControlMaxSpeedChange)) {
    return;
  }
  for (const PendingTouchResponse& pending : pending_responses) {
    if (pending.event_index >= events.size() || !pending.touch.player) continue;
    const PlayerFrame* record = find_player_frame(frame.inputs.players, *pending.touch.player);
    // The hit shows where the toucher's car still meets the ball; a ball
    // that has left the car changed course on something else.
    if (record == nullptr || !record->rigid_body) continue;
    const std::optional<float> gap =
        swept_contact_gap_within(*frame.ball, *record->rigid_body, record->car_hitbox, kLateResponseReach);
    if (!gap || !(*gap <= kLateResponseReach)) continue;

    const std::size_t index = pending.event_index;
    set_event_tag(index, touch_tag::kKind, classify_kind(frame, record));
    // An exact comparison is enough: it only avoids listing an event as revised when the stored
    // figure stays the same.
    if (events[index].ball_speed_change != frame.speed_change) {
      events[index].ball_speed_change = frame.speed_change;
      note_revised(index);
      // Taken after note_revised so that the recorded length includes this event's entry.
      speed_change_revised_through = revised_events.size();
    }
    // The ball is this frame's, but the touch keeps its original time for matching stats. The
    // previous velocity still comes from the touch's own frame, which showed the old flight, so
    // the save test still looks at the ball before the hit.
    const std::optional<TouchAction> action = classify_action(frame, pending.touch);
    // Evaluated at once, because the code below may replace or erase the old action.
    const bool had_shot_or_save = [&] {
      const std::optional<std::string_view> old = touch_tag_value(events[index], touch_tag::kAction);
      return old && (*old == "shot" || *old == "save");
    }();
    // Unlike upgrade_touch_action, this ignores rank: the new reading replaces the old one even
    // when it is lower, and no result removes the tag.
    if (action) {
      // A fresh action goes where the classification puts it, before the
      // contested tag.
      std::vector<TouchTag>& tags = events[index].tags;
      if (!touch_tag_value(events[index], touch_tag::kAction)) {
        // Without a contested tag the search yields the end, and the insertion simply appends.
        const auto contested = std::find_if(tags.begin(), tags.end(),
                                            [](const TouchTag& tag) { return tag.group == touch_tag::kContested; });
        tags.insert(contested, TouchTag{std::string(touch_tag::kAction), std::string(touch_action_text(*action))});
        note_revised(index);
      } else {
        set_event_tag(index, touch_tag::kAction, touch_action_text(*action));
      }
    } else if (std::erase_if(events[index].tags, [](const TouchTag& tag) { return tag.group == touch_tag::kAction; }) >
               0) {
      note_revised(index);
    }
    // The possession follow-up belongs to touches without a shot or save.
    const bool shot_or_save = action && (*action == TouchAction::Shot || *action == TouchAction::Save);
    // Keeps the open possession check in step with the new action. It is dropped when the touch
    // turns into a shot or save, and opened when the touch stops being one, provided no check is
    // open and this is still the newest event.
    if (shot_or_save && pending_possession && pending_possession->event_index == index) {
      pending_possession.reset();
    } else if (!shot_or_save && had_shot_or_save && !pending_possession && index + 1 == events.size()) {
      pending_possession =
          PendingPossessionCheck{*pending.touch.player, index, pending.touch.time, 0.0f, 0.0f, 0.0f};
    }
  }
}

// The first match wins: replay save, replay shot, then by geometry save, shot, clear, pass and
// boom. Moving a test changes the result wherever two of them hold. Nothing is returned when none
// does.
std::optional<TouchAction> TouchCalculator::classify_action(const FrameContext& frame, const TouchRecord& touch) const {
  const trovine::PlayerId& player = *touch.player;
  const float t = touch.time;
  // Team zero defends the negative y end, so its own goal line is negative and the opponent's is
  // the mirror of it.
  const float own_goal_line = touch.is_team_0 ? -arena::kGoalLineY : arena::kGoalLineY;
  const float opponent_goal_line = -own_goal_line;

  const auto has_stat = [&](TouchAction kind) {
    for (const RecentStatEvent& e : recent_stat_events) {
      if (e.kind == kind && e.player == player && std::fabs(e.time - t) <= kStatEventMatchWindow) return true;
    }
    return false;
  };
  if (has_stat(TouchAction::Save)) return TouchAction::Save;
  if (has_stat(TouchAction::Shot)) return TouchAction::Shot;

  // A save is judged by the flight before the touch: the ball was heading into the toucher's own
  // goal. At 1000 from the line and closing at 1000 per second it arrives in 1 second, within the
  // limit of 2.
  if (previous_ball_position && previous_ball_velocity && vec::length(*previous_ball_velocity) >= kSaveMinPreviousSpeed) {
    if (flight_reaches_goal_mouth(*previous_ball_position, *previous_ball_velocity, own_goal_line, kSaveMaxSeconds)) {
      return TouchAction::Save;
    }
  }
  // The save tests above need no current ball; all tests below do.
  if (frame.ball == nullptr) return std::nullopt;

  const Vector3f& p = frame.ball->location;
  const Vector3f& v = frame.ball_velocity;
  const float speed = vec::length(v);
  if (speed >= kShotMinBallSpeed && flight_reaches_goal_mouth(p, v, opponent_goal_line, kShotMaxSeconds)) {
    return TouchAction::Shot;
  }

  const bool in_defensive_third = touch.is_team_0 ? p.y <= -kDefensiveThirdY : p.y >= kDefensiveThirdY;
  if (in_defensive_third && speed >= kClearMinSpeed) {
    // The direction runs from the centre of the own goal line to the ball. An alignment of 0.2
    // allows up to about 78 degrees between it and the ball's velocity, so a wide clearance counts
    // but a ball going back towards goal does not.
    const Vector3f from_goal = unit_or_zero(vec::sub(p, Vector3f{0.0f, own_goal_line, 0.0f}));
    if (vec::dot(from_goal, unit_or_zero(v)) >= kClearMinAlignment) return TouchAction::Clear;
  }

  const float speed_squared = vec::length_squared(v);
  // The minimum speed also keeps the division by speed_squared below away from zero.
  if (speed_squared >= kPassMinSpeedSquared) {
    for (const PlayerFrame& mate : frame.inputs.players.players) {
      if (mate.is_team_0 != touch.is_team_0 || mate.player_id == player || !mate.rigid_body) continue;
      const Vector3f& at = mate.rigid_body->location;
      // The time at which the ball, moving in a straight line without gravity, comes closest to
      // the mate. At speed 1000 with a mate 1500 ahead and 300 to the side, s is 1.5 and the miss
      // is 300, within the limit of 800. A mate behind the ball gives a negative s and is skipped.
      const float s = vec::dot(vec::sub(at, p), v) / speed_squared;
      if (s >= kPassMinSeconds && s <= kPassMaxSeconds && speed * s >= kPassMinTravel &&
          vec::distance(vec::add(p, vec::scale(v, s)), at) <= kPassMaxMiss) {
        return TouchAction::Pass;
      }
    }
  }

  // Tested last, so a boom is a fast ball roughly towards the opponent's goal, within about 72
  // degrees, that met none of the tests above.
  if (speed >= kBoomMinSpeed) {
    const Vector3f to_goal = unit_or_zero(vec::sub(Vector3f{0.0f, opponent_goal_line, 0.0f}, p));
    if (vec::dot(to_goal, unit_or_zero(v)) >= kBoomMinAlignment) return TouchAction::Boom;
  }
  return std::nullopt;
}

template <>
std::unique_ptr<AnalysisNode> make_provider_node<TouchCalculator>() {
  // The caller receives ownership of a fresh calculator with no events and no open follow-ups.
  return std::make_unique<TouchCalculator>();
}

}  // namespace lumen_tally
