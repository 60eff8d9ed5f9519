// The "touch_state" node: which players touched the ball in this frame.
//
// Evidence, strongest first: the ball leaving free flight while a car is
// within reach (candidates), the replay's team-only hit records (given to the
// nearest car of that team or to a recent candidate of it; the periodic
// resends of an unchanged hit team are no evidence unless they name the
// holder of a welded ball; one of the other team against a held ball goes
// to the car beside the holder), a contact hidden between sparse
// ball samples (where the flights before and after meet on a car's path),
// and flip refreshes. Touches of the other team right after a confirmed
// touch are credited as contested follow-ups; a debounce keeps one player's
// contact from counting again within a quarter second.

#include "stats/calculators/touch_state.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <numbers>
#include <utility>
#include <vector>

#include "domain/arena_dimensions.hpp"
#include "domain/vector_math.hpp"
#include "lumen_tally/processor/hash.hpp"
#include "lumen_tally/stats/analysis_context.hpp"
#include "lumen_tally/stats/analysis_node.hpp"
#include "stats/calculators/mechanic_motion.hpp"
#include "stats/calculators/live_play.hpp"
#include "stats/calculators/touch_geometry.hpp"
#include "lumen_tally/stats/frame_events.hpp"
#include "stats/frame_input/ball_frame_state.hpp"
#include "lumen_tally/stats/frame_input/frame_info.hpp"
#include "lumen_tally/stats/frame_input/player_frame_state.hpp"
#include "stats/node_inputs.hpp"

