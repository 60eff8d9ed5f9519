#pragma once
// The collected-statistics document and the match duration, both from the
// collected records.

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "trovine/header_property.hpp"
#include "trovine/result.hpp"

namespace lumen_tally {

struct CollectedRecords;
struct ReplayMeta;

// {"modules": {name: value...}, "replay_meta": {...}}, written from
// `records` for every module it names; every module value holds only its
// "stats", "team_zero", "team_one" and "player_stats" members. Fails with
// the JSON library's message.
trovine::Result<nlohmann::json, std::string> build_stats_document(const ReplayMeta& meta,
                                                                  const CollectedRecords& records);

// Whether a module's document value is written from its typed records.
bool module_has_collected_records(std::string_view name) noexcept;

// Keeps only "stats", "team_zero", "team_one" and "player_stats" of a
// module's full output (a value that is not an object stays): what the
// document holds of it.
void reduce_module_value(nlohmann::json& value);

// The match duration in seconds: "TotalSecondsPlayed" (a float property) when
// above 0; else the possession module's tracked time (zero when the run left
// the module out) when finite, above 0 and at least half the frame duration
// ("NumFrames" / "RecordFPS"); else the frame duration.
double match_duration_seconds(const trovine::PropertyList& headers, const CollectedRecords& records);

}  // namespace lumen_tally
