// The "possession_state" node: who has the ball, from each frame's touches.
//
// The possessing team reacts fast: a single touch from nobody's possession
// takes the ball, the opponent needs a second touch within the challenge
// time, and a team that stops touching loses the ball after the lapse time.
// The segments are slower: a team's span starts only once it touched twice,
// dated from its first touch, and a span is closed only once it is known how
// it ended.

#include "stats/calculators/possession_state.hpp"

#include <memory>
#include <span>
#include <vector>

#include "lumen_tally/stats/analysis_context.hpp"
#include "lumen_tally/stats/analysis_node.hpp"
#include "stats/calculators/live_play.hpp"
#include "stats/calculators/touch_state.hpp"
#include "lumen_tally/stats/float_order.hpp"
#include "lumen_tally/stats/frame_input/frame_info.hpp"
#include "stats/node_inputs.hpp"

namespace lumen_tally {

std::string_view possession_team_label(PossessionTeam team) noexcept {
  switch (team) {
    case PossessionTeam::TeamZero: return "team_zero";
    case PossessionTeam::TeamOne: return "team_one";
    case PossessionTeam::Neutral: return "neutral";
  }
  return "neutral";
}

namespace {

using trovine::PlayerId;

struct Moment {
  std::uint64_t frame = 0;
  float time = 0;
};

// The segment builder's state.
struct OpenSegment {
  // Idle has no recent toucher, Candidate has one touch and owns nothing yet, Held has the
  // confirming second touch, and Challenged is a holder whose opponent has touched since. Time in
  // Idle and Candidate counts as neutral.
  enum class Kind : std::uint8_t { Idle, Candidate, Held, Challenged };
  Kind kind = Kind::Idle;
  bool team_is_team_0 = false;               // the candidate's, holder's team
  std::optional<PlayerId> player;            // the candidate's, holder's player
  std::optional<PlayerId> challenger;        // Challenged only
  Moment touch;                              // candidate's touch, holder's last touch
  Moment challenge;                          // Challenged: the challenger's first touch
};

// One team's latest touch of the frame: greatest frame, then time; the later
// in the list on ties.
struct TeamTouch {
  bool touched = false;
  const TouchRecord* latest = nullptr;
  const std::optional<PlayerId>& player() const {
    // Static so that the returned reference stays valid when there is no touch.
    static const std::optional<PlayerId> none;
    return latest ? latest->player : none;
  }
};

// The result points into the touch list, so it must not be kept beyond the frame.
TeamTouch team_touch(std::span<const TouchRecord> touches, bool team_is_team_0) {
  TeamTouch result;
  for (const TouchRecord& t : touches) {
    if (t.is_team_0 != team_is_team_0) continue;
    result.touched = true;
    const TouchRecord* l = result.latest;
    if (!l || t.frame > l->frame ||
        (t.frame == l->frame && f32_total_order_key(t.time) >= f32_total_order_key(l->time))) {
      result.latest = &t;
    }
  }
  return result;
}

class PossessionStateNode final : public MemberStateNode<PossessionState> {
 public:
  using Inputs = NodeInputs<FrameInfo, TouchState, LivePlayState>;

  std::vector<NodeDependency> dependencies() const override { return Inputs::dependencies(); }

  Status evaluate(const AnalysisContext& context) override {
    Result<Inputs::Values> inputs = Inputs::read(context, input_hints_);
    if (!inputs) return fail(std::move(inputs.error()));
    const auto& [info, touch, live] = *inputs;
    const Moment now{info.frame_number, info.time};
    if (live.is_live_play) {
      live_frame(now, touch.touches);
    } else {
      stopped_frame(now);
    }
    return {};
  }

 private:
  // Ends the running span at the given moment and starts the next one there, so consecutive spans
  // share a boundary. A span without length is not recorded, but the start still moves.
  void close(Moment end, PossessionTeam team, const std::optional<PlayerId>& player) {
    if (end.time > segment_start_.time) {
      pending_segments_.push_back(
          PossessionSegment{player, segment_start_.frame, end.frame, segment_start_.time, end.time, team});
    }
    segment_start_ = end;
  }

  void clear_challenge() {
    challenger_is_team_0_.reset();
    challenge_timer_.reset();
  }

  void publish_segments() {
    // The swap hands over this frame's spans and takes back last frame's vector, whose capacity is
    // reused once cleared.
    std::swap(state_.completed_segments, pending_segments_);
    pending_segments_.clear();
  }