namespace lumen_tally {

namespace {

using trovine::PlayerId;
using trovine::RigidBody;
using trovine::Vector3f;

struct DebounceEntry {
  float time = 0;
  bool dodge_active = false;
};

// A touch of the player at the car's place, measured against the ball centre.
TouchRecord touch_at_car(const PlayerFrame& p, float gap, const Vector3f& ball_centre, std::uint64_t frame,
                         float time) {
  TouchRecord t;
  t.player = p.player_id;
  t.player_position = p.rigid_body->location;
  t.contact_gap = gap;
  if (const std::optional<ContactGeometry> g = contact_geometry(ball_centre, *p.rigid_body, p.car_hitbox)) {
    t.local_ball_position = g->local_ball_position;
    t.local_contact_point = g->local_contact_point;
    t.contact_point = g->contact_point;
  }
  t.frame = frame;
  t.time = time;
  t.is_team_0 = p.is_team_0;
  t.dodge_active = p.dodge_active;
  return t;
}

// A touch of the player whose car holds the ball: in contact, at the car.
TouchRecord held_ball_touch(const PlayerFrame& p) {
  TouchRecord t;
  t.player = p.player_id;
  if (p.rigid_body) t.player_position = p.rigid_body->location;
  t.contact_gap = 0.0f;
  t.dodge_active = p.dodge_active;
  return t;
}

// The contact gap of the car over the swept window, or nothing; nothing or
// some gap above `reach` for a car beyond it (every use of the gap asks for
// at most kTouchReachGap, so farther cars are not sampled).
std::optional<float> swept_gap(const RigidBody& ball, const PlayerFrame& p, float reach = kTouchReachGap) {
  if (!p.rigid_body) return std::nullopt;
  return swept_contact_gap_within(ball, *p.rigid_body, p.car_hitbox, reach);
}

// The ball's centre t seconds from a sample (t < 0: before it), in free
// flight, held above the floor where it would roll.
Vector3f ball_flight_at(const RigidBody& sample, float t) noexcept {
  Vector3f at = vec::add(sample.location, vec::scale(sample.linear_velocity.value_or(Vector3f{}), t));
  at.z -= 325.0f * t * t;
  if (at.z < kBallContactRadius) at.z = kBallContactRadius;
  return at;
}

// The distance from p to the segment a-b.
float distance_to_segment(const Vector3f& p, const Vector3f& a, const Vector3f& b) noexcept {
  const Vector3f ab = vec::sub(b, a);
  const float length_squared = vec::length_squared(ab);
  float s = length_squared > 0.0f ? vec::dot(vec::sub(p, a), ab) / length_squared : 0.0f;
  s = std::clamp(s, 0.0f, 1.0f);
  return vec::distance(p, vec::add(a, vec::scale(ab, s)));
}

// Whether the ball's body is the previous frame's, unmoved though it moves.
bool is_stale_ball(const RigidBody& ball, const RigidBody& previous) noexcept {
  return ball.location == previous.location && ball.linear_velocity == previous.linear_velocity &&
         ball.linear_velocity && vec::length_squared(*ball.linear_velocity) > 0.0f;
}

}  // namespace

std::optional<Vector3f> hidden_contact_point(const RigidBody& before, const RigidBody& after,
                                             float gap_seconds) noexcept {
  if (!before.linear_velocity || !after.linear_velocity) return std::nullopt;
  if (!(vec::distance(*before.linear_velocity, *after.linear_velocity) >= kTouchHiddenContactMinVelocityChange)) {
    return std::nullopt;
  }
  // A coarse search is enough: the reach the car is held to is far wider
  // than the ball travels in a step.
  constexpr float kStep = 0.02f;
  constexpr int kSteps = static_cast<int>(kTouchHiddenContactSearchSeconds / kStep);
  // The earlier flight's points are the same for every point of the later
  // one: made once, not once per pair; by coordinate, so that a row of
  // squared misses is worked out several pairs at a time.
  std::array<float, kSteps + 1> before_x, before_y, before_z;
  for (int i = 0; i <= kSteps; ++i) {
    const Vector3f at = ball_flight_at(before, static_cast<float>(i) * kStep);
    before_x[i] = at.x;
    before_y[i] = at.y;
    before_z[i] = at.z;
  }
  float best_miss = std::numeric_limits<float>::infinity();
  float best_miss_squared = best_miss;
  float best_back = 0.0f;
  Vector3f best_point;
  std::array<float, kSteps + 1> row_squared;
  for (int j = 0; j <= kSteps; ++j) {
    const float back = static_cast<float>(j) * kStep;
    const Vector3f after_at = ball_flight_at(after, -back);
    for (int i = 0; i <= kSteps; ++i) {
      const float dx = before_x[i] - after_at.x;
      const float dy = before_y[i] - after_at.y;
      const float dz = before_z[i] - after_at.z;
      row_squared[i] = dx * dx + dy * dy + dz * dz;  // vec::length_squared's order
    }
    for (int i = 0; i <= kSteps; ++i) {
      // The square root is monotonic, so a pair whose squared miss is no
      // smaller cannot be nearer; the root is taken, and compared, only for
      // the few that are, which keeps the first of equal misses as before.
      if (!(row_squared[i] < best_miss_squared)) continue;
      const float miss = std::sqrt(row_squared[i]);
      if (miss < best_miss) {
        best_miss_squared = row_squared[i];
        best_miss = miss;
        best_back = back;
        best_point = vec::scale(vec::add(Vector3f{before_x[i], before_y[i], before_z[i]}, after_at), 0.5f);
      }
    }
  }
  if (!(best_miss <= kTouchHiddenContactPathMiss)) return std::nullopt;
  // The replay's clock can run slower than the play while it catches up, so
  // a meeting far back along the later flight shows a gap as well as the
  // clock does.
  if (!(gap_seconds >= kTouchHiddenContactMinSeconds) && best_back < kTouchHiddenContactMinSeconds) return std::nullopt;
  return best_point;
}

bool ball_clear_of_arena_surfaces(const Vector3f& ball, float clearance) noexcept {
  // The flat-walled box, and the corner planes that cut it.
  using arena::kBackWallY, arena::kCeilingZ, arena::kCornerPlaneSum, arena::kSideWallX;
  const float margin = kBallContactRadius + clearance;
  if (!(std::fabs(ball.x) <= kSideWallX - margin && std::fabs(ball.y) <= kBackWallY - margin)) return false;
  if (!(ball.z >= margin && ball.z <= kCeilingZ - margin)) return false;
  return (std::fabs(ball.x) + std::fabs(ball.y)) / std::numbers::sqrt2_v<float> <=
         kCornerPlaneSum / std::numbers::sqrt2_v<float> - margin;
}

namespace {

class TouchStateNode final : public MemberStateNode<TouchState> {
  using Inputs = NodeInputs<FrameInfo, BallFrameState, PlayerFrameState, FrameEventsState, LivePlayState>;

