// The "movement" node: per player, segments of play with one team, speed
// band and height band; frames with dt 0 only move the last locations.

#include "stats/calculators/movement.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <utility>

#include "domain/vector_math.hpp"
#include "lumen_tally/stats/analysis_context.hpp"
#include "stats/calculators/live_play.hpp"
#include "stats/calculators/player_vertical_state.hpp"
#include "lumen_tally/stats/frame_input/frame_info.hpp"
#include "lumen_tally/stats/frame_input/player_frame_state.hpp"
#include "stats/node_inputs.hpp"
#include "stats/analysis_graph/node_output.hpp"

namespace lumen_tally {

std::string_view movement_speed_band_text(MovementSpeedBand band) noexcept {
  switch (band) {
    case MovementSpeedBand::Boost: return "boost";
    case MovementSpeedBand::Supersonic: return "supersonic";
    case MovementSpeedBand::Slow: break;
  }
  // Slow leaves the switch to end here, together with values outside the enumeration.
  return "slow";
}

namespace {

using MovementInputs = NodeInputs<FrameInfo, PlayerFrameState, PlayerVerticalState, LivePlayState>;

float step_between(const trovine::Vector3f& a, const trovine::Vector3f& b) noexcept {
  return vec::length(trovine::Vector3f{b.x - a.x, b.y - a.y, b.z - a.z});
}

// Orders segments by their first frame, then by player, so that the order does not depend on how
// slots were handed out.
bool start_order_less(const MovementEvent& a, const MovementEvent& b) {
  if (a.frame != b.frame) return a.frame < b.frame;
  return trovine::player_id_less(a.player, b.player);
}

// The band of the vertical state's entry for the player; absent without one.
// Taken by slot when the state has the bands by slot.
std::optional<HeightBand> vertical_band(const PlayerVerticalState& vertical, const PlayerFrame& player) {
  // A slot inside bands_by_slot settles the answer; the map is searched only for slots beyond its
  // end.
  if (player.slot < vertical.bands_by_slot.size()) return vertical.bands_by_slot[player.slot];
  const auto entry = vertical.players.find(player.player_id);
  if (entry == vertical.players.end()) return std::nullopt;
  return entry->second.height_band;
}

}  // namespace

std::span<const NodeOutput> MovementCalculator::outputs() const {
  // Static because the returned span only borrows the array, which has to outlive the call.
  static const std::array kOutputs{
      node_output("movement", "MovementNode", "MovementCalculator", EventStreamDeclaration{0, 0.0f, "movement"}, "movement")};
  return kOutputs;
}

std::vector<NodeDependency> MovementCalculator::dependencies() const { return MovementInputs::dependencies(); }

Status MovementCalculator::evaluate(const AnalysisContext& context) {
  return MovementInputs::read(
      context, input_hints_,
      [this](const FrameInfo& info, const PlayerFrameState& players, const PlayerVerticalState& vertical,
             const LivePlayState& live_play) { update_frame(live_play, info, players, vertical); });
}

Status MovementCalculator::finish(const AnalysisContext&) {
  // A segment reaches events only when it closes, so those still open after the last frame would
  // otherwise be lost.
  flush_open_segments();
  return {};
}

void MovementCalculator::update_frame(const LivePlayState& live_play, const FrameInfo& info,
                                      const PlayerFrameState& players, const PlayerVerticalState& vertical) {
  // Outside live play and the kickoff touch nothing accumulates, but locations are still recorded:
  // the first step after play resumes is then measured from the latest frame, not from where play
  // stopped.
  if (!is_kickoff_touch_or_live(live_play.phase)) {
    flush_open_segments();
    record_positions(players);
    return;
  }
  // Must come first: everything below indexes the per-slot vectors by player.slot without a range
  // check.
  fit(players);
  // Players who left are not visited by the loop below, so their segments are closed here, and
  // before the dt test so that it also happens on frames with dt 0.
  close_departed(players);
  if (info.dt == 0.0f) {
    record_positions(players);
    return;
  }
  for (const PlayerFrame& player : players.players) {
    if (!player.rigid_body) {
      close_segment(player.slot);
      continue;
    }
    const trovine::RigidBody& body = *player.rigid_body;
    const float speed = body.linear_velocity ? vec::length(*body.linear_velocity) : 0.0f;
    std::optional<trovine::Vector3f>& last = last_positions[player.slot];
    // Measured before the last location is overwritten at the end of the loop body; a player with
    // no earlier location starts with a step of 0.
    const float step = last ? step_between(*last, body.location) : 0.0f;
    const HeightBand height = vertical_band(vertical, player).value_or(height_band_of(body.location.z));
    const MovementSpeedBand speed_band = movement_speed_band(speed);
    const auto speed_code = static_cast<std::uint8_t>(speed_band);
    const auto height_code = static_cast<std::uint8_t>(height);

    std::optional<OpenMovementSegment>& open = open_segments[player.slot];
    // A change of team, speed band or height band each ends the segment, so one segment never
    // mixes two of them.
    if (open && open->is_team_0 == player.is_team_0 && open->speed_band == speed_code &&
        open->height_band == height_code) {
      MovementEvent& segment = open->segment;
      segment.end_time = info.time;
      segment.end_frame = info.frame_number;
      segment.player_position = body.location;
      if (segment.dt + info.dt > 0.0f) {
        // Mean speed weighted by time: 0.2 s at 1000 followed by 0.1 s at 1600 gives (200 + 160) /
        // 0.3 = 1200. It needs the duration before this frame, so dt is added only afterwards.
        segment.speed = (segment.speed * segment.dt + speed * info.dt) / (segment.dt + info.dt);
      }
      segment.dt += info.dt;
      segment.distance += step;
    } else {
      // The frame that changes band belongs wholly to the new segment: its dt, speed and step
      // start the totals here, and the old segment keeps the end it had on the previous frame.
      OpenMovementSegment next;
      next.segment = MovementEvent{info.time,
                                   info.frame_number,
                                   info.time,
                                   info.frame_number,
                                   player.player_id,
                                   body.location,
                                   player.is_team_0,
                                   info.dt,
                                   speed,
                                   step,
                                   std::string(movement_speed_band_text(speed_band)),
                                   std::string(height_band_label(height))};
      next.is_team_0 = player.is_team_0;
      next.speed_band = speed_code;
      next.height_band = height_code;
      // The finished segment has to be moved out before the assignment below replaces it.
      if (open) events.push_back(std::move(open->segment));
      open = std::move(next);
    }
    last = body.location;
  }
}

void MovementCalculator::fit(const PlayerFrameState& players) {
  // Both vectors grow together, so one size check covers both. They never shrink, and resizing
  // keeps the entries of known slots.
  if (open_segments.size() >= players.slot_count()) return;
  open_segments.resize(players.slot_count());
  last_positions.resize(players.slot_count());
}

void MovementCalculator::close_segment(std::uint32_t slot) {
  std::optional<OpenMovementSegment>& open = open_segments[slot];
  if (!open) return;
  events.push_back(std::move(open->segment));
  // Emptying the slot after the move keeps a second close from appending the same segment again.
  open.reset();
}

void MovementCalculator::flush_open_segments() {
  // Segments that close together are gathered first and sorted before they are appended: with slot
  // 0 opened at frame 55 and slot 2 at frame 40, slot 2's segment goes first.
  std::vector<MovementEvent> closing;
  for (std::optional<OpenMovementSegment>& open : open_segments) {
    if (!open) continue;
    closing.push_back(std::move(open->segment));
    open.reset();
  }
  std::stable_sort(closing.begin(), closing.end(), start_order_less);
  for (MovementEvent& segment : closing) events.push_back(std::move(segment));
}

bool MovementCalculator::any_open_segment() const noexcept {
  for (const std::optional<OpenMovementSegment>& open : open_segments) {
    if (open) return true;
  }
  return false;
}

// Works on copies in the order a flush would append them, so the open segments can be read
// mid-match without closing them.
std::vector<MovementEvent> MovementCalculator::sorted_open_segments() const {
  std::vector<MovementEvent> open;
  for (const std::optional<OpenMovementSegment>& segment : open_segments) {
    if (segment) open.push_back(segment->segment);
  }
  std::stable_sort(open.begin(), open.end(), start_order_less);
  return open;
}

void MovementCalculator::record_positions(const PlayerFrameState& players) {
  fit(players);
  for (const PlayerFrame& player : players.players) {
    // A player without a body keeps the location recorded earlier.
    if (player.rigid_body) last_positions[player.slot] = player.rigid_body->location;
  }
}

void MovementCalculator::close_departed(const PlayerFrameState& players) {
  // Segments open only for listed players, and the last check closed those
  // of everyone else: under the roster last checked, nobody left.
  if (players.roster != 0 && players.roster == checked_roster_) return;
  // A roster of 0 never takes the early return above, so such frames always get the full check.
  checked_roster_ = players.roster;
  // Clears the marks of the previous check and sizes them like open_segments; the slots marked
  // next are within range only because fit has already run for this frame.
  listed_.assign(open_segments.size(), false);
  for (const PlayerFrame& player : players.players) listed_[player.slot] = true;
  std::vector<std::uint32_t> departed;
  for (std::uint32_t slot = 0; slot < open_segments.size(); ++slot) {
    if (open_segments[slot] && !listed_[slot]) departed.push_back(slot);
  }
  // Player order, whatever order the slots came in.
  std::sort(departed.begin(), departed.end(), [this](std::uint32_t a, std::uint32_t b) {
    // Dereferencing is valid because only slots with an open segment were collected, and because
    // closing, which empties them, waits until the sort is done.
    return trovine::player_id_less(open_segments[a]->segment.player, open_segments[b]->segment.player);
  });
  for (const std::uint32_t slot : departed) close_segment(slot);
}

template <>
std::unique_ptr<AnalysisNode> make_provider_node<MovementCalculator>() {
  return std::make_unique<MovementCalculator>();
}

}  // namespace lumen_tally
