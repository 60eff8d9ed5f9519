// The "dodge_reset" node: refreshes classified on or off the ball, the
// pending-reset ledger with its seven outcomes, the use check, and resets
// inferred from touches when the replay has no refresh counter.

#include "stats/calculators/dodge_reset.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

#include "domain/vector_math.hpp"
#include "lumen_tally/stats/analysis_context.hpp"
#include "stats/calculators/live_play.hpp"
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

namespace {

using DodgeResetInputs = NodeInputs<FrameInfo, BallFrameState, PlayerFrameState, FrameEventsState, TouchState, LivePlayState>;

using trovine::PlayerId;
using trovine::Vector3f;

// A player without a car entry in this frame counts as not dodging.
bool car_dodge_active(const PlayerFrame* car) noexcept { return car != nullptr && car->dodge_active; }

// Both airborne, close together, and the ball under the car in its frame.
bool refresh_on_ball(const BallFrameState& ball, const PlayerFrame* car) noexcept {
  if (!ball.ball || car == nullptr || !car->rigid_body) return false;
  const Vector3f& b = ball.ball->location;
  const trovine::RigidBody& body = *car->rigid_body;
  // Written as negated comparisons so that a NaN height is rejected too.
  if (!(b.z >= kResetBallMinHeight) || !(body.location.z >= kResetCarMinHeight)) return false;
  const Vector3f offset = vec::sub(b, body.location);
  const float distance = vec::length(offset);
  if (!std::isfinite(distance) || !(distance <= kResetMaxDistance)) return false;
  // Turning the offset into the car's own axes makes "under" follow the car's roll: with a car
  // upside down and the ball 100 above it, the world offset is +100 in z but the local one is
  // -100, on the wheel side.
  const Vector3f local = rotate_by_inverse(car_rotation_or_identity(body.rotation), offset);
  return local.z <= kResetMaxLocalZ;
}

// A touch under the car that the replay's missing counter could not report.
bool touch_infers_reset(const TouchRecord& touch) noexcept {
  // The optional parts are tested here because the lines below dereference them. A touch made
  // while dodging never infers a reset.
  if (touch.dodge_active || !touch.contact_gap || !touch.player_position || !touch.local_ball_position) return false;
  if (!(*touch.contact_gap <= kResetInferredMaxGap)) return false;
  if (!(touch.player_position->z >= kResetCarMinHeight)) return false;
  const Vector3f& local = *touch.local_ball_position;
  return std::fabs(local.x) <= kResetInferredMaxLocalXY && std::fabs(local.y) <= kResetInferredMaxLocalXY &&
         local.z <= kResetInferredMaxLocalZ;
}

// Only the position falls back to the car's current location, and it stays absent when there is no
// body either. The dodge flag is the touch's own, even if the car's flag differs.
PendingResetTouch remembered_touch(const TouchRecord& touch, const PlayerFrame* car) {
  PendingResetTouch out;
  out.player_position = touch.player_position;
  if (!out.player_position && car != nullptr && car->rigid_body) out.player_position = car->rigid_body->location;
  out.frame = touch.frame;
  out.time = touch.time;
  out.is_team_0 = touch.is_team_0;
  out.dodge_active = touch.dodge_active;
  return out;
}

// The pointer leads into the map and dies with its entry, so a caller must copy the value before
// anything that can reach resolve, which erases entries.
template <class Map>
const typename Map::mapped_type* find_in(const Map& map, const PlayerId& player) noexcept {
  auto it = map.find(player);
  return it == map.end() ? nullptr : &it->second;
}

}  // namespace

std::string_view flip_reset_outcome_text(FlipResetOutcome outcome) noexcept {
  switch (outcome) {
    case FlipResetOutcome::Used: return "used";
    case FlipResetOutcome::Landed: return "landed";
    case FlipResetOutcome::Expired: return "expired";
    case FlipResetOutcome::Superseded: return "superseded";
    case FlipResetOutcome::PlayEnded: return "play_ended";
    case FlipResetOutcome::GoalScored: return "goal_scored";
    case FlipResetOutcome::ReplayEnded: return "replay_ended";
  }
  // Reached only by a value outside the enumerators, since each case above returns.
  return "unknown";
}

std::span<const NodeOutput> DodgeResetCalculator::outputs() const {
  static const std::array kOutputs{
      node_output("dodge_reset", "DodgeResetNode", "DodgeResetCalculator", EventStreamDeclaration{1, 0.0f, "dodge_reset"}, "dodge_reset"),
      node_output("dodge_reset", "DodgeResetNode", "DodgeResetCalculator", EventStreamDeclaration{0, 0.0f, "flip_reset"}, "flip_reset")};
  return kOutputs;
}

std::vector<NodeDependency> DodgeResetCalculator::dependencies() const { return DodgeResetInputs::dependencies(); }

