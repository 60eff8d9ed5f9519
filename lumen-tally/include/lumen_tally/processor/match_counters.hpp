#pragma once
// Match counter events: every rise of a player's replicated shots, saves or
// assists counter becomes that many PlayerStatEvent records; a shot record
// carries the ShotDetails of the ball's state and predicted flight.

#include <cstdint>
#include <optional>
#include <string_view>

#include "lumen_tally/error.hpp"
#include "lumen_tally/processor/ball_flight.hpp"
#include "trovine/attribute_value.hpp"
#include "trovine/frames.hpp"
#include "trovine/player_id.hpp"

namespace lumen_tally {

class FrameProcessor;

enum class PlayerStatKind : std::uint8_t { Shot = 0, Save = 1, Assist = 2 };

inline constexpr std::size_t kPlayerStatKindCount = 3;

// "Shot", "Save", "Assist".
std::string_view player_stat_kind_name(PlayerStatKind kind) noexcept;

// The counter attribute that feeds the kind ("TAGame.PRI_TA:MatchShots", ...).
std::string_view player_stat_kind_attribute(PlayerStatKind kind) noexcept;

struct PlayerStatEvent {
  // Present only for Shot records whose ball state could be read.
  std::optional<ShotDetails> shot;
  trovine::PlayerId player;
  std::optional<trovine::Vector3f> player_position;
  std::uint64_t frame = 0;
  float time = 0.0f;
  bool is_team_0 = false;
  PlayerStatKind kind = PlayerStatKind::Shot;
  friend bool operator==(const PlayerStatEvent&, const PlayerStatEvent&) = default;
};

// The last seen counter value of each kind for one player.
struct PlayerStatCounters {
  std::optional<std::int32_t> values[kPlayerStatKindCount];
};

// Empties current_frame_player_stat_events and records the frame's counter
// rises. Every failure inside is absorbed, so it always succeeds.
// `update_marks` as for update_hit_team_touches (dodge_refresh.hpp).
Status update_match_counter_events(FrameProcessor& processor, const trovine::ReplayFrame& frame,
                                   std::uint64_t frame_index, std::optional<std::uint8_t> update_marks = std::nullopt);

// The shot record from the processor's state at `time`: the ball's rigid body
// and the shooter's car body, both sampled with tolerance 0. Absent exactly
// when the ball's body cannot be read; without the car's body the car fields
// stay absent.
std::optional<ShotDetails> build_shot_details(const FrameProcessor& processor, const trovine::PlayerId& shooter,
                                              bool shooter_is_team_0, float time);

}  // namespace lumen_tally
