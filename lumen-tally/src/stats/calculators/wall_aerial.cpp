// The "wall_aerial" node and the wall-contact test and wall side labels it
// shares with the wall aerial shot calculator.

#include "stats/calculators/wall_aerial.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

#include "domain/arena_dimensions.hpp"
#include "domain/vector_math.hpp"
#include "lumen_tally/stats/analysis_context.hpp"
#include "stats/calculators/clear_unless_empty.hpp"
#include "stats/calculators/live_play.hpp"
#include "stats/calculators/mechanic_motion.hpp"
#include "stats/calculators/touch_geometry.hpp"
#include "stats/calculators/touch_state.hpp"
#include "stats/frame_input/ball_frame_state.hpp"
#include "lumen_tally/stats/frame_input/frame_info.hpp"
#include "lumen_tally/stats/frame_input/player_frame_state.hpp"
#include "stats/node_inputs.hpp"
#include "stats/analysis_graph/node_output.hpp"

namespace lumen_tally {

namespace {

using WallAerialInputs = NodeInputs<FrameInfo, BallFrameState, PlayerFrameState, TouchState, LivePlayState>;

using trovine::Vector3f;

// A rounded corner touches both walls, so its radius is the corner inset.
constexpr float kCornerRadius = arena::kCornerInset;
constexpr float kCornerCentreX = arena::kSideWallX - kCornerRadius;
constexpr float kCornerCentreY = arena::kBackWallY - kCornerRadius;
// Largest distance in uu from the car's centre to the wall plane or corner arc that still counts
// as contact.
constexpr float kWallReach = 60.0f;
constexpr float kWallMinHeight = 120.0f;
constexpr float kEndWallGoalHalfWidth = 900.0f;
// Cosine limit between the car's up axis and the direction away from the wall: with unit vectors,
// 0.5 allows a tilt of up to 60 degrees.
constexpr float kRoofAwayFromWall = 0.5f;
// Splits the circle into eight 45 degree sectors: a direction within 22.5 degrees of an axis is a
// plain side, anything else a corner.
constexpr float kCornerTangent = 0.4142136f;  // tan 22.5°
constexpr float kDegenerate = 1.1920929e-7f;

constexpr float kAirborneHeight = 100.0f;
constexpr float kTouchMinCarHeight = 300.0f;
constexpr float kTouchMinBallHeight = 400.0f;

// Zero counts as positive, so the result is never 0 and can serve directly as a wall normal's
// component.
float sign_of(float v) noexcept { return v < 0.0f ? -1.0f : 1.0f; }

// The offset of the car from the nearest rounded corner's centre, in the
// corner region only (a zero component outside it).
struct CornerVector {
  float x = 0.0f;
  float y = 0.0f;
};
// Each component stays zero until its coordinate passes the corner centre, then grows with the
// position's sign. Both are non-zero only where the wall is curved.
CornerVector corner_vector(const Vector3f& p) noexcept {
  const float ax = std::fabs(p.x);
  const float ay = std::fabs(p.y);
  return {std::max(ax - kCornerCentreX, 0.0f) * sign_of(p.x), std::max(ay - kCornerCentreY, 0.0f) * sign_of(p.y)};
}

}  // namespace

std::string_view wall_side_text(WallSide side) noexcept {
  switch (side) {
    case WallSide::Left: return "left";
    case WallSide::Right: return "right";
    case WallSide::Front: return "front";
    case WallSide::Back: return "back";
    case WallSide::FrontLeft: return "front_left";
    case WallSide::FrontRight: return "front_right";
    case WallSide::BackLeft: return "back_left";
    case WallSide::BackRight: return "back_right";
  }
  return "unknown";
}

// Picks the nearest wall, checks the reach, then requires the roof to face away from it. The
// normal points out of the arena, towards the wall. Low or non-finite positions are no contact.
std::optional<WallSurface> classify_wall_contact(const trovine::RigidBody& car) noexcept {
  const Vector3f& p = car.location;
  if (!vec::is_finite(p) || p.z < kWallMinHeight) return std::nullopt;
  const float ax = std::fabs(p.x);
  const float ay = std::fabs(p.y);
  const CornerVector c = corner_vector(p);
  Vector3f normal;
  if (c.x != 0.0f && c.y != 0.0f) {
    const float d = std::sqrt(c.x * c.x + c.y * c.y);
    // The arc lies kCornerRadius from the corner centre, so the difference is the gap to the wall;
    // it turns negative for a centre beyond the arc, which still passes.
    if (kCornerRadius - d > kWallReach) return std::nullopt;
    normal = Vector3f{c.x / d, c.y / d, 0.0f};
  } else if (arena::kBackWallY - ay >= arena::kSideWallX - ax) {
    if (arena::kSideWallX - ax > kWallReach) return std::nullopt;
    normal = Vector3f{sign_of(p.x), 0.0f, 0.0f};
  } else {
    if (arena::kBackWallY - ay > kWallReach) return std::nullopt;
    normal = Vector3f{0.0f, sign_of(p.y), 0.0f};
  }
  // A corner contact takes the surface its normal leans towards; an exact diagonal counts as the
  // side wall.
  const WallSurface surface = std::fabs(normal.y) > std::fabs(normal.x) ? WallSurface::EndWall : WallSurface::SideWall;
  // The middle of the end wall, where the goal is, does not count as a wall to ride.
  if (surface == WallSurface::EndWall && ax <= kEndWallGoalHalfWidth) return std::nullopt;
  // The negated comparison also rejects a NaN dot product.
  if (!(-vec::dot(normal, car_up_axis(car)) >= kRoofAwayFromWall)) return std::nullopt;
  return surface;
}

// Labels the side as the player's team sees it when facing the goal it attacks: +y for team 0, -y
// for the other. At the +x wall, team 0 has x flipped negative and gets Left, while the other team
// keeps it and gets Right. A location inside both corner centres has no direction and falls back
// to Back.
WallSide wall_side_of(const Vector3f& location, bool is_team_0) noexcept {
  CornerVector c = corner_vector(location);
  const float m = std::max(std::fabs(c.x), std::fabs(c.y));
  if (!(m > kDegenerate)) return WallSide::Back;
  if (is_team_0) {
    c.x = -c.x;
  } else {
    c.y = -c.y;
  }
  // Offsets of 400 and 200 give 0.5, a corner label; 400 and 100 give 0.25, a plain side.
  if (std::min(std::fabs(c.x), std::fabs(c.y)) / m >= kCornerTangent) {
    if (c.y >= 0.0f) return c.x >= 0.0f ? WallSide::FrontRight : WallSide::FrontLeft;
    return c.x >= 0.0f ? WallSide::BackRight : WallSide::BackLeft;
  }
  if (std::fabs(c.x) < std::fabs(c.y)) return c.y >= 0.0f ? WallSide::Front : WallSide::Back;
  return c.x >= 0.0f ? WallSide::Right : WallSide::Left;
}

std::span<const NodeOutput> WallAerialCalculator::outputs() const {
  // Static because the returned span points into the array and outlives the call.
  static const std::array kOutputs{
      node_output("wall_aerial", "WallAerialNode", "WallAerialCalculator", EventStreamDeclaration{0, 0.0f, "wall_aerial"}, "wall_aerial")};
  return kOutputs;
}

std::vector<NodeDependency> WallAerialCalculator::dependencies() const { return WallAerialInputs::dependencies(); }

Status WallAerialCalculator::evaluate(const AnalysisContext& context) {
  return WallAerialInputs::read(context, input_hints_,
                      [this](const FrameInfo& info, const BallFrameState& ball, const PlayerFrameState& players,
                             const TouchState& touches, const LivePlayState& live) {
                        update_frame(info, ball, players, touches, live.is_live_play);
                      });
}

// Tracking runs before matching, so a takeoff and its touch may fall in the same frame. A stoppage
// drops rides, candidates and cooldowns alike.
void WallAerialCalculator::update_frame(const FrameInfo& info, const BallFrameState& ball,
                                        const PlayerFrameState& players, const TouchState& touches, bool live) {
  if (!live) {
    for (std::optional<WallRide>& ride : wall_ride_by_slot_) ride.reset();
    clear_unless_empty(candidates);
    clear_unless_empty(last_wall_aerial_times);
  } else {
    if (wall_ride_by_slot_.size() < players.slot_count()) wall_ride_by_slot_.resize(players.slot_count());
    for (const PlayerFrame& player : players.players) {
      // A player without a body this frame keeps the ride and candidate as they were.
      if (player.rigid_body) track_player(player, info);
    }
    // Emitted candidates expire here too. One exactly at the window's age stays, in line with the
    // inclusive check in match_touches.
    std::erase_if(candidates, [&](const auto& entry) {
      return info.time - entry.second.takeoff_time > kWallAerialTouchWindow;
    });
    match_touches(info, ball, players, touches);
  }
  // Updated last, since match_touches needs the previous frame's velocity, and also outside live
  // play, so the first live frame has one to compare with.
  previous_ball_velocity = remembered_ball_velocity(ball.ball);
}

// Moves one player through riding, takeoff and landing: wall contact starts or extends the ride,
// being high off the wall turns it into a candidate, and being low off the wall discards both.
void WallAerialCalculator::track_player(const PlayerFrame& player, const FrameInfo& info) {
  const trovine::RigidBody& car = *player.rigid_body;
  const Vector3f& p = car.location;
  const trovine::PlayerId& id = player.player_id;
  std::optional<WallRide>& slot_ride = wall_ride_by_slot_[player.slot];
  if (const std::optional<WallSurface> surface = classify_wall_contact(car)) {
    const WallSide side = wall_side_of(p, player.is_team_0);
    // Moving between side wall and end wall starts a new ride, so the setup duration counts from
    // the change; a new side label on the same surface does not.
    if (slot_ride && slot_ride->surface == *surface) {
      WallRide& r = *slot_ride;
      r.last_contact_frame = info.frame_number;
      r.last_contact_time = info.time;
      r.last_contact_position = p;
      r.wall = side;
    } else {
      slot_ride = WallRide{info.frame_number, info.frame_number, info.time, info.time, p, side, *surface};
    }
    return;
  }
  if (p.z >= kAirborneHeight) {
    // A standing candidate, emitted or not, blocks another until it expires or the car comes down.
    if (candidates.contains(id)) return;
    if (!slot_ride) return;
    const WallRide ride = *slot_ride;
    // The ride is used up even if a check below fails, so a rejected takeoff is not tried again in
    // the next frame.
    slot_ride.reset();
    const bool recent = info.time - ride.last_contact_time <= kWallAerialTakeoffWindow;
    // A ride seen in a single frame has duration zero, as both times are equal.
    const bool long_enough = ride.last_contact_time - ride.first_contact_time >= kWallAerialMinRide;
    const auto last = last_wall_aerial_times.find(id);
    const bool rested = last == last_wall_aerial_times.end() || info.time - last->second >= kWallAerialCooldown;
    if (!(recent && long_enough && rested)) return;
    // Takeoff is this first airborne frame, while the wall contact fields keep the last frame on
    // the wall.
    candidates.insert_or_assign(
        id, WallAerialCandidate{id, ride.last_contact_frame, info.frame_number, ride.first_contact_frame,
                                ride.last_contact_time, ride.last_contact_position, info.time, p,
                                ride.first_contact_time, ride.last_contact_time - ride.first_contact_time, false,
                                ride.wall});
    return;
  }
  // The usual frame: the candidates are mostly none, and an erase hashes the id.
  slot_ride.reset();
  if (!candidates.empty()) candidates.erase(id);
}

// Turns a candidate's first qualifying touch into an event. A touch that fails a check leaves the
// candidate open for a later one.
void WallAerialCalculator::match_touches(const FrameInfo& info, const BallFrameState& ball,
                                         const PlayerFrameState& players, const TouchState& touches) {
  if (candidates.empty() || touches.touches.empty()) return;
  // Measured once per frame, so all touches of the frame share the same speed change.
  const float speed_change = gravity_corrected_speed_change(ball.ball, previous_ball_velocity, info.dt);
  const Vector3f velocity = ball.ball ? ball.ball->linear_velocity.value_or(Vector3f{}) : Vector3f{};
  const float ball_speed = ball.ball && ball.ball->linear_velocity ? vec::length(velocity) : 0.0f;
  for (const TouchRecord* touch : sort_touch_refs(touches.touches)) {
    if (!touch->player) continue;
    const auto found = candidates.find(*touch->player);
    if (found == candidates.end() || found->second.emitted) continue;
    WallAerialCandidate& candidate = found->second;
    const PlayerFrame* player = find_player_frame(players, *touch->player);
    if (player == nullptr || !player->rigid_body || !ball.ball) continue;
    const Vector3f& car = player->rigid_body->location;
    const Vector3f& ball_at = ball.ball->location;
    if (car.z < kTouchMinCarHeight || car_is_on_wall(car) || ball_at.z < kTouchMinBallHeight) continue;
    const float dt = touch->time - candidate.takeoff_time;
    // Touch times can differ from the frame time, so a touch from before the takeoff is ruled out
    // here.
    if (!(dt >= 0.0f && dt <= kWallAerialTouchWindow)) continue;
    // Each term runs from 0 to 1: setup over 0.3 to 1.2 s, delay over 0.15 to 2.75 s, car height
    // over 100 to 850 uu, speed change over 80 to 900.
    const float s = clamp_unit((candidate.setup_duration - 0.3f) / 0.9f);
    const float w = clamp_unit((dt - 0.15f) / 2.6f);
    const float h = clamp_unit((car.z - 100.0f) / 750.0f);
    const float i = clamp_unit((speed_change - 80.0f) / 820.0f);
    // The weights add up to 1, and a quick touch scores higher. With a 0.75 s setup, 1.45 s delay,
    // height 475 and speed change 490, every term is 0.5 and the result is 0.3 + 0.1 + 0.09 + 0.08
    // + 0.08 = 0.65.
    const float confidence = clamp_unit(0.3f + 0.2f * s + 0.18f * (1.0f - w) + 0.16f * h + 0.16f * i);
    const float goal_y = touch->is_team_0 ? arena::kGoalLineY : -arena::kGoalLineY;
    const Vector3f to_goal{0.0f - ball_at.x, goal_y - ball_at.y, 0.0f};
    // The goal direction is flat but the velocity keeps its vertical part, so a ball rising at 45
    // degrees straight towards the goal scores about 0.71.
    const float alignment = vec::dot(unit_or_zero(to_goal), unit_or_zero(velocity));
    WallAerialEvent event;
    event.time = touch->time;
    event.frame = touch->frame;
    event.sample_time = touch->time;
    event.sample_frame = touch->frame;
    event.player = *touch->player;
    event.is_team_0 = touch->is_team_0;
    event.wall = candidate.wall;
    event.wall_contact_time = candidate.wall_contact_time;
    event.wall_contact_frame = candidate.wall_contact_frame;
    event.takeoff_time = candidate.takeoff_time;
    event.takeoff_frame = candidate.takeoff_frame;
    event.time_since_takeoff = dt;
    event.wall_contact_position = candidate.wall_contact_position;
    event.takeoff_position = candidate.takeoff_position;
    event.player_position = car;
    event.ball_position = ball_at;
    event.setup_start_time = candidate.setup_start_time;
    event.setup_start_frame = candidate.setup_start_frame;
    event.setup_duration = candidate.setup_duration;
    event.ball_speed = ball_speed;
    event.ball_speed_change = speed_change;
    event.goal_alignment = alignment;
    event.confidence = confidence;
    events.push_back(std::move(event));
    // Flagged rather than erased, so the same flight yields no second event and track_player still
    // sees the candidate.
    candidate.emitted = true;
    // The cooldown runs from the frame's time, the clock track_player compares it with.
    last_wall_aerial_times.insert_or_assign(*touch->player, info.time);
  }
}

template <>
std::unique_ptr<AnalysisNode> make_provider_node<WallAerialCalculator>() {
  return std::make_unique<WallAerialCalculator>();
}

}  // namespace lumen_tally
