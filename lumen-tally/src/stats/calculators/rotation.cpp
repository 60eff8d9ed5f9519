// The "rotation" node: counted frames, the team passes (roles from the
// horizontal distance order with a sticky first man, or no roles for a team
// that is not complete), role spans, first-man changes and current roles.

#include "stats/calculators/rotation.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

#include "domain/vector_math.hpp"
#include "lumen_tally/stats/analysis_context.hpp"
#include "stats/calculators/live_play.hpp"
#include "stats/calculators/same_player_id.hpp"
#include "lumen_tally/stats/float_order.hpp"
#include "lumen_tally/stats/frame_events.hpp"
#include "stats/frame_input/ball_frame_state.hpp"
#include "lumen_tally/stats/frame_input/frame_info.hpp"
#include "stats/frame_input/gameplay_state.hpp"
#include "lumen_tally/stats/frame_input/player_frame_state.hpp"
#include "stats/node_inputs.hpp"
#include "stats/analysis_graph/node_output.hpp"

namespace lumen_tally {

namespace {

using RotationInputs = NodeInputs<FrameInfo, GameplayState, BallFrameState, PlayerFrameState, FrameEventsState, LivePlayState>;

bool listed(const std::vector<trovine::PlayerId>& players, const trovine::PlayerId& player) noexcept {
  return std::find(players.begin(), players.end(), player) != players.end();
}

}  // namespace

std::span<const NodeOutput> RotationCalculator::outputs() const {
  static const std::array kOutputs{
      node_output("rotation", "RotationNode", "RotationCalculator", EventStreamDeclaration{0, 0.0f, "rotation_role"}, "rotation_role"),
      node_output("rotation", "RotationNode", "RotationCalculator", EventStreamDeclaration{0, 0.0f, "first_man_change"}, "first_man_change")};
  return kOutputs;
}

std::vector<NodeDependency> RotationCalculator::dependencies() const { return RotationInputs::dependencies(); }

Status RotationCalculator::evaluate(const AnalysisContext& context) {
  return RotationInputs::read(
      context, input_hints_,
      [this](const FrameInfo& info, const GameplayState& gameplay, const BallFrameState& ball,
             const PlayerFrameState& players, const FrameEventsState& frame_events,
             const LivePlayState& live_play) { update_frame(info, gameplay, ball, players, frame_events, live_play); });
}

Status RotationCalculator::finish(const AnalysisContext&) {
  role_timeline.close_all_states();
  return {};
}

PlayerRotationRole RotationCalculator::role_of(std::uint32_t slot) const noexcept {
  return slot < roles_by_slot.size() ? roles_by_slot[slot] : PlayerRotationRole{};
}

void RotationCalculator::update_frame(const FrameInfo& info, const GameplayState& gameplay,
                                      const BallFrameState& ball, const PlayerFrameState& players,
                                      const FrameEventsState& frame_events, const LivePlayState& live_play) {
  // A frame without duration leaves everything as it was: open spans, holders and a challenger's
  // collected time all carry over to the next frame.
  if (info.dt == 0.0f) return;
  if (!ball.ball || !live_play.is_live_play || !frame_events.goals.empty()) {
    // With both holders forgotten, the first clearly nearest player after play resumes takes the
    // mark at once, without a change event. roles_by_slot is left alone, so role_of still answers
    // with the last role in such frames.
    team_zero_first_man.reset();
    team_one_first_man.reset();
    role_timeline.close_all_states();
    return;
  }
  demolished_.clear();
  for (const DemolishPair& pair : frame_events.demolish_pairs) demolished_.push_back(pair.victim);
  if (roleless_by_slot_.size() < players.slot_count()) roleless_by_slot_.resize(players.slot_count(), 0);
  std::uint64_t team_zero_listed = 0;
  for (const PlayerFrame& entry : players.players) team_zero_listed += entry.is_team_0 ? 1 : 0;
  const std::uint64_t team_one_listed = players.players.size() - team_zero_listed;
  const trovine::Vector3f ball_location = ball.ball->location;
  // The larger count wins: with two listed players but a team count of three, expected is 3, two
  // candidates cannot meet it, and the team gets no roles. The passes run one after the other
  // because both fill candidates_.
  team_pass(true, info, std::max(team_zero_listed, gameplay.team_zero_player_count), ball_location, players);
  team_pass(false, info, std::max(team_one_listed, gameplay.team_one_player_count), ball_location, players);
}

void RotationCalculator::team_pass(bool team_zero, const FrameInfo& info, std::uint64_t expected,
                                   const trovine::Vector3f& ball, const PlayerFrameState& players) {
  ClosestToBallTracker& tracker = team_zero ? team_zero_first_man : team_one_first_man;
  // Roles only for a team of two or three with a candidate for each.
  if (expected != 2 && expected != 3) {
    no_role_pass(team_zero, tracker, players);
    return;
  }
  candidates_.clear();
  for (const PlayerFrame& entry : players.players) {
    if (entry.is_team_0 != team_zero) continue;
    // One demolished or carless player leaves the team a candidate short, which takes the roles
    // from the teammates too.
    if (listed(demolished_, entry.player_id) || !entry.rigid_body) continue;
    const trovine::Vector3f& at = entry.rigid_body->location;
    if (!vec::is_finite(at)) continue;
    const float dx = at.x - ball.x;
    const float dy = at.y - ball.y;
    const float distance = std::sqrt(dx * dx + dy * dy);
    // Finite coordinates can still overflow when squared; an infinite distance would spoil the gap
    // taken in role_pass.
    if (!std::isfinite(distance)) continue;
    // Each candidate points into the frame's player list, so candidates_ must not be read after
    // this frame's passes.
    candidates_.push_back(
        Candidate{&entry, entry.slot, players.slot_ranks[entry.slot], distance, RotationRole::Ambiguous});
  }
  if (candidates_.size() != expected) {
    no_role_pass(team_zero, tracker, players);
    return;
  }
  // Player order, stably (candidates are few).
  for (std::size_t i = 1; i < candidates_.size(); ++i) {
    // The strict comparison keeps equal ranks in list order. Sorting by rank first lets the later
    // distance sort settle equal distances by player rank, and hands the players to the timeline
    // in that order.
    for (std::size_t j = i; j > 0 && candidates_[j].rank < candidates_[j - 1].rank; --j) {
      std::swap(candidates_[j], candidates_[j - 1]);
    }
  }
  role_pass(team_zero, tracker, info, ball);
}

void RotationCalculator::role_pass(bool team_zero, ClosestToBallTracker& tracker, const FrameInfo& info,
                                   const trovine::Vector3f& ball) {
  // The distance order, as indices into the player-ordered candidates.
  std::size_t order[3] = {0, 1, 2};
  // The size check in team_pass leaves two or three candidates here, so order has room for all and
  // order[1] exists.
  const std::size_t count = candidates_.size();
  for (std::size_t i = 1; i < count; ++i) {
    for (std::size_t j = i; j > 0 && f32_total_order_key(candidates_[order[j]].distance) <
                                          f32_total_order_key(candidates_[order[j - 1]].distance);
         --j) {
      std::swap(order[j], order[j - 1]);
    }
  }
  const Candidate& nearest = candidates_[order[0]];
  const float gap = candidates_[order[1]].distance - nearest.distance;
  bool has_first_man = false;
  // Whether the nearest candidate's player holds the mark: its candidates
  // are then those of its slot (one slot per player), found without an id
  // comparison.
  bool nearest_holds = false;
  // Nobody is clearly nearest: distances of 900, 1100 and 1600 give a gap of 200, so every
  // candidate keeps the role Ambiguous for this frame. The holder is kept, but the challenger's
  // time is lost, since it must be consecutive.
  if (gap <= first_man_clear_gap) {
    tracker.clear_challenger();
  } else {
    const trovine::PlayerId& n = nearest.entry->player_id;
    // An empty mark is taken at once, with no waiting time and no event, as there is no previous
    // first man to name.
    if (!tracker.holder) {
      tracker.holder = n;
      tracker.clear_challenger();
      nearest_holds = true;
    } else if (calculators_detail::same_player_id(*tracker.holder, n)) {
      tracker.clear_challenger();
      nearest_holds = true;
    } else {
      // A new challenger starts with this frame's dt, the same one again adds to its time. At a dt
      // of 0.1 the sums are about 0.1, 0.2, 0.3 and 0.4, so the mark passes in the fourth frame.
      float t = info.dt;
      if (tracker.challenger && calculators_detail::same_player_id(*tracker.challenger, n)) {
        t = tracker.challenger_time + info.dt;
      } else {
        tracker.challenger = n;
      }
      tracker.challenger_time = t;
      if (t >= first_man_switch_time) {
        trovine::PlayerId previous = *tracker.holder;
        tracker.holder = n;
        tracker.clear_challenger();
        first_man_changes.push_back(FirstManChangeEvent{info.time, info.frame_number, team_zero, std::move(previous), n});
        nearest_holds = true;
      }
    }
    has_first_man = true;
  }

  if (has_first_man) {
    const RotationRole rest[] = {RotationRole::SecondMan, RotationRole::ThirdMan};
    const std::uint32_t nearest_slot = nearest.slot;
    std::size_t next = 0;
    for (std::size_t i = 0; i < count; ++i) {
      Candidate& c = candidates_[order[i]];
      // While a challenger waits, the holder is not the nearest and must be found by id. If A is
      // nearest but B holds the mark, the order A, B, C gives B first, A second and C third man.
      const bool holds = nearest_holds ? c.slot == nearest_slot
                                       : calculators_detail::same_player_id(c.entry->player_id, *tracker.holder);
      if (holds) {
        c.role = RotationRole::FirstMan;
      } else {
        // If the holder is not among the candidates, nobody matches, and a third candidate runs
        // past the two remaining roles; it becomes Ambiguous.
        c.role = next < 2 ? rest[next] : RotationRole::Ambiguous;
        ++next;
      }
    }
  }

  for (const Candidate& c : candidates_) {
    const trovine::Vector3f& at = c.entry->rigid_body->location;
    // Mirrored so that positive means ahead in the team's own direction. With the ball at y 1000,
    // a player at y 1200 is 200 ahead for team zero but 200 behind for team one.
    const float forward = team_zero ? at.y - ball.y : ball.y - at.y;
    PlayDepth depth = PlayDepth::LevelWithPlay;
    if (forward < -play_depth_margin) {
      depth = PlayDepth::BehindPlay;
    } else if (forward > play_depth_margin) {
      depth = PlayDepth::AheadOfPlay;
    }
    role_timeline.record_state(c.slot, c.entry->player_id, c.role, info.time - info.dt, info.time,
                               info.frame_number, info.dt, at, c.entry->is_team_0);
    role_entry(c.slot) = PlayerRotationRole{c.role, depth};
    // Without this, the next pass without roles would skip the player and leave the span open and
    // the role stale.
    roleless_by_slot_[c.slot] = 0;
  }
}

void RotationCalculator::no_role_pass(bool team_zero, ClosestToBallTracker& tracker,
                                      const PlayerFrameState& players) {
  // The holder goes too, so the next complete team marks a first man afresh without reporting a
  // change.
  tracker.reset();
  for (const PlayerFrame& entry : players.players) {
    if (entry.is_team_0 != team_zero) continue;
    const std::uint32_t slot = entry.slot;
    // The work is done once per loss of roles; repeated frames stop here until role_pass clears
    // the flag.
    if (roleless_by_slot_[slot] != 0) continue;
    roleless_by_slot_[slot] = 1;
    role_timeline.close_state(slot, entry.player_id);
    role_entry(slot).role = RotationRole::Unknown;
  }
}

PlayerRotationRole& RotationCalculator::role_entry(std::uint32_t slot) {
  if (slot >= roles_by_slot.size()) roles_by_slot.resize(static_cast<std::size_t>(slot) + 1);
  return roles_by_slot[slot];
}

template <>
std::unique_ptr<AnalysisNode> make_provider_node<RotationCalculator>() {
  return std::make_unique<RotationCalculator>();
}

}  // namespace lumen_tally