  // Only the first stopped frame after live play closes spans. Later ones find initialized_ false
  // and publish an empty list, so the same spans are not delivered twice.
  void stopped_frame(Moment now) {
    pending_segments_.clear();
    if (initialized_) {
      OpenSegment open = std::move(open_);
      open_ = OpenSegment{};
      const PossessionTeam holder = possession_team_of(open.team_is_team_0);
      // A candidate's single touch never earned a span, so its time falls into the neutral one
      // below. A holder's span ends at its last touch: held from 20, last touch 23, stop at 25
      // gives 20 to 23 for the team and 23 to 25 neutral.
      if (open.kind == OpenSegment::Kind::Held || open.kind == OpenSegment::Kind::Challenged) {
        close(open.touch, holder, open.player);
      }
      close(now, PossessionTeam::Neutral, std::nullopt);
    }
    publish_segments();
    team_is_team_0_.reset();
    possessor_.reset();
    clear_challenge();
    lapse_timer_.reset();
    initialized_ = false;
    state_.previous_possessor.reset();
    state_.current_possessor.reset();
    state_.active_segment.reset();
    state_.previous_team_is_team_0.reset();
    state_.current_team_is_team_0.reset();
  }

  void live_frame(Moment now, std::span<const TouchRecord> touches) {
    const float t = now.time;
    // The first live frame after a stop starts a neutral span at this frame, so stopped time
    // enters no segment.
    if (!initialized_) {
      open_ = OpenSegment{};
      pending_segments_.clear();
      segment_start_ = now;
      initialized_ = true;
    }
    // Time-outs.
    if (challenge_timer_ && t - *challenge_timer_ >= kPossessionChallengeSeconds) {
      team_is_team_0_.reset();
      possessor_.reset();
      clear_challenge();
      lapse_timer_.reset();
    }
    // The lapse waits while a challenge is open. With the holder's last touch at 10.0 and a
    // challenge at 12.0, possession ends at 13.25, not at 13.0.
    if (!challenger_is_team_0_ && lapse_timer_ && t - *lapse_timer_ >= kPossessionLapseSeconds) {
      team_is_team_0_.reset();
      possessor_.reset();
      lapse_timer_.reset();
    }
    state_.previous_team_is_team_0 = team_is_team_0_;
    state_.previous_possessor = possessor_;

    const TeamTouch zero = team_touch(touches, true);
    const TeamTouch one = team_touch(touches, false);
    const bool both = zero.touched && one.touched;
    const bool single = zero.touched != one.touched;
    const bool u = zero.touched;  // the touching team when only one touched
    const TeamTouch& u_touch = u ? zero : one;

    // Team rule.
    if (both) {
      if (!team_is_team_0_) {
        clear_challenge();
      } else {
        // Touches by both teams renew the holder's lapse time and start the challenge, or restart
        // one already open; they never hand the ball over.
        lapse_timer_ = t;
        challenger_is_team_0_ = !*team_is_team_0_;
        challenge_timer_ = t;
      }
    } else if (single) {
      if (!team_is_team_0_ || *team_is_team_0_ == u) {
        team_is_team_0_ = u;
        clear_challenge();
        lapse_timer_ = t;
      } else if (challenger_is_team_0_ == u) {
        team_is_team_0_ = u;
        clear_challenge();
        lapse_timer_ = t;
      } else {
        // The lapse timer is left alone, since only a touch that involves the holder renews it.
        challenger_is_team_0_ = u;
        challenge_timer_ = t;
      }
    }

    // Possessor rule.
    if (!team_is_team_0_ || challenger_is_team_0_) {
      possessor_.reset();
    } else {
      const TeamTouch& holder = *team_is_team_0_ ? zero : one;
      if (holder.player()) {
        possessor_ = holder.player();
      } else if (team_is_team_0_ != state_.previous_team_is_team_0) {
        possessor_.reset();
      }
    }

    // The builder reads none of the team rule's members, so the two views can name different
    // owners in the same frame.
    build_segments(now, zero, one, both, single, u, u_touch);

    publish_segments();
    state_.current_possessor = possessor_;
    state_.current_team_is_team_0 = team_is_team_0_;
    // Refilled in place, every member set: the player's id is assigned into
    // the one held, whose storage it reuses from frame to frame.
    ActivePossessionSegment& active = state_.active_segment ? *state_.active_segment : state_.active_segment.emplace();
    // Read after the builder has closed its spans. With touches at 5.0 and 6.5, the active span is
    // neutral until 6.5 and then belongs to the team with a start of 5.0.
    active.start_frame = segment_start_.frame;
    active.start_time = segment_start_.time;
    if (open_.kind == OpenSegment::Kind::Held || open_.kind == OpenSegment::Kind::Challenged) {
      active.player = open_.player;
      active.team = possession_team_of(open_.team_is_team_0);
    } else {
      active.player.reset();
      active.team = PossessionTeam::Neutral;
    }
  }

