// The "positioning" node: frame gating, the per-player samples (path spans
// over thirds, halves and ball depth; distances; possession; shadow
// defence), the closest-to-ball trackers, the team pass (teammate distances,
// depth roles, farthest player) and the stream update that turns the samples
// into the seven state streams and the distance sums.

#include "stats/calculators/positioning.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string_view>
#include <utility>

#include "domain/vector_math.hpp"
#include "lumen_tally/stats/analysis_context.hpp"
#include "stats/calculators/same_player_id.hpp"
#include "stats/calculators/mechanic_motion.hpp"
#include "stats/calculators/live_play.hpp"
#include "stats/calculators/possession_state.hpp"
#include "stats/calculators/same_player_id.hpp"
#include "lumen_tally/stats/frame_events.hpp"
#include "stats/frame_input/ball_frame_state.hpp"
#include "lumen_tally/stats/frame_input/frame_info.hpp"
#include "stats/frame_input/gameplay_state.hpp"
#include "lumen_tally/stats/frame_input/player_frame_state.hpp"
#include "stats/node_inputs.hpp"
#include "stats/analysis_graph/node_output.hpp"

namespace lumen_tally {

namespace {

// Paths no longer than this count as standing still in spans_in, which keeps crossing_spans from
// dividing by zero. shadow_test compares a squared length with the same number.
constexpr float kPathEpsilon = 1.1920929e-7f;
// Depth limits, not raw y, so zone 0 is the player's own end for either team. A limit belongs to
// the zone above it: depth -2300 is zone 1 and 2300 is zone 2.
constexpr std::array<float, 2> kThirdBoundaries = {-2300.0f, 2300.0f};
constexpr std::array<float, 1> kHalfBoundaries = {0.0f};
// The own goal point of the shadow-defence lane, in depth.
constexpr float kOwnGoalDepth = -4240.0f;


// Mirroring y for team one lets one set of limits and comparisons serve both teams. A team one car
// at y 3000 has depth -3000, on its own goal's side of the field.
float depth_of(float y, bool team_zero) noexcept { return team_zero ? y : -y; }

float distance_3d(const trovine::Vector3f& a, const trovine::Vector3f& b) noexcept {
  const float dx = a.x - b.x;
  const float dy = a.y - b.y;
  const float dz = a.z - b.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Height is left out. Both depths must be taken for the same team, or one point would lie mirrored
// on the other half.
float ground_distance(float ax, float ad, float bx, float bd) noexcept {
  const float dx = ax - bx;
  const float dd = ad - bd;
  return std::sqrt(dx * dx + dd * dd);
}

// The smaller of a and b, or a when b is not a number.
float smaller_or_first(float a, float b) noexcept {
  // If a itself is not a number, the comparison below is false and a comes back unchanged.
  if (std::isnan(b)) return a;
  return b < a ? b : a;
}

// Whole-frame and path-piece recording into one stream.
struct FrameClock {
  // The frame covers the time from t0 to t, so the frame's own time is the end of the interval,
  // not its start.
  float t = 0.0f;
  float dt = 0.0f;
  float t0 = 0.0f;
  std::uint64_t n = 0;
  // Where record_spans' first piece starts and how long a piece of the
  // whole frame is, as its walk works them out (t0 + 0·dt, 1·dt).
  float first_start = 0.0f;
  float whole_length = 0.0f;

  // Members are initialised in declaration order, so first_start and whole_length must stay
  // declared after t0 and dt, which they read.
  explicit FrameClock(const FrameInfo& info)
      : t(info.time),
        dt(info.dt),
        t0(info.time - info.dt),
        n(info.frame_number),
        first_start(t0 + 0.0f * dt),
        whole_length(1.0f * dt) {}
};

template <class State>
void record_whole_frame(PlayerStateTimeline<State>& timeline, const PositioningFrameSample& s, const State& state,
                        const FrameClock& clock) {
  timeline.record_state(s.slot, s.player, state, clock.t0, clock.t, clock.n, clock.dt, s.position, s.is_team_0);
}

template <class State>
void record_spans(PlayerStateTimeline<State>& timeline, const PositioningFrameSample& s, const ZoneSpans& spans,
                  const FrameClock& clock) {
  if (spans.count == 1 && spans.fraction[0] == 1.0f) [[likely]] {
    // The usual frame, in one zone throughout: the walk below with c 0 and f 1.
    timeline.record_state(s.slot, s.player, static_cast<State>(spans.zone[0]), clock.first_start, clock.t, clock.n,
                          clock.whole_length, s.position, s.is_team_0);
    return;
  }
  // A reset sample has no spans, which is how a demolished or untracked player reaches this point:
  // the open state ends instead of being extended.
  if (spans.count == 0) {
    timeline.close_state(s.slot, s.player);
    return;
  }
  // The share of the frame already handed out; each piece starts where the previous one stopped.
  float c = 0.0f;
  for (std::uint8_t i = 0; i < spans.count; ++i) {
    const float f = spans.fraction[i];
    const float next = c + f;
    const float covered = clock.dt * next;
    // Once the shares reach 1 the piece ends at the frame time itself, since t0 + dt may round to
    // a slightly different number and leave a gap or overlap with the next frame.
    const float end = next >= 1.0f ? clock.t : clock.t0 + covered;
    const float offset = c * clock.dt;
    const float length = f * clock.dt;
    timeline.record_state(s.slot, s.player, static_cast<State>(spans.zone[i]), clock.t0 + offset, end, clock.n,
                          length, s.position, s.is_team_0);
    c = next;
  }
}

// zone_of and path_zone_spans over boundaries of a fixed count (the frame's
// paths), or of any count.
template <std::size_t N>
std::uint8_t zone_in(float q, std::span<const float, N> boundaries) noexcept {
  // Counting stops at the first limit not reached, so the boundaries must be in ascending order.
  std::uint8_t zone = 0;
  for (float boundary : boundaries) {
    if (!(q >= boundary)) break;  // below, or not a number
    ++zone;
  }
  return zone;
}

// The spans of a path that crosses from zone z0 into another zone z1: the
// walk from z0 toward z1 (a path from a non-number, zone 0, walks up).
template <std::size_t N>
ZoneSpans crossing_spans(float q0, float q1, std::uint8_t z0, std::uint8_t z1,
                         std::span<const float, N> boundaries) noexcept {
  // Two crossed boundaries fill all three entries of ZoneSpans, so a third boundary would need
  // larger arrays there. Example over the thirds: from -2400 to 2600 the crossings lie at 0.02 and
  // 0.94 of the path, which gives zones 0, 1 and 2 the fractions 0.02, 0.92 and 0.06.
  ZoneSpans spans;
  const bool up = z1 > z0;
  float t_prev = 0.0f;
  std::uint8_t z = z0;
  while (z != z1) {
    // Zone z lies between boundaries[z - 1] and boundaries[z], so the path leaves it through the
    // upper one going up and the lower one going down.
    const float boundary = up ? boundaries[z] : boundaries[z - 1];
    const float t = clamp_unit((boundary - q0) / (q1 - q0));
    // A fraction can be 0: a path starting exactly on a boundary and going down begins in the
    // upper zone and leaves it at once.
    spans.push(z, std::max(t - t_prev, 0.0f));
    t_prev = t;
    z = up ? static_cast<std::uint8_t>(z + 1) : static_cast<std::uint8_t>(z - 1);
  }
  // The last zone takes the rest of the frame, so the fractions add up to 1 apart from rounding.
  spans.push(z1, std::max(1.0f - t_prev, 0.0f));
  return spans;
}

// A straight path that starts and ends in one zone cannot have left it between, so the whole frame
// goes to that zone. A tiny step over a boundary is credited to the zone it started in.
template <std::size_t N>
inline ZoneSpans spans_in(float q0, float q1, std::span<const float, N> boundaries) noexcept {
  const std::uint8_t z0 = zone_in(q0, boundaries);
  const std::uint8_t z1 = zone_in(q1, boundaries);
  if (z0 == z1 || std::fabs(q1 - q0) <= kPathEpsilon) [[likely]] {
    return ZoneSpans{1, {z0, 0, 0}, {1.0f, 0.0f, 0.0f}};
  }
  return crossing_spans(q0, q1, z0, z1, boundaries);
}

// The largest index value, which no candidate can have. It must be tested before the hint is used
// as an index.
constexpr std::size_t kNoHint = static_cast<std::size_t>(-1);

// update_closest_tracker told where the holder may be: `hint`, unless
// kNoHint, is a candidate with a finite distance of whom no candidate before
// it with a finite distance is the player. One id comparison confirms the
// holder there; else it is searched for as without a hint.
std::optional<std::size_t> update_tracker(ClosestToBallTracker& tracker, std::span<const ClosestCandidate> candidates,
                                          float dt, float margin, float least_time, std::size_t hint) {
  // The strict comparison gives a tie to the earlier candidate. Distances that are infinite or not
  // a number take no part.
  std::optional<std::size_t> best;
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    if (!std::isfinite(candidates[i].distance)) continue;
    if (!best || candidates[i].distance < candidates[*best].distance) best = i;
  }
  if (!best) return std::nullopt;
  const ClosestCandidate& b = candidates[*best];
  // With nobody holding the mark, the nearest candidate takes it at once, with neither margin nor
  // waiting time.
  if (!tracker.holder) {
    tracker.holder = *b.player;
    tracker.clear_challenger();
    return best;
  }
  std::optional<std::size_t> holder;
  if (hint != kNoHint && calculators_detail::same_player_id(*candidates[hint].player, *tracker.holder)) {
    holder = hint;
  } else {
    for (std::size_t i = 0; i < candidates.size(); ++i) {
      if (calculators_detail::same_player_id(*candidates[i].player, *tracker.holder) &&
          std::isfinite(candidates[i].distance)) {
        holder = i;
        break;
      }
    }
  }
  // The holder has dropped out of the candidates, for instance through demolition or a missing
  // body, so the mark passes on without delay.
  if (!holder) {
    tracker.holder = *b.player;
    tracker.clear_challenger();
    return best;
  }
  // The holder found at the best candidate's own index is surely the best.
  if (*holder == *best || calculators_detail::same_player_id(*b.player, *tracker.holder)) {
    tracker.clear_challenger();
    return holder;
  }
  // With a margin of 100 and the nearest candidate at 500, a holder at 600 keeps the mark and at
  // 601 is under challenge. Falling back within the margin even for one update discards the time
  // the challenger had gathered.
  if (candidates[*holder].distance <= b.distance + margin) {
    tracker.clear_challenger();
    return holder;
  }
  // Time builds up for one challenger alone. When a different player becomes the nearest, the
  // count starts again from this frame's dt.
  if (tracker.challenger && calculators_detail::same_player_id(*tracker.challenger, *b.player)) {
    tracker.challenger_time += dt;
  } else {
    tracker.challenger = *b.player;
    tracker.challenger_time = dt;
  }
  // A negative time counts as zero, which lets a challenger beyond the margin win on its first
  // update. With 0.2 s and a dt of 0.125 the first update leaves 0.125, too little, and the second
  // reaches 0.25 and moves the mark.
  const float least = least_time < 0.0f ? 0.0f : least_time;
  if (tracker.challenger_time < least) return holder;
  tracker.holder = *b.player;
  tracker.clear_challenger();
  return best;
}

}  // namespace

std::uint8_t zone_of(float q, std::span<const float> boundaries) noexcept { return zone_in(q, boundaries); }

// The cases run the same code. The fixed extents merely tell the compiler how many boundaries
// there are.
ZoneSpans path_zone_spans(float q0, float q1, std::span<const float> boundaries) noexcept {
  switch (boundaries.size()) {
    case 1:
      return spans_in(q0, q1, boundaries.first<1>());
    case 2:
      return spans_in(q0, q1, boundaries.first<2>());
    default:
      return spans_in(q0, q1, boundaries);
  }
}

std::optional<std::size_t> update_closest_tracker(ClosestToBallTracker& tracker,
                                                  std::span<const ClosestCandidate> candidates, float dt,
                                                  float margin, float least_time) {
  return update_tracker(tracker, candidates, dt, margin, least_time, kNoHint);
}

std::span<const NodeOutput> PositioningCalculator::outputs() const {
  // Built on the first call and shared by all instances, so the returned span stays valid after
  // the call.
  static const std::array kOutputs{
      node_output("positioning", "PositioningNode", "PositioningCalculator", EventStreamDeclaration{0, 0.0f, "player_activity"}, "player_activity"),
      node_output("positioning", "PositioningNode", "PositioningCalculator", EventStreamDeclaration{0, 0.0f, "field_third"}, "field_third"),
      node_output("positioning", "PositioningNode", "PositioningCalculator", EventStreamDeclaration{0, 0.0f, "field_half"}, "field_half"),
      node_output("positioning", "PositioningNode", "PositioningCalculator", EventStreamDeclaration{0, 0.0f, "ball_depth"}, "ball_depth"),
      node_output("positioning", "PositioningNode", "PositioningCalculator", EventStreamDeclaration{0, 0.0f, "depth_role"}, "depth_role"),
      node_output("positioning", "PositioningNode", "PositioningCalculator", EventStreamDeclaration{0, 0.0f, "ball_proximity"}, "ball_proximity"),
      node_output("positioning", "PositioningNode", "PositioningCalculator", EventStreamDeclaration{0, 0.0f, "shadow_defense"}, "shadow_defense")};
  return kOutputs;
}

namespace {

using PositioningInputs = NodeInputs<FrameInfo, GameplayState, BallFrameState, PlayerFrameState, FrameEventsState,
                          PossessionState, LivePlayState>;

}  // namespace

std::vector<NodeDependency> PositioningCalculator::dependencies() const { return PositioningInputs::dependencies(); }

Status PositioningCalculator::evaluate(const AnalysisContext& context) {
  // The same input list stands behind dependencies(), so an input added to it is declared and read
  // together. The lambda's parameters follow the list's order.
  return PositioningInputs::read(
      context, input_hints_,
      [this](const FrameInfo& info, const GameplayState& gameplay, const BallFrameState& ball,
             const PlayerFrameState& players, const FrameEventsState& frame_events, const PossessionState& possession,
             const LivePlayState& live_play) {
        update_frame(info, gameplay, ball, players, frame_events, possession.previous_possessor,
                     live_play.is_live_play);
      });
}

Status PositioningCalculator::finish(const AnalysisContext&) {
  // Spans still open after the last frame have no later frame to end them.
  close_positioning_streams();
  return {};
}

void PositioningCalculator::close_positioning_streams() {
  // These marks must change together with the streams: update_positioning_streams skips an
  // untracked player whose mark is set, so a mark set without closing would leave a span open.
  closed_by_slot_.assign(slot_count_, 1);
  activity.close_all_states();
  field_third.close_all_states();
  field_half.close_all_states();
  ball_depth.close_all_states();
  depth_role.close_all_states();
  ball_proximity.close_all_states();
  shadow_defense.close_all_states();
}

void PositioningCalculator::update_frame(const FrameInfo& info, const GameplayState& gameplay,
                                         const BallFrameState& ball, const PlayerFrameState& players,
                                         const FrameEventsState& frame_events,
                                         const std::optional<trovine::PlayerId>& possessor, bool live) {
  // Clearing the count first leaves frame_samples() empty on frames that return early below.
  sample_count_ = 0;
  // A view into the player state's own storage, not a copy. What must outlast the frame is copied
  // into sampled_slots_.
  frame_slots_ = players.roster_slots;
  slot_count_ = players.slot_count();
  // Has to come before the early returns, because store_frame writes to this vector by slot. It is
  // only ever enlarged, so older positions survive.
  if (last_position_by_slot_.size() < slot_count_) last_position_by_slot_.resize(slot_count_);
  // A frame without duration adds no time: the streams and trackers stay as they are and only the
  // positions are refreshed.
  if (info.dt == 0.0f) {
    store_frame(ball, players);
    return;
  }
  // Unlike the pause below, a missing ball leaves the trackers and the stored car positions as
  // they were.
  if (!ball.ball) {
    close_positioning_streams();
    return;
  }
  // Play has stopped, so the closest marks start afresh when it resumes. Positions are still
  // stored, so that the first live frame's paths start from the latest frame rather than from
  // before the pause.
  if (!live) {
    absolute_closest.reset();
    team_zero_closest.reset();
    team_one_closest.reset();
    close_positioning_streams();
    store_frame(ball, players);
    return;
  }
  // Indexed by list entry, not by slot, in step with the loop of build_samples.
  demolished_.assign(players.players.size(), 0);
  for (const DemolishPair& pair : frame_events.demolish_pairs) {
    for (std::size_t i = 0; i < players.players.size(); ++i) {
      if (calculators_detail::same_player_id(players.players[i].player_id, pair.victim)) demolished_[i] = 1;
    }
  }
  const trovine::Vector3f ball_location = ball.ball->location;
  // The order matters: this call fills the samples and the car lists, the three passes write their
  // marks into those samples, and the stream update then reads the finished samples.
  build_samples(info, ball_location, players, possessor);
  absolute_pass(info);
  team_pass(true, gameplay.team_zero_player_count, info);
  team_pass(false, gameplay.team_one_player_count, info);
  update_positioning_streams(info);
  // Must come last: until here the stored positions are those of an earlier frame, from which the
  // paths and speeds were worked out. Storing sooner would make every path a standstill.
  store_frame(ball, players);
}

void PositioningCalculator::store_frame(const BallFrameState& ball, const PlayerFrameState& players) {
  if (ball.ball) last_ball_position = ball.ball->location;
  for (std::size_t i = 0; i < players.players.size(); ++i) {
    const PlayerFrame& entry = players.players[i];
    // An entry without a body leaves the older position in place, and the next path starts from
    // there once the body is back.
    if (entry.rigid_body) last_position_by_slot_[frame_slots_[i]] = entry.rigid_body->location;
  }
}

// Gives nothing for a player whose car has not yet been seen. Callers then put in the current
// depth, which makes a path of length zero and a speed of zero.
std::optional<float> PositioningCalculator::previous_depth(std::size_t index, bool team_zero) const {
  const std::optional<trovine::Vector3f>& last = last_position_by_slot_[frame_slots_[index]];
  if (!last) return std::nullopt;
  return depth_of(last->y, team_zero);
}

// Leaves the player id alone, since assign_samples replaces it just when another slot takes the
// place. The other values become those of an untracked player, for which
// update_positioning_streams closes the streams.
void PositioningCalculator::reset_sample(PositioningFrameSample& s, std::uint32_t slot, std::uint64_t rank) {
  s.slot = slot;
  s.rank = rank;
  s.third_segments = {};
  s.half_segments = {};
  s.depth_segments = {};
  s.position.reset();
  s.distance_to_ball.reset();
  s.teammate_distance.reset();
  s.is_team_0 = false;
  s.closest_to_ball_team = false;
  s.closest_to_ball_absolute = false;
  s.farthest_from_ball = false;
  s.shadow_defense = false;
  s.activity = 2;
  s.possession = 2;
  s.depth_role = 255;
}

// The sample of the list entry's player (entries of one player share one).
PositioningFrameSample& PositioningCalculator::sample_at(std::size_t index) { return samples_[entry_sample_[index]]; }

// One sample per player of the frame's list, in player order; a sample's
// record is reused (its id kept) while the same player holds its place.
void PositioningCalculator::assign_samples(const PlayerFrameState& players) {
  // Example: for list slots 2, 0, 2 with rank 1 for slot 2 and rank 5 for slot 0, the sorted
  // players are 2, 0. Slot 2 gets sample 0 and slot 0 gets sample 1, so the entries point to
  // samples 0, 1, 0.
  const std::size_t count = players.players.size();
  constexpr std::uint32_t kNone = kNoPlayerSlot;
  sample_by_slot_.assign(slot_count_, kNone);
  frame_players_.clear();
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint32_t slot = frame_slots_[i];
    if (sample_by_slot_[slot] != kNone) continue;
    // A placeholder that marks the slot as seen, so that a second entry of the player is skipped.
    // The real index is written after the sort.
    sample_by_slot_[slot] = 0;
    frame_players_.push_back(slot);
  }
  std::sort(frame_players_.begin(), frame_players_.end(),
            [&](std::uint32_t a, std::uint32_t b) { return players.slot_ranks[a] < players.slot_ranks[b]; });
  for (std::size_t k = 0; k < frame_players_.size(); ++k) {
    const std::uint32_t slot = frame_players_[k];
    sample_by_slot_[slot] = static_cast<std::uint32_t>(k);
    // k rises by one from 0, so it is at most one past the end here. Records beyond the current
    // count are kept for reuse, which is why sample_count_ and not the vector's size bounds the
    // frame's samples.
    if (k == samples_.size()) {
      samples_.emplace_back().player = players.slot_ids[slot];
    } else if (samples_[k].slot != slot) {
      samples_[k].player = players.slot_ids[slot];
    }
    reset_sample(samples_[k], slot, players.slot_ranks[slot]);
  }
  sample_count_ = frame_players_.size();
  entry_sample_.resize(count);
  for (std::size_t i = 0; i < count; ++i) entry_sample_[i] = sample_by_slot_[frame_slots_[i]];
}