Status DodgeResetCalculator::evaluate(const AnalysisContext& context) {
  return DodgeResetInputs::read(
      context, input_hints_,
      [this](const FrameInfo& info, const BallFrameState& ball, const PlayerFrameState& players,
             const FrameEventsState& events, const TouchState& touches, const LivePlayState& live_play) {
        update_frame(DodgeResetFrameInputs{info, ball, players, events, touches, live_play});
      });
}

Status DodgeResetCalculator::finish(const AnalysisContext&) {
  finish_replay();
  return {};
}

void DodgeResetCalculator::finish_replay() {
  // Resets still open are closed at the last frame processed. The zero pair is used only if no
  // frame was, and then update_frame has opened no reset.
  const auto [time, frame] = latest_frame.value_or(std::pair<float, std::uint64_t>{0.0f, 0});
  resolve_all(FlipResetOutcome::ReplayEnded, time, frame);
}

// There is at most one pending reset per player, because process_refreshes resolves the old one
// before opening another and process_touches opens one only when none is pending. The pointer
// leads into the vector, so resolve and open_reset invalidate it.
const PendingFlipReset* DodgeResetCalculator::pending_reset_of(const PlayerId& player) const noexcept {
  for (const PendingFlipReset& reset : pending_resets) {
    if (reset.player == player) return &reset;
  }
  return nullptr;
}

// The common exit for all outcomes: it takes the reset out of the pending list, forgets the
// player's dodge start and touch, writes the outcome back to the event that opened it and appends
// the resolved record. It does nothing for a player with no pending reset, so callers need not
// check first.
void DodgeResetCalculator::resolve(const PlayerId& player, FlipResetOutcome outcome, float time, std::uint64_t frame,
                                   std::optional<float> time_to_use) {
  auto it = std::find_if(pending_resets.begin(), pending_resets.end(),
                         [&](const PendingFlipReset& r) { return r.player == player; });
  if (it == pending_resets.end()) return;
  PendingFlipReset reset = std::move(*it);
  pending_resets.erase(it);
  recent_resets.emplace_back(reset.reset_frame, reset.reset_time);
  // A NaN time is kept out of latest_reset_time; once stored there, it would make each later
  // comparison false and the maximum would never move again.
  if (!std::isnan(reset.reset_time) && (!any_recent_reset || reset.reset_time > latest_reset_time)) {
    latest_reset_time = reset.reset_time;
    any_recent_reset = true;
  }
  dodge_start_since_reset.erase(reset.player);
  touch_since_reset.erase(reset.player);
  if (reset.event_index < dodge_reset_events.size()) {
    DodgeResetEvent& event = dodge_reset_events[reset.event_index];
    event.outcome = outcome;
    event.time_to_use = time_to_use;
    if (outcome == FlipResetOutcome::Used) event.used = true;
  }
  resolved_resets.push_back(ResolvedFlipReset{std::move(reset.player), time_to_use, frame, time, reset.reset_frame,
                                              reset.reset_time, reset.counter_value, reset.is_team_0, outcome});
}

// Each resolve removes the front entry, which ends the loop. Old entries of recent_resets are then
// dropped from the front, measured against the latest reset time and not the current time.
void DodgeResetCalculator::resolve_all(FlipResetOutcome outcome, float time, std::uint64_t frame) {
  while (!pending_resets.empty()) {
    // A copy, because resolve moves the entry out and erases it while still holding a reference to
    // its argument.
    const PlayerId player = pending_resets.front().player;
    resolve(player, outcome, time, frame, std::nullopt);
  }
  if (!any_recent_reset) return;
  while (!recent_resets.empty() && recent_resets.front().second < latest_reset_time - recent_reset_window) {
    recent_resets.pop_front();
  }
}

// Decides whether a touch uses the player's pending reset. The reference is the start of the
// dodge, or the touch's own time when no start is known. True means that the reset was resolved,
// as used or as expired; false means that it is still pending or that there was none.
bool DodgeResetCalculator::check_use(const PlayerId& player, const PendingResetTouch& touch, float reference) {
  const PendingFlipReset* reset = pending_reset_of(player);
  if (reset == nullptr) return false;
  const float r = reset->reset_time;
  if (!touch.dodge_active && reference - r < kResetContactWindow && touch.time - r < kResetContactWindow) {
    return false;  // the contact that gave the reset
  }
  // The window is measured to the reference and not to the touch, so a dodge begun in time still
  // counts when the ball is reached later.
  if (reference - r > kResetUseWindow) {
    resolve(player, FlipResetOutcome::Expired, touch.time, touch.frame, std::nullopt);
    return true;
  }
  // A touch older than the reset cannot have used it, and the reset stays pending.
  if (touch.time - r < 0.0f) return false;
  const float since = touch.time - r;
  // Built before the call to resolve, which erases the entry that reset points to.
  flip_reset_events.push_back(FlipResetEvent{touch.time, touch.frame, r, reset->reset_frame, player,
                                             touch.player_position, touch.is_team_0, reset->counter_value, since});
  resolve(player, FlipResetOutcome::Used, touch.time, touch.frame, since);
  return true;
}

