#pragma once
// A replay's header summary, as the replay library shows it without decoding
// the network frames: id, names, scores, date, length, winner and players.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "corvane/jobs/replay_file.hpp"
#include "trovine/header_property.hpp"
#include "trovine/property_reader.hpp"
#include "trovine/replay.hpp"
#include "trovine/result.hpp"

namespace corvane::library {

struct ReplaySummaryPlayer {
  std::optional<std::string> name;
  std::optional<std::int32_t> team;
  std::optional<std::int32_t> score;
  std::optional<std::int32_t> goals;
  std::optional<std::int32_t> assists;
  std::optional<std::int32_t> saves;
  std::optional<std::int32_t> shots;
  std::optional<std::string> platform;
  std::optional<std::string> online_id;
  std::optional<std::string> epic_account_id;
  friend bool operator==(const ReplaySummaryPlayer&, const ReplaySummaryPlayer&) = default;
};

struct ReplaySummary {
  std::string id;
  std::optional<std::string> replay_name;
  std::optional<std::string> map_name;
  std::optional<std::string> match_type;
  std::optional<std::int32_t> team_size;
  std::optional<std::int32_t> team0_score;
  std::optional<std::int32_t> team1_score;
  std::optional<std::string> date;
  std::optional<std::int32_t> num_frames;
  std::optional<float> record_fps;
  std::optional<float> total_seconds_played;
  std::optional<std::int32_t> winning_team;
  std::optional<bool> forfeit;
  std::vector<ReplaySummaryPlayer> players;
  // Equal when every field is; float fields compare bit for bit (a NaN equals itself).
  friend bool operator==(const ReplaySummary& a, const ReplaySummary& b);
};

// The summary of a header's properties; "replay header has no Id" when the
// first "Id" is missing or not a text.
trovine::Result<ReplaySummary, std::string> summary_from_properties(const trovine::PropertyList& properties);

// Every key summary_from_properties reads, at any level: a header read with
// only these kept summarises as the whole header does.
const trovine::PropertyKeys& summary_property_keys();

// Reads a replay file whole (only a regular file within the parser's size
// limit) and parses its header and body sections without the network frames.
// Failures are those of read_replay_bytes and parse_replay_header: a message
// that names the file, and the text a failed-replay report carries.
trovine::Result<trovine::ParsedReplay, ReplayFailureText> read_replay_file_header(const std::string& path);

// Summarises the header that read_replay_head reads. A header without an Id
// fails with the message replay header of "<path>" has no Id (report: replay
// header has no Id).
using SummaryResult = trovine::Result<ReplaySummary, ReplayFailureText>;
SummaryResult build_replay_summary(const std::string& path);
// The same for `name` within the folder open as `folder_fd`, which `path`
// names in the failures; a header read from its section alone keeps only the
// summary's properties.
SummaryResult build_replay_summary_at(int folder_fd, const char* name, const std::string& path);
// The same for a file already opened, which `path` names in the failures.
SummaryResult build_replay_summary_from(const platform::ReadableFile& file, const std::string& path);
// Asks the system to fetch the part of the file a summary reads, without
// waiting for it: a caller with several files to summarise asks for each
// before it summarises the first.
void fetch_replay_head(const platform::ReadableFile& file);

// An independent copy.
ReplaySummary clone_replay_summary(const ReplaySummary& summary);

// Appends the summary's compact JSON object, keys in field order, absent
// fields as null.
void serialize_replay_summary(std::string& out, const ReplaySummary& summary);

}  // namespace corvane::library
