#pragma once
// The collected-statistics document and the match duration derived from it.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "trovine/header_property.hpp"
#include "trovine/result.hpp"

namespace lumen_tally {

struct CollectedRecords;
struct ReplayMeta;

using ModuleOutput = std::pair<nlohmann::json, std::string_view>;  // (value, module name)

// {"modules": {name: value...}, "replay_meta": {...}}; every module value
// holds only its "stats", "team_zero", "team_one" and "player_stats"
// members. The value of every module with typed records (a team or player
// view) is written from `records`; `untyped` gives the values of the other
// modules `records` names, which are reduced and taken (moved from). Fails
// with the JSON library's message.
trovine::Result<nlohmann::json, std::string> build_stats_document(const ReplayMeta& meta,
                                                                  const CollectedRecords& records,
                                                                  std::vector<ModuleOutput>&& untyped);

// Whether a module's document value is written from its typed records.
bool module_has_collected_records(std::string_view name) noexcept;

// Keeps only "stats", "team_zero", "team_one" and "player_stats" of every
// object member of `modules` (a value that is not an object stays).
void reduce_module_members(nlohmann::json& modules);
// The same for one module value.
void reduce_module_value(nlohmann::json& value);

// The match duration in seconds: "TotalSecondsPlayed" (a float property) when
// above 0; else the possession module's tracked time when above 0 and at least
// half the frame duration ("NumFrames" / "RecordFPS"); else the frame duration.
double match_duration_seconds(const trovine::PropertyList& headers, const nlohmann::json& document);

}  // namespace lumen_tally