 public:
  std::vector<NodeDependency> dependencies() const override { return Inputs::dependencies(); }

  Status evaluate(const AnalysisContext& context) override {
    return Inputs::read(context, input_hints_,
                        [this](const FrameInfo& info, const BallFrameState& ball, const PlayerFrameState& players,
                               const FrameEventsState& events, const LivePlayState& live) {
                          update(info, ball.ball, players, events, live);
                        });
  }

 private:
  void update(const FrameInfo& info, const std::optional<RigidBody>& ball, const PlayerFrameState& players,
              const FrameEventsState& events, const LivePlayState& live) {
    collected_.clear();
    bool last_touch_changed = false;
    if (!is_kickoff_touch_or_live(live.phase)) {
      last_touch_changed = last_touch_.has_value();
      last_touch_.reset();
      pending_.clear();
      debounce_.clear();
      team_debounce_[0].reset();
      team_debounce_[1].reset();
      marks_.clear();
      last_hit_team_.reset();
      previous_stale_ = false;
      ball_unsampled_ = false;
    } else {
      last_touch_changed = detect(info, ball, players, events, kickoff_open_);
    }
    // Open from the countdown until the first touch after it.
    if (!collected_.empty() || live.phase == LivePlayPhase::PostGoal) {
      kickoff_open_ = false;
    } else if (live.phase == LivePlayPhase::KickoffCountdown || live.phase == LivePlayPhase::AwaitingKickoffTouch) {
      kickoff_open_ = true;
    }
    remember_ball(ball, players, info, is_kickoff_touch_or_live(live.phase));
    previous_ball_ = ball;
    previous_time_ = info.time;
    std::swap(state_.touches, collected_);
    // The published last touch is copied only when it changed.
    if (!last_touch_changed) return;
    state_.last_touch = last_touch_;
    if (last_touch_ && last_touch_->player) {
      state_.last_touch_player = last_touch_->player;
    } else {
      state_.last_touch_player.reset();
    }
    state_.last_touch_team_is_team_0.reset();
    if (last_touch_) state_.last_touch_team_is_team_0 = last_touch_->is_team_0;
  }

