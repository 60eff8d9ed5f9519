// The "territorial_pressure" node: candidates, sessions and their relief.

#include "stats/calculators/territorial_pressure.hpp"

#include <memory>
#include <utility>

#include "lumen_tally/stats/analysis_context.hpp"
#include "stats/calculators/live_play.hpp"
#include "stats/calculators/possession_state.hpp"
#include "stats/frame_input/ball_frame_state.hpp"
#include "lumen_tally/stats/frame_input/frame_info.hpp"
#include "stats/node_inputs.hpp"
#include "stats/analysis_graph/node_output.hpp"

namespace lumen_tally {

namespace {
using TerritorialPressureInputs = NodeInputs<FrameInfo, BallFrameState, PossessionState, LivePlayState>;
}  // namespace

std::string_view pressure_end_reason_text(PressureEndReason reason) noexcept {
  switch (reason) {
    case PressureEndReason::Relieved: return "relieved";
    case PressureEndReason::Stoppage: return "stoppage";
    case PressureEndReason::BallMissing: return "ball_missing";
    case PressureEndReason::ReplayEnd: return "replay_end";
  }
  // A value outside the four enumerators leaves the switch without a match and still gets a valid
  // string.
  return "relieved";
}

std::span<const NodeOutput> TerritorialPressureCalculator::outputs() const {
  // The array is static because the returned span only points at it and must stay valid after the
  // call.
  static const std::array kOutputs{
      node_output("territorial_pressure", "TerritorialPressureNode", "TerritorialPressureCalculator", EventStreamDeclaration{0, 0.0f, "territorial_pressure"}, "territorial_pressure")};
  return kOutputs;
}

std::vector<NodeDependency> TerritorialPressureCalculator::dependencies() const { return TerritorialPressureInputs::dependencies(); }

// Turns the frame's inputs into one update_frame call. A failed read returns first, so the
// candidate, the session and last_frame stay as the frame before left them.
Status TerritorialPressureCalculator::evaluate(const AnalysisContext& context) {
  Result<TerritorialPressureInputs::Values> inputs = TerritorialPressureInputs::read(context, input_hints_);
  if (!inputs) return fail(std::move(inputs.error()));
  const auto& [info, ball, possession, live] = *inputs;
  std::optional<float> ball_y;
  if (ball.ball) ball_y = ball.ball->location.y;
  update_frame(info.frame_number, info.time, info.dt, live.is_live_play, ball_y, possession.previous_team_is_team_0);
  return {};
}

// Moves the running session into sessions with the given end. Without a running session it does
// nothing, so callers need not check first. The reset has to come after the push, because s refers
// into active_session.
void TerritorialPressureCalculator::end_session(PressureEndReason reason, std::uint64_t frame, float time) {
  if (!active_session) return;
  const ActivePressureSession& s = *active_session;
  sessions.push_back(TerritorialPressureSession{s.start_time, s.start_frame, time, frame, s.team_is_team_0,
                                                s.duration, s.offensive_half_time, s.offensive_third_time, reason});
  active_session.reset();
}

void TerritorialPressureCalculator::update_frame(std::uint64_t frame, float time, float dt, bool live,
                                                 std::optional<float> ball_y,
                                                 std::optional<bool> possession_before) {
  // Recorded before the early returns, so frames without play or ball also count as seen and
  // finish has the newest frame to close on.
  last_frame = PressureFrameSeen{frame, time};
  // Tested before the ball, so a dead frame that also lacks a ball ends the session as Stoppage,
  // not BallMissing.
  if (!live) {
    candidate.reset();
    end_session(PressureEndReason::Stoppage, frame, time);
    return;
  }
  if (!ball_y) {
    candidate.reset();
    end_session(PressureEndReason::BallMissing, frame, time);
    return;
  }
  const float y = *ball_y;
  if (!active_session) {
    bool team_zero = false;
    float forward = 0.0f;
    // Both comparisons are strict: with a margin of 200, a ball at y 200 or -200 is in neither
    // zone.
    if (y > pressure_zone_margin) {
      team_zero = true;
      forward = y;
    } else if (y < -pressure_zone_margin) {
      forward = -y;
    } else {
      // One frame between the zones discards the whole candidate, which is what makes the
      // qualifying stretch unbroken.
      candidate.reset();
      return;
    }
    const float half = forward > 0.0f ? dt : 0.0f;
    const float third = forward > kPressureOffensiveThird ? dt : 0.0f;
    // A ball that jumps straight from one zone to the other fails the team test, and the new
    // candidate replaces the old one, starting with this frame's dt already counted.
    if (candidate && candidate->team_is_team_0 == team_zero) {
      candidate->duration += dt;
      candidate->offensive_half_time += half;
      candidate->offensive_third_time += third;
    } else {
      candidate = PressureCandidate{frame, time, dt, half, third, team_zero};
    }
    // With dt 0.25, a ball at y 1000 qualifies on the 8th frame (2.0 s), while one at y 2500
    // qualifies on the 3rd (0.75 s in the third).
    if (candidate->duration >= min_candidate_time || candidate->offensive_third_time >= min_candidate_third_time) {
      const PressureCandidate& c = *candidate;
      // The session takes over the candidate's start and totals, so it begins where the stretch
      // began and not at the frame that qualified it. Both relief timers start at zero.
      active_session = ActivePressureSession{c.start_frame, c.start_time, c.duration, c.offensive_half_time,
                                             c.offensive_third_time, 0.0f, 0.0f, c.team_is_team_0};
      candidate.reset();
    }
    return;
  }
  ActivePressureSession& s = *active_session;
  const float forward = s.team_is_team_0 ? y : -y;
  s.duration += dt;
  // A ball between 0 and the margin still adds offensive half time, although it runs the relief
  // timer below.
  if (forward > 0.0f) s.offensive_half_time += dt;
  if (forward > kPressureOffensiveThird) s.offensive_third_time += dt;
  // A single frame back in the zone clears both timers, so relief must build up within one
  // absence.
  if (forward > pressure_zone_margin) {
    s.out_of_zone_time = 0.0f;
    s.defending_possession_time = 0.0f;
  } else {
    // Unknown possession, or possession by the attackers, clears only the possession timer. With
    // dt 0.25, five consecutive frames of defending possession outside the zone give 1.25 s and
    // relief; without possession it takes twelve frames, 3.0 s.
    s.out_of_zone_time += dt;
    if (possession_before && *possession_before != s.team_is_team_0) {
      s.defending_possession_time += dt;
    } else {
      s.defending_possession_time = 0.0f;
    }
  }
  // Checked after this frame's dt was added, so the session's duration includes the stretch that
  // relieved it.
  if (s.defending_possession_time >= relief_possession_time || s.out_of_zone_time >= relief_out_of_zone_time) {
    end_session(PressureEndReason::Relieved, frame, time);
  }
}

Status TerritorialPressureCalculator::finish(const AnalysisContext&) {
  // An empty last_frame means update_frame never ran, so there can be no session to close.
  if (last_frame) end_session(PressureEndReason::ReplayEnd, last_frame->frame_number, last_frame->time);
  return {};
}

// Works on a copy and leaves active_session running, so a later call can return the same session
// with a later end.
std::vector<TerritorialPressureSession> TerritorialPressureCalculator::sessions_with_open() const {
  std::vector<TerritorialPressureSession> out = sessions;
  if (active_session && last_frame) {
    const ActivePressureSession& s = *active_session;
    out.push_back(TerritorialPressureSession{s.start_time, s.start_frame, last_frame->time, last_frame->frame_number,
                                             s.team_is_team_0, s.duration, s.offensive_half_time,
                                             s.offensive_third_time, PressureEndReason::ReplayEnd});
  }
  return out;
}

template <>
std::unique_ptr<AnalysisNode> make_provider_node<TerritorialPressureCalculator>() {
  return std::make_unique<TerritorialPressureCalculator>();
}

}  // namespace lumen_tally
