#pragma once
// A hand-built scene for the touch calculator: the states it reads, set
// frame by frame, and the calculator fed from them. Each step consumes the
// frame's touches and events, so a test adds only what happens in a frame.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "stats/calculators/fifty_fifty_state.hpp"
#include "stats/calculators/live_play.hpp"
#include "stats/calculators/player_vertical_state.hpp"
#include "stats/calculators/possession_state.hpp"
#include "stats/calculators/touch.hpp"
#include "stats/calculators/touch_state.hpp"
#include "lumen_tally/stats/frame_events.hpp"
#include "stats/frame_input/ball_frame_state.hpp"
#include "lumen_tally/stats/frame_input/frame_info.hpp"
#include "lumen_tally/stats/frame_input/player_frame_state.hpp"
#include "stats/state_ids/rotation_calculator.hpp"

namespace lumen_tally::touch_scene {

using trovine::Vector3f;

inline trovine::PlayerId steam(std::uint64_t id) { return trovine::PlayerId(trovine::pid::Steam{id}); }

struct Scene {
  FrameInfo info;
  BallFrameState ball;
  PlayerFrameState players;
  PlayerVerticalState vertical;
  TouchState touches;
  PossessionState possession;
  FiftyFiftyState fifty_fifty;
  FrameEventsState events;
  LivePlayState live_play{true, LivePlayPhase::Live};
  // Null: every touch has role and play depth unknown.
  const RotationCalculator* rotation = nullptr;
  TouchCalculator calculator;
  std::uint64_t frame = 0;

  void set_ball(Vector3f location, Vector3f velocity = {}) {
    trovine::RigidBody body;
    body.location = location;
    body.rotation = {0, 0, 0, 1};
    body.linear_velocity = velocity;
    ball.ball = body;
  }

  // Adds the player, or moves its car; its height band follows the car.
  PlayerFrame& car(const trovine::PlayerId& id, bool team_zero, Vector3f location, Vector3f velocity = {}) {
    PlayerFrame* record = nullptr;
    for (PlayerFrame& p : players.players) {
      if (p.player_id == id) record = &p;
    }
    if (record == nullptr) {
      players.players.emplace_back();
      record = &players.players.back();
      record->player_id = id;
    }
    record->is_team_0 = team_zero;
    trovine::RigidBody body;
    body.location = location;
    body.rotation = {0, 0, 0, 1};
    body.linear_velocity = velocity;
    record->rigid_body = body;
    vertical.players.insert_or_assign(id, PlayerVertical{location.z, height_band_of(location.z)});
    return *record;
  }

  TouchRecord& touch(const trovine::PlayerId& id, bool team_zero, float time) {
    TouchRecord record;
    record.touch_id = touch_ids++;
    record.player = id;
    record.frame = frame;
    record.time = time;
    record.is_team_0 = team_zero;
    touches.touches.push_back(record);
    return touches.touches.back();
  }

  void stat_event(const trovine::PlayerId& id, bool team_zero, PlayerStatKind kind, float time) {
    PlayerStatEvent e;
    e.player = id;
    e.is_team_0 = team_zero;
    e.kind = kind;
    e.time = time;
    events.player_stat_events.push_back(e);
  }

  void possessed_by(const trovine::PlayerId& id, bool team_zero) {
    possession.previous_possessor = id;
    possession.previous_team_is_team_0 = team_zero;
  }

  void set_live(bool live) {
    live_play.is_live_play = live;
    live_play.phase = live ? LivePlayPhase::Live : LivePlayPhase::PostGoal;
  }

  // One frame at `time` (dt from the previous step; 0 for the first).
  void step(float time) {
    info.frame_number = frame;
    info.dt = has_time ? time - info.time : 0.0f;
    info.time = time;
    has_time = true;
    assign_player_slots(players);
    calculator.update_frame(TouchFrameInputs{info, ball, players, vertical, touches, possession, fifty_fifty, events,
                                             live_play, rotation});
    touches.touches.clear();
    events = FrameEventsState{};
    fifty_fifty.resolved_this_frame.clear();
    ++frame;
  }

  // Frames every `interval` seconds after the last one, up to `until`.
  void run_until(float until, float interval = 0.1f) {
    for (float t = info.time + interval; t <= until + 1e-4f; t += interval) step(t);
  }

  const TouchEvent& event(std::size_t index) const { return calculator.events.at(index); }
  std::optional<std::string_view> tag(std::size_t index, std::string_view group) const {
    return touch_tag_value(event(index), group);
  }

  std::uint64_t touch_ids = 0;
  bool has_time = false;
};

}  // namespace lumen_tally::touch_scene