  // Whether the frame set a new last touch.
  bool detect(const FrameInfo& info, const std::optional<RigidBody>& ball, const PlayerFrameState& players,
              const FrameEventsState& events, bool kickoff_open) {
    const std::uint64_t frame = info.frame_number;
    const float time = info.time;
    expire_pending(frame);

    // How far the ball left free flight since the previous frame. A moving
    // ball that stays where it was, at the same velocity, is a stale body: the
    // game stopped sending it, as it does once a car holds the ball (or when
    // the ball is lost to the recording). The first such frame is still
    // judged, since a car at the ball's place then may be the one that took
    // it; after that the place is stale, its own travel would show as a
    // deflection, and every car passing it would seem to touch the ball.
    const bool stale = previous_ball_ && ball && is_stale_ball(*ball, *previous_ball_);
    const bool judge_ball = !(stale && previous_stale_);
    previous_stale_ = stale;
    // A moving ball carried at its last sample's velocity, or frozen there,
    // holds no sample in this frame.
    ball_unsampled_ = previous_ball_ && ball && ball->linear_velocity && previous_ball_->linear_velocity &&
                      *ball->linear_velocity == *previous_ball_->linear_velocity &&
                      vec::length_squared(*ball->linear_velocity) > 0.0f;
    bool deviates = false;
    float position_error = 0;
    float velocity_change = 0;
    if (judge_ball && previous_ball_ && ball && previous_ball_->linear_velocity && ball->linear_velocity) {
      const float elapsed = time - previous_time_;
      if (elapsed > 0 && std::isfinite(elapsed)) {
        const Vector3f& v0 = *previous_ball_->linear_velocity;
        const Vector3f expected_at = vec::add(vec::add(previous_ball_->location, vec::scale(v0, elapsed)),
                                              Vector3f{0, 0, -325.0f * elapsed * elapsed});
        const Vector3f expected_v = vec::add(v0, Vector3f{0, 0, -650.0f * elapsed});
        position_error = vec::distance(ball->location, expected_at);
        velocity_change = vec::distance(*ball->linear_velocity, expected_v);
        deviates = std::isfinite(position_error) && std::isfinite(velocity_change);
      }
    }

    // A weak deflection credits cars within kTouchCloseGap, a strong one
    // (which is also weak) cars within kTouchReachGap; free flight none, so
    // no gap is worked out then.
    const bool weak_deflection =
        deviates && (position_error >= kTouchWeakPositionError || velocity_change >= kTouchWeakVelocityChange);
    const bool strong_deflection =
        deviates && (position_error >= kTouchStrongPositionError || velocity_change >= kTouchStrongVelocityChange);
    candidates_.clear();
    if (weak_deflection || strong_deflection) {
      const float reach = strong_deflection ? kTouchReachGap : kTouchCloseGap;
      for (const PlayerFrame& p : players.players) {
        const std::optional<float> gap = swept_gap(*ball, p, reach);
        if (!gap) continue;
        const bool weak = *gap <= kTouchCloseGap && weak_deflection;
        const bool strong = *gap <= kTouchReachGap && strong_deflection;
        if (weak || strong) candidates_.push_back(touch_at_car(p, *gap, ball->location, frame, time));
      }
      sort_touches_by_quality(candidates_);
    }
    for (const TouchRecord& c : candidates_) {
      TouchRecord* held = find_pending(*c.player);
      if (!held) {
        pending_.push_back(c);
      } else if (touch_record_order(c, *held) < 0) {
        *held = c;
      }
    }

    credited_.clear();
    owned_credits_.clear();
    // The game sends the hit team when it changes, and besides resends the
    // ball's properties every ten seconds or so: a record repeating the team
    // of the one before it in play is such a resend, not a hit. One that
    // names the holder of a welded ball still shows who has it, the only
    // sign of the grab while the held ball sends no body.
    hits_.clear();
    for (const TouchRecord& hit : events.touches) {
      if (hit.player || !(last_hit_team_ && *last_hit_team_ == hit.is_team_0)) hits_.push_back(&hit);
      last_hit_team_ = hit.is_team_0;
    }
    const bool both_balls = previous_ball_.has_value() && ball.has_value();
    if (!candidates_.empty()) {
      const TouchRecord& best = candidates_.front();
      const float limit = touch_quality_key(best) + kTouchCloseKeyMargin;
      extras_.clear();
      for (const TouchRecord& pending : pending_) {
        const std::uint64_t apart = pending.frame > best.frame ? pending.frame - best.frame : best.frame - pending.frame;
        if (pending.is_team_0 != best.is_team_0 && apart <= 1 && touch_quality_key(pending) <= limit) {
          extras_.push_back(pending);
        }
      }
      sort_touches_by_quality(extras_);
      for (const TouchRecord& t : extras_) credit(t, players);
      for (const TouchRecord& c : candidates_) {
        if (touch_quality_key(c) <= limit) credit(c, players);
      }
    } else {
      for (const TouchRecord* hit : hits_) attribute_hit(*hit, ball, both_balls, kickoff_open, players);
    }
    // A ball back after frames without a body may have been hit meanwhile.
    const bool reappears = ball && !previous_ball_ && last_ball_;
    if (collected_.empty() && (strong_deflection || reappears)) {
      std::optional<bool> team;
      if (!hits_.empty()) team = hits_.front()->is_team_0;
      credit_hidden_contact(*ball, players, team, frame, time);
    }
    // A hit record of the frame names the team, and then only its cars are
    // looked at: the record's own rule reaches no further than a plain touch,
    // and sparse car samples leave a clean hit's car beyond that. Only one
    // frame: over a longer gap the ball may have bounced unseen, which the
    // hidden-contact search above accounts for.
    const bool sampled_just_before = last_ball_ && last_ball_frame_ + 1 == frame;
    const std::optional<bool> hit_team = one_hit_team();
    if (collected_.empty() && strong_deflection && (hits_.empty() || hit_team) && both_balls && sampled_just_before) {
      credit_open_air_hit(*ball, players, hit_team, frame, time, time - previous_time_);
    }

    for (const DodgeRefreshRecord& refresh : events.dodge_refreshes) {
      if (is_credited(refresh.player)) continue;
      credited_.push_back(&refresh.player);  // the record outlives the frame's work
      if (const TouchRecord* pending = find_pending(refresh.player)) {
        TouchRecord t = *pending;
        t.frame = refresh.frame;
        t.time = refresh.time;
        t.is_team_0 = refresh.is_team_0;
        if (refresh.player_position) t.player_position = refresh.player_position;
        collected_.push_back(std::move(t));
        continue;
      }
      if (!both_balls) continue;
      const PlayerFrame* p = find_player_frame(players, refresh.player);
      if (!p) continue;
      const std::optional<float> gap = swept_gap(*ball, *p);
      if (!gap || *gap > kTouchReachGap) continue;
      TouchRecord t = touch_at_car(*p, *gap, ball->location, refresh.frame, refresh.time);
      t.is_team_0 = refresh.is_team_0;
      if (refresh.player_position) t.player_position = refresh.player_position;
      collected_.push_back(std::move(t));
    }

    // A stale ball's place shows no contest: the ball rides on a holder's
    // car elsewhere, and a car passing the place would seem to follow up.
    if (both_balls && judge_ball) {
      for (const PlayerFrame& p : players.players) {
        if (is_credited(p.player_id)) continue;
        const TouchMark* mark = nullptr;
        for (const TouchMark& m : marks_) {
          if (m.is_team_0 != p.is_team_0 && m.frame + kTouchMarkFrames >= frame && time - m.time <= kTouchFollowUpSeconds) {
            mark = &m;
            break;
          }
        }
        if (!mark) continue;
        const std::optional<float> gap = swept_gap(*ball, p, kTouchCloseGap);
        if (gap && *gap <= kTouchCloseGap) credit(touch_at_car(p, *gap, ball->location, frame, time), players);
      }
    }

    sort_touches_chronologically(collected_);
    debounce(time);
    sort_touches_chronologically(collected_);
    for (TouchRecord& t : collected_) t.touch_id = next_touch_id_++;

    std::erase_if(marks_, [frame](const TouchMark& m) { return m.frame < frame && frame - m.frame > kTouchMarkFrames; });
    for (const TouchRecord& t : collected_) marks_.push_back(TouchMark{t.frame, t.time, t.is_team_0});
    const TouchRecord* latest = latest_touch(collected_);
    if (latest == nullptr) return false;
    last_touch_ = *latest;
    return true;
  }

