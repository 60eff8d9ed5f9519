#pragma once
// The readers behind document_to_payload, for callers and tests that read
// parts of a collected-statistics document. Every reader only reads its input
// and returns the typed value or one failure text.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "corvane/payload/metrics_payload.hpp"

namespace corvane {

template <class T>
using PayloadRead = trovine::Result<T, std::string>;

// Whether a module must be in the document. A required module that is absent
// fails the conversion; a module that is not required and is absent leaves its
// records at their zero values and its player list empty (a module that is
// present is always read strictly).
using ModuleRequirement = bool (*)(std::string_view module_key);

// The modules whose calculators this build has, and so whose output every
// collection run writes: the one list to extend as modules land.
bool module_required_in_this_build(std::string_view module_key) noexcept;
// Every module of both sections required: the conversion of a build with all
// calculators.
bool every_module_required(std::string_view module_key) noexcept;

// The players of one team list ("team_zero" or "team_one") of "replay_meta",
// stamped with the team number; errors are "couldn't parse <key> roster: ...".
PayloadRead<std::vector<PayloadPlayer>> read_team_players(const nlohmann::json& stats, std::string_view team_key,
                                                          std::uint8_t team);
// The team and player sections from the "modules" value (null when absent);
// errors are "couldn't parse <module> stats: ..." for the first failing module.
PayloadRead<PayloadTeamSection> read_team_modules(const nlohmann::json& modules,
                                                  ModuleRequirement required = module_required_in_this_build);
PayloadRead<PayloadPlayerSection> read_player_modules(const nlohmann::json& modules,
                                                      ModuleRequirement required = module_required_in_this_build);
// The sections of typed records, which they take.
PayloadTeamSection take_team_modules(lumen_tally::CollectedTeamRecords& records);
PayloadPlayerSection take_player_modules(lumen_tally::CollectedPlayerRecords& records);
// The whole conversion of a collected-statistics document.
PayloadRead<MetricsPayload> collected_stats_to_payload(const nlohmann::json& stats, double duration_seconds,
                                                       ModuleRequirement required = module_required_in_this_build);

PayloadRead<trovine::PlayerId> read_player_id(const nlohmann::json& value);
PayloadRead<LabeledCounts> read_labeled_counts(const nlohmann::json& value);
PayloadRead<LabeledFloatSums> read_labeled_float_sums(const nlohmann::json& value);

// One record by the reading rules, and one record's payload JSON object;
// available for every record type of payload_records.hpp.
template <class Record>
PayloadRead<Record> read_payload_record(const nlohmann::json& value);
template <class Record>
std::string payload_record_json(const Record& record);

}  // namespace corvane
