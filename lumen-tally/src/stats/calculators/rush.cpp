// The "rush" node: rush shapes at possession changes, and their recording
// once they have held for the minimum duration.

#include "stats/calculators/rush.hpp"

#include <algorithm>
#include <memory>
#include <utility>

#include "lumen_tally/stats/analysis_context.hpp"
#include "stats/calculators/live_play.hpp"
#include "stats/calculators/possession_state.hpp"
#include "lumen_tally/stats/frame_events.hpp"
#include "stats/frame_input/ball_frame_state.hpp"
#include "lumen_tally/stats/frame_input/frame_info.hpp"
#include "stats/frame_input/gameplay_state.hpp"
#include "lumen_tally/stats/frame_input/player_frame_state.hpp"
#include "stats/node_inputs.hpp"
#include "stats/analysis_graph/node_output.hpp"

namespace lumen_tally {

namespace {

using RushInputs = NodeInputs<FrameInfo, GameplayState, BallFrameState, PlayerFrameState, FrameEventsState, PossessionState,
                          LivePlayState>;

bool demolished_in(const FrameEventsState& frame_events, const trovine::PlayerId& player) {
  for (const DemolishPair& pair : frame_events.demolish_pairs) {
    if (pair.victim == player) return true;
  }
  return false;
}

}  // namespace

bool live_play_reset_holds(const GameplayState& gameplay) noexcept {
  // Checked first, so the post-goal state outranks a ball not yet hit.
  if (gameplay.game_state == kGameStateCodePostGoal) return false;
  bool countdown = false;
  // A known remaining time decides alone: 1 to 3 mean countdown, while 0 or 4 do not, even if the
  // state code says countdown.
  if (gameplay.game_state_time_remaining) {
    countdown = *gameplay.game_state_time_remaining >= 1 && *gameplay.game_state_time_remaining <= 3;
  } else {
    countdown = gameplay.game_state == kGameStateCodeCountdown;
  }
  return countdown || gameplay.ball_has_been_hit == false;
}

std::span<const NodeOutput> RushCalculator::outputs() const {
  static const std::array kOutputs{
      node_output("rush", "RushNode", "RushCalculator", EventStreamDeclaration{0, 0.0f, "rush"}, "rush")};
  return kOutputs;
}

std::vector<NodeDependency> RushCalculator::dependencies() const { return RushInputs::dependencies(); }

Status RushCalculator::evaluate(const AnalysisContext& context) {
  Result<RushInputs::Values> inputs = RushInputs::read(context, input_hints_);
  if (!inputs) return fail(std::move(inputs.error()));
  const auto& [info, gameplay, ball, players, frame_events, possession, live] = *inputs;
  update_frame(info, gameplay, ball, players, frame_events, possession, live);
  return {};
}

std::optional<RushShape> RushCalculator::shape_for(bool team_zero, const BallFrameState& ball,
                                                   const PlayerFrameState& players,
                                                   const FrameEventsState& frame_events) const {
  if (!ball.ball) return std::nullopt;
  const float sign = team_zero ? 1.0f : -1.0f;
  const float ball_forward = sign * ball.ball->location.y;
  // Written as a negated comparison so that a NaN position is rejected as well.
  if (!(ball_forward <= max_ball_forward)) return std::nullopt;
  std::uint64_t attackers = 0;
  std::uint64_t defenders = 0;
  for (const PlayerFrame& player : players.players) {
    if (!player.rigid_body || demolished_in(frame_events, player.player_id)) continue;
    const float forward = sign * player.rigid_body->location.y;
    if (player.is_team_0 == team_zero) {
      // There is no upper limit, so players ahead of the ball count too. With ball_forward at
      // -2000, attackers count from -2900 on and defenders from -1850 on.
      if (forward >= ball_forward - attacker_max_behind_ball) ++attackers;
    } else if (forward >= ball_forward + defender_min_ahead_of_ball) {
      ++defenders;
    }
  }
  // The minimums are tested before the cap: five attackers against four defenders give a shape of
  // 3 against 3.
  if (attackers < 2 || defenders < 1) return std::nullopt;
  return RushShape{std::min<std::uint64_t>(attackers, 3), std::min<std::uint64_t>(defenders, 3)};
}

void RushCalculator::update_frame(const FrameInfo& info, const GameplayState& gameplay, const BallFrameState& ball,
                                  const PlayerFrameState& players, const FrameEventsState& frame_events,
                                  const PossessionState& possession, const LivePlayState& live) {
  // Leaving play drops the rush; one not yet held long enough never reaches events.
  if (!live.is_live_play || live_play_reset_holds(gameplay)) {
    active_rush.reset();
    return;
  }
  const std::optional<bool> now_team = possession.current_team_is_team_0;
  const std::optional<bool> before_team = possession.previous_team_is_team_0;
  if (active_rush) {
    ActiveRush& active = *active_rush;
    // An empty possession equals neither team, so it ends the rush too. The shape is only tested
    // for existence here; its counts may change, for example from 3 against 2 to 2 against 1,
    // without altering the stored ones.
    if (now_team == active.rush.is_team_0 && shape_for(active.rush.is_team_0, ball, players, frame_events)) {
      active.rush.end_time = info.time;
      active.rush.end_frame = info.frame_number;
      const float elapsed = info.time - active.rush.start_time;
      // A rush started at 10.0 is recorded in the first frame at 10.75 or later. A negative
      // elapsed time counts as 0.
      if (!active.recorded && (elapsed > 0.0f ? elapsed : 0.0f) >= min_rush_duration) {
        // This copies the rush with the end reached so far; the end updates of later frames reach
        // only active_rush, and the recorded flag prevents a second entry.
        events.push_back(active.rush);
        active.recorded = true;
      }
      return;
    }
    // No return follows: if possession went straight to the opponents, the same frame can start
    // their rush below.
    active_rush.reset();
  }
  // Only a frame where possession changes can start a rush; a shape that forms later in the same
  // possession does not. Possession gained from nobody counts as a change.
  if (!now_team || now_team == before_team) return;
  if (const std::optional<RushShape> shape = shape_for(*now_team, ball, players, frame_events)) {
    active_rush = ActiveRush{RushEvent{info.time, info.frame_number, info.time, info.frame_number, *now_team,
                                       shape->attackers, shape->defenders},
                             false};
  }
}

Status RushCalculator::finish(const AnalysisContext&) {
  active_rush.reset();
  return {};
}

template <>
std::unique_ptr<AnalysisNode> make_provider_node<RushCalculator>() {
  return std::make_unique<RushCalculator>();
}

}  // namespace lumen_tally
