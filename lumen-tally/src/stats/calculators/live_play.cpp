// The "live_play" node: decides each frame's phase of play from the gameplay
// state and the frame's goal records, remembering across frames whether a
// goal is still waiting for play to reset.

#include "stats/calculators/live_play.hpp"

#include <cmath>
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

// A countdown runs its value in seconds; its end reaches the stream within a
// few frames of that on every replay we have (3.28 s at most for a 3), so
// one still shown this much later may have had its end lost.
constexpr float kLivePlayCountdownLateSeconds = 0.5f;
// The kickoff's own countdown, for a countdown named by the state alone.
constexpr std::int32_t kLivePlayNamedCountdownSeconds = 3;
// The game holds the ball and every car still through the countdown: one
// moving faster than this across the floor (uu/s) is free.
constexpr float kLivePlayReleasedSpeed = 100.0f;

bool live_play_body_moving(const std::optional<trovine::RigidBody>& body) noexcept {
  if (!body || !body->linear_velocity) return false;
  const trovine::Vector3f& v = *body->linear_velocity;
  return std::hypot(v.x, v.y) > kLivePlayReleasedSpeed;
}

class LivePlayNode final : public MemberStateNode<LivePlayState> {
 public:
  using Inputs = NodeInputs<FrameInput, GameplayState, FrameEventsState>;

  std::vector<NodeDependency> dependencies() const override { return Inputs::dependencies(); }

  Status evaluate(const AnalysisContext& context) override {
    Result<Inputs::Values> inputs = Inputs::read(context, input_hints_);
    if (!inputs) return fail(std::move(inputs.error()));
    const auto& [input, gameplay, events] = *inputs;
    decide(gameplay, events, input);
    return {};
  }

 private:
  void decide(const GameplayState& g, const FrameEventsState& events, const FrameInput& input) {
    const std::optional<std::int32_t>& clock = input.seconds_remaining;
    const bool state_is_post_goal = g.game_state == kGameStateCodePostGoal;
    // A present countdown value decides on its own, even when it is outside
    // 1 to 3; only without one does the state name count.
    const bool countdown_shown = g.game_state_time_remaining
                                     ? (*g.game_state_time_remaining >= 1 && *g.game_state_time_remaining <= 3)
                                     : g.game_state == kGameStateCodeCountdown;
    const bool outlived = countdown_outlived(g, events, input, countdown_shown);
    const bool countdown_active = countdown_shown && !outlived;

    const bool scores = g.team_zero_score.has_value() && g.team_one_score.has_value();
    const bool score_rose = scores && scores_known_ &&
                            (*g.team_zero_score > last_team_zero_score_ || *g.team_one_score > last_team_one_score_);
    const bool goal_signal = !events.goals.empty() || score_rose;
    // A goal shows the kickoff was touched, whatever the ball showed of it.
    if (goal_signal) awaiting_kickoff_touch_ = false;
    const bool ball_not_yet_hit = g.ball_has_been_hit == false || awaiting_kickoff_touch_;
    const bool reset = !state_is_post_goal && (countdown_active || ball_not_yet_hit);
    // Some recordings play on after a goal with no kickoff: no countdown, and
    // the ball never reads as unhit. The match clock, which stands still from
    // a goal to the next kickoff (its replicated value may still catch up by
    // a second), then runs on: with no game state named, a clock two seconds
    // or more away from its value at the goal shows that play has resumed.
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

  // Whether the countdown shown has outlived its time with the ball or a car
  // moving, which the game allows only once it is over: its end was lost
  // from the stream (a laggy recording sends the 3 and then nothing until
  // the goal). A shown countdown is timed from the frame its value (or, with
  // none, the state name) first appears.
  bool countdown_outlived(const GameplayState& g, const FrameEventsState& events, const FrameInput& input,
                          bool shown) {
    const std::optional<std::int32_t> value = shown ? (g.game_state_time_remaining
                                                           ? g.game_state_time_remaining
                                                           : std::optional<std::int32_t>(kLivePlayNamedCountdownSeconds))
                                                    : std::nullopt;
    if (value != countdown_value_ || !shown) {
      countdown_value_ = value;
      countdown_since_ = input.time;
      countdown_outlived_ = false;
      awaiting_kickoff_touch_ = false;
    }
    if (!shown) return false;
    const bool ball_in_play = !events.touches.empty() || live_play_body_moving(input.ball);
    if (countdown_outlived_) {
      if (ball_in_play) awaiting_kickoff_touch_ = false;
      return true;
    }
    if (input.time - countdown_since_ < static_cast<float>(*value) + kLivePlayCountdownLateSeconds) return false;
    bool car_moving = false;
    for (const PlayerFrameInput& player : input.players) car_moving = car_moving || live_play_body_moving(player.rigid_body);
    if (!ball_in_play && !car_moving) return false;
    countdown_outlived_ = true;
    // The ball's been-hit flag went unsent with the countdown's end, so
    // whether the kickoff was touched is the ball's own to show.
    awaiting_kickoff_touch_ = !ball_in_play;
    return true;
  }

  std::optional<std::int32_t> countdown_value_;
  float countdown_since_ = 0.0f;
  bool countdown_outlived_ = false;
  bool awaiting_kickoff_touch_ = false;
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
