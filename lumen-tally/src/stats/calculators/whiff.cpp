// The "whiff" node: the rolling history, the candidate scan, and the
// resolution of candidates into events.

#include "lumen_tally/stats/calculators/whiff.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <memory>
#include <utility>

#include "lumen_tally/processor/touch_record.hpp"
#include "lumen_tally/stats/analysis_context.hpp"
#include "stats/calculators/live_play.hpp"
#include "stats/calculators/same_player_id.hpp"
#include "stats/calculators/touch_geometry.hpp"
#include "stats/calculators/touch_state.hpp"
#include "lumen_tally/stats/float_order.hpp"
#include "stats/frame_input/ball_frame_state.hpp"
#include "lumen_tally/stats/frame_input/frame_info.hpp"
#include "lumen_tally/stats/frame_input/player_control_state.hpp"
#include "lumen_tally/stats/frame_input/player_frame_state.hpp"
#include "stats/node_inputs.hpp"
#include "stats/analysis_graph/node_output.hpp"

namespace lumen_tally {

namespace {

// The bits of every dimension the whiff geometry reads.
bool same_bits(const CarHitbox& a, const CarHitbox& b) {
  const auto bits = [](float v) { return std::bit_cast<std::uint32_t>(v); };
  return bits(a.length) == bits(b.length) && bits(a.width) == bits(b.width) && bits(a.height) == bits(b.height) &&
         bits(a.pitch_offset) == bits(b.pitch_offset) && bits(a.offset_x) == bits(b.offset_x) &&
         bits(a.offset_z) == bits(b.offset_z);
}
WhiffVector3 scaled(const WhiffVector3& v, double k) { return {v.x * k, v.y * k, v.z * k}; }
// v / |v|, or zero when 1 / |v| is not a positive finite number.
WhiffVector3 unit_or_zero(const WhiffVector3& v) {
  const double inverse = 1.0 / std::sqrt(dot(v, v));
  if (!std::isfinite(inverse) || !(inverse > 0.0)) return {};
  return scaled(v, inverse);
}

}  // namespace

std::span<const NodeOutput> WhiffCalculator::outputs() const {
  static const std::array kOutputs{
      node_output("whiff", "WhiffNode", "WhiffCalculator", EventStreamDeclaration{0, 0.0f, "whiff"}, "whiff")};
  return kOutputs;
}

namespace {

using WhiffInputs = NodeInputs<FrameInfo, BallFrameState, PlayerFrameState, PlayerControlState, TouchState, LivePlayState>;

}  // namespace

std::vector<NodeDependency> WhiffCalculator::dependencies() const { return WhiffInputs::dependencies(); }

Status WhiffCalculator::evaluate(const AnalysisContext& context) {
  return WhiffInputs::read(
      context, input_hints_,
      [this](const FrameInfo& info, const BallFrameState& ball, const PlayerFrameState& players,
             const PlayerControlState& controls, const TouchState& touches, const LivePlayState& live_play) {
        update_frame(
            WhiffFrameInputs{info.frame_number, info.time, ball.ball, players, controls, touches.touches,
                             live_play.is_live_play});
      });
}

Status WhiffCalculator::finish(const AnalysisContext&) {
  if (!history.empty()) resolve(true, history.back().frame_number);
  return {};
}

void WhiffCalculator::update_frame(const WhiffFrameInputs& frame) {
  const double t = frame.time;
  // 1. A clock running backwards closes everything open and starts afresh.
  if (!history.empty() && history.back().time > t) {
    resolve(true, frame.frame);
    history_base_index += history.size();
    history.clear();
  }
  // 2. Keep 2.9 s, and never more frames than a stalled clock could pile
  // up. Done before the new frame comes in, so that it takes a slot freed;
  // the new frame itself never leaves.
  while (!history.empty() && (t - history.front().time > whiff_rule::kHistorySeconds ||
                              history.size() >= whiff_rule::kMaxHistoryFrames)) {
    history.pop_front();
    history_base_index += 1;
  }

  // 3. The frame and its ball.
  WhiffFrameRecord& record = history.push_back();
  record.touchers.clear();
  record.close_players.clear();
  record.time = t;
  record.frame_number = frame.frame;
  record.is_live_play = frame.is_live_play;
  if (frame.ball) {
    record.ball_location = frame.ball->location;
    record.ball_position = widen(frame.ball->location);
    record.ball_velocity = widen(frame.ball->linear_velocity.value_or(trovine::Vector3f{}));
  } else {
    record.ball_location.reset();
    record.ball_position = {kWhiffNaN, kWhiffNaN, kWhiffNaN};
    record.ball_velocity = {kWhiffNaN, kWhiffNaN, kWhiffNaN};
  }

  // 4. The players met first in this frame (their team is set below).
  const std::vector<trovine::PlayerId>& slot_ids = frame.players.slot_ids;
  if (players.size() < slot_ids.size()) {
    for (std::size_t slot = players.size(); slot < slot_ids.size(); ++slot) players.push_back({slot_ids[slot], false});
    history.set_player_count(players.size());
  }
  read_double_jumps(frame.controls, frame.players);

  // 5. The players' samples.
  for (const PlayerFrame& player : frame.players.players) {
    const std::size_t index = player.slot;
    players[index].is_team_0 = player.is_team_0;
    if (!player.rigid_body) continue;
    // A player keeps its hitbox: its shape is worked out again only when the
    // bits of a dimension change.
    if (shapes_.size() <= index) shapes_.resize(index + 1);
    HitboxShape& shape = shapes_[index];
    if (!shape.known || !same_bits(shape.hitbox, player.car_hitbox)) {
      shape = HitboxShape{true, player.car_hitbox, whiff_hitbox_shape(player.car_hitbox)};
    }
    WhiffPlayerSample& sample = history.newest_sample(index);
    whiff_player_sample(player, record.ball_location, double_jumps_[index] != 0, shape.shape, sample);
    if (!(sample.gap_floor > whiff_rule::kMaxCandidateGap) &&
        std::find(record.close_players.begin(), record.close_players.end(), index) == record.close_players.end()) {
      record.close_players.push_back(index);
    }
  }

  // 6. The frame's touchers.
  for (const TouchRecord& touch : frame.touches) {
    if (!touch.player) continue;
    const std::uint32_t slot = frame.players.find_slot(*touch.player);
    if (slot < players.size()) record.touchers.push_back(slot);
  }

  // 7. The frames decided.
  cursors.resize(players.size());
  scan_candidates();
  resolve(false, frame.frame);
}

// The controls hold an entry for every player of the frame; a player
// without one has no double jump. Each entry's slot is the one found at its
// place of the walk before while the map's roster and the slots stay the same
// (a new slot may be the player of an entry found for none); else it is
// confirmed with one comparison (the map's order stays while its keys do)
// or looked up.
void WhiffCalculator::read_double_jumps(const PlayerControlState& controls, const PlayerFrameState& slots) {
  const std::size_t count = slots.slot_count();
  const bool trusted = controls.roster != 0 && controls.roster == control_roster_ && &controls.players == control_map_ &&
                       count == control_players_;
  double_jumps_.assign(count, 0);
  control_indices_.resize(controls.players.size(), kNoPlayerSlot);
  std::uint8_t* const flags = double_jumps_.data();
  std::uint32_t* place = control_indices_.data();
  for (const auto& [id, control] : controls.players) {
    std::uint32_t& slot = *place++;
    if (!trusted && (slot >= count || !calculators_detail::same_player_id(slots.slot_ids[slot], id))) {
      slot = slots.find_slot(id);
    }
    if (slot < count) flags[slot] = control.double_jump_active ? 1 : 0;
  }
  control_roster_ = controls.roster;
  control_map_ = &controls.players;
  control_players_ = count;
}

// A frame is decided once the newest frame is more than 0.25 s after it
// (the history's times ascend). The frames decided now are walked once for
// all players, each through its close players alone: a player's candidates
// come in the order of its frames, and the order across players is the
// resolution's own.
void WhiffCalculator::scan_candidates() {
  const std::uint64_t base = history_base_index;
  const std::uint64_t end = base + history.size();
  const WhiffHistory::Ring<WhiffFrameRecord> frames = history.frames();
  const double newest_time = frames[history.size() - 1].time;
  std::uint64_t stop = std::max(next_frame_index, base);
  const std::size_t from = static_cast<std::size_t>(stop - base);
  while (stop < end && !(newest_time <= frames[stop - base].time + whiff_rule::kMinimumWindowSeconds)) ++stop;
  next_frame_index = stop;
  for (std::size_t j = from; j < stop - base; ++j) {
    const WhiffFrameRecord& f = frames[j];
    if (!f.is_live_play) continue;
    for (std::size_t k : f.close_players) scan_frame(k, j, frames);
  }
}

// Whether the player's gap at position j (a frame of live play) is a local
// minimum that makes a candidate: at most 600, with no lower gap within
// 0.25 s, and 0.25 s after the player's last candidate.
void WhiffCalculator::scan_frame(std::size_t k, std::size_t j, const WhiffHistory::Ring<WhiffFrameRecord>& frames) {
  const WhiffHistory::Ring<WhiffPlayerSample> samples = history.samples_of(k);
  const WhiffFrameRecord& f = frames[j];
  const double g = whiff_geometry(f, samples[j]).gap;
  if (!std::isfinite(g) || !(g <= whiff_rule::kMaxCandidateGap)) return;
  const auto lower = [&](std::size_t i) {
    const WhiffPlayerSample& other = samples[i];
    return other.present && whiff_gap_below(frames[i], other, g);
  };
  const double window_start = f.time - whiff_rule::kMinimumWindowSeconds;
  const double window_end = f.time + whiff_rule::kMinimumWindowSeconds;
  // The gap mostly falls or rises through a frame: a lower neighbour
  // inside the window settles it without the search and the scan.
  if (j > 0 && frames[j - 1].time >= window_start && lower(j - 1)) return;
  if (j + 1 < history.size() && frames[j + 1].time <= window_end && lower(j + 1)) return;
  for (std::size_t i = whiff_position_before(history, history.size() - 1, window_start);
       i < history.size() && frames[i].time <= window_end; ++i) {
    if (lower(i)) return;
  }
  WhiffPlayerCursor& cursor = cursors[k];
  if (cursor.last_anchor_time && f.time - *cursor.last_anchor_time < whiff_rule::kMinimumWindowSeconds) return;
  cursor.last_anchor_time = f.time;
  pending_candidates.push_back(WhiffCandidate{k, history_base_index + j, f.time});
}

// W: the first history frame at most 2 s before the anchor.
std::size_t WhiffCalculator::approach_window_start(std::size_t anchor) const {
  return std::min(
      whiff_position_before(history, history.size() - 1, history[anchor].time - whiff_rule::kApproachWindowSeconds), anchor);
}

void WhiffCalculator::resolve(bool forced, std::uint64_t reported_frame) {
  if (history.empty()) return;
  const double newest_time = history.back().time;
  batch_.clear();
  std::size_t kept = 0;
  for (WhiffCandidate& candidate : pending_candidates) {
    if (forced || newest_time >= candidate.anchor_time + whiff_rule::kResolutionDelaySeconds) {
      batch_.push_back(candidate);
    } else {
      pending_candidates[kept++] = candidate;
    }
  }
  pending_candidates.resize(kept);
  if (batch_.empty()) return;

  // The approach start of each candidate orders the batch.
  const auto start_of = [&](const WhiffCandidate& c) -> std::optional<std::size_t> {
    if (c.anchor_frame < history_base_index) return std::nullopt;
    const std::size_t anchor = static_cast<std::size_t>(c.anchor_frame - history_base_index);
    if (anchor >= history.size()) return std::nullopt;
    const std::size_t w = approach_window_start(anchor);
    const auto passes = [&](std::size_t j) {
      const WhiffPlayerSample* s = history.sample(j, c.player);
      return s && whiff_gap_below(history[j], *s, whiff_rule::kApproachGapLimit);
    };
    for (std::size_t j = anchor; j > w; --j) {
      if (!passes(j)) return std::min(j + 1, anchor);
    }
    return passes(w) ? w : std::min(w + 1, anchor);
  };
  const auto start_time = [&](const WhiffCandidate& c) {
    const std::optional<std::size_t> s = start_of(c);
    return s ? history[*s].time : c.anchor_time;
  };
  std::stable_sort(batch_.begin(), batch_.end(), [&](const WhiffCandidate& a, const WhiffCandidate& b) {
    const std::int64_t ka = f64_total_order_key(start_time(a));
    const std::int64_t kb = f64_total_order_key(start_time(b));
    if (ka != kb) return ka < kb;
    if (a.anchor_frame != b.anchor_frame) return a.anchor_frame < b.anchor_frame;
    return a.player < b.player;
  });

  const std::size_t last = history.size() - 1;
  WhiffFeatures features;
  for (const WhiffCandidate& candidate : batch_) {
    const std::optional<std::size_t> start = start_of(candidate);
    if (!start) continue;  // the anchor left the history
    const std::size_t anchor = static_cast<std::size_t>(candidate.anchor_frame - history_base_index);
    compute_whiff_features(history, anchor, last, candidate.player, players, features);
    const WhiffPrediction prediction = classifier(features);
    if (observer) observer(observer_context, *this, WhiffResolvedCandidate{candidate, anchor, features, prediction});
    if (prediction.whiff_class != WhiffClass::CleanWhiff && prediction.whiff_class != WhiffClass::DisruptedAttempt) {
      continue;
    }
    WhiffEvent event = build_event(candidate, anchor, features, prediction);
    event.start_time = static_cast<float>(history[*start].time);
    event.start_frame = history[*start].frame_number;
    event.reported_frame = reported_frame;
    events.push_back(std::move(event));
  }
  batch_.clear();
}

WhiffEvent WhiffCalculator::build_event(const WhiffCandidate& candidate, std::size_t anchor,
                                        const WhiffFeatures& features, const WhiffPrediction& prediction) const {
  const WhiffFrameRecord& a = history[anchor];
  const WhiffFrameRecord& r = history.back();
  const WhiffPlayerSample& s = *history.sample(anchor, candidate.player);
  const WhiffBallGeometry& g = whiff_geometry(a, s);
  const WhiffVector3 position = widen(s.position);
  const WhiffVector3 towards{a.ball_position.x - position.x, a.ball_position.y - position.y,
                             a.ball_position.z - position.z};
  const WhiffVector3 d = unit_or_zero(towards);
  const WhiffVector3 linear_velocity = widen(s.linear_velocity);
  const WhiffVector3 v = finite(linear_velocity) ? linear_velocity : WhiffVector3{};
  const WhiffVector3 u = finite(a.ball_velocity) ? a.ball_velocity : WhiffVector3{};
  const bool disrupted = prediction.whiff_class == WhiffClass::DisruptedAttempt;

  WhiffEvent event;
  event.kind = disrupted ? WhiffEventKind::DisruptedAttempt : WhiffEventKind::Whiff;
  event.time = static_cast<float>(a.time);
  event.frame = a.frame_number;
  event.resolved_time = static_cast<float>(r.time);
  event.resolved_frame = r.frame_number;
  event.resolution_reason = WhiffResolutionReason::AttemptClassified;
  event.player = players[candidate.player].player_id;
  event.player_position = s.position;
  event.is_team_0 = players[candidate.player].is_team_0;
  event.closest_approach_distance = g.ball_distance;
  event.forward_alignment = static_cast<float>(features[kWhiffForwardAlignment]);
  event.approach_speed = static_cast<float>(dot(v, d));
  event.closing_speed_at_closest =
      static_cast<float>(dot(WhiffVector3{v.x - u.x, v.y - u.y, v.z - u.z}, d));
  event.velocity_alignment_at_closest = static_cast<float>(dot(unit_or_zero(v), d));
  event.local_ball_position_at_closest = g.local_ball_position;
  if (const WhiffPlayerSample* newest = history.sample(history.size() - 1, candidate.player)) {
    const float distance = whiff_geometry(r, *newest).ball_distance;
    if (std::isfinite(distance)) event.resolved_distance = distance;
  }
  event.dodge_active = features[kWhiffDodgeRecent] > 0.5;
  event.aerial = s.position.z > whiff_rule::kAerialHeight;
  event.confidence = static_cast<float>(prediction.probabilities[static_cast<std::size_t>(prediction.whiff_class)]);

  if (disrupted) {
    // The other player's touch nearest the anchor in time; the earlier
    // frame on a tie, the first listed toucher within a frame.
    const double from = a.time - whiff_rule::kDisruptionBeforeSeconds;
    const double to = a.time + whiff_rule::kDisruptionAfterSeconds;
    double best = std::numeric_limits<double>::infinity();
    for (std::size_t j = whiff_position_before(history, history.size() - 1, from); j < history.size(); ++j) {
      const WhiffFrameRecord& f = history[j];
      if (f.time < from) continue;
      if (f.time > to) break;
      const double distance = std::abs(f.time - a.time);
      if (!(distance < best)) continue;
      for (std::size_t toucher : f.touchers) {
        if (toucher == candidate.player) continue;
        best = distance;
        event.disrupted_by = players[toucher].player_id;
        break;
      }
    }
  }
  return event;
}

template <>
std::unique_ptr<AnalysisNode> make_provider_node<WhiffCalculator>() {
  return std::make_unique<WhiffCalculator>();
}

}  // namespace lumen_tally
