#pragma once
// The bump calculator: the "bump" node finds car-to-car bumps, frames in
// which two cars come into contact and one of them clearly drives into the
// other and shoves it. It works from the cars' bodies and hitboxes alone:
// every pair of cars is tested for contact over the interval since the
// previous live frame, a push score computed both ways names the initiator,
// and a strong, one-sided push is a bump. Contacts that belong to the frame's
// demolitions or to fifty-fifty contests are not bumps, and an ordered pair
// that keeps passing the tests gives one event until a gap of 11 frames.
//
// The calculator is its own published state and keeps no counters: the
// module records derive the bump statistics from its events, the bump
// module writes them, and the bump goal tag reads the list directly.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "lumen_tally/processor/hash.hpp"
#include "lumen_tally/stats/analysis_node.hpp"
#include "stats/calculators/bump_geometry.hpp"
#include "stats/calculators/player_pair.hpp"
#include "stats/state_ids/bump_calculator.hpp"
#include "trovine/attribute_value.hpp"
#include "trovine/player_id.hpp"

namespace lumen_tally {

struct FiftyFiftyState;
struct FrameEventsState;
struct FrameInfo;
struct PlayerFrameState;

namespace bump_rule {
inline constexpr float kMaxFrameDt = 0.18f;
inline constexpr float kMaxContactDistance = 35.0f;
inline constexpr float kMinStrength = 650.0f;
inline constexpr float kMinDominance = 175.0f;
// The initiator drove into the other car: it closed on it at
// kMinClosingSpeed, or it closed on it at all and the contact threw the other
// car along the contact line by at least kMinClosingSpeed. A car running into
// the back of a slightly slower one closes slowly, but the game's bump still
// throws the other car forward at several hundred uu/s.
inline constexpr float kMinClosingSpeed = 420.0f;
inline constexpr float kMinVictimImpulse = 180.0f;
// A fifty-fifty resolved this recently still shields its two players.
inline constexpr float kResolvedContestWindow = 0.35f;
// The same ordered pair passing again this many frames later is a new bump.
inline constexpr std::uint64_t kRepeatFrames = 11;
}  // namespace bump_rule

// One bump, members in stored order; the module writes them in its own order.
struct BumpEvent {
  trovine::PlayerId initiator;
  trovine::PlayerId victim;
  std::uint64_t frame = 0;
  float time = 0.0f;
  // The initiator's push score.
  float strength = 0.0f;
  float confidence = 0.0f;
  // The smallest hitbox separation over the frame interval, uu.
  float contact_distance = 0.0f;
  // The initiator's approach speed and the victim's velocity change along the
  // contact direction, uu/s.
  float closing_speed = 0.0f;
  float victim_impulse = 0.0f;
  trovine::Vector3f initiator_position;
  trovine::Vector3f victim_position;
  bool initiator_is_team_0 = false;
  bool victim_is_team_0 = false;
  bool is_team_bump = false;
  friend bool operator==(const BumpEvent&, const BumpEvent&) = default;
};

// The push of car X against car Y along the unit direction n from X to Y.
struct PushScore {
  float closing = 0.0f;
  float impulse = 0.0f;
  float score = 0.0f;
};
// The rule of kMinClosingSpeed on the initiator's push.
bool drove_into(const PushScore& push) noexcept;

// closing = (v_prevX − v_prevY)·n, impulse = (v_curY − v_prevY)·n,
// facing = X's previous forward axis·n, slowdown = (v_prevX − v_curX)·n;
// score = closing + 0.15·max(closing, 0) + 220·max(facing, 0)
//         + 1.35·max(impulse, 0) + 0.35·max(slowdown, 0).
// Absent when closing or impulse is not finite. Missing velocities are zero.
std::optional<PushScore> push_score(const trovine::RigidBody& previous_x, const trovine::RigidBody& current_x,
                                    const trovine::RigidBody& previous_y, const trovine::RigidBody& current_y,
                                    const trovine::Vector3f& n) noexcept;

// One car's hitbox boxes over a frame interval: at the current body, then at
// each of the nine sweep samples from the previous body to the current one.
struct BumpSweepBoxes {
  std::array<OrientedBox, 10> boxes;
  bool made = false;
};

// A car's locations over a frame interval lie within this box, aligned with
// the world axes: the low corner, then the high one.
using BumpLocationSpan = std::array<trovine::Vector3f, 2>;

// A list entry with a body now and in the previous frame: its hitbox reach
// around its location, its location span over the interval, and whether its
// horizontal velocity changed enough over the interval for it to be a
// victim (a pair with no such car is no bump).
struct BumpMover {
  std::size_t entry = 0;
  float reach = 0.0f;
  BumpLocationSpan span;
  bool shoved = false;
};

// clamp(0.35 + 0.3·closeness + 0.25·strength excess + 0.1·dominance excess).
float bump_confidence(float contact_distance, float strength, float dominance) noexcept;

struct BumpCalculator final : SelfStateNode<BumpCalculator> {
 public:
  // ---- The published state

  // In the order found; only grows.
  std::vector<BumpEvent> events;
  // Each player's body in the previous live frame, by slot
  // (PlayerFrame::slot): absent for a player listed then without a body or
  // not listed, and for everyone after a frame that is not live.
  std::vector<std::optional<trovine::RigidBody>> previous_body_by_slot;
  // (initiator, victim) -> the last frame in which the ordered pair passed
  // every bump test.
  PlayerPairMap<std::uint64_t> last_bump_frame_by_pair;

  // ---- The node

  std::span<const NodeOutput> outputs() const override;
  std::vector<NodeDependency> dependencies() const override;
  // Looks the inputs up in dependency order and runs update_frame; a missing
  // input fails the frame and changes nothing.
  Status evaluate(const AnalysisContext& context) override;

  void update_frame(const FrameInfo& info, const PlayerFrameState& players, const FrameEventsState& frame_events,
                    const FiftyFiftyState& fifty_fifty, bool is_live_play);

 private:
  void detect(const FrameInfo& info, const PlayerFrameState& players, const FrameEventsState& frame_events,
              const FiftyFiftyState& fifty_fifty);
  void refresh_previous_bodies(const PlayerFrameState& players);
  // The frame's list entries' previous bodies (null for none), valid within
  // one update.
  std::vector<const trovine::RigidBody*> previous_of_entry_;
  // The frame's list entries with both bodies, valid within one update.
  std::vector<BumpMover> movers_;
  // The frame's list entries' sweep boxes, made when a pair first needs them.
  std::vector<BumpSweepBoxes> sweep_of_entry_;
};

}  // namespace lumen_tally