  void build_segments(Moment now, const TeamTouch& zero, const TeamTouch& one, bool both, bool single, bool u,
                      const TeamTouch& u_touch) {
    pending_segments_.clear();
    const float t = now.time;
    const bool none = !both && !single;
    OpenSegment& o = open_;
    switch (o.kind) {
      case OpenSegment::Kind::Idle:
        // When both teams touch in one frame, neither becomes the candidate.
        if (single) o = OpenSegment{OpenSegment::Kind::Candidate, u, u_touch.player(), std::nullopt, now, {}};
        break;
      case OpenSegment::Kind::Candidate:
        if (none) {
          // Nothing is closed here, because the neutral span simply runs on through the failed
          // candidate. The comparison is strict: a gap of exactly 3 s still keeps it.
          if (t - o.touch.time > kPossessionSegmentTimeoutSeconds) o = OpenSegment{};
        } else if (single && u == o.team_is_team_0) {
          // Ending the neutral span at the first touch is what dates the team's span from there.
          // If that touch fell on the first live frame, the neutral span has no length and is
          // dropped.
          close(o.touch, PossessionTeam::Neutral, std::nullopt);
          if (u_touch.player()) o.player = u_touch.player();
          o.kind = OpenSegment::Kind::Held;
          o.touch = now;
        } else if (single) {
          // The other team's touch replaces the candidate and restarts its timeout. A frame with
          // touches by both teams matches no branch and leaves the candidate as it was.
          o = OpenSegment{OpenSegment::Kind::Candidate, u, u_touch.player(), std::nullopt, now, {}};
        }
        break;
      case OpenSegment::Kind::Held:
        if (none) {
          if (t - o.touch.time > kPossessionSegmentTimeoutSeconds) {
            // Closed at the last touch rather than now, so the waiting time becomes neutral: last
            // touch 20.0, noticed at 23.1, and the next span starts at 20.0.
            close(o.touch, possession_team_of(o.team_is_team_0), o.player);
            o = OpenSegment{};
          }
        } else if (single && u == o.team_is_team_0) {
          if (u_touch.player()) o.player = u_touch.player();
          o.touch = now;
        } else if (single) {
          // The holder's last touch is left unchanged, since its span will end there if the
          // challenge is confirmed or times out.
          o.kind = OpenSegment::Kind::Challenged;
          o.challenger = u_touch.player();
          o.challenge = now;
        } else {
          const TeamTouch& holder = o.team_is_team_0 ? zero : one;
          const TeamTouch& other = o.team_is_team_0 ? one : zero;
          if (holder.player()) o.player = holder.player();
          o.kind = OpenSegment::Kind::Challenged;
          o.challenger = other.player();
          o.touch = now;
          o.challenge = now;
        }
        break;
      case OpenSegment::Kind::Challenged:
        if (none) {
          // The wait is counted from the challenge, yet the span still ends at the holder's last
          // touch. With that touch at 30 and the challenge at 32, the state lasts through 35 and
          // the span ends at 30.
          if (t - o.challenge.time > kPossessionSegmentTimeoutSeconds) {
            close(o.touch, possession_team_of(o.team_is_team_0), o.player);
            o = OpenSegment{};
          }
        } else if (single && u == o.team_is_team_0) {
          // The holder answered, so nothing is closed and the challenge stays inside its span.
          if (u_touch.player()) o.player = u_touch.player();
          o.kind = OpenSegment::Kind::Held;
          o.challenger.reset();
          o.touch = now;
        } else {
          // The challenger confirms: the holder's span ends at its last
          // touch, the gap to the challenger's first touch is neutral.
          close(o.touch, possession_team_of(o.team_is_team_0), o.player);
          // A holder from 40 with its last touch at 44, challenged at 45 and again at 46, gives 40
          // to 44 for the holder and 44 to 45 neutral; the challenger's span starts at 45. This
          // branch also takes frames where both teams touch, which the team rule does not count as
          // a takeover.
          close(o.challenge, PossessionTeam::Neutral, std::nullopt);
          const bool challenger_team = !o.team_is_team_0;
          const TeamTouch& challenger = challenger_team ? zero : one;
          // If the confirming touch has no player, the one from the first challenge is used,
          // copied out before the state is overwritten.
          std::optional<PlayerId> player = challenger.player() ? challenger.player() : o.challenger;
          o = OpenSegment{OpenSegment::Kind::Held, challenger_team, std::move(player), std::nullopt, now, {}};
        }
        break;
    }
  }

  std::vector<PossessionSegment> pending_segments_;
  // Start of the time not yet covered by a closed span, whatever state the builder is in.
  Moment segment_start_;
  OpenSegment open_;
  std::optional<PlayerId> possessor_;
  std::optional<bool> team_is_team_0_;
  // Set and cleared together with challenge_timer_; when present, it is the opposite of
  // team_is_team_0_.
  std::optional<bool> challenger_is_team_0_;
  std::optional<float> challenge_timer_;
  std::optional<float> lapse_timer_;
  bool initialized_ = false;
};

}  // namespace

template <>
std::unique_ptr<AnalysisNode> make_provider_node<PossessionState>() {
  return std::make_unique<PossessionStateNode>();
}

}  // namespace lumen_tally
