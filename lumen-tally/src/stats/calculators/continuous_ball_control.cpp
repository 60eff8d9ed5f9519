// The "continuous_ball_control" node: roof and hood carries. Each frame in
// which the last toucher, off the walls, has the ball on the car (the flick's
// setup box) extends that player's control span; any other frame closes it, and a closed span of at
// least kBallCarryMinSeconds becomes a finished carry.

#include "stats/calculators/continuous_ball_control.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "domain/vector_math.hpp"
#include "lumen_tally/stats/analysis_context.hpp"
#include "lumen_tally/stats/analysis_node.hpp"
#include "stats/calculators/ball_on_car.hpp"
#include "stats/calculators/live_play.hpp"
#include "stats/calculators/touch_geometry.hpp"
#include "stats/calculators/touch_state.hpp"
#include "stats/frame_input/ball_frame_state.hpp"
#include "lumen_tally/stats/frame_input/frame_info.hpp"
#include "lumen_tally/stats/frame_input/player_frame_state.hpp"
#include "stats/node_inputs.hpp"

namespace lumen_tally {

namespace {

using trovine::Vector3f;

// Turns the per-frame state of ball, players and last toucher into finished carries. On each frame
// find_candidate decides whether the last toucher is carrying the ball; carry then opens or
// extends the one active span, and close_span ends it when no candidate is found. Gaps and speed
// are summed weighted by dt, so close_span can divide by the duration for time averages. Frames
// must arrive in playing order, and finish must follow the last one, or a carry still open at the
// end would not be stored.
struct CarryCandidate {
  const PlayerFrame* player = nullptr;
  float horizontal_gap = 0;
  float vertical_gap = 0;
  float speed = 0;
  std::uint32_t touches = 0;
};

// Ignores z, so a height difference between the start and end of a carry adds nothing to its
// straight-line distance.
float horizontal_distance(const Vector3f& a, const Vector3f& b) {
  const float dx = a.x - b.x;
  const float dy = a.y - b.y;
  return std::sqrt(dx * dx + dy * dy);
}

class ContinuousBallControlNode final : public MemberStateNode<ContinuousBallControlState> {
 public:
  using Inputs = NodeInputs<FrameInfo, BallFrameState, PlayerFrameState, TouchState, LivePlayState>;

  std::vector<NodeDependency> dependencies() const override { return Inputs::dependencies(); }

  Status evaluate(const AnalysisContext& context) override {
    Result<Inputs::Values> inputs = Inputs::read(context, input_hints_);
    // A failed read returns before the state is touched, so an open span stays as it was.
    if (!inputs) return fail(std::move(inputs.error()));
    const auto& [info, ball, players, touch, live] = *inputs;
    // Written as a negation so that a NaN dt also lands here, as well as zero and negative ones.
    // Such a frame would add no usable time to the weighted sums, so it ends the span.
    if (!(info.dt > 0)) {
      close_span();
      return {};
    }
    const std::optional<CarryCandidate> candidate = find_candidate(ball.ball, players, touch, live.is_live_play);
    if (!candidate) {
      close_span();
    } else {
      carry(info, *candidate);
    }
    return {};
  }

  // A carry that lasts until the final frame has no later frame to close it, so it is closed here
  // under the same minimum duration.
  Status finish(const AnalysisContext&) override {
    close_span();
    return {};
  }

 private:
  static std::optional<CarryCandidate> find_candidate(const std::optional<trovine::RigidBody>& ball,
                                                      const PlayerFrameState& players, const TouchState& touch,
                                                      bool live) {
    // Without live play, a ball or a known last toucher there is nobody to test, and the empty
    // result makes evaluate close the span.
    if (!live || !ball || !touch.last_touch_player) return std::nullopt;
    const trovine::PlayerId& carrier = *touch.last_touch_player;
    const PlayerFrame* player = nullptr;
    for (const PlayerFrame& p : players.players) {
      if (p.player_id == carrier) {
        player = &p;
        break;
      }
    }
    // A carrier who is missing from this frame's players, or listed without a rigid body, also
    // breaks the carry; the span does not bridge such gaps.
    if (!player || !player->rigid_body) return std::nullopt;
    if (car_is_on_wall(player->rigid_body->location)) return std::nullopt;
    // A dribbled ball rides the hood as often as the roof, a little ahead of
    // the car's centre; the flick's setup box holds both.
    const std::optional<BallOnCarGaps> gaps = ball_on_car(ball->location, *player->rigid_body);
    // Both limits are inclusive, and the negated form also rejects NaN heights. A ball at z 500
    // with a vertical gap of 150 passes, while one at z 610 fails whatever its gap.
    if (!gaps || !(ball->location.z <= kBallCarryMaxBallHeight && gaps->vertical <= kBallCarryMaxVerticalGap)) {
      return std::nullopt;
    }
    CarryCandidate c{player, gaps->horizontal, gaps->vertical, 0, 0};
    // Without a velocity the speed stays 0, yet the frame's dt still counts in the duration, so it
    // lowers the average speed.
    if (player->rigid_body->linear_velocity) c.speed = vec::length(*player->rigid_body->linear_velocity);
    // Counts just the carrier's own touches in this frame; a record of another player adds
    // nothing.
    for (const TouchRecord& t : touch.touches) {
      if (t.player == carrier) ++c.touches;
    }
    return c;
  }

