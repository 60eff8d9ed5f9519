// The "fifty_fifty_state" node: contested touches of both teams.
//
// A contest opens on a frame with touches of both teams, or when a touch of
// one team is answered by the other within the answer window (kickoffs often
// spread the two first touches over consecutive frames). Touches within the
// window keep it alive; from the resolve delay on it is decided by where the
// ball went along the line between the two players, or ends without a
// winner once a team is in possession or the maximum wait has passed.

#include "stats/calculators/fifty_fifty_state.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <span>
#include <vector>

#include "domain/vector_math.hpp"
#include "lumen_tally/processor/rigid_body.hpp"
#include "lumen_tally/stats/analysis_context.hpp"
#include "lumen_tally/stats/analysis_node.hpp"
#include "stats/calculators/live_play.hpp"
#include "stats/calculators/possession_state.hpp"
#include "stats/calculators/touch_state.hpp"
#include "lumen_tally/stats/float_order.hpp"
#include "stats/frame_input/ball_frame_state.hpp"
#include "lumen_tally/stats/frame_input/frame_info.hpp"
#include "stats/frame_input/gameplay_state.hpp"
#include "lumen_tally/stats/frame_input/player_frame_state.hpp"
#include "stats/node_inputs.hpp"

namespace lumen_tally {

namespace {

using trovine::Vector3f;

// a is later than b: greater frame, then greater time.
bool later(const TouchRecord& a, const TouchRecord& b) {
  // The frame number decides alone when it differs; the time only orders touches of the same
  // frame.
  if (a.frame != b.frame) return a.frame > b.frame;
  return f32_total_order_key(a.time) > f32_total_order_key(b.time);
}

// The latest touch (of the team, when given); the later in the list on ties.
const TouchRecord* latest_of(std::span<const TouchRecord> touches, std::optional<bool> team_is_team_0) {
  // Stays null for an empty list or when the given team has no touch; update uses that as its test
  // for whether a team touched the ball.
  const TouchRecord* best = nullptr;
  for (const TouchRecord& t : touches) {
    if (team_is_team_0 && t.is_team_0 != *team_is_team_0) continue;
    if (!best || !later(*best, t)) best = &t;
  }
  return best;
}

// The player frame of a touch, or null when the touch names no player, the player is not in the
// frame, or the player has no rigid body. The pointer leads into the frame's player list and must
// not be kept beyond the frame.
const PlayerFrame* located(const PlayerFrameState& players, const TouchRecord& touch) {
  if (!touch.player) return nullptr;
  for (const PlayerFrame& p : players.players) {
    if (p.player_id == *touch.player) return p.rigid_body ? &p : nullptr;
  }
  return nullptr;
}

// When a remaining time is present, the countdown state is not consulted: a value of 1 to 3 means
// setup, and any other value leaves the answer to the ball flag. After a goal the answer is no,
// even though the ball flag may say otherwise.
bool is_kickoff_setup(const GameplayState& g) {
  if (g.game_state == kGameStateCodePostGoal) return false;
  if (g.game_state_time_remaining) {
    if (*g.game_state_time_remaining >= 1 && *g.game_state_time_remaining <= 3) return true;
  } else if (g.game_state == kGameStateCodeCountdown) {
    return true;
  }
  return g.ball_has_been_hit == false;
}

// A touch of one team that waits for an answer. It carries its own kickoff flag because
// kickoff_pending_ is cleared at the end of the frame of the touch, before an answer in a later
// frame arrives.
struct PendingTouch {
  TouchRecord touch;
  bool kickoff = false;
};

// Publishes the contest state and keeps two private memories between frames: the unanswered touch
// and the kickoff mark. Each update first tries to finish the running contest, then to open a new
// one, so a frame can do both.
class FiftyFiftyStateNode final : public MemberStateNode<FiftyFiftyState> {
 public:
  using Inputs = NodeInputs<FrameInfo, GameplayState, BallFrameState, PlayerFrameState, TouchState, PossessionState,
                            LivePlayState>;

  std::vector<NodeDependency> dependencies() const override { return Inputs::dependencies(); }

  Status evaluate(const AnalysisContext& context) override {
    Result<Inputs::Values> inputs = Inputs::read(context, input_hints_);
    if (!inputs) return fail(std::move(inputs.error()));
    const auto& [info, gameplay, ball, players, touch, possession, live] = *inputs;
    update(info, gameplay, ball.ball, players, touch.touches, possession.current_team_is_team_0, live.phase);
    return {};
  }

