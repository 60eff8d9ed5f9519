// The "bump" node: contact over the frame interval between every pair of
// cars, the push score both ways, the exclusions of demolitions and
// fifty-fifty contests, and the repeat rule per ordered pair.

#include "stats/calculators/bump.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <utility>

#include "domain/vector_math.hpp"
#include "lumen_tally/stats/analysis_context.hpp"
#include "stats/calculators/bump_geometry.hpp"
#include "stats/calculators/fifty_fifty_state.hpp"
#include "stats/calculators/live_play.hpp"
#include "stats/calculators/touch_geometry.hpp"
#include "lumen_tally/stats/frame_events.hpp"
#include "lumen_tally/stats/frame_input/frame_info.hpp"
#include "lumen_tally/stats/frame_input/player_frame_state.hpp"
#include "stats/node_inputs.hpp"
#include "stats/analysis_graph/node_output.hpp"

namespace lumen_tally {

using trovine::PlayerId;
using trovine::RigidBody;
using trovine::Vector3f;

namespace {

using BumpInputs = NodeInputs<FrameInfo, PlayerFrameState, FrameEventsState, FiftyFiftyState, LivePlayState>;

// The interpolation samples of the frame interval, after the current bodies.
constexpr std::array<float, 9> kSweepSamples = {0.0f, 0.125f, 0.25f, 0.375f, 0.5f, 0.625f, 0.75f, 0.875f, 1.0f};

// std::clamp: a NaN score stays NaN.
float clamp_score(float x) noexcept { return std::clamp(x, 0.0f, 1.0f); }

bool contest_pair(const std::optional<FiftyFiftyEvent>& contest, const PlayerId& a, const PlayerId& b) {
  return contest && contest->team_zero_player && contest->team_one_player &&
         same_players(*contest->team_zero_player, *contest->team_one_player, a, b);
}

bool excluded(const PlayerId& a, const PlayerId& b, float time, const FrameEventsState& frame_events,
              const FiftyFiftyState& fifty_fifty) {
  for (const DemolishPair& pair : frame_events.demolish_pairs) {
    if (same_players(pair.attacker, pair.victim, a, b)) return true;
  }
  for (const DemolishRecord& record : frame_events.demolishes) {
    if (record.attacker && same_players(*record.attacker, record.victim, a, b)) return true;
  }
  if (contest_pair(fifty_fifty.active_contest, a, b)) return true;
  for (const FiftyFiftyEvent& resolved : fifty_fifty.resolved_this_frame) {
    if (resolved.team_zero_player && resolved.team_one_player &&
        same_players(*resolved.team_zero_player, *resolved.team_one_player, a, b)) {
      return true;
    }
  }
  return fifty_fifty.last_resolved && time - fifty_fifty.last_resolved->resolve_time <= bump_rule::kResolvedContestWindow &&
         contest_pair(fifty_fifty.last_resolved, a, b);
}

// The box, aligned with the world axes, that holds a car's location over the
// frame interval: every sweep sample's location lies between the previous
// and the current one on each axis (up to the rounding of the interpolation,
// far below the margin of apart_on_an_axis). The low corner, then the high.
using LocationSpan = BumpLocationSpan;

// Unbounded when a location is not finite, so that apart_on_an_axis never
// holds for it.
LocationSpan location_span(const RigidBody& previous, const RigidBody& current) noexcept {
  const Vector3f& p = previous.location;
  const Vector3f& c = current.location;
  if (!vec::is_finite(p) || !vec::is_finite(c)) {
    constexpr float kInf = std::numeric_limits<float>::infinity();
    return LocationSpan{Vector3f{-kInf, -kInf, -kInf}, Vector3f{kInf, kInf, kInf}};
  }
  return LocationSpan{Vector3f{std::min(p.x, c.x), std::min(p.y, c.y), std::min(p.z, c.z)},
                      Vector3f{std::max(p.x, c.x), std::max(p.y, c.y), std::max(p.z, c.z)}};
}

// True when the two cars' location spans lie farther apart on one world axis
// than both hitbox reaches and the contact distance (and a margin): at every
// sample the locations are then at least that far apart on that axis alone,
// every point of each hitbox lies within its reach of its location, so the
// hitboxes are farther apart than the contact distance and the full test
// could never accept the pair. Cheaper than surely_apart, which it precedes.
// Never for an unbounded span: every difference with it is −inf.
bool apart_on_an_axis(const LocationSpan& a, const LocationSpan& b, float reach) noexcept {
  return b[0].x - a[1].x > reach || a[0].x - b[1].x > reach || b[0].y - a[1].y > reach ||
         a[0].y - b[1].y > reach || b[0].z - a[1].z > reach || a[0].z - b[1].z > reach;
}

// True when the two cars stay too far apart over the whole interval for any
// sample to come within the contact distance: the closest approach of their
// linearly moving locations exceeds both reaches and the contact distance.
// False for non-finite input, which the full test then rejects.
bool surely_apart(const RigidBody& prev_a, const RigidBody& cur_a, float reach_a, const RigidBody& prev_b,
                  const RigidBody& cur_b, float reach_b) {
  const Vector3f d0 = vec::sub(prev_b.location, prev_a.location);
  const Vector3f d1 = vec::sub(cur_b.location, cur_a.location);
  const Vector3f dd = vec::sub(d1, d0);
  const float speed = vec::length_squared(dd);
  const float t = speed > 0.0f ? std::clamp(-vec::dot(d0, dd) / speed, 0.0f, 1.0f) : 0.0f;
  const float closest = vec::length(vec::add(d0, vec::scale(dd, t)));
  // A margin for rounding in the boxes' own arithmetic.
  return closest > reach_a + reach_b + bump_rule::kMaxContactDistance + 1.0f;
}

// True unless the car's velocity change over the interval is surely too
// small for it to be the victim of a push along any horizontal unit
// direction n: that impulse, (v_cur − v_prev)·n, is at most the length of
// the change's horizontal part (n has no height component and a length of 1
// up to rounding), so a change shorter than the minimum impulse (less a
// margin far above that rounding) never passes it. A change that is not
// finite is not ruled out here.
bool may_be_shoved(const RigidBody& previous, const RigidBody& current) noexcept {
  const Vector3f before = previous.linear_velocity.value_or(Vector3f{});
  const Vector3f now = current.linear_velocity.value_or(Vector3f{});
  const float dx = now.x - before.x;
  const float dy = now.y - before.y;
  return !(std::sqrt(dx * dx + dy * dy) < bump_rule::kMinVictimImpulse - 1.0f);
}

bool finite_box(const OrientedBox& box) noexcept {
  const auto finite = [](const Vector3f& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); };
  return finite(box.centre) && finite(box.axes[0]) && finite(box.axes[1]) && finite(box.axes[2]) &&
         std::isfinite(box.half_extents[0]) && std::isfinite(box.half_extents[1]) && std::isfinite(box.half_extents[2]);
}

// How far the box reaches from its centre along the unit direction n.
float box_reach_along(const OrientedBox& box, const Vector3f& n) noexcept {
  float reach = 0.0f;
  for (std::size_t i = 0; i < 3; ++i) reach += box.half_extents[i] * std::fabs(vec::dot(box.axes[i], n));
  return reach;
}

// The smallest hitbox separation of the two cars over the frame interval, as
// far as it matters: exact when it is at most the contact distance, else
// some value above it. Absent when any sample is not finite. A sample whose
// boxes surely lie farther apart than that (or than the closest sample so
// far) is not measured.
std::optional<float> contact_distance(const BumpSweepBoxes& sweep_a, const BumpSweepBoxes& sweep_b) {
  float best = std::numeric_limits<float>::infinity();
  const auto measure = [&](const OrientedBox& a, const OrientedBox& b) {
    if (finite_box(a) && finite_box(b)) {
      // The gap of the boxes' shadows on a unit line bounds their separation
      // from below (less a margin for rounding in the separation's own
      // arithmetic): first the line through their centres, then the six
      // face normals, which are tight for cars side by side.
      const float enough = std::min(best, bump_rule::kMaxContactDistance);
      const Vector3f d = vec::sub(b.centre, a.centre);
      const float length = vec::length(d);
      if (length > 0.0f) {
        const Vector3f n = vec::scale(d, 1.0f / length);
        const float gap = length - box_reach_along(a, n) - box_reach_along(b, n) - 1.0f;
        if (gap > enough) return true;
      }
      for (const OrientedBox* box : {&a, &b}) {
        for (const Vector3f& n : box->axes) {
          const float gap = std::fabs(vec::dot(d, n)) - box_reach_along(a, n) - box_reach_along(b, n) - 1.0f;
          if (gap > enough) return true;
        }
      }
    }
    const std::optional<float> d = box_separation(a, b);
    if (!d) return false;
    best = std::min(best, *d);
    return true;
  };
  for (std::size_t k = 0; k < sweep_a.boxes.size(); ++k) {
    if (!measure(sweep_a.boxes[k], sweep_b.boxes[k])) return std::nullopt;
  }
  return best;
}

// The car's boxes at the current body, then at each sweep sample.
void make_sweep_boxes(BumpSweepBoxes& sweep, const RigidBody& previous, const RigidBody& current,
                      const CarHitbox& hitbox) {
  sweep.boxes[0] = car_hitbox_box(current, hitbox);
  for (std::size_t k = 0; k < kSweepSamples.size(); ++k) {
    sweep.boxes[k + 1] = car_hitbox_box(interpolate_body(previous, current, kSweepSamples[k]), hitbox);
  }
  sweep.made = true;
}

std::optional<Vector3f> horizontal_direction(const Vector3f& from, const Vector3f& to) {
  const float dx = to.x - from.x;
  const float dy = to.y - from.y;
  const float squared = dx * dx + dy * dy;
  if (!(squared > 1.0f)) return std::nullopt;
  const float length = std::sqrt(squared);
  return Vector3f{dx / length, dy / length, 0.0f};
}

}  // namespace

