// The "threat_features" node: per-player flip trackers, the 150 base features
// of each team's view, and the 232-value views with their time differences
// against the base records of 0.5 s and 1.0 s ago.

#include "lumen_tally/stats/calculators/threat_features.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <utility>

#include "lumen_tally/domain/vector_math.hpp"
#include "lumen_tally/processor/replay_meta.hpp"
#include "lumen_tally/stats/analysis_context.hpp"
#include "lumen_tally/stats/calculators/frame_components.hpp"
#include "lumen_tally/stats/calculators/live_play.hpp"
#include "lumen_tally/stats/calculators/touch_geometry.hpp"
#include "lumen_tally/stats/frame_events.hpp"

namespace lumen_tally {

namespace {

using trovine::Vector3f;

constexpr Vector3f kThreatGoalPoint{0.0f, 5120.0f, 92.75f};
constexpr float kThreatPostX = 892.755f;
constexpr float kThreatFlipSeconds = 1.25f;

// Base indices of the 72-value summary, in order.
constexpr std::array<std::size_t, kThreatSummaryCount> kThreatSummaryIndices = [] {
  std::array<std::size_t, kThreatSummaryCount> out{};
  std::size_t n = 0;
  for (std::size_t i = 142; i <= 149; ++i) out[n++] = i;
  for (std::size_t start : {35u, 52u, 103u, 120u}) {
    for (std::size_t i = 0; i < 16; ++i) out[n++] = start + i;
  }
  return out;
}();

// Summary positions that are differenced over time, in order.
constexpr std::array<std::size_t, kThreatDiffCount> kThreatDiffIndices{
    0,  1,  2,  3,  4,  5,  6,  7,  9,  10, 12, 13, 15, 17, 18, 19, 22, 23, 25, 26,
    28, 29, 33, 35, 41, 42, 44, 45, 47, 49, 50, 51, 54, 55, 57, 58, 60, 61, 65, 67};

float clamp(float v, float lo, float hi) noexcept {
  // NaN stays out of the features: it becomes the lower bound.
  if (!(v >= lo)) return lo;
  return v > hi ? hi : v;
}

Vector3f in_view(const Vector3f& v, bool team_zero_view) noexcept {
  return team_zero_view ? v : Vector3f{-v.x, -v.y, v.z};
}

bool is_demolished(const ThreatPlayerFacts& facts, const trovine::PlayerId& id) noexcept {
  if (facts.demolished == nullptr) return false;
  return std::find(facts.demolished->begin(), facts.demolished->end(), id) != facts.demolished->end();
}

void player_features(const PlayerFrame& player, const Vector3f& ball, bool team_zero_view,
                     const ThreatPlayerFacts& facts, float* f) noexcept {
  std::fill(f, f + kThreatPlayerFeatureCount, 0.0f);
  Vector3f position{};
  if (player.rigid_body) {
    const trovine::RigidBody& body = *player.rigid_body;
    position = in_view(body.location, team_zero_view);
    const Vector3f velocity = in_view(body.linear_velocity.value_or(Vector3f{}), team_zero_view);
    const Vector3f forward =
        in_view(rotate_by(car_rotation_or_identity(body.rotation), Vector3f{1.0f, 0.0f, 0.0f}), team_zero_view);
    f[0] = 1.0f;
    f[1] = clamp(position.x / 4096.0f, -1.0f, 1.0f);
    f[2] = clamp(position.y / 5120.0f, -1.0f, 1.0f);
    f[3] = clamp(position.z / 2044.0f, 0.0f, 1.0f);
    f[4] = clamp(velocity.x / 2300.0f, -1.0f, 1.0f);
    f[5] = clamp(velocity.y / 2300.0f, -1.0f, 1.0f);
    f[6] = clamp(velocity.z / 2300.0f, -1.0f, 1.0f);
    f[7] = clamp(forward.x, -1.0f, 1.0f);
    f[8] = clamp(forward.y, -1.0f, 1.0f);
    f[9] = clamp(forward.z, -1.0f, 1.0f);
    f[10] = std::min(1.0f, vec::distance(position, ball) / 4000.0f);
    f[11] = std::min(1.0f, vec::distance(position, kThreatGoalPoint) / 11200.0f);
  } else {
    f[10] = 1.0f;
    f[11] = 1.0f;
  }
  if (player.boost_amount) f[12] = clamp(*player.boost_amount / 255.0f, 0.0f, 1.0f);
  const bool demolished = is_demolished(facts, player.player_id);
  if (!demolished) {
    f[13] = ball.y <= position.y ? 1.0f : 0.0f;
    f[14] = position.y >= 4470.0f && std::fabs(position.x) <= 1042.755f && position.z <= 792.775f ? 1.0f : 0.0f;
  }
  if (facts.trackers != nullptr) {
    if (auto it = facts.trackers->find(player.player_id); it != facts.trackers->end() && it->second.has_flip) {
      f[15] = 1.0f;
    }
  }
  f[16] = demolished ? 1.0f : 0.0f;
}

// Mean (a + b) * 0.5 and |a - b| of features 1 to 16 of two players.
void pair_features(const float* a, const float* b, float* mean, float* diff) noexcept {
  for (std::size_t i = 1; i < kThreatPlayerFeatureCount; ++i) {
    mean[i - 1] = (a[i] + b[i]) * 0.5f;
    diff[i - 1] = std::fabs(a[i] - b[i]);
  }
}

Vector3f unit_or_zero(const Vector3f& v) noexcept {
  const float inv = 1.0f / vec::length(v);
  if (!std::isnormal(inv) || inv <= 0.0f) return {};
  return vec::scale(v, inv);
}

void ball_features(const Vector3f& p, const Vector3f& v, float* f) noexcept {
  f[0] = p.x / 4096.0f;
  f[1] = p.y / 5120.0f;
  f[2] = p.z / 2044.0f;
  f[3] = v.x / 6000.0f;
  f[4] = v.y / 6000.0f;
  f[5] = v.z / 6000.0f;
  f[6] = clamp(p.y / 5120.0f, -1.0f, 1.0f);
  const float goal_distance = vec::distance(p, kThreatGoalPoint);
  f[7] = std::min(1.0f, goal_distance / 11200.0f);
  f[8] = clamp(p.z / 2044.0f, 0.0f, 1.0f);
  f[9] = std::min(1.0f, vec::length(v) / 6000.0f);
  Vector3f to_goal{};
  if (const float inv = 1.0f / goal_distance; std::isnormal(inv) && inv > 0.0f) {
    to_goal = vec::scale(vec::sub(kThreatGoalPoint, p), inv);
  }
  f[10] = clamp(vec::dot(v, to_goal) / 6000.0f, -1.0f, 1.0f);
  const Vector3f left = unit_or_zero(Vector3f{-kThreatPostX - p.x, 5120.0f - p.y, 0.0f});
  const Vector3f right = unit_or_zero(Vector3f{kThreatPostX - p.x, 5120.0f - p.y, 0.0f});
  const float cosine = clamp(left.x * right.x + left.y * right.y, -1.0f, 1.0f);
  f[11] = clamp(std::acos(cosine) / std::numbers::pi_v<float>, 0.0f, 1.0f);
  f[12] = 0.0f;
  f[13] = 0.0f;
  if (v.y > 1.1920929e-7f) {
    const float t = (5120.0f - p.y) / v.y;
    if (std::isfinite(t) && t >= 0.0f) {
      const float h = p.z + v.z * t - 325.0f * t * t;
      if (t <= 3.0f && h > 0.0f && h < 642.775f && std::fabs(p.x + v.x * t) < kThreatPostX) f[12] = 1.0f;
      f[13] = 1.0f / (t + 1.0f);
    }
  }
}

}  // namespace

bool threat_base_features(const BallFrameState& ball_state, const PlayerFrameState& players, bool team_zero_view,
                          const ThreatPlayerFacts& facts, float* out) noexcept {
  if (!ball_state.ball) return false;
  const PlayerFrame* mates[2] = {nullptr, nullptr};
  const PlayerFrame* others[2] = {nullptr, nullptr};
  std::size_t mate_count = 0;
  std::size_t other_count = 0;
  for (const PlayerFrame& player : players.players) {
    if (player.is_team_0 == team_zero_view) {
      if (mate_count < 2) mates[mate_count] = &player;
      ++mate_count;
    } else {
      if (other_count < 2) others[other_count] = &player;
      ++other_count;
    }
  }
  if (mate_count != 2 || other_count != 2) return false;
  const Vector3f ball = in_view(ball_state.ball->location, team_zero_view);
  const Vector3f ball_velocity = in_view(ball_state.ball->linear_velocity.value_or(Vector3f{}), team_zero_view);
  player_features(*mates[0], ball, team_zero_view, facts, out + 0);
  player_features(*mates[1], ball, team_zero_view, facts, out + 17);
  out[34] = 0.0f;
  pair_features(out + 0, out + 17, out + 35, out + 52);
  out[51] = 0.0f;
  player_features(*others[0], ball, team_zero_view, facts, out + 68);
  player_features(*others[1], ball, team_zero_view, facts, out + 85);
  out[102] = 0.0f;
  pair_features(out + 68, out + 85, out + 103, out + 120);
  out[119] = 0.0f;
  ball_features(ball, ball_velocity, out + 136);
  return true;
}

void threat_team_view(const float* base_now, const float* base_half, const float* base_one, float* view) noexcept {
  const float* past[2] = {base_half, base_one};
  for (std::size_t block = 0; block < 2; ++block) {
    float* diff = view + block * kThreatDiffCount;
    for (std::size_t k = 0; k < kThreatDiffCount; ++k) {
      const std::size_t base_index = kThreatSummaryIndices[kThreatDiffIndices[k]];
      diff[k] = past[block] != nullptr ? base_now[base_index] - past[block][base_index] : 0.0f;
    }
  }
  std::copy(base_now, base_now + kThreatBaseFeatureCount, view + 2 * kThreatDiffCount);
  view[230] = base_half != nullptr ? 1.0f : 0.0f;
  view[231] = base_one != nullptr ? 1.0f : 0.0f;
}

std::vector<NodeDependency> ThreatFeaturesState::dependencies() const {
  return {dependency_on<BallFrameState>(), dependency_on<PlayerFrameState>(), dependency_on<PlayerControlState>(),
          dependency_on<FrameInfo>(),      dependency_on<FrameEventsState>(), dependency_on<LivePlayState>()};
}

Status ThreatFeaturesState::on_replay_meta(const ReplayMeta& meta) {
  std::vector<trovine::PlayerId> listed;
  listed.reserve(meta.team_zero.size() + meta.team_one.size());
  for (const PlayerInfo& info : meta.team_zero) listed.push_back(info.remote_id);
  for (const PlayerInfo& info : meta.team_one) listed.push_back(info.remote_id);
  start_replay(meta.team_zero.size(), meta.team_one.size(), listed);
  return {};
}

void ThreatFeaturesState::start_replay(std::size_t team_zero_players, std::size_t team_one_players,
                                       const std::vector<trovine::PlayerId>& listed_players) {
  enabled = team_zero_players == 2 && team_one_players == 2;
  std::erase_if(dodge_trackers, [&](const auto& entry) {
    return std::find(listed_players.begin(), listed_players.end(), entry.first) == listed_players.end();
  });
  drop_everything();
}

void ThreatFeaturesState::drop_everything() noexcept {
  base_history.clear();
  snapshots.clear();
  current.reset();
  previous_frame_available = false;
}

Status ThreatFeaturesState::evaluate(const AnalysisContext& context) {
  if (!enabled) {
    drop_everything();
    return {};
  }
  Result<const FrameInfo*> info = get_state_frame_info(context);
  if (!info) return fail(std::move(info.error()));
  Result<const PlayerFrameState*> players = get_state_player_frame_state(context);
  if (!players) return fail(std::move(players.error()));
  Result<const PlayerControlState*> controls = get_state_player_control_state(context);
  if (!controls) return fail(std::move(controls.error()));
  Result<const FrameEventsState*> frame_events = get_state_frame_events_state(context);
  if (!frame_events) return fail(std::move(frame_events.error()));
  // Every input is looked up before anything changes, so a missing one
  // leaves the state as it was.
  Result<const BallFrameState*> ball = get_state_ball_frame_state(context);
  if (!ball) return fail(std::move(ball.error()));
  Result<const LivePlayState*> live = get_state_live_play_state(context);
  if (!live) return fail(std::move(live.error()));
  update_flip_trackers(**info, **players, **controls, **frame_events);
  build_snapshot(**info, **ball, **players, **frame_events, **live);
  return {};
}

void ThreatFeaturesState::update_flip_trackers(const FrameInfo& info, const PlayerFrameState& players,
                                               const PlayerControlState& controls,
                                               const FrameEventsState& frame_events) {
  const float now = info.time;
  for (const PlayerFrame& player : players.players) {
    const bool grounded = player.rigid_body && player.rigid_body->location.z <= 20.0f;
    PlayerControl control;
    if (auto it = controls.players.find(player.player_id); it != controls.players.end()) control = it->second;
    DodgeTracker& t = dodge_trackers[player.player_id];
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
    if ((control.dodge_active && !t.prev_dodge_active) ||
        (control.double_jump_active && !t.prev_double_jump_active)) {
      t.has_flip = false;
      t.flip_refreshed = false;
    }
    for (const DodgeRefreshRecord& refresh : frame_events.dodge_refreshes) {
      if (refresh.player == player.player_id) {
        t.has_flip = true;
        t.flip_refreshed = true;
        t.jump_timer_running = false;
        break;
      }
    }
    t.was_grounded = grounded;
    t.prev_dodge_active = control.dodge_active;
    t.prev_double_jump_active = control.double_jump_active;
  }
}

std::optional<std::size_t> ThreatFeaturesState::nearest_base_entry(float target) const noexcept {
  std::optional<std::size_t> best;
  float best_gap = 0.0f;
  for (std::size_t i = 0; i < base_history.size(); ++i) {
    const float gap = std::fabs(base_history[i].time - target);
    if (!best || gap < best_gap) {
      best = i;
      best_gap = gap;
    }
  }
  if (best && best_gap <= kThreatRecordTolerance) return best;
  return std::nullopt;
}

void ThreatFeaturesState::build_snapshot(const FrameInfo& info, const BallFrameState& ball,
                                         const PlayerFrameState& players, const FrameEventsState& frame_events,
                                         const LivePlayState& live) {
  const float now = info.time;
  not_live_play = !live.is_live_play;
  if (!ball.ball || !live.is_live_play) {
    previous_frame_available = false;
    current.reset();
    base_history.clear();
    return;
  }
  if (!previous_frame_available) snapshots.clear();
  if (!base_history.empty() && base_history.back().time > now) drop_everything();

  demolished_scratch_.clear();
  for (const DemolishPair& pair : frame_events.demolish_pairs) demolished_scratch_.push_back(pair.victim);
  const ThreatPlayerFacts facts{&dodge_trackers, &demolished_scratch_};
  ThreatBaseRecord& base = base_scratch_;
  if (!threat_base_features(ball, players, true, facts, base.data()) ||
      !threat_base_features(ball, players, false, facts, base.data() + kThreatBaseFeatureCount)) {
    drop_everything();
    return;
  }

  const std::optional<std::size_t> half = nearest_base_entry(now - 0.5f);
  const std::optional<std::size_t> one = nearest_base_entry(now - 1.0f);
  if (!current) current.emplace();
  for (std::size_t team = 0; team < 2; ++team) {
    const std::size_t offset = team * kThreatBaseFeatureCount;
    const float* past_half = half ? base_history[*half].base.data() + offset : nullptr;
    const float* past_one = one ? base_history[*one].base.data() + offset : nullptr;
    threat_team_view(base.data() + offset, past_half, past_one, current->data() + team * kThreatViewSize);
  }
  previous_frame_available = true;

  ThreatSnapshot& snapshot = snapshots.push_back_slot();
  snapshot.time = now;
  snapshot.values = *current;
  while (!snapshots.empty() && now - snapshots.front().time > kThreatSnapshotHistorySeconds) snapshots.pop_front();

  ThreatBaseEntry& entry = base_history.push_back_slot();
  entry.time = now;
  entry.base = base;
  while (!base_history.empty() && (now - 1.0f) - kThreatRecordTolerance > base_history.front().time) {
    base_history.pop_front();
  }
}

template <>
std::unique_ptr<AnalysisNode> make_provider_node<ThreatFeaturesState>() {
  return std::make_unique<ThreatFeaturesState>();
}

}  // namespace lumen_tally