 private:
  void update(const FrameInfo& info, const GameplayState& gameplay, const std::optional<trovine::RigidBody>& ball,
              const PlayerFrameState& players, std::span<const TouchRecord> touches,
              std::optional<bool> possession_team, LivePlayPhase phase) {
    const std::uint64_t f = info.frame_number;
    const float t = info.time;
    // Cleared before any early return, so that a resolved contest is visible in a single frame.
    state_.resolved_this_frame.clear();
    // Set before the phase check: a setup frame may return just below, and the mark must still
    // reach the first touch that follows.
    if (is_kickoff_setup(gameplay)) kickoff_pending_ = true;
    // A stoppage drops the running contest without resolving it, and forgets the waiting touch.
    // The kickoff mark stays.
    if (!is_kickoff_touch_or_live(phase)) {
      state_.active_contest.reset();
      pending_.reset();
      return;
    }
    const bool has_zero = latest_of(touches, true) != nullptr;
    const bool has_one = latest_of(touches, false) != nullptr;
    const bool both_teams = has_zero && has_one;
    const bool one_team = has_zero != has_one;

    std::optional<FiftyFiftyEvent>& active = state_.active_contest;
    if (active) {
      // Contacts of this frame are counted first, so a fresh touch postpones the decision. With
      // the last contact at 10.0 s, a touch at 10.1 s moves it on, one at 10.3 s no longer does,
      // and from 10.35 s the ball is judged.
      float elapsed = continue_contest(*active, touches, t);
      if (elapsed >= kFiftyFiftyResolveSeconds) {
        std::optional<bool> winner;
        bool decided = false;
        if (ball) {
          // The normal points from team zero's player to team one's, so a positive distance means
          // the ball went to team one's side and team zero won. With players at y = -100 and y =
          // 100 on the same x, the midpoint is y = 0 and a ball at y = 200 gives d = 200, a win
          // for team zero.
          const float d = vec::dot(active->plane_normal, vec::sub(ball->location, active->midpoint));
          if (std::fabs(d) >= kFiftyFiftyDecisiveDistance) {
            winner = d > 0;
            decided = true;
          } else {
            // Near the midpoint the speed decides instead: -300 along the normal is a win for team
            // one. A missing velocity counts as zero and decides nothing.
            const float v = vec::dot(active->plane_normal, ball->linear_velocity.value_or(Vector3f{}));
            if (std::fabs(v) >= kFiftyFiftyDecisiveSpeed) {
              winner = v > 0;
              decided = true;
            }
          }
        }
        // Possession ends the wait but does not name a winner; that stays absent unless the ball
        // itself was decisive.
        if (decided || possession_team || elapsed >= kFiftyFiftyMaxWaitSeconds) {
          FiftyFiftyEvent event = std::move(*active);
          active.reset();
          event.resolve_frame = f;
          event.resolve_time = t;
          event.winning_team_is_team_0 = winner;
          event.possession_team_is_team_0 = possession_team;
          state_.last_resolved = event;
          state_.resolved_this_frame.push_back(std::move(event));
        }
      }
    }

    // Emptying active above lets touches of the resolving frame start the next contest here. While
    // a contest is still running, touches of both teams merely extend it.
    if (!active && both_teams) {
      active = open_contest(*latest_of(touches, true), *latest_of(touches, false), players, f, t, kickoff_pending_);
      if (active) pending_.reset();
    } else if (one_team && !active) {
      if (pending_) {
        const TouchRecord& p = pending_->touch;
        const TouchRecord* answer = nullptr;
        for (const TouchRecord& c : touches) {
          // The answer must come from the other team, not before the waiting touch and at most 0.2
          // s after it: for a touch at 5.0 s, one at 5.1 s counts and one at 5.3 s does not. The
          // negated comparisons also reject a NaN time.
          if (c.is_team_0 == p.is_team_0 || c.frame < p.frame || !(c.time >= p.time) ||
              !(c.time - p.time <= kFiftyFiftyAnswerSeconds)) {
            continue;
          }
          if (!answer || !later(*answer, c)) answer = &c;
        }
        if (answer) {
          // open_contest expects the touches by team, not by time.
          const TouchRecord& zero = p.is_team_0 ? p : *answer;
          const TouchRecord& one = p.is_team_0 ? *answer : p;
          active = open_contest(zero, one, players, f, t, pending_->kickoff || kickoff_pending_);
          if (active) {
            // open_contest stamps the current frame; a contest across two frames starts at the
            // earlier touch instead.
            active->start_frame = std::min(p.frame, answer->frame);
            active->start_time = std::min(p.time, answer->time);
            pending_.reset();
          }
        }
      }
      // Without a contest the newest touch takes the waiting place, so repeated touches of one
      // team restart the answer window. An outdated touch needs no expiry of its own, since the
      // time test above rejects it.
      if (!active) pending_ = PendingTouch{*latest_of(touches, std::nullopt), kickoff_pending_};
    }
    // Lets a contest just opened by an answer take in the frame's latest touch. For a contest that
    // was already running this repeats the earlier call with the same touches and changes nothing.
    if (one_team && active) continue_contest(*active, touches, t);
    // Cleared last, because both ways of opening a contest and the waiting touch read the mark
    // above.
    if (!touches.empty()) kickoff_pending_ = false;
  }