// A touch belongs to a dodge if it comes within kResetDodgeToTouch of its start, or soon after the
// last frame on which the dodge was still active. With a start at 10.0, last activity at 10.6 and
// a touch at 10.7, the second test measures 0.1 and not 0.7. A touch before the start fails both.
bool DodgeResetCalculator::counts_after_dodge(const PlayerFrameState& players, const PlayerId& player,
                                              float touch_time, float dodge_start) const {
  if (dodge_start <= touch_time && touch_time <= dodge_start + kResetDodgeToTouch) return true;
  const std::uint32_t slot = players.find_slot(player);
  if (slot >= last_dodge_active_time.size() || !last_dodge_active_time[slot]) return false;
  const float last_active = *last_dodge_active_time[slot];
  return last_active >= dodge_start && touch_time >= dodge_start &&
         touch_time - last_active <= kResetDodgeActiveToTouch;
}

// The player must have no pending reset here. The two maps are cleared again because resolve
// leaves them alone when nothing was pending, while process_refreshes may have just stored a
// touch; an old dodge or touch must not be credited to the new reset.
void DodgeResetCalculator::open_reset(PendingFlipReset reset) {
  dodge_start_since_reset.erase(reset.player);
  touch_since_reset.erase(reset.player);
  pending_resets.push_back(std::move(reset));
}

// Every refresh becomes an event, but only one on the ball opens a pending reset. The flags in
// consumed share the indices of the frame's touches.
void DodgeResetCalculator::process_refreshes(const DodgeResetFrameInputs& in, std::vector<bool>& consumed) {
  for (const DodgeRefreshRecord& record : in.events.dodge_refreshes) {
    const PlayerFrame* car = find_player_frame(in.players, record.player);
    DodgeResetEvent event;
    event.time = record.time;
    event.frame = record.frame;
    event.player = record.player;
    event.player_position = record.player_position;
    event.is_team_0 = record.is_team_0;
    event.counter_value = record.counter_value;
    event.on_ball = refresh_on_ball(in.ball, car);
    if (event.on_ball) {
      // The same frame's touches of the player may use the previous reset.
      for (std::size_t i = 0; i < in.touches.touches.size(); ++i) {
        const TouchRecord& touch = in.touches.touches[i];
        // A touch with no player differs from any record.player and is skipped here as well.
        if (touch.player != record.player || touch.frame != record.frame ||
            !(std::fabs(touch.time - record.time) <= kResetSameTime)) {
          continue;
        }
        // Looked up anew for each touch, since check_use may have resolved the reset and erased
        // the entry.
        const float* dodge_start = find_in(dodge_start_since_reset, record.player);
        bool counts = touch.dodge_active || car_dodge_active(car);
        if (!counts && dodge_start != nullptr) counts = counts_after_dodge(in.players, record.player, touch.time, *dodge_start);
        if (!counts) continue;
        const float reference = dodge_start != nullptr ? *dodge_start : touch.time;
        const PendingResetTouch remembered = remembered_touch(touch, car);
        touch_since_reset.insert_or_assign(record.player, remembered);
        // A consumed touch is skipped by process_touches, so it cannot also be set against the
        // reset opened below.
        if (check_use(record.player, remembered, reference)) consumed[i] = true;
      }
      // Does nothing if a touch above already used up or expired the old reset.
      resolve(record.player, FlipResetOutcome::Superseded, record.time, record.frame, std::nullopt);
      // The event is appended just after this, so the current size is its index: with 4 events
      // stored, the reset keeps 4 and resolve later finds its event there.
      open_reset(PendingFlipReset{record.player, record.player_position, record.frame, record.time,
                                  record.counter_value, record.is_team_0, dodge_reset_events.size()});
    }
    dodge_reset_events.push_back(std::move(event));
  }
}

