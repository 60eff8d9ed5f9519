// The "settings" node: each player's steering and camera settings from the
// header's player statistics.

#include "stats/calculators/settings.hpp"

#include <memory>
#include <variant>

namespace lumen_tally {

// A name that is missing or holds a non-numeric value does not end the search; the next name is
// tried, and nothing is returned only when none fits. The casts round integers too large for a
// float's 24-bit precision, so 16777217 comes back as 16777216.
std::optional<float> header_stat_as_f32(const PlayerStatsMap& stats, std::initializer_list<std::string_view> names) {
  for (std::string_view name : names) {
    const auto found = stats.find(name);
    if (found == stats.end()) continue;
    const trovine::HeaderPropertyVariant& value = found->second.variant();
    if (const auto* f = std::get_if<trovine::prop::Float>(&value)) return f->value;
    if (const auto* i = std::get_if<trovine::prop::Int>(&value)) return static_cast<float>(i->value);
    if (const auto* q = std::get_if<trovine::prop::QWord>(&value)) return static_cast<float>(q->value);
  }
  return std::nullopt;
}

PlayerSettings player_settings_from_header(const PlayerStatsMap& stats) {
  PlayerSettings s;
  // The order is a preference: the second spelling counts only when the first is absent or not a
  // number.
  s.steering_sensitivity = header_stat_as_f32(stats, {"SteeringSensitivity", "SteerSensitivity"});
  s.camera_fov = header_stat_as_f32(stats, {"CameraFOV"});
  s.camera_height = header_stat_as_f32(stats, {"CameraHeight"});
  s.camera_pitch = header_stat_as_f32(stats, {"CameraPitch"});
  s.camera_distance = header_stat_as_f32(stats, {"CameraDistance"});
  s.camera_stiffness = header_stat_as_f32(stats, {"CameraStiffness"});
  s.camera_swivel_speed = header_stat_as_f32(stats, {"CameraSwivelSpeed"});
  s.camera_transition_speed = header_stat_as_f32(stats, {"CameraTransitionSpeed"});
  return s;
}

Status SettingsCalculator::on_replay_meta(const ReplayMeta& meta) {
  for (const std::vector<PlayerInfo>* team : {&meta.team_zero, &meta.team_one}) {
    for (const PlayerInfo& player : *team) {
      if (!player.stats) continue;
      // Team zero is walked first, so an id listed in both teams ends with team one's settings. A
      // later listing without statistics is skipped above and leaves the earlier entry in place.
      // The map is not cleared first, so entries from an earlier call would remain.
      players.insert_or_assign(player.remote_id, player_settings_from_header(*player.stats));
    }
  }
  return {};
}

template <>
std::unique_ptr<AnalysisNode> make_provider_node<SettingsCalculator>() {
  return std::make_unique<SettingsCalculator>();
}

}  // namespace lumen_tally
