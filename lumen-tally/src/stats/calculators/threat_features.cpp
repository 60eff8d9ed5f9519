// The "threat_features" node: per-player flip trackers, the players on the
// field, and each team's view with its time differences against the team
// summaries of 0.5 s and 1.0 s ago.

#include "lumen_tally/stats/calculators/threat_features.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <utility>

#include "domain/arena_dimensions.hpp"
#include "domain/vector_math.hpp"
#include "lumen_tally/processor/replay_meta.hpp"
#include "lumen_tally/stats/analysis_context.hpp"
#include "stats/calculators/live_play.hpp"
#include "stats/calculators/touch_geometry.hpp"
#include "lumen_tally/stats/frame_events.hpp"
#include "stats/frame_input/ball_frame_state.hpp"
#include "lumen_tally/stats/frame_input/frame_info.hpp"
#include "lumen_tally/stats/frame_input/player_control_state.hpp"
#include "lumen_tally/stats/frame_input/player_frame_state.hpp"
#include "stats/node_inputs.hpp"

namespace lumen_tally {

namespace {

using ThreatFeaturesInputs =
    NodeInputs<BallFrameState, PlayerFrameState, PlayerControlState, FrameInfo, FrameEventsState, LivePlayState>;

using trovine::Vector3f;

// Given in view coordinates: in_view turns each team's view so that it attacks towards +y, and
// this one point serves both teams.
constexpr Vector3f kThreatGoalPoint{0.0f, arena::kGoalLineY, 92.75f};
// How long after leaving the ground an unused flip lasts, unless a refresh stops the timer.
constexpr float kThreatFlipSeconds = 1.25f;

// Summary positions that are differenced over time, in order.
constexpr std::array<std::size_t, kThreatDiffCount> kThreatDiffIndices{
    0,  1,  2,  3,  4,  5,  6,  7,  9,  10, 12, 13, 15, 17, 18, 19, 22, 23, 25, 26,
    28, 29, 33, 35, 41, 42, 44, 45, 47, 49, 50, 51, 54, 55, 57, 58, 60, 61, 65, 67};

// The lower test is written as a negated >= because every comparison with NaN is false; a plain v
// < lo would let NaN through.
float clamp(float v, float lo, float hi) noexcept {
  // NaN stays out of the features: it becomes the lower bound.
  if (!(v >= lo)) return lo;
  return v > hi ? hi : v;
}

// A half turn about the vertical axis. It keeps distances, angles and handedness, so features
// computed in either view are comparable, and positions, velocities and directions can all go
// through it.
Vector3f in_view(const Vector3f& v, bool team_zero_view) noexcept {
  return team_zero_view ? v : Vector3f{-v.x, -v.y, v.z};
}

// A null list means that nobody is demolished.
bool is_demolished(const ThreatPlayerFacts& facts, const trovine::PlayerId& id) noexcept {
  if (facts.demolished == nullptr) return false;
  return std::find(facts.demolished->begin(), facts.demolished->end(), id) != facts.demolished->end();
}

// v / |v|, or zero when 1/|v| is not a normal positive number (stricter
// than unit_or_zero: a subnormal reciprocal gives zero too).
Vector3f normal_unit_or_zero(const Vector3f& v) noexcept {
  // A zero vector gives an infinite reciprocal, which is not normal and so ends as the zero vector
  // instead of NaN components.
  const float inv = 1.0f / vec::length(v);
  if (!std::isnormal(inv) || inv <= 0.0f) return {};
  return vec::scale(v, inv);
}

// Fills one player's block of kThreatPlayerFeatureCount values at f. The ball must already be
// turned into the same view, while the player's own vectors are turned here. Features 1 to 16 also
// feed team_summary, so their positions in the block must not move.
void player_features(const PlayerFrame& player, const Vector3f& ball, bool team_zero_view,
                     const ThreatPlayerFacts& facts, float* f) noexcept {
  // Every feature starts at zero, so whatever the input lacks, such as the rigid body or the boost
  // amount, keeps that value.
  std::fill(f, f + kThreatPlayerFeatureCount, 0.0f);
  Vector3f position{};
  if (player.rigid_body) {
    const trovine::RigidBody& body = *player.rigid_body;
    position = in_view(body.location, team_zero_view);
    const Vector3f velocity = in_view(body.linear_velocity.value_or(Vector3f{}), team_zero_view);
    // The car's nose direction: its local x axis rotated into the world and then turned into the
    // view.
    const Vector3f forward =
        in_view(rotate_by(car_rotation_or_identity(body.rotation), Vector3f{1.0f, 0.0f, 0.0f}), team_zero_view);
    f[0] = 1.0f;
    f[1] = clamp(position.x / arena::kSideWallX, -1.0f, 1.0f);
    f[2] = clamp(position.y / arena::kBackWallY, -1.0f, 1.0f);
    f[3] = clamp(position.z / arena::kCeilingZ, 0.0f, 1.0f);
    f[4] = clamp(velocity.x / 2300.0f, -1.0f, 1.0f);
    f[5] = clamp(velocity.y / 2300.0f, -1.0f, 1.0f);
    f[6] = clamp(velocity.z / 2300.0f, -1.0f, 1.0f);
    f[7] = clamp(forward.x, -1.0f, 1.0f);
    f[8] = clamp(forward.y, -1.0f, 1.0f);
    f[9] = clamp(forward.z, -1.0f, 1.0f);
    // Distances are scaled and capped, so 2000 units from the ball gives 0.5 and anything from
    // 4000 up gives 1.
    f[10] = std::min(1.0f, vec::distance(position, ball) / 4000.0f);
    f[11] = std::min(1.0f, vec::distance(position, kThreatGoalPoint) / 11200.0f);
    // Where a touch would send the ball: a car behind the ball on its line
    // to the goal, coming at it and facing it, shoots; one on that line in
    // front of the ball blocks.
    const Vector3f to_ball = normal_unit_or_zero(vec::sub(ball, position));
    // For a ball short of the goal line at the goal point's x and height, a car straight behind it
    // gives 1 and a car straight in front of it gives -1.
    f[17] = clamp(vec::dot(to_ball, normal_unit_or_zero(vec::sub(kThreatGoalPoint, ball))), -1.0f, 1.0f);
    f[18] = clamp(vec::dot(velocity, to_ball) / 2300.0f, -1.0f, 1.0f);
    f[19] = clamp(vec::dot(forward, to_ball), -1.0f, 1.0f);
  } else {
    // Without a body the distances take their far end, because zero would read as a car touching
    // the ball and standing at the goal point.
    f[10] = 1.0f;
    f[11] = 1.0f;
  }
  // Boost is scaled from 0 to 255, so an amount of 51 becomes 0.2.
  if (player.boost_amount) f[12] = clamp(*player.boost_amount / 255.0f, 0.0f, 1.0f);
  const bool demolished = is_demolished(facts, player.player_id);
  // Both position flags stay zero for a demolished player. In view coordinates the first means the
  // car is level with the ball or ahead of it, the second that it is in or close in front of the
  // goal it attacks.
  if (!demolished) {
    f[13] = ball.y <= position.y ? 1.0f : 0.0f;
    f[14] = position.y >= 4470.0f && std::fabs(position.x) <= 1042.755f && position.z <= 792.775f ? 1.0f : 0.0f;
  }
  if (facts.trackers != nullptr) {
    // Looked up with find, so an unknown player gets no tracker here and simply counts as having
    // no flip.
    if (auto it = facts.trackers->find(player.player_id); it != facts.trackers->end() && it->second.has_flip) {
      f[15] = 1.0f;
    }
  }
  f[16] = demolished ? 1.0f : 0.0f;
}

// Mean and spread (largest minus smallest) of features 1 to 16 over the
// players of one team; `features` holds `count` (at least one) player
// blocks. For two players they are (a + b) / 2 and |a - b|.
void team_summary(const float* features, std::size_t count, float* mean, float* spread) noexcept {
  // Feature 0, the flag for a present body, is left out, hence the shift to i - 1. Three players
  // with 0.25, 0.5 and 0.75 give mean 0.5 and spread 0.5.
  for (std::size_t i = 1; i <= kThreatSummarisedFeatures; ++i) {
    float sum = 0.0f;
    float low = features[i];
    float high = features[i];
    for (std::size_t p = 0; p < count; ++p) {
      const float v = features[p * kThreatPlayerFeatureCount + i];
      sum += v;
      low = std::min(low, v);
      high = std::max(high, v);
    }
    mean[i - 1] = sum / static_cast<float>(count);
    spread[i - 1] = high - low;
  }
}

// The ball's eight goal-related summary values and its six raw values.
void ball_features(const Vector3f& p, const Vector3f& v, float* summary, float* raw) noexcept {
  // The raw values are scaled but not clamped, unlike the summary values below, so a ball past a
  // wall plane goes beyond 1 here.
  raw[0] = p.x / arena::kSideWallX;
  raw[1] = p.y / arena::kBackWallY;
  raw[2] = p.z / arena::kCeilingZ;
  raw[3] = v.x / 6000.0f;
  raw[4] = v.y / 6000.0f;
  raw[5] = v.z / 6000.0f;
  summary[0] = clamp(p.y / arena::kBackWallY, -1.0f, 1.0f);
  const float goal_distance = vec::distance(p, kThreatGoalPoint);
  summary[1] = std::min(1.0f, goal_distance / 11200.0f);
  summary[2] = clamp(p.z / arena::kCeilingZ, 0.0f, 1.0f);
  summary[3] = std::min(1.0f, vec::length(v) / 6000.0f);
  Vector3f to_goal{};
  // A ball exactly at the goal point has no direction to it; to_goal then stays zero and so does
  // the speed towards goal.
  if (const float inv = 1.0f / goal_distance; std::isnormal(inv) && inv > 0.0f) {
    to_goal = vec::scale(vec::sub(kThreatGoalPoint, p), inv);
  }
  summary[4] = clamp(vec::dot(v, to_goal) / 6000.0f, -1.0f, 1.0f);
  // The next lines measure the angle between the two goal posts as seen from the ball, in the
  // ground plane, as a share of half a turn: a right angle gives 0.5.
  const Vector3f left = normal_unit_or_zero(Vector3f{-arena::kGoalHalfWidth - p.x, arena::kGoalLineY - p.y, 0.0f});
  const Vector3f right = normal_unit_or_zero(Vector3f{arena::kGoalHalfWidth - p.x, arena::kGoalLineY - p.y, 0.0f});
  // Rounding can push the product of two unit vectors slightly past 1, where acos would return
  // NaN.
  const float cosine = clamp(left.x * right.x + left.y * right.y, -1.0f, 1.0f);
  summary[5] = clamp(std::acos(cosine) / std::numbers::pi_v<float>, 0.0f, 1.0f);
  summary[6] = 0.0f;
  summary[7] = 0.0f;
  // Only a ball moving towards the goal line gets an arrival time; the small threshold also keeps
  // a v.y near zero out of the division.
  if (v.y > 1.1920929e-7f) {
    const float t = (arena::kGoalLineY - p.y) / v.y;
    // A negative t means the ball is already past the line, and both values stay zero.
    if (std::isfinite(t) && t >= 0.0f) {
      // Height on arrival under a constant downward acceleration of 650, since 325 is half of it.
      // Sideways motion is taken as a straight line, and bounces are ignored.
      const float h = p.z + v.z * t - 325.0f * t * t;
      // Flags a shot on target: it arrives within 3 s, between the posts and below the bar.
      if (t <= 3.0f && h > 0.0f && h < arena::kGoalHeight && std::fabs(p.x + v.x * t) < arena::kGoalHalfWidth) {
        summary[6] = 1.0f;
      }
      // Set even when the ball would miss the goal. It falls with the arrival time: 1 at once, 0.5
      // after 1 s, 0.25 after 3 s.
      summary[7] = 1.0f / (t + 1.0f);
    }
  }
}

}  // namespace

// A player without a body still counts for kThreatCarAbsenceSeconds after the car was last seen,
// so a short absence does not change the team sizes. One never seen does not count. Without a
// table of seen times, every player counts.
bool threat_player_on_field(const PlayerFrame& player, const ThreatPlayerFacts& facts) noexcept {
  if (player.rigid_body || facts.car_seen_times == nullptr) return true;
  const auto it = facts.car_seen_times->find(player.player_id);
  return it != facts.car_seen_times->end() && facts.now - it->second <= kThreatCarAbsenceSeconds;
}

// Writes one team's view of the frame, except for the time differences, which
// threat_view_differences adds later. It returns false without a ball, with an empty side or with
// more players than slots; the view may then be partly written and must be discarded.
bool threat_view_now(const BallFrameState& ball_state, const PlayerFrameState& players, bool team_zero_view,
                     const ThreatPlayerFacts& facts, float* view) noexcept {
  if (!ball_state.ball) return false;
  const Vector3f ball = in_view(ball_state.ball->location, team_zero_view);
  const Vector3f ball_velocity = in_view(ball_state.ball->linear_velocity.value_or(Vector3f{}), team_zero_view);
  std::size_t counts[2] = {0, 0};  // teammates, opponents
  // The buffer is reused from frame to frame, so empty player slots have to be zeroed or they
  // would keep an earlier frame's car.
  std::fill(view + kThreatViewTeammates, view + kThreatViewSize, 0.0f);
  for (const PlayerFrame& player : players.players) {
    if (!threat_player_on_field(player, facts)) continue;
    // Sides are relative to the view, so the same player is a teammate in one view and an opponent
    // in the other.
    const std::size_t side = player.is_team_0 == team_zero_view ? 0 : 1;
    // Checked before writing, because one more block would run past this side's slots.
    if (counts[side] == kThreatTeamSlots) return false;
    const std::size_t slot = (side == 0 ? kThreatViewTeammates : kThreatViewOpponents) +
                             counts[side] * kThreatPlayerFeatureCount;
    player_features(player, ball, team_zero_view, facts, view + slot);
    ++counts[side];
  }
  // team_summary divides by the count and reads the first block, so neither side may be empty.
  if (counts[0] == 0 || counts[1] == 0) return false;
  float* summary = view + kThreatViewSummary;
  ball_features(ball, ball_velocity, summary, view + kThreatViewBall);
  // The summary holds 8 ball values, then 16 means and 16 spreads for the teammates, and the same
  // for the opponents, 72 in all. kThreatDiffIndices refers to these positions, so moving a group
  // silently changes what is differenced.
  team_summary(view + kThreatViewTeammates, counts[0], summary + 8, summary + 24);
  team_summary(view + kThreatViewOpponents, counts[1], summary + 40, summary + 56);
  view[kThreatViewTeamSizes] = static_cast<float>(counts[0]) / static_cast<float>(kThreatTeamSlots);
  view[kThreatViewTeamSizes + 1] = static_cast<float>(counts[1]) / static_cast<float>(kThreatTeamSlots);
  return true;
}

// Needs the view's summary to be filled already. A null past gives zero differences and a closing
// flag of 0, which tells a missing past from a past with no change.
void threat_view_differences(const float* summary_half, const float* summary_one, float* view) noexcept {
  const float* now = view + kThreatViewSummary;
  const auto fill = [&](const float* past, float* diff) {
    for (std::size_t k = 0; k < kThreatDiffCount; ++k) {
      // Index 9, for example, is the second teammate mean (8 + 1), that of feature 2, so its
      // difference shows how far the team moved up or down the field.
      diff[k] = past != nullptr ? now[kThreatDiffIndices[k]] - past[kThreatDiffIndices[k]] : 0.0f;
    }
    diff[kThreatDiffCount] = past != nullptr ? 1.0f : 0.0f;
  };
  fill(summary_half, view + kThreatViewHalfDiffs);
  fill(summary_one, view + kThreatViewOneDiffs);
}

std::size_t threat_view_team_size(const float* view, bool teammates) noexcept {
  const float scaled = view[kThreatViewTeamSizes + (teammates ? 0 : 1)] * static_cast<float>(kThreatTeamSlots);
  // Anything but a whole number of slots (a hand-made or damaged view) is
  // bounded to the slots there are.
  if (!(scaled >= 0.5f)) return 0;
  // Bounded before the cast, since converting a float too large for the integer type is undefined.
  if (scaled >= static_cast<float>(kThreatTeamSlots)) return kThreatTeamSlots;
  // Multiplying the stored fraction back may land just under a whole number; adding 0.5 before
  // truncating turns 1.9999999 into 2.
  return static_cast<std::size_t>(scaled + 0.5f);
}

std::vector<NodeDependency> ThreatFeaturesState::dependencies() const { return ThreatFeaturesInputs::dependencies(); }

Status ThreatFeaturesState::on_replay_meta(const ReplayMeta& meta) {
  std::vector<trovine::PlayerId> listed;
  listed.reserve(meta.team_zero.size() + meta.team_one.size());
  for (const PlayerInfo& info : meta.team_zero) listed.push_back(info.remote_id);
  for (const PlayerInfo& info : meta.team_one) listed.push_back(info.remote_id);
  start_replay(meta.team_zero.size(), meta.team_one.size(), listed);
  return {};
}

// Differences and snapshots start afresh, while the trackers and seen times of players listed
// again are kept. The node stays disabled unless both teams have a player, since a view needs both
// sides.
void ThreatFeaturesState::start_replay(std::size_t team_zero_players, std::size_t team_one_players,
                                       const std::vector<trovine::PlayerId>& listed_players) {
  enabled = team_zero_players > 0 && team_one_players > 0;
  const auto unlisted = [&](const auto& entry) {
    return std::find(listed_players.begin(), listed_players.end(), entry.first) == listed_players.end();
  };
  std::erase_if(dodge_trackers, unlisted);
  std::erase_if(car_seen_times, unlisted);
  drop_everything();
}

// Clears what depends on an unbroken run of frames. Flip trackers and seen times are kept, because
// they follow players and not the run.
void ThreatFeaturesState::drop_everything() noexcept {
  summary_history.clear();
  snapshots.clear();
  current.reset();
  previous_frame_available = false;
}

Status ThreatFeaturesState::evaluate(const AnalysisContext& context) {
  if (!enabled) {
    drop_everything();
    return {};
  }
  // Every input is looked up before anything changes, so a missing one
  // leaves the state as it was.
  return ThreatFeaturesInputs::read(
      context, input_hints_,
      [this](const BallFrameState& ball, const PlayerFrameState& players, const PlayerControlState& controls,
             const FrameInfo& info, const FrameEventsState& frame_events, const LivePlayState& live) {
        // The trackers must be updated first: build_snapshot reads them for the flip feature of
        // this same frame.
        update_flip_trackers(info, players, controls, frame_events);
        build_snapshot(info, ball, players, frame_events, live);
      });
}

// Runs on each evaluated frame, also outside live play, so that flips are right when play resumes.
// Each tracker compares the frame with the player's previous one: ground contact first, then a
// used flip, then refreshes, each step able to override the one before.
void ThreatFeaturesState::update_flip_trackers(const FrameInfo& info, const PlayerFrameState& players,
                                               const PlayerControlState& controls,
                                               const FrameEventsState& frame_events) {
  const float now = info.time;
  for (const PlayerFrame& player : players.players) {
    // A player without a rigid body counts as airborne.
    const bool grounded = player.rigid_body && player.rigid_body->location.z <= 20.0f;
    PlayerControl control;
    if (auto it = controls.players.find(player.player_id); it != controls.players.end()) control = it->second;
    DodgeTracker& t = dodge_trackers[player.player_id];
    // On the ground the flip is back and no timer runs. The first frame off the ground starts the
    // timer: a car leaving at 10.0 s still has its flip at 11.25 s, as the comparison is strict,
    // and loses it on the first later frame.
    if (grounded) {
      t.has_flip = true;
      t.jump_timer_running = false;
      t.flip_refreshed = false;
    } else if (t.was_grounded) {
      t.has_flip = true;
      t.jump_timer_running = true;
      t.left_ground_time = now;
      t.flip_refreshed = false;
    } else if (!t.flip_refreshed && t.jump_timer_running && now - t.left_ground_time > kThreatFlipSeconds) {
      t.has_flip = false;
    }
    // Only the frame on which a dodge or double jump begins uses up the flip. Testing the flag
    // alone would take away a flip refreshed while the dodge is still active.
    if ((control.dodge_active && !t.prev_dodge_active) ||
        (control.double_jump_active && !t.prev_double_jump_active)) {
      t.has_flip = false;
      t.flip_refreshed = false;
    }
    // Comes after the dodge test, so a refresh in the same frame wins. It also stops the timer,
    // and the refreshed flip then lasts until it is used.
    for (const DodgeRefreshRecord& refresh : frame_events.dodge_refreshes) {
      if (refresh.player == player.player_id) {
        t.has_flip = true;
        t.flip_refreshed = true;
        t.jump_timer_running = false;
        break;
      }
    }
    // Stored last, because the tests above need the previous frame's values.
    t.was_grounded = grounded;
    t.prev_dodge_active = control.dodge_active;
    t.prev_double_jump_active = control.double_jump_active;
  }
}

// Finds the entry closest in time to the target, or none if the history is empty or even the
// closest is beyond kThreatRecordTolerance. On a tie the older entry stays, because only a smaller
// gap replaces it.
std::optional<std::size_t> ThreatFeaturesState::nearest_summary_entry(float target) const noexcept {
  std::optional<std::size_t> best;
  float best_gap = 0.0f;
  for (std::size_t i = 0; i < summary_history.size(); ++i) {
    const float gap = std::fabs(summary_history[i].time - target);
    if (!best || gap < best_gap) {
      best = i;
      best_gap = gap;
    }
  }
  if (best && best_gap <= kThreatRecordTolerance) return best;
  return std::nullopt;
}

// Builds both teams' views, adds their differences from the stored summaries, then stores this
// frame for later ones. Any failure on the way leaves no current view.
void ThreatFeaturesState::build_snapshot(const FrameInfo& info, const BallFrameState& ball,
                                         const PlayerFrameState& players, const FrameEventsState& frame_events,
                                         const LivePlayState& live) {
  const float now = info.time;
  // Done before the early return, so cars seen during a stoppage or without a ball also refresh
  // their times.
  for (const PlayerFrame& player : players.players) {
    if (player.rigid_body) car_seen_times.insert_or_assign(player.player_id, now);
  }
  not_live_play = !live.is_live_play;
  // The snapshots are deliberately not cleared here: they stay readable through the break, until
  // the next live frame with a ball clears them below.
  if (!ball.ball || !live.is_live_play) {
    previous_frame_available = false;
    current.reset();
    summary_history.clear();
    return;
  }
  if (!previous_frame_available) snapshots.clear();
  // The history is searched and trimmed on the footing that times ascend, so a clock that runs
  // backwards starts it over.
  if (!summary_history.empty() && summary_history.back().time > now) drop_everything();

  demolished_scratch_.clear();
  for (const DemolishPair& pair : frame_events.demolish_pairs) demolished_scratch_.push_back(pair.victim);
  // The facts only point at members of this node, so they hold for this call and must not be kept.
  const ThreatPlayerFacts facts{&dodge_trackers, &demolished_scratch_, &car_seen_times, now};
  if (!current) current.emplace();
  float* views = current->data();
  // Team zero's view comes first and team one's follows directly. If either fails, both are
  // dropped, since the shared buffer may be half written.
  if (!threat_view_now(ball, players, true, facts, views) ||
      !threat_view_now(ball, players, false, facts, views + kThreatViewSize)) {
    drop_everything();
    return;
  }
  // Differences reach only as far back as the teams stayed the same.
  const std::array<std::uint8_t, 2> sizes{
      static_cast<std::uint8_t>(threat_view_team_size(views, true)),
      static_cast<std::uint8_t>(threat_view_team_size(views, false))};
  // Means and spreads over a different number of players would show a jump that no car made. After
  // clearing, the differences are zero with their flags at 0 until the history reaches back far
  // enough again.
  if (!summary_history.empty() && summary_history.back().team_sizes != sizes) summary_history.clear();

  // Looked up before this frame's entry is added, so a frame is never compared with itself. At
  // 20.0 s the targets are 19.5 and 19.0.
  const std::optional<std::size_t> half = nearest_summary_entry(now - 0.5f);
  const std::optional<std::size_t> one = nearest_summary_entry(now - 1.0f);
  for (std::size_t team = 0; team < 2; ++team) {
    const std::size_t offset = team * kThreatSummaryCount;
    const float* past_half = half ? summary_history[*half].summaries.data() + offset : nullptr;
    const float* past_one = one ? summary_history[*one].summaries.data() + offset : nullptr;
    threat_view_differences(past_half, past_one, views + team * kThreatViewSize);
  }
  previous_frame_available = true;

  ThreatSnapshot& snapshot = snapshots.push_back_slot();
  snapshot.time = now;
  // Copied after the differences were filled in, so the snapshot holds the complete views.
  snapshot.values = *current;
  while (!snapshots.empty() && now - snapshots.front().time > kThreatSnapshotHistorySeconds) snapshots.pop_front();

  ThreatSummaryEntry& entry = summary_history.push_back_slot();
  entry.time = now;
  entry.team_sizes = sizes;
  for (std::size_t team = 0; team < 2; ++team) {
    const float* summary = views + team * kThreatViewSize + kThreatViewSummary;
    // The history keeps only the summaries, team zero's before team one's, which is the order the
    // offset above relies on.
    std::copy(summary, summary + kThreatSummaryCount, entry.summaries.begin() + team * kThreatSummaryCount);
  }
  // An entry older than 1 s plus the tolerance can no longer match either target, as later frames
  // only move the targets forward.
  while (!summary_history.empty() && (now - 1.0f) - kThreatRecordTolerance > summary_history.front().time) {
    summary_history.pop_front();
  }
}

template <>
std::unique_ptr<AnalysisNode> make_provider_node<ThreatFeaturesState>() {
  return std::make_unique<ThreatFeaturesState>();
}

}  // namespace lumen_tally