std::optional<PushScore> push_score(const RigidBody& previous_x, const RigidBody& current_x,
                                    const RigidBody& previous_y, const RigidBody& current_y,
                                    const Vector3f& n) noexcept {
  const Vector3f vpx = previous_x.linear_velocity.value_or(Vector3f{});
  const Vector3f vcx = current_x.linear_velocity.value_or(Vector3f{});
  const Vector3f vpy = previous_y.linear_velocity.value_or(Vector3f{});
  const Vector3f vcy = current_y.linear_velocity.value_or(Vector3f{});
  const float closing = vec::dot(vec::sub(vpx, vpy), n);
  const float impulse = vec::dot(vec::sub(vcy, vpy), n);
  if (!std::isfinite(closing) || !std::isfinite(impulse)) return std::nullopt;
  const Vector3f forward = rotate_by(car_rotation_or_identity(previous_x.rotation), Vector3f{1, 0, 0});
  const float facing = vec::dot(forward, n);
  const float slowdown = vec::dot(vec::sub(vpx, vcx), n);
  const float score = closing + 0.15f * std::max(closing, 0.0f) + 220.0f * std::max(facing, 0.0f) +
                      1.35f * std::max(impulse, 0.0f) + 0.35f * std::max(slowdown, 0.0f);
  return PushScore{closing, impulse, score};
}

