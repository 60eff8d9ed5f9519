#include "lumen_tally/stats/frames/module_frame_builders.hpp"

#include <array>

#include <nlohmann/json.hpp>

#include "lumen_tally/stats/frames/core_frame.hpp"
#include "lumen_tally/stats/frames/module_frames.hpp"
#include "lumen_tally/stats/nodes/stats_projection.hpp"
#include "lumen_tally/stats/output/expected_goals_module.hpp"
#include "lumen_tally/stats/output/fifty_fifty_module.hpp"
#include "lumen_tally/stats/output/touch_module.hpp"

namespace lumen_tally {

namespace {

Result<nlohmann::json> core_frame_from_projection(const StatsProjectionState& projection) {
  return core_frame_stats_json(core_frame_input(projection.core_players, projection.player_teams));
}

Result<nlohmann::json> touch_frame_from_projection(const StatsProjectionState& projection) {
  return touch_frame_stats_json(collect_touch_frame_entries(projection.touch.players));
}

Result<nlohmann::json> fifty_fifty_frame_from_projection(const StatsProjectionState& projection) {
  return fifty_fifty_frame_stats_json(projection.fifty_fifty);
}

Result<nlohmann::json> demo_frame_from_projection(const StatsProjectionState& projection) {
  const DemoGroup& demo = projection.demo;
  return demo_frame_stats_json(sorted_player_entries(demo.players), demo.team_zero, demo.team_one);
}

Result<nlohmann::json> bump_frame_from_projection(const StatsProjectionState& projection) {
  const BumpGroup& bump = projection.bump;
  return bump_frame_stats_json(sorted_player_entries(bump.players), bump.team_zero, bump.team_one);
}

Result<nlohmann::json> expected_goals_frame_from_projection(const StatsProjectionState& projection) {
  return expected_goals_frame_stats_json(projection.expected_goals);
}

// One row per module with frame statistics. A module's builder is filled in
// with the module's records in the projection; until then its frame reports
// the module's state as missing.
constexpr std::array<ModuleFrameBuilderEntry, 36> kBuilders{{
    {"core", &core_frame_from_projection},
    {"demo", &demo_frame_from_projection},
    {"powerslide", nullptr},
    {"bump", &bump_frame_from_projection},
    {"air_dribble", nullptr},
    {"controlled_play", nullptr},
    {"ball_carry", nullptr},
    {"pass", nullptr},
    {"half_volley", nullptr},
    {"one_timer", nullptr},
    {"double_tap", nullptr},
    {"center", nullptr},
    {"backboard", nullptr},
    {"positioning", nullptr},
    {"boost", nullptr},
    {"expected_goals", &expected_goals_frame_from_projection},
    {"rotation", nullptr},
    {"movement", nullptr},
    {"flip_reset", nullptr},
    {"flick", nullptr},
    {"half_flip", nullptr},
    {"speed_flip", nullptr},
    {"wavedash", nullptr},
    {"whiff", nullptr},
    {"wall_aerial_shot", nullptr},
    {"wall_aerial", nullptr},
    {"ceiling_shot", nullptr},
    {"dodge_reset", nullptr},
    {"touch", &touch_frame_from_projection},
    {"rush", nullptr},
    {"ball_third", nullptr},
    {"ball_half", nullptr},
    {"possession", nullptr},
    {"territorial_pressure", nullptr},
    {"kickoff", nullptr},
    {"fifty_fifty", &fifty_fifty_frame_from_projection},
}};

}  // namespace

std::span<const ModuleFrameBuilderEntry> module_frame_builders() noexcept { return kBuilders; }

const ModuleFrameBuilderEntry* find_module_frame_builder(std::string_view module_name) noexcept {
  for (const ModuleFrameBuilderEntry& entry : kBuilders) {
    if (entry.module_name == module_name) return &entry;
  }
  return nullptr;
}

}  // namespace lumen_tally
