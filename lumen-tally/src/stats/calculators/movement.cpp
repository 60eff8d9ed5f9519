// The "movement" node: per player, segments of play with one team, speed
// band and height band; frames with dt 0 only move the last locations.

#include "lumen_tally/stats/calculators/movement.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <utility>

#include "lumen_tally/domain/vector_math.hpp"
#include "lumen_tally/stats/analysis_context.hpp"
#include "lumen_tally/stats/calculators/live_play.hpp"
#include "lumen_tally/stats/calculators/player_vertical_state.hpp"
#include "lumen_tally/stats/frame_input/frame_info.hpp"
#include "lumen_tally/stats/frame_input/player_frame_state.hpp"
#include "lumen_tally/stats/node_inputs.hpp"
#include "stats/analysis_graph/node_output.hpp"

namespace lumen_tally {

std::string_view movement_speed_band_text(MovementSpeedBand band) noexcept {
  switch (band) {
    case MovementSpeedBand::Boost: return "boost";
    case MovementSpeedBand::Supersonic: return "supersonic";
    case MovementSpeedBand::Slow: break;
  }
  return "slow";
}

namespace {

using MovementInputs = NodeInputs<FrameInfo, PlayerFrameState, PlayerVerticalState, LivePlayState>;

float step_between(const trovine::Vector3f& a, const trovine::Vector3f& b) noexcept {
  return vec::length(trovine::Vector3f{b.x - a.x, b.y - a.y, b.z - a.z});
}

bool start_order_less(const MovementEvent& a, const MovementEvent& b) {
  if (a.frame != b.frame) return a.frame < b.frame;
  return trovine::player_id_less(a.player, b.player);
}

// The band of the vertical state's entry for the player at `position`;
// absent without one. Taken by position when the state was made for this
// list's roster.
std::optional<HeightBand> vertical_band(const PlayerVerticalState& vertical, const PlayerFrameState& players,
                                        std::size_t position) {
  if (players.roster != 0 && vertical.roster == players.roster && position < vertical.bands_by_position.size()) {
    return vertical.bands_by_position[position];
  }
  const auto entry = vertical.players.find(players.players[position].player_id);
  if (entry == vertical.players.end()) return std::nullopt;
  return entry->second.height_band;
}

bool listed(const PlayerFrameState& players, const trovine::PlayerId& player) noexcept {
  for (const PlayerFrame& entry : players.players) {
    if (entry.player_id == player) return true;
  }
  return false;
}

}  // namespace

std::span<const NodeOutput> MovementCalculator::outputs() const {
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
  flush_open_segments();
  return {};
}

void MovementCalculator::update_frame(const LivePlayState& live_play, const FrameInfo& info,
                                      const PlayerFrameState& players, const PlayerVerticalState& vertical) {
  if (!is_kickoff_touch_or_live(live_play.phase)) {
    flush_open_segments();
    record_positions(players);
    return;
  }
  close_departed(players);
  if (info.dt == 0.0f) {
    record_positions(players);
    return;
  }
  for (std::size_t position = 0; position < players.players.size(); ++position) {
    const PlayerFrame& player = players.players[position];
    if (!player.rigid_body) {
      // A car without a body for several frames has nothing left to close
      // after the first: skip the hashed look while the roster holds.
      if (position >= closed_under_.size()) closed_under_.resize(position + 1, 0);
      if (players.roster == 0 || closed_under_[position] != players.roster) {
        close_player_segment(player.player_id);
        closed_under_[position] = players.roster;
      }
      continue;
    }
    const trovine::RigidBody& body = *player.rigid_body;
    const float speed = body.linear_velocity ? vec::length(*body.linear_velocity) : 0.0f;
    trovine::Vector3f* const last =
        last_position_entries_.find(last_positions, position, player.player_id, players.roster);
    const float step = last != nullptr ? step_between(*last, body.location) : 0.0f;
    const HeightBand height = vertical_band(vertical, players, position).value_or(height_band_of(body.location.z));
    const MovementSpeedBand speed_band = movement_speed_band(speed);
    const auto speed_code = static_cast<std::uint8_t>(speed_band);
    const auto height_code = static_cast<std::uint8_t>(height);

    OpenMovementSegment* const open = open_entries_.find(open_segments, position, player.player_id, players.roster);
    if (open != nullptr && open->is_team_0 == player.is_team_0 && open->speed_band == speed_code &&
        open->height_band == height_code) {
      MovementEvent& segment = open->segment;
      segment.end_time = info.time;
      segment.end_frame = info.frame_number;
      segment.player_position = body.location;
      if (segment.dt + info.dt > 0.0f) {
        segment.speed = (segment.speed * segment.dt + speed * info.dt) / (segment.dt + info.dt);
      }
      segment.dt += info.dt;
      segment.distance += step;
    } else {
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
      if (open != nullptr) {
        events.push_back(std::move(open->segment));
        *open = std::move(next);
      } else {
        open_segments.emplace(player.player_id, std::move(next));
        // The player may be listed twice; whoever was known to have no
        // segment is looked at again.
        std::fill(closed_under_.begin(), closed_under_.end(), 0);
      }
    }
    if (last != nullptr) {
      *last = body.location;
    } else {
      last_positions.insert_or_assign(player.player_id, body.location);
    }
  }
}

void MovementCalculator::close_player_segment(const trovine::PlayerId& player) {
  const auto open = open_segments.find(player);
  if (open == open_segments.end()) return;
  events.push_back(std::move(open->second.segment));
  open_segments.erase(open);
  open_entries_.forget();
}

void MovementCalculator::flush_open_segments() {
  if (open_segments.empty()) return;
  std::vector<MovementEvent> closing;
  closing.reserve(open_segments.size());
  for (auto& [player, open] : open_segments) closing.push_back(std::move(open.segment));
  open_segments.clear();
  open_entries_.forget();
  std::stable_sort(closing.begin(), closing.end(), start_order_less);
  for (MovementEvent& segment : closing) events.push_back(std::move(segment));
}

std::vector<MovementEvent> MovementCalculator::sorted_open_segments() const {
  std::vector<MovementEvent> open;
  open.reserve(open_segments.size());
  for (const auto& [player, segment] : open_segments) open.push_back(segment.segment);
  std::stable_sort(open.begin(), open.end(), start_order_less);
  return open;
}

void MovementCalculator::record_positions(const PlayerFrameState& players) {
  for (std::size_t position = 0; position < players.players.size(); ++position) {
    const PlayerFrame& player = players.players[position];
    if (!player.rigid_body) continue;
    trovine::Vector3f* const last =
        last_position_entries_.find(last_positions, position, player.player_id, players.roster);
    if (last != nullptr) {
      *last = player.rigid_body->location;
    } else {
      last_positions.insert_or_assign(player.player_id, player.rigid_body->location);
    }
  }
}

void MovementCalculator::close_departed(const PlayerFrameState& players) {
  // Segments open only for listed players, and the last check closed those
  // of everyone else: under the roster last checked, nobody left.
  if (players.roster != 0 && players.roster == checked_roster_) return;
  checked_roster_ = players.roster;
  // Usually nobody left: look before collecting anything.
  bool any = false;
  for (const auto& [player, open] : open_segments) {
    if (!listed(players, player)) {
      any = true;
      break;
    }
  }
  if (!any) return;
  std::vector<trovine::PlayerId> departed;
  for (const auto& [player, open] : open_segments) {
    if (!listed(players, player)) departed.push_back(player);
  }
  // Player order, so that the hash order never reaches the events.
  std::sort(departed.begin(), departed.end(),
            [](const trovine::PlayerId& a, const trovine::PlayerId& b) { return trovine::player_id_less(a, b); });
  for (const trovine::PlayerId& player : departed) close_player_segment(player);
}

template <>
std::unique_ptr<AnalysisNode> make_provider_node<MovementCalculator>() {
  return std::make_unique<MovementCalculator>();
}

}  // namespace lumen_tally