void DodgeResetCalculator::process_touches(const DodgeResetFrameInputs& in, const std::vector<bool>& consumed) {
  for (std::size_t i = 0; i < in.touches.touches.size(); ++i) {
    const TouchRecord& touch = in.touches.touches[i];
    if (!touch.player || consumed[i]) continue;
    const PlayerId& player = *touch.player;
    const PlayerFrame* car = find_player_frame(in.players, player);
    // Inference is only for replays without the counter, and a player with a reset already pending
    // gets no second one. The counter value is then 0, and on_ball is set directly because
    // touch_infers_reset has checked the geometry.
    if (!in.events.dodge_refresh_counter_available && pending_reset_of(player) == nullptr &&
        touch_infers_reset(touch)) {
      open_reset(PendingFlipReset{player, touch.player_position, touch.frame, touch.time, 0, touch.is_team_0,
                                  dodge_reset_events.size()});
      DodgeResetEvent event;
      event.time = touch.time;
      event.frame = touch.frame;
      event.player = player;
      event.player_position = touch.player_position;
      event.is_team_0 = touch.is_team_0;
      event.counter_value = 0;
      event.on_ball = true;
      dodge_reset_events.push_back(std::move(event));
    }
    // Looked up again because a reset may just have been opened. The touch that opened it is
    // remembered but not counted as its use: it was not made while dodging, and open_reset has
    // cleared the dodge start.
    const PendingFlipReset* reset = pending_reset_of(player);
    if (reset == nullptr) continue;
    const PendingResetTouch remembered = remembered_touch(touch, car);
    touch_since_reset.insert_or_assign(player, remembered);
    if (const float* dodge_start = find_in(dodge_start_since_reset, player)) {
      const float d = *dodge_start;
      if (remembered.dodge_active || counts_after_dodge(in.players, player, touch.time, d)) check_use(player, remembered, d);
    } else if (remembered.dodge_active && car_dodge_active(car) && touch.frame == reset->reset_frame &&
               std::fabs(touch.time - reset->reset_time) <= kResetSameTime) {
      // A dodge already running when the reset opened has no recorded start, as starts are stored
      // only for players with a pending reset. The touch on the reset's own frame then serves as
      // its own reference.
      check_use(player, remembered, touch.time);
    }
  }
}

// The order matters. Goals and the end of play close resets first, dodge starts are recorded
// before the touches that depend on them, and landing comes last so that a touch on the landing
// frame can still count as a use.
void DodgeResetCalculator::update_frame(const DodgeResetFrameInputs& in) {
  const float t = in.info.time;
  const std::uint64_t frame = in.info.frame_number;
  latest_frame = std::pair<float, std::uint64_t>{t, frame};
  // Goals and the end of play cut every pending reset off.
  if (!in.events.goals.empty()) resolve_all(FlipResetOutcome::GoalScored, t, frame);
  const bool live = in.live_play.is_live_play;
  // Acts on the frame where live play stops, not on each stopped frame after it. Goals are handled
  // earlier, so a reset cut off by both in one frame is marked as a goal.
  if (!live && previous_live_play != false) resolve_all(FlipResetOutcome::PlayEnded, t, frame);
  previous_live_play = live;

  // Dodge starts of players with a pending reset; each checks the touch
  // remembered since the reset.
  std::vector<PlayerId> started;
  if (last_dodge_active_time.size() < in.players.slot_count()) last_dodge_active_time.resize(in.players.slot_count());
  previous_dodge_active.fit(in.players);
  for (const PlayerFrame& player : in.players.players) {
    // Refreshed on every frame of the dodge, so that counts_after_dodge can measure from its last
    // active frame.
    if (player.dodge_active) last_dodge_active_time[player.slot] = t;
    if (!previous_dodge_active.rising(player) || pending_reset_of(player.player_id) == nullptr) continue;
    dodge_start_since_reset.insert_or_assign(player.player_id, t);
    started.push_back(player.player_id);
  }
  for (const PlayerId& player : started) {
    const PendingResetTouch* touch = find_in(touch_since_reset, player);
    if (touch == nullptr || !(t - touch->time <= kResetTouchBeforeDodge)) continue;
    // Copied because resolve erases the map entry while check_use still holds a reference to the
    // touch.
    const PendingResetTouch copy = *touch;
    check_use(player, copy, t);
  }

  std::vector<bool> consumed(in.touches.touches.size(), false);
  // Refreshes go first: they match this frame's touches with the previous reset and flag those
  // that settled it, before process_touches handles the rest.
  process_refreshes(in, consumed);
  process_touches(in, consumed);

  // Landing ends the reset.
  if (pending_resets.empty()) return;
  // Walks the players and not pending_resets, because resolve erases from that list.
  for (const PlayerFrame& player : in.players.players) {
    // Height alone decides, so a car resting on a wall above kResetLandedHeight keeps its reset. A
    // player without a body, or with a NaN height, is not taken as landed.
    if (!player.rigid_body || !(player.rigid_body->location.z <= kResetLandedHeight)) continue;
    if (pending_reset_of(player.player_id) != nullptr) {
      resolve(player.player_id, FlipResetOutcome::Landed, t, frame, std::nullopt);
    }
  }
}

template <>
std::unique_ptr<AnalysisNode> make_provider_node<DodgeResetCalculator>() {
  return std::make_unique<DodgeResetCalculator>();
}

}  // namespace lumen_tally
