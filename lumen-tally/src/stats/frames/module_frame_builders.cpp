/*
 * Connects module names to the functions that build their frame objects. Each adapter picks one
 * module's group out of ModuleRecords and hands it to that module's frame writer, which gives all
 * of them one signature and lets them sit in a table. The table is made at compile time from the
 * module list: rows without a builder are dropped, and a static assertion ties the remaining ones
 * to the registry's frame forms. At run time a lookup by name returns an entry, and the caller
 * runs its build function on the records.
 */
#include "stats/frames/module_frame_builders.hpp"

#include <array>

#include <nlohmann/json.hpp>

#include "lumen_tally/stats/module_list.hpp"

#include "stats/frames/core_frame.hpp"
#include "stats/frames/module_frames.hpp"
#include "stats/frames/passing_play_frames.hpp"
#include "stats/nodes/module_stats.hpp"
#include "stats/output/boost_module.hpp"
#include "stats/output/car_mechanics_module.hpp"
#include "stats/output/expected_goals_module.hpp"
#include "lumen_tally/stats/output/fifty_fifty_module.hpp"
#include "stats/output/flick_module.hpp"
#include "lumen_tally/stats/output/kickoff_module.hpp"
#include "lumen_tally/stats/output/player_entries.hpp"
#include "stats/output/positioning_module.hpp"
#include "lumen_tally/stats/output/record_json.hpp"
#include "stats/output/reset_modules.hpp"
#include "stats/output/rotation_module.hpp"
#include "lumen_tally/stats/output/stat_json.hpp"
#include "lumen_tally/stats/output/touch_module.hpp"
#include "stats/output/wall_play_modules.hpp"
#include "stats/output/whiff_module.hpp"
#include "stats/output/zone_possession_modules.hpp"