  // A contact the sampling hid: the ball's flights before and after the gap
  // meet at a point that the path of one car (of the hit record's team, when
  // the frame has one) passed within reach since the ball's last sample. A
  // touch credited since that sample (a hit record's, a held ball's) already
  // accounts for the change.
  void credit_hidden_contact(const RigidBody& after, const PlayerFrameState& players, std::optional<bool> team,
                             std::uint64_t frame, float time) {
    if (last_touch_ && last_touch_->frame >= last_ball_frame_) return;
    const std::optional<Vector3f> contact = hidden_contact_point(*last_ball_, after, time - last_ball_time_);
    if (!contact) return;
    const PlayerFrame* nearest = nullptr;
    float nearest_distance = 0.0f;
    for (const PlayerFrame& p : players.players) {
      if (!p.rigid_body || (team && p.is_team_0 != *team)) continue;
      const Vector3f& now = p.rigid_body->location;
      const Vector3f* previous = car_at_last_ball(p.slot);
      const Vector3f& then = previous != nullptr ? *previous : now;
      const float distance = distance_to_segment(*contact, then, now);
      if (!nearest || distance < nearest_distance) {
        nearest = &p;
        nearest_distance = distance;
      }
    }
    if (!nearest || !(nearest_distance <= kTouchHiddenContactReach)) return;
    credit(touch_at_car(*nearest, contact_gap(nearest_distance), after.location, frame, time), players);
  }