bool drove_into(const PushScore& push) noexcept {
  return push.closing >= bump_rule::kMinClosingSpeed ||
         (push.closing > 0.0f && push.impulse >= bump_rule::kMinClosingSpeed);
}

float bump_confidence(float contact_distance, float strength, float dominance) noexcept {
  const float closeness = clamp_score(1.0f - contact_distance / bump_rule::kMaxContactDistance);
  const float strength_excess = clamp_score((strength - bump_rule::kMinStrength) / 900.0f);
  const float dominance_excess = clamp_score((dominance - bump_rule::kMinDominance) / 500.0f);
  return clamp_score(0.35f + 0.3f * closeness + 0.25f * strength_excess + 0.1f * dominance_excess);
}

std::span<const NodeOutput> BumpCalculator::outputs() const {
  static const std::array kOutputs{
      node_output("bump", "BumpNode", "BumpCalculator", EventStreamDeclaration{0, 0.0f, "bump"}, "bump")};
  return kOutputs;
}

std::vector<NodeDependency> BumpCalculator::dependencies() const { return BumpInputs::dependencies(); }

Status BumpCalculator::evaluate(const AnalysisContext& context) {
  Result<BumpInputs::Values> inputs = BumpInputs::read(context, input_hints_);
  if (!inputs) return fail(std::move(inputs.error()));
  const auto& [info, players, frame_events, fifty_fifty, live_play] = *inputs;
  update_frame(info, players, frame_events, fifty_fifty, live_play.is_live_play);
  return {};
}

