// The "controlled_play" node: the same-player touch chain, its close time and
// forward ball advance, and the qualification rule.

#include "stats/calculators/controlled_play.hpp"

#include <cmath>
#include <memory>
#include <utility>

#include "lumen_tally/processor/touch_record.hpp"
#include "lumen_tally/stats/analysis_context.hpp"
#include "stats/calculators/live_play.hpp"
#include "stats/calculators/touch_state.hpp"
#include "stats/frame_input/ball_frame_state.hpp"
#include "lumen_tally/stats/frame_input/frame_info.hpp"
#include "lumen_tally/stats/frame_input/player_frame_state.hpp"
#include "stats/node_inputs.hpp"
#include "stats/analysis_graph/node_output.hpp"

namespace lumen_tally {

namespace {

using ControlledPlayInputs = NodeInputs<FrameInfo, BallFrameState, PlayerFrameState, TouchState, LivePlayState>;

// Follows one candidate at a time, a chain of touches by a single player, and stores it as an
// event if it qualifies when it ends. Each live frame runs in a fixed order: time out the old
// chain, credit the frame's close time and ball advance to its owner, remember the ball position,
// then apply the touches. A touch therefore affects the crediting of later frames, not of its own.
// All endings go through finish_candidate, including the one at the end of the replay.
float non_negative(float value) noexcept { return value > 0.0f ? value : 0.0f; }

float distance(const trovine::Vector3f& a, const trovine::Vector3f& b) noexcept {
  const float dx = a.x - b.x;
  const float dy = a.y - b.y;
  const float dz = a.z - b.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Moves the end to (time, frame) unless that is earlier (times first).
void advance_end(ControlledPlayCandidate& candidate, float time, std::uint64_t frame) noexcept {
  // Equal times are decided by the frame number. The end never moves back, so a touch stamped
  // earlier than the current frame leaves the end that the frame has already set.
  const bool earlier = time < candidate.end_time || (time == candidate.end_time && frame < candidate.end_frame);
  if (earlier) return;
  candidate.end_time = time;
  candidate.end_frame = frame;
}

}  // namespace

// All four conditions must hold, and the limits are inclusive. Touches at 5.0 and 5.9 s fail even
// if the candidate ends at 7.0, because the touches themselves span just 0.9 s.
bool controlled_play_qualifies(const ControlledPlayCandidate& c) noexcept {
  return c.touch_count >= 2 && non_negative(c.end_time - c.start_time) >= 1.0f &&
         non_negative(c.last_touch_time - c.first_touch_time) >= 1.0f && c.close_duration >= 0.75f;
}

std::span<const NodeOutput> ControlledPlayCalculator::outputs() const {
  // Static storage keeps the array alive after the return, as the span handed out only points into
  // it.
  static const std::array kOutputs{
      node_output("controlled_play", "ControlledPlayNode", "ControlledPlayCalculator", EventStreamDeclaration{0, 0.0f, "controlled_play"}, "controlled_play")};
  return kOutputs;
}

std::vector<NodeDependency> ControlledPlayCalculator::dependencies() const { return ControlledPlayInputs::dependencies(); }

Status ControlledPlayCalculator::evaluate(const AnalysisContext& context) {
  Result<ControlledPlayInputs::Values> inputs = ControlledPlayInputs::read(context, input_hints_);
  if (!inputs) return fail(std::move(inputs.error()));
  const auto& [info, ball, players, touch, live] = *inputs;
  update_frame(info, ball, players, touch.touches, live.is_live_play);
  return {};
}

void ControlledPlayCalculator::finish_candidate() {
  if (!candidate) return;
  if (controlled_play_qualifies(*candidate)) {
    // The duration is filled in here, before the move, since an open candidate carries none.
    candidate->duration = non_negative(candidate->end_time - candidate->start_time);
    events.push_back(std::move(*candidate));
  }
  // Needed after the move as well: a moved-from optional value still counts as present and would
  // be taken for an open chain.
  candidate.reset();
}

void ControlledPlayCalculator::update_frame(const FrameInfo& info, const BallFrameState& ball,
                                            const PlayerFrameState& players, std::span<const TouchRecord> touches,
                                            bool live) {
  // Gives no position when the ball is absent, so the first frame after such a gap has nothing to
  // measure a step from and adds no advance.
  const auto ball_position = [&]() -> std::optional<std::array<float, 3>> {
    if (!ball.ball) return std::nullopt;
    const trovine::Vector3f& at = ball.ball->location;
    return std::array<float, 3>{at.x, at.y, at.z};
  };
  // Touches in a frame without live play are ignored, so they cannot open a chain.
  if (!live) {
    finish_candidate();
    last_ball_position = ball_position();
    return;
  }
  // Runs before the touches are read, so a late touch by the same player starts a new chain. With
  // the last touch at 10.0, a frame at 12.5 keeps the candidate and one at 12.6 closes it.
  if (candidate && info.time - candidate->last_touch_time > kControlledPlayTimeout) finish_candidate();
  if (candidate && ball.ball) {
    const trovine::Vector3f& at = ball.ball->location;
    for (const PlayerFrame& player : players.players) {
      if (player.player_id != candidate->player_id) continue;
      // The distance is three-dimensional and the reach inclusive. An owner without a rigid body
      // earns no close time in this frame, but the chain goes on.
      if (player.rigid_body && distance(player.rigid_body->location, at) <= kControlledPlayReach) {
        candidate->close_duration += non_negative(info.dt);
      }
      break;
    }
    if (last_ball_position) {
      const float step = at.y - (*last_ball_position)[1];
      // Forward is +y for team zero and −y for the other team, and steps backwards count as 0
      // instead of being subtracted: 100 forward, 40 back and 30 forward give 130.
      candidate->total_advance_distance += non_negative(candidate->is_team_0 ? step : -step);
    }
    // Any live frame with a ball extends the end, so a sequence can end later than its last touch.
    advance_end(*candidate, info.time, info.frame_number);
  }
  // Must follow the advance step, which needs the previous frame's position.
  last_ball_position = ball_position();
  for (const TouchRecord& touch : touches) {
    if (!touch.player) continue;
    if (candidate && candidate->player_id == *touch.player) {
      // Spacing is measured from the last counted touch, and a skipped one does not move that
      // mark. Touches at 10.00, 10.10 and 10.15 count as two: the second is 0.10 s after the
      // first, the third 0.15 s.
      if (touch.time - candidate->last_touch_time >= kControlledPlayTouchSpacing) {
        candidate->touch_count += 1;
        candidate->last_touch_frame = touch.frame;
        candidate->last_touch_time = touch.time;
        advance_end(*candidate, touch.time, touch.frame);
      }
      continue;
    }
    // Someone else's touch ends the old chain before the new one opens; with no candidate this
    // call does nothing.
    finish_candidate();
    ControlledPlayCandidate next;
    next.player_id = *touch.player;
    next.is_team_0 = touch.is_team_0;
    next.start_frame = next.end_frame = next.first_touch_frame = next.last_touch_frame = touch.frame;
    next.start_time = next.end_time = next.first_touch_time = next.last_touch_time = touch.time;
    next.touch_count = 1;
    candidate = std::move(next);
  }
}

// Without this the chain still open at the last frame would be lost.
Status ControlledPlayCalculator::finish(const AnalysisContext&) {
  finish_candidate();
  return {};
}

template <>
std::unique_ptr<AnalysisNode> make_provider_node<ControlledPlayCalculator>() {
  return std::make_unique<ControlledPlayCalculator>();
}

}  // namespace lumen_tally
