/*
 * Turns a run's replay metadata and collected records into one JSON document, and separately works
 * out the match length. The build creates one object per requested module, filled from typed
 * records through overloads chosen by record shape. Modules with a team or player view are written
 * from the module table; the remaining names are handled first, by a plain loop. The length comes
 * from replay headers, with the tracked possession time as a fallback, so it needs the records but
 * not the document.
 */
#include "collector/stats_document.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "lumen_tally/collector/collected_records.hpp"
#include "lumen_tally/processor/replay_meta.hpp"
#include "lumen_tally/stats/output/record_json.hpp"

namespace lumen_tally {

using Json = nlohmann::json;

namespace {

bool is_kept_member(std::string_view key) {
  static constexpr std::array<std::string_view, 4> kKept = {"stats", "team_zero", "team_one", "player_stats"};
  return std::find(kKept.begin(), kKept.end(), key) != kKept.end();
}

// Overload resolution picks the document shape: a TeamPair matches this more specialised template
// and gives two team members, while any other record falls to the next overload and becomes a
// single "stats" member.
template <class Record>
void write_collected_team(Json& module, const TeamPair<Record>& pair) {
  write_record_field(module, "team_zero", pair.team_zero);
  write_record_field(module, "team_one", pair.team_one);
}

template <class Record>
void write_collected_team(Json& module, const Record& match) {
  write_record_field(module, "stats", match);
}

template <class Record>
void write_collected_players(Json& module, const PlayerStatsList<Record>& players) {
  // The entries point at the stats inside `players` instead of copying them, so that list must
  // stay unchanged until the write is done.
  std::vector<PlayerEntry<Record>> entries;
  entries.reserve(players.size());
  for (const PlayerStatsEntry<Record>& entry : players) entries.push_back(PlayerEntry<Record>{entry.player_id, &entry.stats});
  write_record_player_stats(module, entries);
}

// A module without a team or player view keeps nothing in the document
// but its event lists, which the document drops, so its value is empty;
// expected goals alone (its records are collected apart) has more.
constexpr bool kUnviewedModulesAreEmpty = [] {
  const auto written = [](const StatsModuleInfo& module) {
    return module.has_team_view || module.has_player_view || module.name == "expected_goals" ||
           module.frame == ModuleFrameForm::Empty;
  };
  for (const StatsModuleInfo& module : kStatsModules) {
    if (!written(module)) return false;
  }
  // An alias passes only if its target is found in the table and passes too; an index at or past
  // the table's size means no such row.
  for (const StatsModuleAlias& alias : kStatsModuleAliases) {
    const std::size_t index = stats_module_index(alias.module);
    if (index >= kStatsModules.size() || !written(kStatsModules[index])) return false;
  }
  return true;
}();
static_assert(kUnviewedModulesAreEmpty,
              "a module without a view but with document members needs its records collected");

// Each module with typed records, by its row: the team members, then the
// player list, of the modules `records` names; expected goals from its own
// records, and every other named module (or alias) empty.
void write_collected_modules(Json& module_values, const CollectedRecords& records) {
  for (std::string_view name : records.modules) {
    // Names with typed records are left to the table rows below; writing them later does not
    // affect member order, since nlohmann::json sorts object keys.
    if (module_has_collected_records(name)) continue;
    Json& value = module_values[std::string(name)] = Json::object();
    if (name == "expected_goals") {
      write_collected_team(value, records.expected_goals.team);
      write_collected_players(value, records.expected_goals.players);
    }
  }
  const auto wanted = [&](std::string_view name) {
    return std::find(records.modules.begin(), records.modules.end(), name) != records.modules.end();
  };
// Each cell macro expands to an open call that the row closes with `name)`. With name possession
// and team cell LT_TEAM_VIEW(...), pasting gives LT_DOCUMENT_TEAM_MEMBER( possession), hence
// write_collected_team(value, records.team.possession). A new cell form needs its own macro here.
#define LT_DOCUMENT_TEAM_LT_TEAM_PAIR(...) LT_DOCUMENT_TEAM_MEMBER(
#define LT_DOCUMENT_TEAM_LT_TEAM_VIEW(...) LT_DOCUMENT_TEAM_MEMBER(
#define LT_DOCUMENT_TEAM_LT_NO_TEAM LT_DOCUMENT_NONE(
#define LT_DOCUMENT_PLAYER_LT_PLAYER_LIST(...) LT_DOCUMENT_PLAYER_MEMBER(
#define LT_DOCUMENT_PLAYER_LT_NO_PLAYER LT_DOCUMENT_NONE(
#define LT_DOCUMENT_TEAM_MEMBER(name) write_collected_team(value, records.team.name);
#define LT_DOCUMENT_PLAYER_MEMBER(name) write_collected_players(value, records.player.name);
#define LT_DOCUMENT_NONE(name)
#define LT_DOCUMENT_ROW(name, state, frame, flags, dispatch, builder, team, player) \
  if (module_has_collected_records(#name) && wanted(#name)) {                      \
    [[maybe_unused]] Json& value = module_values[#name] = Json::object();          \
    LT_DOCUMENT_TEAM_##team name)                                                  \
    LT_DOCUMENT_PLAYER_##player name)                                              \
  }
  LUMEN_TALLY_STATS_MODULES(LT_DOCUMENT_ROW)
#undef LT_DOCUMENT_ROW
#undef LT_DOCUMENT_NONE
#undef LT_DOCUMENT_PLAYER_MEMBER
#undef LT_DOCUMENT_TEAM_MEMBER
#undef LT_DOCUMENT_PLAYER_LT_NO_PLAYER
#undef LT_DOCUMENT_PLAYER_LT_PLAYER_LIST
#undef LT_DOCUMENT_TEAM_LT_NO_TEAM
#undef LT_DOCUMENT_TEAM_LT_TEAM_VIEW
#undef LT_DOCUMENT_TEAM_LT_TEAM_PAIR
}

}  // namespace

bool module_has_collected_records(std::string_view name) noexcept {
  const std::size_t index = stats_module_index(name);
  // The bounds test must come first, as an unknown name yields an index outside the table.
  return index < kStatsModules.size() && (kStatsModules[index].has_team_view || kStatsModules[index].has_player_view);
}

trovine::Result<Json, std::string> build_stats_document(const ReplayMeta& meta, const CollectedRecords& records) {
  try {
    Json document = Json::object();
    document["replay_meta"] = replay_meta_to_json(meta);
    Json module_values = Json::object();
    write_collected_modules(module_values, records);
    document["modules"] = std::move(module_values);
    return document;
  } catch (const Json::exception& e) {
    return trovine::unexpected(std::string(e.what()));
  }
}

void reduce_module_value(Json& value) {
  if (!value.is_object()) return;
  // Only top-level members are tested; erase returns the next iterator, so the loop must not
  // advance again after a removal.
  for (auto it = value.begin(); it != value.end();) it = is_kept_member(it.key()) ? std::next(it) : value.erase(it);
}

double match_duration_seconds(const trovine::PropertyList& headers, const CollectedRecords& records) {
  const std::optional<float> total = trovine::property_float(headers, "TotalSecondsPlayed");
  // A non-finite total (a damaged header) does not count.
  if (total && std::isfinite(*total) && *total > 0) return static_cast<double>(*total);

  double frame_duration = 0;
  const std::optional<std::int32_t> frames = trovine::property_int(headers, "NumFrames");
  const std::optional<float> rate = trovine::property_float(headers, "RecordFPS");
  // The comparison also rejects a NaN rate; without both usable headers the estimate stays 0.
  if (frames && rate && *rate > 0 && *frames >= 1) frame_duration = static_cast<double>(*frames) / *rate;

  // A non-finite tracked time does not count either: the document, which
  // read it once, wrote it as null.
  const float time = records.team.possession.tracked_time;
  const double tracked = std::isfinite(time) ? static_cast<double>(time) : 0.0;
  // Tracked time counts only if it covers at least half the frame estimate: 9000 frames at 30 per
  // second give 300 s, so 160 s tracked is returned as is, but 140 s gives 300. With no estimate,
  // any positive tracked time wins; with neither, the result is 0.
  if (tracked > 0 && tracked >= 0.5 * frame_duration) return tracked;
  return frame_duration;
}

}  // namespace lumen_tally
