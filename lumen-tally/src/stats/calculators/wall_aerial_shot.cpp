// The "wall_aerial_shot" node: wall contacts, takeoffs and the game's shot
// events that follow them.

#include "stats/calculators/wall_aerial_shot.hpp"

#include <memory>
#include <utility>

#include "lumen_tally/stats/analysis_context.hpp"
#include "stats/calculators/clear_unless_empty.hpp"
#include "stats/calculators/live_play.hpp"
#include "stats/calculators/mechanic_motion.hpp"
#include "stats/calculators/touch_geometry.hpp"
#include "lumen_tally/stats/frame_events.hpp"
#include "lumen_tally/stats/frame_input/frame_info.hpp"
#include "lumen_tally/stats/frame_input/player_frame_state.hpp"
#include "stats/node_inputs.hpp"
#include "stats/analysis_graph/node_output.hpp"

namespace lumen_tally {

namespace {

using WallAerialShotInputs = NodeInputs<FrameInfo, PlayerFrameState, FrameEventsState, LivePlayState>;

using trovine::Vector3f;

// Band limits for track_player: at or below 80 off-wall history is forgotten, and from 100 up a
// car off the wall can arm a candidate. Between the two, a candidate is dropped but a remembered
// contact is kept.
constexpr float kGroundedHeight = 80.0f;
constexpr float kShotAirborneHeight = 100.0f;
constexpr float kShotMinBallHeight = 400.0f;

}  // namespace

std::span<const NodeOutput> WallAerialShotCalculator::outputs() const {
  // Static because the returned span points into the array and must stay valid after the call.
  static const std::array kOutputs{
      node_output("wall_aerial_shot", "WallAerialShotNode", "WallAerialShotCalculator", EventStreamDeclaration{0, 0.0f, "wall_aerial_shot"}, "wall_aerial_shot")};
  return kOutputs;
}

std::vector<NodeDependency> WallAerialShotCalculator::dependencies() const { return WallAerialShotInputs::dependencies(); }

Status WallAerialShotCalculator::evaluate(const AnalysisContext& context) {
  return WallAerialShotInputs::read(
      context, input_hints_,
      [this](const FrameInfo& info, const PlayerFrameState& players, const FrameEventsState& frame_events,
             const LivePlayState& live) { update_frame(info, players, frame_events, live.is_live_play); });
}

// Tracking runs first, so a takeoff seen in this frame can already be matched by a shot event of
// the same frame. Expiry comes next, then the shots. When play is not live both maps are emptied,
// so a contact from before a stoppage cannot arm a candidate after it; recorded events stay.
void WallAerialShotCalculator::update_frame(const FrameInfo& info, const PlayerFrameState& players,
                                            const FrameEventsState& frame_events, bool live) {
  if (!live) {
    clear_unless_empty(wall_contacts);
    clear_unless_empty(candidates);
    return;
  }
  for (const PlayerFrame& player : players.players) {
    if (player.rigid_body) track_player(player, info);
  }
  // Measured against the frame's time, while match_shot tests the event's own time. An age of
  // exactly 2.75 s is kept.
  std::erase_if(candidates,
                [&](const auto& entry) { return info.time - entry.second.takeoff_time > kWallShotWindow; });
  for (const PlayerStatEvent& event : frame_events.player_stat_events) {
    // match_shot dereferences its lookup unchecked, so this contains test is its precondition. It
    // must be repeated for each event, because an earlier shot in the same frame may have consumed
    // the candidate.
    if (event.kind == PlayerStatKind::Shot && candidates.contains(event.player)) match_shot(event, players);
  }
}

void WallAerialShotCalculator::track_player(const PlayerFrame& player, const FrameInfo& info) {
  const trovine::RigidBody& car = *player.rigid_body;
  const Vector3f& p = car.location;
  const trovine::PlayerId& id = player.player_id;
  if (p.z <= kGroundedHeight) {
    // The usual frame: both maps are mostly empty, and an erase hashes the id.
    if (!wall_contacts.empty()) wall_contacts.erase(id);
    if (!candidates.empty()) candidates.erase(id);
    return;
  }
  if (classify_wall_contact(car)) {
    // Overwritten on every wall frame, so the contact left behind at takeoff is the latest one.
    wall_contacts.insert_or_assign(id, WallShotContact{id, info.frame_number, info.time, p, player.is_team_0,
                                                       wall_side_of(p, player.is_team_0)});
    return;
  }
  if (p.z >= kShotAirborneHeight) {
    // Later frames of the same flight stop here, which keeps the takeoff time and position at the
    // first airborne frame.
    if (candidates.contains(id)) return;
    const auto contact_it = wall_contacts.find(id);
    if (contact_it == wall_contacts.end()) return;
    // Copied because the erase below destroys the map entry. The contact is used up even when it
    // proves too old, so later frames do not test it again.
    const WallShotContact contact = contact_it->second;
    wall_contacts.erase(contact_it);
    // The gap can grow while the car hovers between 80 and 100 or has no rigid body. Contact at
    // 10.0 s and takeoff at 12.0 s arms a candidate; takeoff at 12.5 s does not. The negated form
    // also rejects a NaN.
    if (!(info.time - contact.time <= kWallShotContactWindow)) return;
    candidates.insert_or_assign(id, WallShotCandidate{id, contact.frame, contact.time, contact.position,
                                                      info.frame_number, info.time, p, contact.is_team_0,
                                                      contact.wall});
    return;
  }
  candidates.erase(id);
}

void WallAerialShotCalculator::match_shot(const PlayerStatEvent& shot, const PlayerFrameState& players) {
  const auto found = candidates.find(shot.player);
  const WallShotCandidate& candidate = found->second;
  const float dt = shot.time - candidate.takeoff_time;
  // A negative dt means the shot is stamped before the takeoff. This and the later early returns
  // leave the candidate in place, so another shot within the window can still match.
  if (!(dt >= 0.0f && dt <= kWallShotWindow) || !shot.shot) return;
  const ShotDetails& details = *shot.shot;
  Vector3f position;
  // The position recorded with the shot is preferred; the frame's car is only a fallback, and
  // without either no event is made.
  if (details.shooter_car_location) {
    position = *details.shooter_car_location;
  } else {
    const PlayerFrame* player = find_player_frame(players, shot.player);
    if (player == nullptr || !player->rigid_body) return;
    position = player->rigid_body->location;
  }
  if (position.z < kShotAirborneHeight || car_is_on_wall(position)) return;
  if (details.ball_location.z < kShotMinBallHeight) return;
  const float w = clamp_unit((dt - 0.15f) / 2.6f);
  const float h = clamp_unit((position.z - 100.0f) / 750.0f);
  const float a = details.goal_alignment ? clamp_unit(*details.goal_alignment) : 0.0f;
  const float s = details.ball_speed ? clamp_unit((*details.ball_speed - 600.0f) / 1200.0f) : 0.0f;
  // The base 0.42 and the four weights add up to 1. For dt 0.8 s, car height 475, alignment 0.5
  // and ball speed 1200, w is 0.25 and h, a and s are 0.5, giving 0.42 + 0.15 + 0.08 + 0.06 + 0.05
  // = 0.76. A missing alignment or ball speed adds nothing.
  const float confidence = clamp_unit(0.42f + 0.2f * (1.0f - w) + 0.16f * h + 0.12f * a + 0.1f * s);
  WallAerialShotEvent event;
  event.time = shot.time;
  event.frame = shot.frame;
  event.player = shot.player;
  event.is_team_0 = shot.is_team_0;
  event.wall = candidate.wall;
  event.wall_contact_time = candidate.wall_contact_time;
  event.wall_contact_frame = candidate.wall_contact_frame;
  event.takeoff_time = candidate.takeoff_time;
  event.takeoff_frame = candidate.takeoff_frame;
  event.time_since_takeoff = dt;
  event.wall_contact_position = candidate.wall_contact_position;
  event.takeoff_position = candidate.takeoff_position;
  event.player_position = position;
  event.ball_position = details.ball_location;
  event.ball_speed = details.ball_speed;
  event.goal_alignment = details.goal_alignment;
  event.confidence = confidence;
  events.push_back(std::move(event));
  wall_contacts.erase(shot.player);
  // Must stay after the event is filled, since candidate refers into this entry. With the contact
  // gone too, the player needs a new wall contact before another shot can count.
  candidates.erase(found);
}

template <>
std::unique_ptr<AnalysisNode> make_provider_node<WallAerialShotCalculator>() {
  return std::make_unique<WallAerialShotCalculator>();
}

}  // namespace lumen_tally