  // Extends the contest to the frame's latest touch while that is within the
  // answer window; the time since the last contact.
  static float continue_contest(FiftyFiftyEvent& contest, std::span<const TouchRecord> touches, float t) {
    // Clamped at zero in case a contact is stamped later than the frame.
    float elapsed = std::max(t - contest.resolve_time, 0.0f);
    if (elapsed <= kFiftyFiftyAnswerSeconds) {
      if (const TouchRecord* last = latest_of(touches, std::nullopt)) {
        contest.resolve_time = last->time;
        contest.resolve_frame = last->frame;
        elapsed = std::max(t - contest.resolve_time, 0.0f);
      }
    }
    return elapsed;
  }

  static std::optional<FiftyFiftyEvent> open_contest(const TouchRecord& zero, const TouchRecord& one,
                                                     const PlayerFrameState& players, std::uint64_t f, float t,
                                                     bool kickoff) {
    const PlayerFrame* zp = located(players, zero);
    const PlayerFrame* op = located(players, one);
    // Both positions are needed for the midpoint and the normal, so one player without a body
    // prevents the contest.
    if (!zp || !op) return std::nullopt;
    FiftyFiftyEvent e;
    e.start_time = t;
    e.start_frame = f;
    const TouchRecord& last = later(zero, one) ? zero : one;
    e.resolve_time = last.time;
    e.resolve_frame = last.frame;
    e.is_kickoff = kickoff;
    e.team_zero_player = zp->player_id;
    e.team_one_player = op->player_id;
    e.team_zero_touch_time = zero.time;
    e.team_zero_touch_frame = zero.frame;
    e.team_zero_dodge_contact = zero.dodge_active;
    e.team_one_touch_time = one.time;
    e.team_one_touch_frame = one.frame;
    e.team_one_dodge_contact = one.dodge_active;
    e.team_zero_position = zp->rigid_body->location;
    e.team_one_position = op->rigid_body->location;
    // Midpoint and normal are fixed here for the whole contest; later movement of the players does
    // not change how the ball is judged.
    e.midpoint = vec::scale(vec::add(e.team_zero_position, e.team_one_position), 0.5f);
    const float dx = e.team_one_position.x - e.team_zero_position.x;
    const float dy = e.team_one_position.y - e.team_zero_position.y;
    const float squared = dx * dx + dy * dy;
    // Height is left out. For dx = 300 and dy = 400 the square is 250000, the inverse 0.002 and
    // the normal (0.6, 0.8, 0).
    if (squared <= kFloatEpsilon) {
      e.plane_normal = Vector3f{0, 1, 0};
    } else {
      const float inverse = 1.0f / std::sqrt(squared);
      // An overflowing or NaN distance gives a zero normal. Neither ball test can then be
      // decisive, and the contest ends by possession or by the maximum wait.
      e.plane_normal = std::isfinite(inverse) && inverse > 0 ? Vector3f{dx * inverse, dy * inverse, 0} : Vector3f{};
    }
    return e;
  }

  // The latest unanswered touch; emptied when a contest opens or play stops.
  std::optional<PendingTouch> pending_;
  bool kickoff_pending_ = false;
};

}  // namespace

template <>
std::unique_ptr<AnalysisNode> make_provider_node<FiftyFiftyState>() {
  return std::make_unique<FiftyFiftyStateNode>();
}

}  // namespace lumen_tally
