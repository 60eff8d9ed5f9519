#define LUMEN_TALLY_MODULE_LIST_TYPES
#include "lumen_tally/stats/output/module_registry.hpp"

#include <algorithm>
#include <functional>
#include <type_traits>
#include <optional>
#include <span>
#include <string>

#include <nlohmann/json.hpp>

#include "lumen_tally/collector/collected_records.hpp"
#include "lumen_tally/stats/analysis_graph.hpp"
#include "stats/calculators/core_scoreboard.hpp"
#include "stats/module_state.hpp"
#include "stats/nodes/module_stats.hpp"

namespace lumen_tally {

namespace {

// The writers of a module's output; a module with records is handed them.
using Handler = Result<Json> (*)(std::string_view module_name, const AnalysisGraph& graph);
using RecordsHandler = Result<Json> (*)(std::string_view module_name, const AnalysisGraph& graph,
                                        const ModuleRecords& records);

// The scoreboard: the team records are aggregated from the module records'
// per-player records; the lists are the match statistics'.
Result<Json> core_module(std::string_view module_name, const AnalysisGraph& graph,
                                 const ModuleRecords& records) {
  auto match_stats = builtin_module_state<MatchStatsCalculator>(graph, module_name);
  if (!match_stats) return fail(std::move(match_stats).error());
  return core_module_to_json(core_module_output(records.core_players, records.player_teams, **match_stats));
}

// Touches: the per-player records are the module records', the events the
// calculator's own list.
Result<Json> touch_module(std::string_view module_name, const AnalysisGraph& graph,
                                 const ModuleRecords& records) {
  auto touch = builtin_module_state<TouchCalculator>(graph, module_name);
  if (!touch) return fail(std::move(touch).error());
  return touch_module_json(records.touch.players, (*touch)->events);
}

// Fifty-fifty contests: the records are the module records', the contests the
// calculator's own list.
Result<Json> fifty_fifty_module(std::string_view module_name, const AnalysisGraph& graph,
                                 const ModuleRecords& records) {
  auto fifty_fifty = builtin_module_state<FiftyFiftyCalculator>(graph, module_name);
  if (!fifty_fifty) return fail(std::move(fifty_fifty).error());
  const FiftyFiftyGroup& group = records.fifty_fifty;
  return fifty_fifty_module_json(sorted_fifty_fifty_player_stats(group.players), group.stats,
                                 (*fifty_fifty)->events);
}

// Whiffs: the player records are the module records', the events the
// calculator's own list.
Result<Json> whiff_module(std::string_view module_name, const AnalysisGraph& graph,
                                 const ModuleRecords& records) {
  auto whiff = builtin_module_state<WhiffCalculator>(graph, module_name);
  if (!whiff) return fail(std::move(whiff).error());
  return whiff_module_json(sorted_whiff_player_stats(records.whiff.players), (*whiff)->events);
}

// Beaten to ball: the calculator's events alone.
Result<Json> beaten_to_ball_module(std::string_view module_name, const AnalysisGraph& graph) {
  auto beaten = builtin_module_state<BeatenToBallCalculator>(graph, module_name);
  if (!beaten) return fail(std::move(beaten).error());
  return beaten_to_ball_module_json((*beaten)->events);
}

// Wall aerials, wall shots and ceiling shots: the players' records are the
// module records', the events the calculator's own list.
Result<Json> ceiling_shot_module(std::string_view module_name, const AnalysisGraph& graph,
                                 const ModuleRecords& records) {
  auto ceiling = builtin_module_state<CeilingShotCalculator>(graph, module_name);
  if (!ceiling) return fail(std::move(ceiling).error());
  return ceiling_shot_module_json(records.ceiling_shot.players, (*ceiling)->events);
}

Result<Json> wall_aerial_module(std::string_view module_name, const AnalysisGraph& graph,
                                 const ModuleRecords& records) {
  auto wall_aerial = builtin_module_state<WallAerialCalculator>(graph, module_name);
  if (!wall_aerial) return fail(std::move(wall_aerial).error());
  return wall_aerial_module_json(records.wall_aerial.players, (*wall_aerial)->events);
}

Result<Json> wall_aerial_shot_module(std::string_view module_name, const AnalysisGraph& graph,
                                 const ModuleRecords& records) {
  auto wall_shot = builtin_module_state<WallAerialShotCalculator>(graph, module_name);
  if (!wall_shot) return fail(std::move(wall_shot).error());
  return wall_aerial_shot_module_json(records.wall_aerial_shot.players, (*wall_shot)->events);
}

// Flicks, dodge refreshes and flip resets: the per-player records are the
// module records', the events the calculator's own lists (both reset modules
// read the dodge reset calculator).
template <class Calculator, class Write>
Result<Json> calculator_and_records_module(std::string_view module_name, const AnalysisGraph& graph,
                                           const ModuleRecords& records, Write&& write) {
  auto calculator = builtin_module_state<Calculator>(graph, module_name);
  if (!calculator) return fail(std::move(calculator).error());
  return write(**calculator, records);
}

// The match-level modules of the possession family: the record is the
// module records', the events the calculator's own list.
template <class Calculator, auto kRecord, auto kWrite>
Result<Json> match_level_module(std::string_view module_name, const AnalysisGraph& graph,
                                 const ModuleRecords& records) {
  auto calculator = builtin_module_state<Calculator>(graph, module_name);
  if (!calculator) return fail(std::move(calculator).error());
  return kWrite(records.*kRecord, (*calculator)->events);
}

Result<Json> territorial_pressure_module(std::string_view module_name, const AnalysisGraph& graph,
                                 const ModuleRecords& records) {
  auto pressure = builtin_module_state<TerritorialPressureCalculator>(graph, module_name);
  if (!pressure) return fail(std::move(pressure).error());
  return territorial_pressure_module_json(records.territorial_pressure, (*pressure)->sessions);
}

// The goal-tag modules: the calculator's own tags alone.
template <class Calculator>
Result<Json> goal_tag_module(std::string_view module_name, const AnalysisGraph& graph) {
  auto calculator = builtin_module_state<Calculator>(graph, module_name);
  if (!calculator) return fail(std::move(calculator).error());
  return goal_tag_module_json((*calculator)->events);
}

// Player possession: the calculator's spans alone.
Result<Json> player_possession_module(std::string_view module_name, const AnalysisGraph& graph) {
  auto spans = builtin_module_state<PlayerPossessionCalculator>(graph, module_name);
  if (!spans) return fail(std::move(spans).error());
  return player_possession_module_json((*spans)->events);
}

// The car mechanics, passing play and ball control: the records are the
// module records' group, the events the calculator's own list.
template <class Calculator, auto Member, auto Write>
Result<Json> projected_events_module(std::string_view module_name, const AnalysisGraph& graph,
                                 const ModuleRecords& records) {
  auto calculator = builtin_module_state<Calculator>(graph, module_name);
  if (!calculator) return fail(std::move(calculator).error());
  return Write(records.*Member, (*calculator)->events);
}

Result<Json> dodge_module(std::string_view module_name, const AnalysisGraph& graph) {
  auto dodge = builtin_module_state<FlipImpulseCalculator>(graph, module_name);
  if (!dodge) return fail(std::move(dodge).error());
  return dodge_module_json((*dodge)->events);
}

Result<Json> flick_module(std::string_view module_name, const AnalysisGraph& graph,
                                 const ModuleRecords& records) {
  return calculator_and_records_module<FlickCalculator>(
      module_name, graph, records,
      [](const FlickCalculator& flick, const ModuleRecords& records) {
        return flick_module_json(sorted_flick_player_stats(records.flick.players), flick.events);
      });
}

Result<Json> dodge_reset_module(std::string_view module_name, const AnalysisGraph& graph,
                                 const ModuleRecords& records) {
  return calculator_and_records_module<DodgeResetCalculator>(
      module_name, graph, records,
      [](const DodgeResetCalculator& resets, const ModuleRecords& records) {
        return dodge_reset_module_json(sorted_dodge_reset_player_stats(records.dodge_reset.players),
                                       resets.dodge_reset_events);
      });
}

Result<Json> flip_reset_module(std::string_view module_name, const AnalysisGraph& graph,
                                 const ModuleRecords& records) {
  return calculator_and_records_module<DodgeResetCalculator>(
      module_name, graph, records,
      [](const DodgeResetCalculator& resets, const ModuleRecords& records) {
        return flip_reset_module_json(sorted_flip_reset_player_stats(records.flip_reset.players),
                                      resets.flip_reset_events);
      });
}

// Boost: the statistics as projected, the event lists and tracks the
// calculator's own.
Result<Json> boost_module(std::string_view module_name, const AnalysisGraph& graph,
                                 const ModuleRecords& records) {
  auto boost = builtin_module_state<BoostCalculator>(graph, module_name);
  if (!boost) return fail(std::move(boost).error());
  return boost_module_json(records.boost, **boost);
}

// Rotation: the records are the module records', the role spans and first-man
// changes the calculator's.
Result<Json> rotation_module(std::string_view module_name, const AnalysisGraph& graph,
                                 const ModuleRecords& records) {
  auto rotation = builtin_module_state<RotationCalculator>(graph, module_name);
  if (!rotation) return fail(std::move(rotation).error());
  return rotation_module_json(records.rotation, **rotation);
}

// Positioning: the records are the module records', the seven streams the
// calculator's.
Result<Json> positioning_module(std::string_view module_name, const AnalysisGraph& graph,
                                 const ModuleRecords& records) {
  auto positioning = builtin_module_state<PositioningCalculator>(graph, module_name);
  if (!positioning) return fail(std::move(positioning).error());
  return positioning_module_json(records.positioning, **positioning);
}

// Expected goals: the team and player records are the module records', the
// touch evaluations and episodes the calculator's own lists. Available, but
// never in the default list.
Result<Json> expected_goals_module(std::string_view module_name, const AnalysisGraph& graph,
                                 const ModuleRecords& records) {
  auto expected_goals = builtin_module_state<ExpectedGoalsCalculator>(graph, module_name);
  if (!expected_goals) return fail(std::move(expected_goals).error());
  return expected_goals_module_json(records.expected_goals, (*expected_goals)->touch_events,
                                    (*expected_goals)->episodes);
}

struct ModuleEntry {
  std::string_view name;
  Handler handler = nullptr;
  RecordsHandler records_handler = nullptr;