  // The team of the frame's hit records, when they name one team.
  std::optional<bool> one_hit_team() const {
    std::optional<bool> team;
    for (const TouchRecord* hit : hits_) {
      if (team && *team != hit->is_team_0) return std::nullopt;
      team = hit->is_team_0;
    }
    return team;
  }

  // A strong deflection nothing else explains: the ball in open air, no car
  // within the usual reach, no hit record or one naming `team`. The car must
  // be alone (of that team) within the wider reach, and the change must push
  // the ball away from it, as a hit does and another car's far-off contact
  // or a bounce need not.
  void credit_open_air_hit(const RigidBody& ball, const PlayerFrameState& players, std::optional<bool> team,
                           std::uint64_t frame, float time, float elapsed) {
    const Vector3f& before = *previous_ball_->linear_velocity;
    const Vector3f& after = *ball.linear_velocity;
    const float travel = std::max(vec::length(before), vec::length(after)) * elapsed;
    const float clearance = kTouchOpenAirSurfaceSlack + travel;
    if (!ball_clear_of_arena_surfaces(previous_ball_->location, clearance) ||
        !ball_clear_of_arena_surfaces(ball.location, clearance)) {
      return;
    }
    const Vector3f change = vec::sub(after, before);
    const PlayerFrame* hitter = nullptr;
    float hitter_gap = 0.0f;
    for (const PlayerFrame& p : players.players) {
      if (team && p.is_team_0 != *team) continue;
      const std::optional<float> gap = swept_gap(ball, p, kTouchOpenAirReachGap);
      if (!gap || *gap > kTouchOpenAirReachGap) continue;
      if (hitter) return;
      hitter = &p;
      hitter_gap = *gap;
    }
    if (!hitter) return;
    TouchRecord touch = touch_at_car(*hitter, hitter_gap, ball.location, frame, time);
    // The push runs along the contact normal, from the car's nearest point
    // to the ball's centre.
    const Vector3f from = touch.contact_point.value_or(hitter->rigid_body->location);
    const Vector3f away = vec::sub(ball.location, from);
    const float lengths = vec::length(change) * vec::length(away);
    if (!(lengths > 0.0f && vec::dot(change, away) >= kTouchOpenAirMinAlignment * lengths)) return;
    credit(touch, players);
  }

  // The ball and the cars of the latest frame with a fresh ball sample, or
  // nothing at a stoppage. Between sparse samples the ball is carried from
  // one sample to the next at the older sample's velocity, so a frame whose
  // velocity is the previous frame's holds no sample of its own.
  void remember_ball(const std::optional<RigidBody>& ball, const PlayerFrameState& players, const FrameInfo& info,
                     bool in_play) {
    if (!in_play) {
      last_ball_.reset();
      cars_at_last_ball_.clear();
      return;
    }
    if (!ball) return;
    if (last_ball_ && previous_ball_ && ball->linear_velocity == previous_ball_->linear_velocity) return;
    last_ball_ = ball;
    last_ball_frame_ = info.frame_number;
    last_ball_time_ = info.time;
    cars_at_last_ball_.assign(players.slot_count(), std::nullopt);
    for (const PlayerFrame& p : players.players) {
      if (p.rigid_body && p.slot < cars_at_last_ball_.size()) cars_at_last_ball_[p.slot] = p.rigid_body->location;
    }
  }

  const Vector3f* car_at_last_ball(std::uint32_t slot) const {
    if (slot >= cars_at_last_ball_.size() || !cars_at_last_ball_[slot]) return nullptr;
    return &*cars_at_last_ball_[slot];
  }

  void expire_pending(std::uint64_t frame) {
    std::erase_if(pending_, [frame](const TouchRecord& entry) {
      const std::uint64_t at = entry.frame;
      return at < frame && frame - at >= kTouchCandidateFrames;
    });
  }

  TouchRecord* find_pending(const PlayerId& id) {
    for (TouchRecord& t : pending_) {
      if (t.player == id) return &t;
    }
    return nullptr;
  }
  const TouchRecord* find_pending(const PlayerId& id) const {
    return const_cast<TouchStateNode*>(this)->find_pending(id);
  }

