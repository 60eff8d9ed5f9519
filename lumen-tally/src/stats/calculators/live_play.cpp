// The "live_play" node: decides each frame's phase of play from the gameplay
// state and the frame's goal records, remembering across frames whether a
// goal is still waiting for play to reset.

#include "stats/calculators/live_play.hpp"

#include <cstdlib>
#include <memory>
#include <vector>

#include "lumen_tally/stats/analysis_context.hpp"
#include "lumen_tally/stats/analysis_node.hpp"
#include "lumen_tally/stats/frame_events.hpp"
#include "lumen_tally/stats/frame_input.hpp"
#include "stats/frame_input/gameplay_state.hpp"
#include "stats/node_inputs.hpp"

namespace lumen_tally {

std::optional<LivePlayPhase> live_play_phase_from_code(std::uint8_t code) noexcept {
  switch (code) {
    case 0: return LivePlayPhase::Inactive;
    case 1: return LivePlayPhase::KickoffCountdown;
    case 2: return LivePlayPhase::AwaitingKickoffTouch;
    case 3: return LivePlayPhase::Live;
    case 4: return LivePlayPhase::PostGoal;
    default: return std::nullopt;
  }
}

std::string_view live_play_phase_name(LivePlayPhase phase) noexcept {
  switch (phase) {
    case LivePlayPhase::Inactive: return "Inactive";
    case LivePlayPhase::KickoffCountdown: return "KickoffCountdown";
    case LivePlayPhase::AwaitingKickoffTouch: return "AwaitingKickoffTouch";
    case LivePlayPhase::Live: return "Live";
    case LivePlayPhase::PostGoal: return "PostGoal";
  }
  return "Unknown";
}

namespace {

class LivePlayNode final : public MemberStateNode<LivePlayState> {
 public:
  using Inputs = NodeInputs<FrameInput, GameplayState, FrameEventsState>;

  std::vector<NodeDependency> dependencies() const override { return Inputs::dependencies(); }

  Status evaluate(const AnalysisContext& context) override {
    Result<Inputs::Values> inputs = Inputs::read(context, input_hints_);
    if (!inputs) return fail(std::move(inputs.error()));
    const auto& [input, gameplay, events] = *inputs;
    decide(gameplay, events, input.seconds_remaining);
    return {};
  }

 private:
  void decide(const GameplayState& g, const FrameEventsState& events, std::optional<std::int32_t> clock) {
    const bool state_is_post_goal = g.game_state == kGameStateCodePostGoal;
    // A present countdown value decides on its own, even when it is outside
    // 1 to 3; only without one does the state name count.
    const bool countdown_active = g.game_state_time_remaining
                                      ? (*g.game_state_time_remaining >= 1 && *g.game_state_time_remaining <= 3)
                                      : g.game_state == kGameStateCodeCountdown;
    const bool ball_not_yet_hit = g.ball_has_been_hit == false;
    const bool reset = !state_is_post_goal && (countdown_active || ball_not_yet_hit);

    const bool scores = g.team_zero_score.has_value() && g.team_one_score.has_value();
    const bool score_rose = scores && scores_known_ &&
                            (*g.team_zero_score > last_team_zero_score_ || *g.team_one_score > last_team_one_score_);
    // Some recordings play on after a goal with no kickoff: no countdown, and
    // the ball never reads as unhit. The match clock, which stands still from
    // a goal to the next kickoff (its replicated value may still catch up by
    // a second), then runs on: with no game state named, a clock two seconds
    // or more away from its value at the goal shows that play has resumed.
    const bool goal_signal = !events.goals.empty() || score_rose;
    const bool resumed_without_reset = goal_pending_ && !goal_signal && !g.game_state && goal_clock_ && clock &&
                                       std::abs(static_cast<std::int64_t>(*clock) - *goal_clock_) >= 2;
    if (goal_signal) {
      goal_pending_ = true;
      goal_clock_ = clock;
    }
    // A reset wins over a goal signalled in the same frame.
    if (reset || resumed_without_reset) goal_pending_ = false;
    if (scores) {
      scores_known_ = true;
      last_team_zero_score_ = *g.team_zero_score;
      last_team_one_score_ = *g.team_one_score;
    }

    LivePlayPhase phase = LivePlayPhase::Live;
    if (countdown_active) {
      phase = LivePlayPhase::KickoffCountdown;
    } else if (goal_pending_ || state_is_post_goal) {
      phase = LivePlayPhase::PostGoal;
    } else if (ball_not_yet_hit) {
      phase = LivePlayPhase::AwaitingKickoffTouch;
    }
    state_.phase = phase;
    state_.is_live_play = phase == LivePlayPhase::Live;
  }

  bool scores_known_ = false;
  std::int32_t last_team_zero_score_ = 0;
  std::int32_t last_team_one_score_ = 0;
  bool goal_pending_ = false;
  // The match clock at the latest goal signal.
  std::optional<std::int32_t> goal_clock_;
};

}  // namespace

template <>
std::unique_ptr<AnalysisNode> make_provider_node<LivePlayState>() {
  return std::make_unique<LivePlayNode>();
}

}  // namespace lumen_tally
