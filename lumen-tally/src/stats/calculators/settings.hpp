#pragma once
// The settings calculator: the "settings" node keeps each player's steering
// sensitivity and camera settings as the replay header lists them. It reads
// the replay metadata once, before the first frame, and does nothing per
// frame; no module reads it.

#include <initializer_list>
#include <optional>
#include <span>
#include <string_view>

#include "lumen_tally/processor/hash.hpp"
#include "lumen_tally/processor/replay_meta.hpp"
#include "lumen_tally/stats/analysis_node.hpp"
#include "stats/state_ids/settings_calculator.hpp"

namespace lumen_tally {

// Each member is absent when the header gives no number for it; values are
// as the header stores them.
struct PlayerSettings {
  std::optional<float> steering_sensitivity;
  std::optional<float> camera_fov;
  std::optional<float> camera_height;
  std::optional<float> camera_pitch;
  std::optional<float> camera_distance;
  std::optional<float> camera_stiffness;
  std::optional<float> camera_swivel_speed;
  std::optional<float> camera_transition_speed;
  friend bool operator==(const PlayerSettings&, const PlayerSettings&) = default;
};

// The first of `names` whose header value is a number (a float, an integer,
// or a 64-bit integer taken as unsigned), as an f32.
std::optional<float> header_stat_as_f32(const PlayerStatsMap& stats, std::initializer_list<std::string_view> names);

// The players' settings, in metadata order (team zero, then team one).
PlayerSettings player_settings_from_header(const PlayerStatsMap& stats);

struct SettingsCalculator final : SelfStateNode<SettingsCalculator> {
 public:
  // A player without header statistics has no entry; a player listed twice
  // keeps the later entry.
  PlayerMap<PlayerSettings> players;

  std::vector<NodeDependency> dependencies() const override { return {}; }
  Status on_replay_meta(const ReplayMeta& meta) override;
  Status evaluate(const AnalysisContext&) override { return {}; }
};

}  // namespace lumen_tally
