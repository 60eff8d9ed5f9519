#pragma once
// The object ids of every attribute and object name that the processor and
// its readers look at, resolved once from the replay's object table: one
// table, so no step hashes a name per frame. An id is absent when the replay's
// object table lacks the name.

#include <optional>

#include "trovine/ids.hpp"

namespace lumen_tally {

struct ObjectIds {
  // Player-info actors.
  std::optional<trovine::ObjectId> unique_id;
  std::optional<trovine::ObjectId> player_team;
  std::optional<trovine::ObjectId> bot;
  std::optional<trovine::ObjectId> client_loadouts;
  std::optional<trovine::ObjectId> player_name;
  std::optional<trovine::ObjectId> match_goals;
  std::optional<trovine::ObjectId> match_shots;
  std::optional<trovine::ObjectId> match_saves;
  std::optional<trovine::ObjectId> match_assists;
  std::optional<trovine::ObjectId> match_score;
  // Cars and their components.
  std::optional<trovine::ObjectId> pawn_player_info;
  std::optional<trovine::ObjectId> component_vehicle;
  std::optional<trovine::ObjectId> replicated_boost;
  std::optional<trovine::ObjectId> boost_amount;
  std::optional<trovine::ObjectId> component_active;
  std::optional<trovine::ObjectId> unlimited_boost_count;
  std::optional<trovine::ObjectId> unlimited_boost;
  std::optional<trovine::ObjectId> recharge_rate;
  std::optional<trovine::ObjectId> recharge_delay;
  std::optional<trovine::ObjectId> dodges_refreshed_counter;
  std::optional<trovine::ObjectId> driving;
  std::optional<trovine::ObjectId> handbrake;
  std::optional<trovine::ObjectId> throttle;
  std::optional<trovine::ObjectId> steer;
  std::optional<trovine::ObjectId> dodge_impulse;
  std::optional<trovine::ObjectId> dodge_torque;
  std::optional<trovine::ObjectId> demolish_extended;
  std::optional<trovine::ObjectId> demolish_goal_explosion;
  std::optional<trovine::ObjectId> demolish_custom_fx;
  std::optional<trovine::ObjectId> demolish_plain;
  std::optional<trovine::ObjectId> rigid_body_state;
  // The game event and the teams.
  std::optional<trovine::ObjectId> game_event_archetype;
  std::optional<trovine::ObjectId> seconds_remaining;
  std::optional<trovine::ObjectId> game_state_name;
  std::optional<trovine::ObjectId> game_state_time_remaining;
  std::optional<trovine::ObjectId> match_type_class;
  std::optional<trovine::ObjectId> ball_has_been_hit;
  std::optional<trovine::ObjectId> game_playlist;
  std::optional<trovine::ObjectId> scored_on_team;
  std::optional<trovine::ObjectId> team_game_score;
  std::optional<trovine::ObjectId> team_info_score;
  // The ball.
  std::optional<trovine::ObjectId> hit_team_num;
  std::optional<trovine::ObjectId> ball_ignore_syncing;
  // A car pickup of some game modes that holds the ball fast to its car.
  std::optional<trovine::ObjectId> welded_ball;
  std::optional<trovine::ObjectId> explosion;
  std::optional<trovine::ObjectId> explosion_extended;
  // Camera-settings actors.
  std::optional<trovine::ObjectId> camera_player_info;
  std::optional<trovine::ObjectId> camera_profile_settings;
  std::optional<trovine::ObjectId> secondary_camera;
  std::optional<trovine::ObjectId> behind_view;
  std::optional<trovine::ObjectId> camera_pitch;
  std::optional<trovine::ObjectId> camera_yaw;
};

}  // namespace lumen_tally
