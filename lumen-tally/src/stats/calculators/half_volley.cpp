// The "half_volley" node: ground contacts and dodge starts per player, floor
// bounces of the ball, and the touches that follow both closely enough.

#include "stats/calculators/half_volley.hpp"

#include <cmath>
#include <iterator>
#include <memory>
#include <utility>

#include "domain/arena_dimensions.hpp"
#include "lumen_tally/stats/analysis_context.hpp"
#include "stats/calculators/live_play.hpp"
#include "stats/calculators/touch_state.hpp"
#include "stats/frame_input/ball_frame_state.hpp"
#include "lumen_tally/stats/frame_input/frame_info.hpp"
#include "lumen_tally/stats/frame_input/player_frame_state.hpp"
#include "stats/node_inputs.hpp"
#include "stats/analysis_graph/node_output.hpp"
#include "touch_frame.hpp"

namespace lumen_tally {

namespace {

using HalfVolleyInputs = NodeInputs<FrameInfo, BallFrameState, PlayerFrameState, TouchState, LivePlayState>;

// Walks the whole map, so entries of players missing from this frame expire too.
template <class Map, class Expired>
void erase_expired(Map& map, Expired expired) {
  // Erasing returns the iterator after the removed entry, so the loop never steps on from an
  // invalid one.
  for (auto it = map.begin(); it != map.end();) it = expired(it->second) ? map.erase(it) : std::next(it);
}

// Both ends count as inside. A NaN value fails both comparisons and so lies outside.
bool within(float value, float low, float high) noexcept { return value >= low && value <= high; }

}  // namespace

std::span<const NodeOutput> HalfVolleyCalculator::outputs() const {
  // The returned span only points at the array, which therefore has to be static to outlive the
  // call.
  static const std::array kOutputs{
      node_output("half_volley", "HalfVolleyNode", "HalfVolleyCalculator", EventStreamDeclaration{0, 0.0f, "half_volley"}, "half_volley")};
  return kOutputs;
}

std::vector<NodeDependency> HalfVolleyCalculator::dependencies() const { return HalfVolleyInputs::dependencies(); }

Status HalfVolleyCalculator::evaluate(const AnalysisContext& context) {
  return HalfVolleyInputs::read(context, input_hints_,
                      [this](const FrameInfo& info, const BallFrameState& ball, const PlayerFrameState& players,
                             const TouchState& touches, const LivePlayState& live_play) {
                        update_frame(info, ball, players, touches, live_play);
                      });
}

// Ground contact is updated before the dodge test, so a dodge that starts while the car is still
// at ground height gets a contact time of this very frame and a gap of zero.
void HalfVolleyCalculator::track_players(const PlayerFrameState& players, float now) {
  // The vector only grows, so contacts already held keep their slots.
  if (last_ground_contact.size() < players.slot_count()) last_ground_contact.resize(players.slot_count());
  last_dodge_flag.fit(players);
  for (const PlayerFrame& player : players.players) {
    std::optional<float>& contact = last_ground_contact[player.slot];
    if (player.rigid_body && player.rigid_body->location.z <= kHalfVolleyGroundHeight) contact = now;
    if (!last_dodge_flag.rising(player)) continue;
    // A dodge without a remembered contact is not stored, and an earlier dodge of the same player
    // then stays until it expires.
    if (contact) dodges.insert_or_assign(player.player_id, HalfVolleyDodge{now, *contact});
  }
  erase_expired(dodges, [now](const HalfVolleyDodge& d) { return now - d.dodge_time > kHalfVolleyDodgeToTouchSeconds; });
  for (std::optional<float>& contact : last_ground_contact) {
    if (contact && now - *contact > kHalfVolleyGroundContactSeconds) contact.reset();
  }
}

// A bounce is a change of vertical speed between two frames near the floor: -400 before and 300
// now at height 100 qualifies. A frame with touches is passed over, because a hit can turn the
// ball upwards as the floor does.
void HalfVolleyCalculator::track_bounce(const BallFrameState& ball, const TouchState& touches, const FrameInfo& info) {
  if (!touches.touches.empty() || !previous_ball_present || !ball.ball || !ball.ball->linear_velocity) return;
  const float vz = ball.ball->linear_velocity->z;
  if (ball.ball->location.z <= kHalfVolleyBounceMaxHeight && previous_ball_velocity.z <= kHalfVolleyBounceFallSpeed &&
      vz >= kHalfVolleyBounceRiseSpeed) {
    last_bounce = HalfVolleyBounce{info.frame_number, info.time};
  }
}

// Call this last in a frame: track_bounce needs the values of the frame before. A missing velocity
// is stored as zero, which is not a fall, so no bounce can follow from it.
void HalfVolleyCalculator::remember_ball(const BallFrameState& ball) {
  previous_ball_present = ball.ball.has_value();
  previous_ball_velocity =
      ball.ball ? ball.ball->linear_velocity.value_or(trovine::Vector3f{}) : trovine::Vector3f{};
}

void HalfVolleyCalculator::update_frame(const FrameInfo& info, const BallFrameState& ball,
                                        const PlayerFrameState& players, const TouchState& touches,
                                        const LivePlayState& live_play) {
  if (!live_play.is_live_play) {
    last_bounce.reset();
    // A clear wipes a map's whole bucket array even when the map is empty,
    // and every frame of a stoppage comes here: the maps are cleared once.
    if (!dodges.empty()) dodges.clear();
    for (std::optional<float>& contact : last_ground_contact) contact.reset();
    last_dodge_flag.clear();
    // The ball is remembered even in a stoppage, so the first live frame has a predecessor to
    // compare with.
    remember_ball(ball);
    return;
  }
  const float now = info.time;
  track_players(players, now);
  track_bounce(ball, touches, info);

  const trovine::Vector3f velocity =
      ball.ball ? ball.ball->linear_velocity.value_or(trovine::Vector3f{}) : trovine::Vector3f{};
  // Without a velocity the speed is zero and fails the minimum below, so a zero direction never
  // reaches an event.
  const float speed = ball.ball && ball.ball->linear_velocity ? vec::length(velocity) : 0.0f;
  const trovine::Vector3f direction = unit_or_zero(velocity);
  for (const TouchRecord& touch : touches.touches) {
    if (!touch.player || !last_bounce || !ball.ball) continue;
    // With a bounce at 20.0, contact at 19.8, dodge at 20.1 and touch at 20.3, the gaps are 0.3,
    // 0.2 and 0.3 s and all three limits hold. The lower bound of zero rejects a touch that
    // precedes the bounce or the dodge.
    const float since_bounce = touch.time - last_bounce->time;
    if (!within(since_bounce, 0.0f, kHalfVolleyBounceToTouchSeconds)) continue;
    const auto dodge = dodges.find(*touch.player);
    if (dodge == dodges.end()) continue;
    if (!within(touch.time - dodge->second.dodge_time, 0.0f, kHalfVolleyDodgeToTouchSeconds)) continue;
    // Contacts are remembered for longer than this limit: a dodge 0.6 s after the contact is
    // stored by track_players but rejected here.
    if (!within(dodge->second.dodge_time - dodge->second.ground_contact_time, 0.0f, kHalfVolleyGroundToDodgeSeconds)) {
      continue;
    }
    if (!(speed >= kHalfVolleyMinBallSpeed)) continue;
    const trovine::Vector3f& b = ball.ball->location;
    // Team 0 attacks towards positive y, the other team towards negative y.
    const float goal_y = touch.is_team_0 ? arena::kGoalLineY : -arena::kGoalLineY;
    // The aim is level and points at the middle of the goal line, while the ball's direction keeps
    // its vertical part. A ball at x = 0 moving at (0, 1200, 900) towards the goal therefore
    // scores 0.8, not 1.
    const trovine::Vector3f to_goal = unit_or_zero(trovine::Vector3f{-b.x, goal_y - b.y, 0.0f});
    events.push_back(HalfVolleyEvent{touch.time, touch.frame, info.time, info.frame_number, *touch.player,
                                     touch.player_position, touch.is_team_0, last_bounce->time, last_bounce->frame,
                                     since_bounce, speed, vec::dot(to_goal, direction)});
  }
  remember_ball(ball);
}

template <>
std::unique_ptr<AnalysisNode> make_provider_node<HalfVolleyCalculator>() {
  return std::make_unique<HalfVolleyCalculator>();
}

}  // namespace lumen_tally