  bool is_credited(const PlayerId& id) const {
    for (const PlayerId* p : credited_) {
      if (*p == id) return true;
    }
    for (const PlayerId& p : owned_credits_) {
      if (p == id) return true;
    }
    return false;
  }

  // Appends the touch unless its player already has one in this frame.
  void credit(const TouchRecord& t, const PlayerFrameState& players) {
    if (t.player) {
      if (is_credited(*t.player)) return;
      mark_credited(*t.player, players);
    }
    collected_.push_back(t);
  }

  void mark_credited(const PlayerId& id, const PlayerFrameState& players) {
    if (const PlayerId* anchor = player_anchor(id, players)) {
      credited_.push_back(anchor);
    } else {
      owned_credits_.push_back(id);
    }
  }

  // A team-only hit record: to the nearest car of the team within reach, or
  // to the team's best pending candidate, whichever is closer; with neither,
  // to the car the record says holds the ball (the ball's place is stale
  // while the game holds it to a car). The kickoff's first record reaches
  // further: the game sends the resting ball's body only once it is hit, so
  // the hit shows a frame or more late, after the taker's car bounced off.
  void attribute_hit(const TouchRecord& hit, const std::optional<RigidBody>& ball, bool both_balls, bool kickoff,
                     const PlayerFrameState& players) {
    std::optional<TouchRecord> nearest;
    const float reach = kickoff ? kTouchKickoffHitReachGap : kTouchReachGap;
    if (both_balls) {
      const PlayerFrame* nearest_player = nullptr;
      float nearest_gap = 0;
      for (const PlayerFrame& p : players.players) {
        if (p.is_team_0 != hit.is_team_0) continue;
        const std::optional<float> gap = swept_gap(*ball, p, reach);
        if (!gap) continue;
        if (!nearest_player || *gap < nearest_gap) {
          nearest_player = &p;
          nearest_gap = *gap;
        }
      }
      if (nearest_player && nearest_gap <= reach) {
        nearest = touch_at_car(*nearest_player, nearest_gap, ball->location, hit.frame, hit.time);
      }
    }
    const TouchRecord* pending = nullptr;
    for (const TouchRecord& candidate : pending_) {
      if (candidate.is_team_0 != hit.is_team_0) continue;
      if (!pending || touch_record_order(candidate, *pending) < 0) pending = &candidate;
    }
    TouchRecord chosen;
    if (nearest && pending) {
      const float pending_gap = pending->contact_gap.value_or(std::numeric_limits<float>::infinity());
      const bool dodge = nearest->dodge_active || pending->dodge_active;
      chosen = *nearest->contact_gap < pending_gap ? std::move(*nearest) : *pending;
      chosen.dodge_active = dodge;
    } else if (nearest) {
      chosen = std::move(*nearest);
    } else if (pending) {
      chosen = *pending;
    } else if (const PlayerFrame* holder = hit.player ? find_player_frame(players, *hit.player) : nullptr) {
      chosen = held_ball_touch(*holder);
    } else if (std::optional<TouchRecord> against = hit_against_holder(hit, players)) {
      chosen = std::move(*against);
    } else {
      return;
    }
    chosen.frame = hit.frame;
    chosen.time = hit.time;
    chosen.is_team_0 = hit.is_team_0;
    collected_.push_back(std::move(chosen));
    const TouchRecord& added = collected_.back();
    // Hit-record touches are kept even when the player already has one.
    if (added.player && !is_credited(*added.player)) mark_credited(*added.player, players);
  }