void PositioningCalculator::build_samples(const FrameInfo& info, const trovine::Vector3f& ball,
                                          const PlayerFrameState& players,
                                          const std::optional<trovine::PlayerId>& possessor) {
  // Built from the configurable margin on each call. With 150, a car 150 behind the ball is
  // already in zone 1 and one 150 ahead of it is in zone 2.
  const std::array<float, 2> level_boundaries = {-level_with_ball_margin, level_with_ball_margin};
  const std::size_t count = players.players.size();
  // The same list as at the last build (and no player met since, which
  // would renumber the ranks) keeps the same samples in the same order.
  const bool same_list = sampled_slot_count_ == slot_count_ &&
                         std::equal(frame_slots_.begin(), frame_slots_.end(), sampled_slots_.begin(),
                                    sampled_slots_.end());
  if (same_list) {
    // The slots and ranks stay. Only a tracked entry sets its sample's
    // distance to the ball, and only tracked samples are given the frame's
    // other values: a sample whose distance is unset holds a reset's values
    // but for its activity, and its team and position, which each entry
    // sets again.
    for (std::size_t k = 0; k < frame_players_.size(); ++k) {
      PositioningFrameSample& s = samples_[k];
      if (s.distance_to_ball) {
        reset_sample(s, s.slot, s.rank);
      } else {
        s.activity = 2;
      }
    }
    // update_frame has set the count to 0, so it must be restored even though the samples are the
    // old ones.
    sample_count_ = frame_players_.size();
  } else {
    assign_samples(players);
  }
  if (!same_list) {
    sampled_slots_.assign(frame_slots_.begin(), frame_slots_.end());
    sampled_slot_count_ = slot_count_;
  }
  absolute_cars_.clear();
  for (std::size_t t = 0; t < 2; ++t) {
    team_cars_[t].clear();
    team_listed_[t] = 0;
  }
  // The possessor's slot (none when never met) and first entry.
  const std::uint32_t possessor_slot = possessor ? this->possessor_slot(players, *possessor) : kNoPlayerSlot;
  // Stays empty when the possessor is not in this frame's list, and then nobody can be shadowing.
  std::optional<std::size_t> carrier;
  for (std::size_t i = 0; i < count && possessor_slot != kNoPlayerSlot; ++i) {
    if (frame_slots_[i] == possessor_slot) {
      carrier = i;
      break;
    }
  }
  // By team (zero first), whether its cars can shadow the carrier at all:
  // shadow_test's first tests, which only the carrier and the ball decide.
  std::array<bool, 2> may_shadow{false, false};
  if (carrier && players.players[*carrier].rigid_body && info.dt > 0.0f) {
    const bool defenders_team_zero = !players.players[*carrier].is_team_0;
    // Written as a negated "greater than" so that a ball depth that is not a number gives the same
    // answer as the matching test in shadow_test.
    may_shadow[defenders_team_zero ? 0 : 1] = !(depth_of(ball.y, defenders_team_zero) > shadow_max_ball_depth);
  }
  for (std::size_t i = 0; i < count; ++i) {
    const PlayerFrame& entry = players.players[i];
    const std::size_t team = entry.is_team_0 ? 0 : 1;
    // Counts demolished cars and entries without a body too. team_pass compares this number with
    // the team's player count.
    ++team_listed_[team];
    PositioningFrameSample& s = sample_at(i);
    s.is_team_0 = entry.is_team_0;
    s.position.reset();
    if (entry.rigid_body) s.position = entry.rigid_body->location;
    // Demolition is checked before the body, so a demolished car that still has one keeps its
    // position but gets no spans, distances or marks.
    if (demolished_[i] != 0) {
      s.activity = 1;
      continue;
    }
    if (!entry.rigid_body) continue;
    s.activity = 0;
    const trovine::Vector3f& car = entry.rigid_body->location;
    const bool team_zero = entry.is_team_0;
    const float d1 = depth_of(car.y, team_zero);
    const float d0 = previous_depth(i, team_zero).value_or(d1);
    const float b1 = depth_of(ball.y, team_zero);
    const float b0 = last_ball_position ? depth_of(last_ball_position->y, team_zero) : b1;
    const float distance = distance_3d(car, ball);
    s.distance_to_ball = distance;
    // Holds pointers to the car's location and to its sample, so it is good for this frame only.
    // samples_ must not grow between here and the end of the passes.
    const PassCar pass_car{&car, &s, frame_slots_[i], d1};
    absolute_cars_.add(pass_car, entry.player_id, distance);
    // The team pass compares depths and sums distances between members, and one coordinate that is
    // not finite would spoil those for the teammates as well. The absolute pass uses the distance
    // to the ball alone, which update_tracker filters.
    if (vec::is_finite(car)) team_cars_[team].add(pass_car, entry.player_id, distance);
    // Slots are one per player: the same slot is the same id.
    if (possessor) s.possession = frame_slots_[i] == possessor_slot ? 0 : 1;
    s.third_segments = spans_in(d0, d1, std::span<const float, 2>(kThirdBoundaries));
    s.half_segments = spans_in(d0, d1, std::span<const float, 1>(kHalfBoundaries));
    // Follows the gap between car and ball, so the ball's movement counts too. A gap going from
    // -250 to -50 crosses -150 halfway and splits the frame evenly between zones 0 and 1.
    s.depth_segments = spans_in(d0 - b0, d1 - b1, std::span<const float, 2>(level_boundaries));
    if (carrier) s.shadow_defense = may_shadow[team] && shadow_test(entry, info.dt, ball, players, *carrier);
  }
}