void BumpCalculator::update_frame(const FrameInfo& info, const PlayerFrameState& players,
                                  const FrameEventsState& frame_events, const FiftyFiftyState& fifty_fifty,
                                  bool is_live_play) {
  if (!is_live_play) {
    for (std::optional<trovine::RigidBody>& body : previous_body_by_slot) body.reset();
    return;
  }
  if (previous_body_by_slot.size() < players.slot_count()) previous_body_by_slot.resize(players.slot_count());
  // An entry without a body now is never asked for its previous one.
  previous_of_entry_.clear();
  for (const PlayerFrame& p : players.players) {
    const std::optional<trovine::RigidBody>& previous = previous_body_by_slot[p.slot];
    previous_of_entry_.push_back(p.rigid_body && previous ? &*previous : nullptr);
  }
  if (info.dt > 0.0f && info.dt <= bump_rule::kMaxFrameDt) detect(info, players, frame_events, fifty_fifty);
  refresh_previous_bodies(players);
}

void BumpCalculator::detect(const FrameInfo& info, const PlayerFrameState& players,
                            const FrameEventsState& frame_events, const FiftyFiftyState& fifty_fifty) {
  const std::vector<PlayerFrame>& list = players.players;
  // The entries with a body now and one in the previous frame. A pair needs
  // a car that may be its victim; when there is one, each entry's hitbox
  // reach and location span are worked out once for all its pairs.
  movers_.clear();
  bool any_shoved = false;
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (!list[i].rigid_body || previous_of_entry_[i] == nullptr) continue;
    const bool shoved = may_be_shoved(*previous_of_entry_[i], *list[i].rigid_body);
    movers_.push_back(BumpMover{i, 0.0f, {}, shoved});
    any_shoved = any_shoved || shoved;
  }
  if (!any_shoved) return;
  for (BumpMover& mover : movers_) {
    mover.reach = car_hitbox_reach(list[mover.entry].car_hitbox);
    mover.span = location_span(*previous_of_entry_[mover.entry], *list[mover.entry].rigid_body);
  }
  // Each entry's sweep boxes, made for the first pair that needs them.
  if (sweep_of_entry_.size() < list.size()) sweep_of_entry_.resize(list.size());
  for (std::size_t i = 0; i < list.size(); ++i) sweep_of_entry_[i].made = false;
  for (std::size_t ma = 0; ma < movers_.size(); ++ma) {
    const BumpMover& mover_a = movers_[ma];
    const std::size_t i = mover_a.entry;
    const PlayerFrame& a = list[i];
    const RigidBody& prev_a = *previous_of_entry_[i];
    const RigidBody& cur_a = *a.rigid_body;
    for (std::size_t mb = ma + 1; mb < movers_.size(); ++mb) {
      // Every test below only passes over a pair or not, and none of them
      // changes anything, so they go cheapest first: whether either car's
      // velocity changed enough for it to be the victim, the distance of the
      // location spans, the closest approach of the bodies, the exclusions,
      // the push scores and thresholds, and only for a pair that passes all
      // of those the hitbox contact over the sweep, which costs more than
      // all the others together.
      const BumpMover& mover_b = movers_[mb];
      if (!mover_a.shoved && !mover_b.shoved) continue;
      const float reach = mover_a.reach + mover_b.reach + bump_rule::kMaxContactDistance + 1.0f;
      if (apart_on_an_axis(mover_a.span, mover_b.span, reach)) continue;
      const std::size_t j = mover_b.entry;
      const PlayerFrame& b = list[j];
      const RigidBody& prev_b = *previous_of_entry_[j];
      const RigidBody& cur_b = *b.rigid_body;
      if (surely_apart(prev_a, cur_a, mover_a.reach, prev_b, cur_b, mover_b.reach)) continue;
      if (excluded(a.player_id, b.player_id, info.time, frame_events, fifty_fifty)) continue;

      std::optional<Vector3f> n = horizontal_direction(cur_a.location, cur_b.location);
      if (!n) n = horizontal_direction(prev_a.location, prev_b.location);
      if (!n) continue;

      const std::optional<PushScore> score_a = push_score(prev_a, cur_a, prev_b, cur_b, *n);
      const std::optional<PushScore> score_b = push_score(prev_b, cur_b, prev_a, cur_a, vec::neg(*n));
      if (!score_a || !score_b) continue;
      const bool a_initiates = !(score_a->score < score_b->score);
      const PlayerFrame& initiator = a_initiates ? a : b;
      const PlayerFrame& victim = a_initiates ? b : a;
      const PushScore& push = a_initiates ? *score_a : *score_b;
      const float strength = push.score;
      const float dominance = strength - (a_initiates ? score_b->score : score_a->score);
      if (!(strength >= bump_rule::kMinStrength && dominance >= bump_rule::kMinDominance &&
            drove_into(push) && push.impulse >= bump_rule::kMinVictimImpulse)) {
        continue;
      }
      BumpSweepBoxes& sweep_a = sweep_of_entry_[i];
      BumpSweepBoxes& sweep_b = sweep_of_entry_[j];
      if (!sweep_a.made) make_sweep_boxes(sweep_a, prev_a, cur_a, a.car_hitbox);
      if (!sweep_b.made) make_sweep_boxes(sweep_b, prev_b, cur_b, b.car_hitbox);
      const std::optional<float> distance = contact_distance(sweep_a, sweep_b);
      if (!distance || *distance > bump_rule::kMaxContactDistance) continue;
      const float confidence = bump_confidence(*distance, strength, dominance);

      const auto [entry, inserted] =
          last_bump_frame_by_pair.try_emplace(PlayerPair{initiator.player_id, victim.player_id}, info.frame_number);
      bool is_new = inserted;
      if (!inserted) {
        const std::uint64_t last = entry->second;
        const std::uint64_t since = info.frame_number > last ? info.frame_number - last : 0;
        is_new = since >= bump_rule::kRepeatFrames;
        entry->second = info.frame_number;
      }
      if (!is_new) continue;
      events.push_back(BumpEvent{initiator.player_id, victim.player_id, info.frame_number, info.time, strength,
                                 confidence, *distance, push.closing, push.impulse, initiator.rigid_body->location,
                                 victim.rigid_body->location, initiator.is_team_0, victim.is_team_0,
                                 initiator.is_team_0 == victim.is_team_0});
    }
  }
}

// The frame's bodies replace the previous ones, in place: a steady frame
// allocates nothing.
void BumpCalculator::refresh_previous_bodies(const PlayerFrameState& players) {
  for (std::optional<trovine::RigidBody>& body : previous_body_by_slot) body.reset();
  for (const PlayerFrame& p : players.players) {
    if (p.rigid_body) previous_body_by_slot[p.slot] = *p.rigid_body;
  }
}

template <>
std::unique_ptr<AnalysisNode> make_provider_node<BumpCalculator>() {
  return std::make_unique<BumpCalculator>();
}

}  // namespace lumen_tally
