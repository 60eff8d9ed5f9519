// The "wavedash" node: candidates on low airborne dodge edges, landings
// scored within the window, expiry after 0.5 s.

#include "stats/calculators/wavedash.hpp"

#include <cmath>
#include <memory>
#include <optional>
#include <utility>

#include "lumen_tally/stats/analysis_context.hpp"
#include "stats/calculators/car_mechanics.hpp"
#include "stats/calculators/live_play.hpp"
#include "lumen_tally/stats/frame_input/frame_info.hpp"
#include "lumen_tally/stats/frame_input/player_frame_state.hpp"
#include "stats/node_inputs.hpp"
#include "stats/analysis_graph/node_output.hpp"

namespace lumen_tally {

namespace {

using WavedashInputs = NodeInputs<FrameInfo, PlayerFrameState, LivePlayState>;

// Vertical speed is left out, so falling fast does not count as ground speed. A body without a
// velocity counts as standing still.
float horizontal_speed(const trovine::RigidBody& body) noexcept {
  if (!body.linear_velocity) return 0.0f;
  const trovine::Vector3f& v = *body.linear_velocity;
  return std::sqrt(v.x * v.x + v.y * v.y);
}

// What the player's candidate did this frame.
struct WavedashNote {
  trovine::PlayerId player;
  std::optional<WavedashEvent> event;
};

}  // namespace

// The parts weigh at most 0.25 for speed, 0.35 for timing, 0.25 for height and 0.15 for
// uprightness, 1 in total. A landing after 0.08 s at speed 1350, from start speed 1035, height 28
// and uprightness 0.95, has a speed score of 0.4 and a gain score of 0.5; the larger gives 0.125,
// and the sum is 0.875.
float wavedash_confidence(float delta, float landing_speed, float start_speed, float dodge_height,
                          float uprightness) noexcept {
  // Capped at 0.8, so the full speed share needs a gain of at least 550 over the start speed.
  const float speed_score = 0.8f * clamp01((landing_speed - 900.0f) / 900.0f);
  const float gain_score = clamp01((landing_speed - start_speed - 80.0f) / 470.0f);
  const float timing_score = 0.35f * (1.0f - clamp01((delta - 0.08f) / (kWavedashLandingWindow - 0.08f)));
  // Falls to zero at height 220, so dodges from there up to the 320 limit get nothing from this
  // part.
  const float height_score = 0.25f * (1.0f - clamp01((dodge_height - kWavedashMinDodgeHeight) / 192.0f));
  const float upright_score = 0.15f * clamp01((uprightness - 0.3f) / 0.65f);
  // The larger score; a NaN speed score yields to the gain score.
  const float best_speed = std::isnan(speed_score) || gain_score > speed_score ? gain_score : speed_score;
  return upright_score + (0.25f * best_speed + (height_score + timing_score));
}

std::span<const NodeOutput> WavedashCalculator::outputs() const {
  static const std::array kOutputs{
      node_output("wavedash", "WavedashNode", "WavedashCalculator", EventStreamDeclaration{0, 0.0f, "wavedash"}, "wavedash")};
  return kOutputs;
}

std::vector<NodeDependency> WavedashCalculator::dependencies() const { return WavedashInputs::dependencies(); }

Status WavedashCalculator::evaluate(const AnalysisContext& context) {
  return WavedashInputs::read(context, input_hints_,
                      [this](const FrameInfo& info, const PlayerFrameState& players, const LivePlayState& live_play) {
                        // The kickoff approach is play: a kickoff is taken with these dodges,
                        // before the game reports the ball as hit.
                        update_frame(info, players, is_kickoff_touch_or_live(live_play.phase));
                      });
}

// For each player the steps run in a fixed order: open a candidate on a dodge edge, expire an old
// one, then try the landing. Outcomes are gathered in notes and applied after the loop, so the
// candidate reference stays valid while its event is built.
void WavedashCalculator::update_frame(const FrameInfo& info, const PlayerFrameState& players, bool in_play) {
  if (!in_play) {
    clear_unless_empty(active_candidates);
    return;
  }
  const float t = info.time;
  std::vector<WavedashNote> notes;
  previous_dodge_active.fit(players);
  for (const PlayerFrame& player : players.players) {
    // Asked before the body test, so the edge is evaluated for every listed player, including one
    // without a rigid body in this frame.
    const bool rising = previous_dodge_active.rising(player);
    if (rising && player.rigid_body) {
      const trovine::RigidBody& body = *player.rigid_body;
      const float z = body.location.z;
      if (z >= kWavedashMinDodgeHeight && z <= kWavedashMaxDodgeHeight) {
        // A second dodge replaces a candidate still open, restarting its clock, start speed and
        // height.
        active_candidates.insert_or_assign(
            player.player_id,
            WavedashCandidate{info.frame_number, t, body.location, horizontal_speed(body), z, player.is_team_0});
      }
    }
    // Mostly no dodge is waiting to land, and a find hashes the id.
    if (active_candidates.empty()) continue;
    const auto open = active_candidates.find(player.player_id);
    if (open == active_candidates.end()) continue;
    const WavedashCandidate& candidate = open->second;
    const float delta = t - candidate.dodge_time;
    // Checked before the body test, so a player without a rigid body still expires. From 0.35 s to
    // 0.5 s the candidate stays open but can no longer land.
    if (delta > kWavedashExpiry) {
      notes.push_back(WavedashNote{player.player_id, std::nullopt});
      continue;
    }
    if (!player.rigid_body) continue;
    const trovine::RigidBody& body = *player.rigid_body;
    // Failing this or a later landing test only skips the frame; the candidate stays open and may
    // pass on a following one. The first frame that passes them all is taken, even if a later one
    // would score higher. Negated comparisons make a NaN fail.
    if (!(body.location.z <= kMechanicGroundHeight && delta >= 0.0f && delta <= kWavedashLandingWindow)) continue;
    const float uprightness = car_axes(body.rotation).up.z;
    if (!(uprightness >= kWavedashMinUprightness)) continue;
    const float landing_speed = horizontal_speed(body);
    const float confidence =
        wavedash_confidence(delta, landing_speed, candidate.start_speed, candidate.dodge_height, uprightness);
    if (!(confidence >= kWavedashMinConfidence)) continue;
    notes.push_back(WavedashNote{
        player.player_id,
        WavedashEvent{t, info.frame_number, player.player_id, candidate.is_team_0, candidate.dodge_time,
                      candidate.dodge_frame, delta, candidate.dodge_position, body.location, candidate.start_speed,
                      landing_speed, landing_speed - candidate.start_speed, uprightness, confidence}});
  }
  // A note means either expiry or an accepted landing, and both close the candidate, so one dodge
  // yields at most one event.
  for (WavedashNote& note : notes) {
    active_candidates.erase(note.player);
    if (note.event) events.push_back(std::move(*note.event));
  }
  if (active_candidates.empty()) return;
  // The loop above visits only players listed in the frame, so a candidate whose player has left
  // would never reach the expiry test and has to be removed here.
  std::erase_if(active_candidates, [&](const auto& entry) { return find_player_frame(players, entry.first) == nullptr; });
}

template <>
std::unique_ptr<AnalysisNode> make_provider_node<WavedashCalculator>() {
  return std::make_unique<WavedashCalculator>();
}

}  // namespace lumen_tally