std::uint32_t PositioningCalculator::possessor_slot(const PlayerFrameState& players,
                                                    const trovine::PlayerId& possessor) {
  // Possession lasts many frames: one id comparison mostly saves the scan.
  if (possessor_slot_ < players.slot_ids.size() &&
      calculators_detail::same_player_id(players.slot_ids[possessor_slot_], possessor)) {
    return possessor_slot_;
  }
  const std::uint32_t slot = players.find_slot(possessor);
  // A failed lookup keeps the earlier slot as the hint for later frames.
  if (slot != kNoPlayerSlot) possessor_slot_ = slot;
  return slot;
}

std::size_t PositioningCalculator::ClosestPass::holder_hint(std::uint32_t holder_slot) const noexcept {
  for (std::size_t k = 0; k < cars.size(); ++k) {
    // Compares slot numbers, which is cheaper than comparing ids. The first match is wanted
    // because update_tracker's own search also stops at the first.
    if (cars[k].slot == holder_slot && std::isfinite(candidates[k].distance)) return k;
  }
  return kNoHint;
}

// `carrier` is the list index of the possessor's entry.
bool PositioningCalculator::shadow_test(const PlayerFrame& defender, float dt, const trovine::Vector3f& ball,
                                        const PlayerFrameState& players, std::size_t carrier_index) const {
  const PlayerFrame* carrier = &players.players[carrier_index];
  // A defender shadows an opponent, never a teammate, and both cars' positions are needed.
  if (carrier->is_team_0 == defender.is_team_0 || !carrier->rigid_body) return false;
  if (!(dt > 0.0f)) return false;
  const bool team_zero = defender.is_team_0;
  const trovine::Vector3f& d_at = defender.rigid_body->location;
  const trovine::Vector3f& c_at = carrier->rigid_body->location;
  const float d_depth = depth_of(d_at.y, team_zero);
  const float b_depth = depth_of(ball.y, team_zero);
  const float c_depth = depth_of(c_at.y, team_zero);
  if (b_depth > shadow_max_ball_depth) return false;
  // The defender must be nearer to its own goal than both ball and carrier, by more than the
  // margin. With the ball at depth 500, the carrier at 600 and a margin of 250, it must be below
  // 250.
  const float nearest_goal_side = smaller_or_first(b_depth, c_depth);
  if (d_depth + shadow_goal_side_margin >= nearest_goal_side) return false;
  const float d_ball = ground_distance(d_at.x, d_depth, ball.x, b_depth);
  const float d_carrier = ground_distance(d_at.x, d_depth, c_at.x, c_depth);
  const float d_target = d_carrier < d_ball ? d_carrier : d_ball;
  if (d_target < shadow_min_distance || d_target > shadow_max_distance) return false;
  // The lane from the ball to the own goal point (x 0).
  const float gx = 0.0f - ball.x;
  const float gd = kOwnGoalDepth - b_depth;
  const float lane_length_sq = gx * gx + gd * gd;
  float lane_distance = d_ball;
  // With the ball on the goal point itself the lane has no direction, and the distance to the ball
  // stands in. Otherwise t runs from 0 at the ball to 1 at the goal point. For a ball at x 0,
  // depth 760 and a defender at x 300, depth -740, t is 0.3 and the lane distance 300.
  if (!(lane_length_sq <= kPathEpsilon)) {
    const float t = clamp_unit(((d_at.x - ball.x) * gx + (d_depth - b_depth) * gd) / lane_length_sq);
    lane_distance = ground_distance(d_at.x, d_depth, ball.x + t * gx, b_depth + t * gd);
  }
  if (lane_distance > shadow_max_lane_distance) return false;
  // Recovers the list index from the address, so `defender` must refer to an element of
  // players.players and not to a copy.
  const std::size_t defender_index = static_cast<std::size_t>(&defender - players.players.data());
  const float v_defender = (d_depth - previous_depth(defender_index, team_zero).value_or(d_depth)) / dt;
  // Moving toward the own goal is a negative speed. Going from depth -1000 to -1020 in 0.1 s gives
  // -200, which passes a minimum of 100.
  if (v_defender > -shadow_min_retreat_speed) return false;
  const float previous_ball = last_ball_position ? depth_of(last_ball_position->y, team_zero) : b_depth;
  const float v_ball = (b_depth - previous_ball) / dt;
  const float v_carrier = (c_depth - previous_depth(carrier_index, team_zero).value_or(c_depth)) / dt;
  // The smaller speed is the faster approach to the defender's goal, so it is enough that either
  // the ball or the carrier attacks. The last test then asks the defender to keep roughly that
  // pace.
  const float v_attack = smaller_or_first(v_ball, v_carrier);
  if (v_attack > -shadow_min_retreat_speed) return false;
  return !(std::fabs(v_defender - v_attack) > shadow_max_speed_difference);
}