  void carry(const FrameInfo& info, const CarryCandidate& c) {
    const Vector3f& car = c.player->rigid_body->location;
    const float dt = info.dt;
    std::optional<BallControlSpan>& span = state_.active_span;
    // The span grows only for the same player. A new carrier falls through to close_span below, so
    // two players' frames are never joined.
    if (span && span->player == c.player->player_id) {
      // The path is measured along the car, not the ball, and must be added before end_position is
      // overwritten, or each step would be 0.
      span->path_distance += vec::distance(span->end_position, car);
      span->end_position = car;
      span->end_time = info.time;
      span->end_frame = info.frame_number;
      span->duration += dt;
      // Weighting by dt keeps uneven frame lengths fair: a gap of 40 for 0.5 s and 60 for 1.0 s
      // sums to 80, which over 1.5 s averages about 53.3.
      span->horizontal_gap_sum += c.horizontal_gap * dt;
      span->vertical_gap_sum += c.vertical_gap * dt;
      span->speed_sum += c.speed * dt;
      span->touch_count += c.touches;
      return;
    }
    close_span();
    BallControlSpan opened;
    opened.player = c.player->player_id;
    // The qualifying dt covers the time since the previous frame, so the span starts there: frame
    // 101 at 10.0 s with a dt of 0.05 gives start frame 100 and start time 9.95. The guard keeps
    // the unsigned frame number from wrapping at 0.
    opened.start_frame = info.frame_number > 0 ? info.frame_number - 1 : 0;
    opened.end_frame = info.frame_number;
    opened.start_time = std::max(info.time - dt, 0.0f);
    opened.end_time = info.time;
    opened.start_position = car;
    opened.end_position = car;
    opened.duration = dt;
    opened.horizontal_gap_sum = c.horizontal_gap * dt;
    opened.vertical_gap_sum = c.vertical_gap * dt;
    opened.speed_sum = c.speed * dt;
    opened.touch_count = c.touches;
    opened.is_team_0 = c.player->is_team_0;
    span = std::move(opened);
  }

  // Harmless when no span is open, so callers need not check first. A span that is too short is
  // discarded, but the state is cleared either way.
  void close_span() {
    std::optional<BallControlSpan>& span = state_.active_span;
    if (!span) return;
    // The duration is at least kBallCarryMinSeconds inside this branch, so the averages below
    // never divide by zero.
    if (span->duration >= kBallCarryMinSeconds) {
      BallCarryEvent e;
      // Moving the player out is fine because the span is reset before anything reads it again.
      e.player_id = std::move(span->player);
      e.is_team_0 = span->is_team_0;
      e.kind = BallCarryKind::Carry;
      e.start_position = span->start_position;
      e.end_position = span->end_position;
      e.start_frame = span->start_frame;
      e.end_frame = span->end_frame;
      e.start_time = span->start_time;
      e.end_time = span->end_time;
      e.duration = span->duration;
      e.straight_line_distance = horizontal_distance(span->start_position, span->end_position);
      e.path_distance = span->path_distance;
      e.average_horizontal_gap = span->horizontal_gap_sum / span->duration;
      e.average_vertical_gap = span->vertical_gap_sum / span->duration;
      e.average_speed = span->speed_sum / span->duration;
      e.touch_count = span->touch_count;
      e.air_touch_count = span->air_touch_count;
      state_.spans.push_back(std::move(e));
    }
    span.reset();
  }
};

}  // namespace

template <>
std::unique_ptr<AnalysisNode> make_provider_node<ContinuousBallControlState>() {
  return std::make_unique<ContinuousBallControlNode>();
}

}  // namespace lumen_tally