  // The module's output; its records are made only when it has any.
  Result<Json> write(std::string_view module_name, const AnalysisGraph& graph) const {
    if (records_handler != nullptr) return records_handler(module_name, graph, module_records(graph));
    return handler(module_name, graph);
  }
};

constexpr ModuleEntry module_entry(std::string_view name, Handler handler) { return {name, handler, nullptr}; }
constexpr ModuleEntry module_entry(std::string_view name, RecordsHandler handler) { return {name, nullptr, handler}; }

#define LT_MODULE_ENTRY(name, state, frame, flags, dispatch, builder, team, player) module_entry(#name, dispatch),
constexpr ModuleEntry kModules[] = {LUMEN_TALLY_STATS_MODULES(LT_MODULE_ENTRY)};
#undef LT_MODULE_ENTRY

// The entry of a module or alias; for an alias, the name is the alias's own
// text with its module's handler.
std::optional<ModuleEntry> find_module(std::string_view name) noexcept {
  for (const ModuleEntry& entry : kModules) {
    if (entry.name == name) return entry;
  }
  for (const StatsModuleAlias& alias : kStatsModuleAliases) {
    if (alias.alias != name) continue;
    for (const ModuleEntry& entry : kModules) {
      if (entry.name == alias.module) return ModuleEntry{alias.alias, entry.handler, entry.records_handler};
    }
  }
  return std::nullopt;
}

// ---- The typed records of the modules' outputs

// The team records and player map of a module whose group names them
// otherwise than team_zero / team_one / players.
template <class Team, class Player>
struct TeamGroupView {
  const Team& team_zero;
  const Team& team_one;
  const PlayerMap<Player>& players;
};

struct CoreGroupView {
  CoreTeamStats team_zero;
  CoreTeamStats team_one;
  const PlayerMap<CorePlayerStats>& players;
};

// The group a module's output is written from: the module records' member of
// the module's name (`named` reads it), but for the scoreboard, whose team
// records are summed from its players', and the two halves of the carry group.
template <std::size_t kIndex, class Named>
auto module_group(const ModuleRecords& records, Named named) {
  constexpr std::string_view name = kStatsModules[kIndex].name;
  if constexpr (name == "core") {
    return CoreGroupView{core_team_stats_from_players(records.core_players, records.player_teams, true),
                         core_team_stats_from_players(records.core_players, records.player_teams, false),
                         records.core_players};
  } else if constexpr (name == "ball_carry") {
    const BallCarryGroup& carry = records.ball_carry;
    return TeamGroupView<BallCarryStats, BallCarryStats>{carry.carry_team_zero, carry.carry_team_one,
                                                          carry.carry_players};
  } else if constexpr (name == "air_dribble") {
    const BallCarryGroup& carry = records.ball_carry;
    return TeamGroupView<AirDribbleStats, AirDribbleStats>{carry.air_dribble_team_zero, carry.air_dribble_team_one,
                                                            carry.air_dribble_players};
  } else {
    return std::cref(named(records));
  }
}

struct NoCollectedRecords {};

template <class Group, class Record>
void collect_team_records(const Group& group, TeamPair<Record>& out) {
  out = TeamPair<Record>{group.team_zero, group.team_one};
}

// A match-level record: the group itself, or its "stats".
template <class Group, class Record>
void collect_team_records(const Group& group, Record& out) {
  if constexpr (requires { group.stats; }) {
    out = group.stats;
  } else {
    out = group;
  }
}

// The players in player order, as the module output lists them.
template <class Group, class Record>
void collect_player_records(const Group& group, PlayerStatsList<Record>& out) {
  const auto& players = [&]() -> const auto& {
    if constexpr (requires { group.players; }) {
      return group.players;
    } else {
      return group.player_stats;
    }
  }();
  const auto entries = sorted_player_entries(players);
  out.clear();
  out.reserve(entries.size());
  for (const auto& entry : entries) out.push_back(PlayerStatsEntry<Record>{entry.player, *entry.stats});
}

template <std::size_t kIndex, class Named, class Team, class Player>
void collect_module(const ModuleRecords& records, Named named, Team* team, Player* player) {
  constexpr bool kTeam = !std::is_same_v<Team, NoCollectedRecords>;
  constexpr bool kPlayer = !std::is_same_v<Player, NoCollectedRecords>;
  if constexpr (kTeam || kPlayer) {
    const auto held = module_group<kIndex>(records, named);
    const auto& group = [&]() -> const auto& {
      if constexpr (requires { held.get(); }) {
        return held.get();
      } else {
        return held;
      }
    }();
    if constexpr (kTeam) collect_team_records(group, *team);
    if constexpr (kPlayer) collect_player_records(group, *player);
  }
}

NoCollectedRecords* no_collected_records() { return nullptr; }

}  // namespace

void collect_module_records(const std::vector<std::string_view>& modules, const ModuleRecords& records,
                            CollectedRecords& out) {
  const auto wanted = [&](std::string_view name) {
    return std::find(modules.begin(), modules.end(), name) != modules.end();
  };
  // The registry's own texts, which outlive the caller's list.
  out.modules.clear();
  for (std::string_view name : modules) {
    const std::size_t index = stats_module_index(name);
    if (index < kStatsModules.size()) out.modules.push_back(kStatsModules[index].name);
    for (const StatsModuleAlias& alias : kStatsModuleAliases) {
      if (alias.alias == name) out.modules.push_back(alias.alias);
    }
  }
  if (wanted("expected_goals")) {
    const ExpectedGoalsGroup& expected_goals = records.expected_goals;
    out.expected_goals.team = {expected_goals.team_zero, expected_goals.team_one};
    collect_player_records(expected_goals, out.expected_goals.players);
  }
#define LT_COLLECT_TEAM_LT_TEAM_PAIR(...) LT_COLLECT_MEMBER(team,
#define LT_COLLECT_TEAM_LT_TEAM_VIEW(...) LT_COLLECT_MEMBER(team,
#define LT_COLLECT_TEAM_LT_NO_TEAM LT_COLLECT_NONE(
#define LT_COLLECT_PLAYER_LT_PLAYER_LIST(...) LT_COLLECT_MEMBER(player,
#define LT_COLLECT_PLAYER_LT_NO_PLAYER LT_COLLECT_NONE(
#define LT_COLLECT_MEMBER(section, name) &out.section.name
#define LT_COLLECT_NONE(name) no_collected_records()
#define LT_COLLECT_ROW(name, state, frame, flags, dispatch, builder, team, player)                            \
  if (wanted(#name)) {                                                                                        \
    collect_module<stats_module_index(#name)>(                                                                \
        records, [](const auto& all) -> const auto& { return all.name; }, LT_COLLECT_TEAM_##team name),      \
        LT_COLLECT_PLAYER_##player name));                                                                    \
  }
  LUMEN_TALLY_STATS_MODULES(LT_COLLECT_ROW)
#undef LT_COLLECT_ROW
#undef LT_COLLECT_NONE
#undef LT_COLLECT_MEMBER
#undef LT_COLLECT_PLAYER_LT_NO_PLAYER
#undef LT_COLLECT_PLAYER_LT_PLAYER_LIST
#undef LT_COLLECT_TEAM_LT_NO_TEAM
#undef LT_COLLECT_TEAM_LT_TEAM_VIEW
#undef LT_COLLECT_TEAM_LT_TEAM_PAIR
}

bool builtin_module_available(std::string_view module_name) noexcept {
  return find_module(module_name).has_value();
}

const std::vector<std::string_view>& default_stats_modules() {
  static const std::vector<std::string_view> list = [] {
    std::vector<std::string_view> names;
    for (const StatsModuleInfo& module : kStatsModules) {
      if ((module.flags & kDefaultModule) != 0) names.push_back(module.name);
    }
    return names;
  }();
  return list;
}

trovine::Result<std::vector<std::string_view>, std::string> parse_stats_module_list(std::string_view text) {
  const auto refuse = [](std::string why) {
    why += "; the modules are:";
    for (const ModuleEntry& entry : kModules) {
      why += ' ';
      why += entry.name;
    }
    for (const StatsModuleAlias& alias : kStatsModuleAliases) {
      why += ' ';
      why += alias.alias;
    }
    return trovine::unexpected(std::move(why));
  };
  std::vector<std::string_view> names;
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = text.find(',', start);
    const std::string_view item = text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
    const std::optional<ModuleEntry> entry = find_module(item);
    if (item.empty()) return refuse("empty stats module name in '" + std::string(text) + "'");
    if (!entry) return refuse("unknown stats module '" + std::string(item) + "'");
    if (std::find(names.begin(), names.end(), entry->name) != names.end()) {
      return refuse("stats module '" + std::string(item) + "' is named twice");
    }
    names.push_back(entry->name);
    if (comma == std::string_view::npos) return names;
    start = comma + 1;
  }
}

Result<Json> builtin_module_dispatch(std::string_view module_name, const AnalysisGraph& graph) {
  const std::optional<ModuleEntry> entry = find_module(module_name);
  if (!entry) return fail(error_kind::UnknownStatsModuleName{std::string(module_name)});
  return entry->write(module_name, graph);
}

}  // namespace lumen_tally