void PositioningCalculator::absolute_pass(const FrameInfo& info) {
  const ClosestPass& pass = absolute_cars_;
  const std::optional<std::size_t> closest =
      update_tracker(absolute_closest, pass.candidates, info.dt, closest_switch_margin, closest_switch_time,
                     pass.holder_hint(holder_slots_[2]));
  if (closest) {
    pass.cars[*closest].sample->closest_to_ball_absolute = true;
    holder_slots_[2] = pass.cars[*closest].slot;
  } else {
    // No candidate has a finite distance. update_tracker leaves the tracker alone in that case, so
    // the old holder is dropped here.
    absolute_closest.reset();
  }
}

void PositioningCalculator::team_pass(bool team_zero, std::uint64_t team_count, const FrameInfo& info) {
  const std::size_t team = team_zero ? 0 : 1;
  ClosestToBallTracker& tracker = team_zero ? team_zero_closest : team_one_closest;
  const std::uint64_t listed = team_listed_[team];
  const ClosestPass& pass = team_cars_[team];
  const std::vector<PassCar>& members = pass.cars;
  if (members.empty()) {
    tracker.reset();
    return;
  }
  const std::size_t count = members.size();
  // For pair distances AB 300, AC 500 and BC 400, the sums are 800, 700 and 900 and the averages
  // 400, 350 and 450. A lone member's average stays unset, so it adds nothing to the teammate
  // integral.
  if (count > 1) {
    // Each pair's distance once, added to both members' sums (distance_3d
    // is exactly symmetric: the differences only change sign). Going over
    // the pairs row by row, each member's sum still takes its teammates in
    // member order.
    teammate_sums_.assign(count, 0.0f);
    for (std::size_t k = 0; k < count; ++k) {
      for (std::size_t l = k + 1; l < count; ++l) {
        if (members[l].slot == members[k].slot) continue;
        const float d = distance_3d(*members[k].at, *members[l].at);
        teammate_sums_[k] += d;
        teammate_sums_[l] += d;
      }
    }
    for (std::size_t k = 0; k < count; ++k) {
      members[k].sample->teammate_distance = teammate_sums_[k] / static_cast<float>(count - 1);
    }
  }
  // Roles need at least two members in this pass and a list no shorter than the team's player
  // count. With three on the team but two listed, the members get NoTeammates.
  const bool no_teammates = count < 2 || std::max(listed, team_count) < 2 || listed < team_count;
  float lowest = members[0].depth;
  float highest = members[0].depth;
  for (std::size_t i = 1; i < count; ++i) {
    const float w = members[i].depth;
    if (w < lowest) lowest = w;
    if (w > highest) highest = w;
  }
  const float spread = highest - lowest;
  const DepthRole fallback = count == 3 ? DepthRole::Mid : DepthRole::Other;
  for (const PassCar& member : members) {
    DepthRole role = DepthRole::NoTeammates;
    if (!no_teammates) {
      if (spread <= role_depth_margin) {
        role = DepthRole::Other;
      } else {
        const float w = member.depth;
        const bool back = w - lowest <= role_depth_margin && highest - w > role_depth_margin;
        const bool front = highest - w <= role_depth_margin && w - lowest > role_depth_margin;
        // With a margin of 236, depths -1000, -900 and 1000 give two MostBack and one MostForward.
        // Depths 0, 200 and 400 leave the middle car near both ends, so neither test holds and it
        // gets the fallback, Mid among three.
        role = back ? DepthRole::MostBack : front ? DepthRole::MostForward : fallback;
      }
    }
    member.sample->depth_role = static_cast<std::uint8_t>(role);
  }
  const std::span<const ClosestCandidate> candidates = pass.candidates;
  const std::optional<std::size_t> closest =
      update_tracker(tracker, candidates, info.dt, closest_switch_margin, closest_switch_time,
                     pass.holder_hint(holder_slots_[team]));
  if (closest) {
    members[*closest].sample->closest_to_ball_team = true;
    holder_slots_[team] = members[*closest].slot;
  }
  std::optional<std::size_t> farthest;
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    if (!std::isfinite(candidates[i].distance)) continue;
    // Here a tie goes to the later candidate, while the closest search favours the earlier one. A
    // lone member is marked both closest and farthest.
    if (!farthest || candidates[i].distance >= candidates[*farthest].distance) farthest = i;
  }
  if (farthest) members[*farthest].sample->farthest_from_ball = true;
}