  // A hit record of the other team while a car holds the ball: the game
  // sends no body for the held ball, so no car seems near its stale place,
  // but it rides on the car of the player who touched it at or after its
  // last sample. The record goes to the car of its team nearest that car,
  // within kTouchHeldBallReach of it.
  std::optional<TouchRecord> hit_against_holder(const TouchRecord& hit, const PlayerFrameState& players) const {
    if (!ball_unsampled_ || !last_touch_ || !last_touch_->player || last_touch_->is_team_0 == hit.is_team_0) {
      return std::nullopt;
    }
    if (last_touch_->frame < last_ball_frame_) return std::nullopt;  // touched before the last sample: not held
    const PlayerFrame* holder = find_player_frame(players, *last_touch_->player);
    if (!holder || !holder->rigid_body) return std::nullopt;
    const PlayerFrame* hitter = nullptr;
    float hitter_distance = 0.0f;
    for (const PlayerFrame& p : players.players) {
      if (p.is_team_0 != hit.is_team_0 || !p.rigid_body) continue;
      const float distance = vec::distance(p.rigid_body->location, holder->rigid_body->location);
      if (!hitter || distance < hitter_distance) {
        hitter = &p;
        hitter_distance = distance;
      }
    }
    if (!hitter || !(hitter_distance <= kTouchHeldBallReach)) return std::nullopt;
    TouchRecord t = held_ball_touch(*hitter);
    t.contact_gap.reset();  // no gap: the held ball's place is unknown
    return t;
  }

  // A stable address of the player's id for the credited list: the frame's
  // player record, else the pending candidate (neither moves this frame).
  const PlayerId* player_anchor(const PlayerId& id, const PlayerFrameState& players) const {
    if (const PlayerFrame* p = find_player_frame(players, id)) return &p->player_id;
    const TouchRecord* pending = find_pending(id);
    return pending ? &*pending->player : nullptr;
  }

  void debounce(float time) {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < collected_.size(); ++i) {
      TouchRecord& t = collected_[i];
      std::optional<DebounceEntry>* team_slot = nullptr;
      DebounceEntry* last = nullptr;
      if (t.player) {
        auto it = debounce_.find(*t.player);
        if (it != debounce_.end()) last = &it->second;
      } else {
        team_slot = &team_debounce_[t.is_team_0 ? 0 : 1];
        if (*team_slot) last = &**team_slot;
      }
      if (last && !((t.dodge_active && !last->dodge_active) || time - last->time + 0.0001f >= kTouchDebounceSeconds)) {
        continue;
      }
      const DebounceEntry entry{time, t.dodge_active};
      if (last) {
        *last = entry;
      } else if (t.player) {
        debounce_.emplace(*t.player, entry);
      } else {
        *team_slot = entry;
      }
      if (kept != i) collected_[kept] = std::move(t);
      ++kept;
    }
    collected_.resize(kept);
  }

  std::optional<TouchRecord> last_touch_;
  // The team of the latest hit record since play last stopped.
  std::optional<bool> last_hit_team_;
  bool kickoff_open_ = false;
  // Whether the previous frame's ball was a stale body; whether this frame's
  // ball holds no sample of its own.
  bool previous_stale_ = false;
  bool ball_unsampled_ = false;
  std::vector<TouchMark> marks_;
  // Each player's best candidate of the last frames (always with a player);
  // a list, as there are a handful of players, that keeps its storage.
  std::vector<TouchRecord> pending_;
  PlayerMap<DebounceEntry> debounce_;
  std::optional<DebounceEntry> team_debounce_[2];  // team zero, team one
  std::uint64_t next_touch_id_ = 0;
  std::optional<RigidBody> previous_ball_;
  float previous_time_ = 0;
  // The ball's latest sample, and each car's location then (where a hidden
  // contact's car path starts).
  std::optional<RigidBody> last_ball_;
  std::uint64_t last_ball_frame_ = 0;
  float last_ball_time_ = 0;
  // By player slot, refilled at every fresh sample (keeping its storage);
  // nothing for a player without a car then.
  std::vector<std::optional<Vector3f>> cars_at_last_ball_;
  // Working lists, kept to reuse their storage.
  std::vector<TouchRecord> candidates_;
  std::vector<TouchRecord> extras_;
  std::vector<TouchRecord> collected_;
  std::vector<const TouchRecord*> hits_;  // the frame's hit records that are not resends
  // The players credited in this frame, by stable addresses of their ids
  // (the frame's records, the pending map); copies only where there is none.
  std::vector<const PlayerId*> credited_;
  std::vector<PlayerId> owned_credits_;
};

}  // namespace

template <>
std::unique_ptr<AnalysisNode> make_provider_node<TouchState>() {
  return std::make_unique<TouchStateNode>();
}

}  // namespace lumen_tally
