// The "pass" node: the last attributed touch of the current stretch of play,
// compared with every new touch in pass order; a different teammate within
// the window, after enough ball travel, completes a pass.

#include "stats/calculators/pass.hpp"

#include <algorithm>
#include <memory>
#include <utility>

#include "domain/vector_math.hpp"
#include "lumen_tally/stats/analysis_context.hpp"
#include "stats/calculators/backboard_bounce.hpp"
#include "stats/calculators/fifty_fifty_state.hpp"
#include "stats/calculators/live_play.hpp"
#include "stats/calculators/touch_geometry.hpp"
#include "stats/calculators/touch_state.hpp"
#include "lumen_tally/stats/float_order.hpp"
#include "stats/frame_input/ball_frame_state.hpp"
#include "lumen_tally/stats/frame_input/frame_info.hpp"
#include "stats/node_inputs.hpp"
#include "stats/analysis_graph/node_output.hpp"

namespace lumen_tally {

std::string_view pass_kind_text(PassKind kind) noexcept {
  switch (kind) {
    case PassKind::Direct: return "direct";
    case PassKind::Backboard: return "backboard";
    case PassKind::FiftyFifty: return "fifty_fifty";
    case PassKind::FiftyFiftyBackboard: return "fifty_fifty_backboard";
  }
  // Reached only by a value outside the enumerators.
  return "direct";
}

PassKind pass_kind_of(bool backboard, bool fifty_fifty) noexcept {
  if (fifty_fifty) return backboard ? PassKind::FiftyFiftyBackboard : PassKind::FiftyFifty;
  return backboard ? PassKind::Backboard : PassKind::Direct;
}

// Sorts pointers instead of copying records. They point into the caller's span and are valid only
// as long as its storage.
std::vector<const TouchRecord*> touches_in_pass_order(std::span<const TouchRecord> touches) {
  std::vector<const TouchRecord*> ordered;
  ordered.reserve(touches.size());
  for (const TouchRecord& touch : touches) ordered.push_back(&touch);
  std::stable_sort(ordered.begin(), ordered.end(), [](const TouchRecord* a, const TouchRecord* b) {
    if (a->frame != b->frame) return a->frame < b->frame;
    // Integer keys keep the comparison a strict weak ordering even for NaN times, which
    // std::stable_sort requires and a plain float comparison would break.
    const std::int32_t ka = f32_total_order_key(a->time);
    const std::int32_t kb = f32_total_order_key(b->time);
    if (ka != kb) return ka < kb;
    return touch_record_order(*a, *b) > 0;
  });
  return ordered;
}

// Both ends of the window are inclusive. The toucher is compared only with the contest player of
// the touch's own team, and a touch or side without a player gives false.
bool touch_in_fifty_fifty(const TouchRecord& touch, const FiftyFiftyEvent& contest) noexcept {
  if (!(contest.start_time <= touch.time && touch.time <= contest.resolve_time)) return false;
  if (!touch.player) return false;
  const std::optional<trovine::PlayerId>& own = touch.is_team_0 ? contest.team_zero_player : contest.team_one_player;
  return own.has_value() && *own == *touch.player;
}

namespace {

using PassInputs = NodeInputs<FrameInfo, BallFrameState, TouchState, BackboardBounceState, FiftyFiftyState, LivePlayState>;

// Also checks the last resolved contest, so a touch evaluated after its contest has ended can
// still match it.
bool is_fifty_fifty_touch(const TouchRecord& touch, const FiftyFiftyState& state) noexcept {
  if (state.active_contest && touch_in_fifty_fifty(touch, *state.active_contest)) return true;
  return state.last_resolved && touch_in_fifty_fifty(touch, *state.last_resolved);
}

// Holds when the latest bounce belongs to the passer and lies between the two touches. With a pass
// at 10.0 and a reception at 11.5, a bounce at 10.8 counts and one at 9.9 does not.
bool backboard_behind(const BackboardBounceState& state, const PassLastTouch& passer, float receive_time) noexcept {
  if (!state.last_bounce) return false;
  const BackboardBounceEvent& bounce = *state.last_bounce;
  return bounce.player == passer.player && bounce.is_team_0 == passer.is_team_0 && passer.time <= bounce.time &&
         bounce.time <= receive_time;
}

}  // namespace

std::span<const NodeOutput> PassCalculator::outputs() const {
  static const std::array kOutputs{
      node_output("pass", "PassNode", "PassCalculator", EventStreamDeclaration{0, 0.0f, "pass"}, "pass")};
  return kOutputs;
}

std::vector<NodeDependency> PassCalculator::dependencies() const { return PassInputs::dependencies(); }

Status PassCalculator::evaluate(const AnalysisContext& context) {
  Result<PassInputs::Values> inputs = PassInputs::read(context, input_hints_);
  if (!inputs) return fail(std::move(inputs.error()));
  const auto& [info, ball, touches, backboard, fifty_fifty, live_play] = *inputs;
  update_frame(info, ball, touches, backboard, fifty_fifty, live_play);
  return {};
}

void PassCalculator::update_frame(const FrameInfo& info, const BallFrameState& ball, const TouchState& touches,
                                  const BackboardBounceState& backboard, const FiftyFiftyState& fifty_fifty,
                                  const LivePlayState& live_play) {
  // Forgetting the touch here keeps a pass from spanning a stop in play.
  if (!live_play.is_live_play) {
    last_touch.reset();
    return;
  }
  // Without a ball the frame's touches are ignored, but the remembered touch survives for later
  // frames.
  if (!ball.ball) return;
  // One location serves every touch of the frame. Two touches evaluated in the same frame are thus
  // 0 apart and cannot form a pass with each other.
  const trovine::Vector3f ball_location = ball.ball->location;
  for (const TouchRecord* touch : touches_in_pass_order(touches.touches)) {
    // A touch by an unknown player breaks the chain, since the ball no longer comes straight from
    // the remembered player.
    if (!touch->player) {
      last_touch.reset();
      continue;
    }
    // A touch by the same player or an opponent completes nothing, yet it still replaces
    // last_touch below.
    if (last_touch && !(last_touch->player == *touch->player) && last_touch->is_team_0 == touch->is_team_0) {
      const float gap = touch->time - last_touch->time;
      // The lower bound refuses a touch timed before the remembered one, and a NaN gap fails as
      // well.
      if (gap >= 0.0f && gap <= kPassWindowSeconds) {
        const float travel = vec::distance(ball_location, last_touch->ball_location);
        if (travel >= kPassMinTravel) {
          // Team 0 attacks towards positive y, so the sign flips for the other team: a ball going
          // from y = 1000 to y = -500 advances 1500 for team 1 and -1500 for team 0.
          const float dy = ball_location.y - last_touch->ball_location.y;
          PassEvent event;
          event.time = touch->time;
          event.frame = touch->frame;
          event.sample_time = info.time;
          event.sample_frame = info.frame_number;
          event.passer = last_touch->player;
          event.passer_position = last_touch->player_position;
          event.receiver = *touch->player;
          event.receiver_position = touch->player_position;
          event.is_team_0 = touch->is_team_0;
          event.start_time = last_touch->time;
          event.start_frame = last_touch->frame;
          event.duration = touch->time - last_touch->time;
          event.ball_travel_distance = travel;
          event.ball_advance_distance = touch->is_team_0 ? dy : -dy;
          // The fifty-fifty flag comes from the passer's touch, not the receiver's.
          event.pass_kind =
              pass_kind_of(backboard_behind(backboard, *last_touch, touch->time), last_touch->fifty_fifty_touch);
          events.push_back(std::move(event));
        }
      }
    }
    // Done after the comparison and for each attributed touch, so a receiver becomes the next
    // possible passer: A to B to C can give two passes. The fifty-fifty check is made now because
    // the contest state may have moved on by the time of the reception.
    last_touch = PassLastTouch{*touch->player,    touch->player_position, touch->frame,
                               touch->time,       ball_location,          touch->is_team_0,
                               is_fifty_fifty_touch(*touch, fifty_fifty)};
  }
}

template <>
std::unique_ptr<AnalysisNode> make_provider_node<PassCalculator>() {
  return std::make_unique<PassCalculator>();
}

}  // namespace lumen_tally