namespace lumen_tally {

namespace {

// The core frame needs the team of each player as well as the records, because its team records
// are worked out here from the players and not read from a stored group.
Result<nlohmann::json> core_frame_from_records(const ModuleRecords& records) {
  return core_frame_stats_json(core_frame_input(records.core_players, records.player_teams));
}

Result<nlohmann::json> touch_frame_from_records(const ModuleRecords& records) {
  return touch_frame_stats_json(collect_touch_frame_entries(records.touch.players));
}

Result<nlohmann::json> fifty_fifty_frame_from_records(const ModuleRecords& records) {
  return fifty_fifty_frame_stats_json(records.fifty_fifty);
}

Result<nlohmann::json> kickoff_frame_from_records(const ModuleRecords& records) {
  return kickoff_frame_stats_json(records.kickoff);
}

Result<nlohmann::json> whiff_frame_from_records(const ModuleRecords& records) {
  return whiff_frame_stats_json(records.whiff);
}

Result<nlohmann::json> demo_frame_from_records(const ModuleRecords& records) {
  const DemoGroup& demo = records.demo;
  // The players are put into a list by sorted_player_entries first, since the shared team form
  // behind this call does no sorting of its own. The bump, powerslide and controlled play adapters
  // follow the same pattern.
  return demo_frame_stats_json(sorted_player_entries(demo.players), demo.team_zero, demo.team_one);
}

Result<nlohmann::json> bump_frame_from_records(const ModuleRecords& records) {
  const BumpGroup& bump = records.bump;
  return bump_frame_stats_json(sorted_player_entries(bump.players), bump.team_zero, bump.team_one);
}

Result<nlohmann::json> double_tap_frame_from_records(const ModuleRecords& records) {
  return double_tap_frame_stats_json(records.double_tap);
}

Result<nlohmann::json> backboard_frame_from_records(const ModuleRecords& records) {
  return backboard_frame_stats_json(records.backboard);
}

Result<nlohmann::json> wall_aerial_shot_frame_from_records(const ModuleRecords& records) {
  // Only the players of the group are passed on, without the two team records that demo and bump
  // hand over.
  return wall_aerial_shot_frame_stats_json(records.wall_aerial_shot.players);
}

Result<nlohmann::json> wall_aerial_frame_from_records(const ModuleRecords& records) {
  return wall_aerial_frame_stats_json(records.wall_aerial.players);
}

Result<nlohmann::json> ceiling_shot_frame_from_records(const ModuleRecords& records) {
  return ceiling_shot_frame_stats_json(records.ceiling_shot.players);
}

Result<nlohmann::json> powerslide_frame_from_records(const ModuleRecords& records) {
  const PowerslideGroup& powerslide = records.powerslide;
  return powerslide_frame_stats_json(sorted_player_entries(powerslide.players), powerslide.team_zero,
                                     powerslide.team_one);
}

Result<nlohmann::json> movement_frame_from_records(const ModuleRecords& records) {
  const MovementGroup& movement = records.movement;
  // Movement has its own collecting step in place of sorted_player_entries: besides sorting, it
  // rewrites the labeled tracked time of each player's copy. The team records are passed on as
  // they are.
  return movement_frame_stats_json(collect_movement_frame_entries(movement.players), movement.team_zero,
                                   movement.team_one);
}

Result<nlohmann::json> half_flip_frame_from_records(const ModuleRecords& records) {
  return half_flip_frame_stats_json(records.half_flip);
}

Result<nlohmann::json> speed_flip_frame_from_records(const ModuleRecords& records) {
  return speed_flip_frame_stats_json(records.speed_flip);
}

Result<nlohmann::json> wavedash_frame_from_records(const ModuleRecords& records) {
  return wavedash_frame_stats_json(records.wavedash);
}

Result<nlohmann::json> flick_frame_from_records(const ModuleRecords& records) {
  return flick_frame_stats_json(records.flick);
}

Result<nlohmann::json> flip_reset_frame_from_records(const ModuleRecords& records) {
  return flip_reset_frame_stats_json(records.flip_reset);
}

Result<nlohmann::json> dodge_reset_frame_from_records(const ModuleRecords& records) {
  return dodge_reset_frame_stats_json(records.dodge_reset);
}

Result<nlohmann::json> boost_frame_from_records(const ModuleRecords& records) {
  return boost_frame_stats_json(records.boost);
}

Result<nlohmann::json> controlled_play_frame_from_records(const ModuleRecords& records) {
  const ControlledPlayGroup& group = records.controlled_play;
  return controlled_play_frame_stats_json(sorted_player_entries(group.players), group.team_zero, group.team_one);
}

// The match-level modules: {"stats": record}.
template <auto kRecord, auto kWrite>
Result<nlohmann::json> match_frame_from_records(const ModuleRecords& records) {
  // kRecord is a pointer to a member of ModuleRecords and kWrite the function that writes that
  // member. As both are template arguments, each instantiation is a plain function that fits
  // ModuleFrameBuilder, with no captured state. The lambda may capture by reference because it is
  // used within this call.
  return to_stats_json([&](nlohmann::json& object) { kWrite(object, records.*kRecord); });
}

Result<nlohmann::json> territorial_pressure_frame_from_records(const ModuleRecords& records) {
  return to_stats_json([&](nlohmann::json& object) {
    // This record goes through record_json directly, so the key "stats" is set here and not by a
    // writer function.
    object["stats"] = record_json(records.territorial_pressure);
  });
}

Result<nlohmann::json> rotation_frame_from_records(const ModuleRecords& records) {
  return rotation_frame_stats_json(records.rotation);
}

Result<nlohmann::json> positioning_frame_from_records(const ModuleRecords& records) {
  return positioning_frame_stats_json(records.positioning);
}

Result<nlohmann::json> expected_goals_frame_from_records(const ModuleRecords& records) {
  return expected_goals_frame_stats_json(records.expected_goals);
}

// Of the eight columns in a module row only the name, turned into a string, and the builder are
// kept. Rows with a null builder stay in this table, so its indexes still match the registry for
// the check below.
#define LT_MODULE_BUILDER(name, state, frame, flags, dispatch, builder, team, player) ModuleFrameBuilderEntry{#name, builder},
constexpr ModuleFrameBuilderEntry kEveryModule[] = {LUMEN_TALLY_STATS_MODULES(LT_MODULE_BUILDER)};
#undef LT_MODULE_BUILDER

// The count has to be a constant expression because it is the size of the array below.
constexpr std::size_t count_builders() {
  std::size_t n = 0;
  for (const ModuleFrameBuilderEntry& entry : kEveryModule) n += entry.build != nullptr ? 1 : 0;
  return n;
}

// The modules with frame statistics, in registry order.
constexpr std::array<ModuleFrameBuilderEntry, count_builders()> kBuilders = [] {
  // Copies the rows that have a builder and closes the gaps. With rows A, B, C where only B has
  // none, the count is 2 and the result is A, C. The test is the same as in count_builders, so n
  // cannot run past the end; changing one means changing the other.
  std::array<ModuleFrameBuilderEntry, count_builders()> out{};
  std::size_t n = 0;
  for (const ModuleFrameBuilderEntry& entry : kEveryModule) {
    if (entry.build != nullptr) out[n++] = entry;
  }
  return out;
}();

// Compares the two tables index by index, which relies on both following the same module order. It
// fails in both directions: for an Empty form that has a builder, and for another form that has
// none.
constexpr bool builders_follow_frame_forms() {
  for (std::size_t i = 0; i < kStatsModules.size(); ++i) {
    if ((kStatsModules[i].frame == ModuleFrameForm::Empty) != (kEveryModule[i].build == nullptr)) return false;
  }
  return true;
}
// Adding a module with a frame form but no builder, or the reverse, stops the build here instead
// of showing up as a failed lookup at run time.
static_assert(builders_follow_frame_forms(), "a module has a frame builder exactly when its frame form is not Empty");

}  // namespace

// The span refers to a constant with static storage, so it stays valid for the whole run.
std::span<const ModuleFrameBuilderEntry> module_frame_builders() noexcept { return kBuilders; }

// The name must match exactly, including case. Because the search covers only the compacted table,
// the build pointer of a found entry is never null. The entry belongs to the table and must not be
// freed.
const ModuleFrameBuilderEntry* find_module_frame_builder(std::string_view module_name) noexcept {
  for (const ModuleFrameBuilderEntry& entry : kBuilders) {
    if (entry.module_name == module_name) return &entry;
  }
  return nullptr;
}

}  // namespace lumen_tally
