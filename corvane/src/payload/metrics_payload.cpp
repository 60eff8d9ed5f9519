/*
 * Builds the metrics payload from a run's results and writes it as JSON. There are two routes to
 * the same payload: moving typed records straight across, or parsing the statistics document.
 * raw_metrics_to_payload takes the records when they are present and hold every required module,
 * and falls back to the document otherwise. Both routes list team zero's players before team
 * one's. Only the document route can fail.
 */
#include "corvane/payload/metrics_payload.hpp"

#include <algorithm>

#include "corvane/payload/payload_readers.hpp"
#include "record_tables.hpp"

namespace corvane {

using payload_detail::Json;

// Looks up replay_meta and then team_key in it, and gives each player the team number passed in.
// The key goes into the error text, so a failure tells which roster was at fault.
PayloadRead<std::vector<PayloadPlayer>> read_team_players(const Json& stats, std::string_view team_key,
                                                          std::uint8_t team) {
  const Json& list = payload_detail::member_or_null(payload_detail::member_or_null(stats, "replay_meta"), team_key);
  auto raw = payload_detail::Codec<std::vector<payload_detail::RawPlayerInfo>>::read(list);
  if (!raw) return trovine::unexpected("couldn't parse " + std::string(team_key) + " roster: " + std::move(raw).error());
  std::vector<PayloadPlayer> players;
  players.reserve(raw->size());
  for (auto& info : *raw) players.push_back(PayloadPlayer{std::move(info.remote_id), std::move(info.name), team});
  return players;
}

// Reads the rosters, then the team modules, then the player modules, and returns the first
// failure, so a broken roster hides a broken module. `required` decides which modules may be
// absent.
PayloadRead<MetricsPayload> collected_stats_to_payload(const Json& stats, double duration_seconds,
                                                       ModuleRequirement required) {
  auto players = read_team_players(stats, "team_zero", 0);
  if (!players) return trovine::unexpected(std::move(players).error());
  auto team_one = read_team_players(stats, "team_one", 1);
  if (!team_one) return trovine::unexpected(std::move(team_one).error());
  // Appended after team zero's players, the same order collected_records_to_payload produces.
  for (auto& player : *team_one) players->push_back(std::move(player));

  const Json& modules = payload_detail::member_or_null(stats, "modules");
  auto team = read_team_modules(modules, required);
  if (!team) return trovine::unexpected(std::move(team).error());
  auto player = read_player_modules(modules, required);
  if (!player) return trovine::unexpected(std::move(player).error());

  MetricsPayload payload;
  payload.players = std::move(*players);
  payload.duration_seconds = duration_seconds;
  payload.team = std::move(*team);
  payload.player = std::move(*player);
  return payload;
}

// Leaves `raw` untouched, unlike raw_metrics_to_payload, and uses the default module requirement.
trovine::Result<MetricsPayload, std::string> document_to_payload(const lumen_tally::RawMetrics& raw) {
  return collected_stats_to_payload(raw.stats, raw.duration_seconds);
}

namespace {

// Whether the run wrote every module this build's payload needs; a run of
// fewer modules is read from its document, which tells what it lacks.
bool collected_every_required_module(const lumen_tally::CollectedRecords& records) {
  for (const lumen_tally::StatsModuleInfo& module : lumen_tally::kStatsModules) {
    // A module without a team or player view has no place in the payload, so its absence doesn't
    // matter.
    if (!module.has_team_view && !module.has_player_view) continue;
    if (!module_required_in_this_build(module.name)) continue;
    if (std::find(records.modules.begin(), records.modules.end(), module.name) == records.modules.end()) return false;
  }
  return true;
}

// Moves the id and name out of each roster entry; the roster keeps its length but its strings are
// spent.
void append_roster(std::vector<PayloadPlayer>& players, std::vector<lumen_tally::CollectedPlayer>& roster,
                   std::uint8_t team) {
  for (auto& player : roster) players.push_back(PayloadPlayer{std::move(player.player_id), std::move(player.name), team});
}

}  // namespace

// Can't fail, since the records are already typed. The caller must have checked that the needed
// modules were collected, because nothing here notices a missing one. The records are used up.
MetricsPayload collected_records_to_payload(lumen_tally::CollectedRecords&& records, double duration_seconds) {
  MetricsPayload payload;
  payload.players.reserve(records.team_zero_players.size() + records.team_one_players.size());
  append_roster(payload.players, records.team_zero_players, 0);
  append_roster(payload.players, records.team_one_players, 1);
  payload.duration_seconds = duration_seconds;
  payload.team = take_team_modules(records.team);
  payload.player = take_player_modules(records.player);
  return payload;
}

// Changes `raw` on the records route only; on the document route it is just read.
trovine::Result<MetricsPayload, std::string> raw_metrics_to_payload(lumen_tally::RawMetrics& raw) {
  if (!raw.records || !collected_every_required_module(*raw.records)) return document_to_payload(raw);
  MetricsPayload payload = collected_records_to_payload(std::move(*raw.records), raw.duration_seconds);
  // The records have been moved from. Dropping them makes a second call parse the document instead
  // of returning emptied rosters and lists.
  raw.records.reset();
  return payload;
}

// Writes the keys in a fixed order: players, duration_seconds, team, player.
std::string serialize_metrics_payload(const MetricsPayload& payload) {
  std::string out;
  out.reserve(128);
  out += "{\"players\":[";
  for (std::size_t i = 0; i < payload.players.size(); ++i) {
    const PayloadPlayer& p = payload.players[i];
    if (i > 0) out += ',';
    out += "{\"player_id\":";
    payload_detail::write_player_id(out, p.player_id);
    out += ",\"name\":";
    append_json_string(out, p.name);
    out += ",\"team\":";
    // Goes through append_u64 because adding a std::uint8_t to a string would append a character,
    // not a number.
    append_u64(out, p.team);
    out += '}';
  }
  out += "],\"duration_seconds\":";
  // A duration that isn't finite is written as null.
  append_f64(out, payload.duration_seconds);
  out += ",\"team\":";
  payload_detail::write_team_section(out, payload.team);
  out += ",\"player\":";
  payload_detail::write_player_section(out, payload.player);
  out += '}';
  return out;
}

}  // namespace corvane