void PositioningCalculator::update_positioning_streams(const FrameInfo& info) {
  const FrameClock clock(info);
  if (closed_by_slot_.size() < slot_count_) closed_by_slot_.resize(slot_count_, 0);
  for (const PositioningFrameSample& s : frame_samples()) {
    // An untracked player's sample closes its span in every stream: nothing
    // to do while they are all closed already.
    if (s.activity == 2) {
      // The mark is set before the closing calls further down, which this same pass still makes. A
      // demolished player clears it, since the activity stream then holds an open span.
      if (closed_by_slot_[s.slot] != 0) continue;
      closed_by_slot_[s.slot] = 1;
    } else {
      closed_by_slot_[s.slot] = 0;
    }
    const bool tracked = s.activity == 0;
    if (tracked) {
      if (distance_sums.size() <= s.slot) distance_sums.resize(static_cast<std::size_t>(s.slot) + 1);
      SlotDistanceSums& entry = distance_sums[s.slot];
      if (!entry.player) entry.player = s.player;
      PositioningDistanceSums& sums = entry.sums;
      const float dt = clock.dt;
      // Adds distance times time: 1000 uu held for 0.1 s adds 100 uu·s. Dividing by the matching
      // time gives a time-weighted average.
      if (s.teammate_distance) sums.sum_distance_to_teammates += *s.teammate_distance * dt;
      if (s.distance_to_ball) sums.sum_distance_to_ball += *s.distance_to_ball * dt;
      // While nobody possesses the ball, the frame counts toward the overall distance but toward
      // neither possession time.
      if (s.possession == 0) {
        sums.time_has_possession += dt;
        if (s.distance_to_ball) sums.sum_distance_to_ball_has_possession += *s.distance_to_ball * dt;
      } else if (s.possession == 1) {
        sums.time_no_possession += dt;
        if (s.distance_to_ball) sums.sum_distance_to_ball_no_possession += *s.distance_to_ball * dt;
      }
    }
    if (s.activity == 0 || s.activity == 1) {
      record_whole_frame(activity, s, static_cast<PlayerActivityState>(s.activity), clock);
    } else {
      activity.close_state(s.slot, s.player);
    }
    record_spans(field_third, s, s.third_segments, clock);
    record_spans(field_half, s, s.half_segments, clock);
    record_spans(ball_depth, s, s.depth_segments, clock);
    if (!tracked || s.depth_role == 255) {
      depth_role.close_state(s.slot, s.player);
    } else {
      record_whole_frame(depth_role, s, static_cast<DepthRole>(s.depth_role), clock);
    }
    const BallProximityState proximity{s.closest_to_ball_team, s.closest_to_ball_absolute, s.farthest_from_ball};
    // A player with none of the three marks has no proximity state, so the span ends rather than
    // recording an empty one.
    if (!tracked || proximity == BallProximityState{}) {
      ball_proximity.close_state(s.slot, s.player);
    } else {
      record_whole_frame(ball_proximity, s, proximity, clock);
    }
    if (tracked && s.shadow_defense) {
      record_whole_frame(shadow_defense, s, ShadowDefenseState::Shadowing, clock);
    } else {
      shadow_defense.close_state(s.slot, s.player);
    }
  }
}

template <>
std::unique_ptr<AnalysisNode> make_provider_node<PositioningCalculator>() {
  return std::make_unique<PositioningCalculator>();
}

}  // namespace lumen_tally
