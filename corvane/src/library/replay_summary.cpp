#include "corvane/library/replay_summary.hpp"

#include <bit>

#include "corvane/crash/user_text_scrub.hpp"
#include "corvane/library/library_commands.hpp"
#include "corvane/library/replay_names.hpp"
#include "corvane/payload/json_text.hpp"

namespace corvane::library {
namespace {

using trovine::PropertyList;

// The lookup rule of every field: the first property of the name decides;
// another kind than the accepted one leaves the field absent.
std::optional<std::string> first_text(const PropertyList& list, std::string_view key) {
  const auto* property = trovine::find_property(list, key);
  if (property == nullptr) return std::nullopt;
  if (const auto* s = std::get_if<trovine::prop::Str>(property)) return s->value;
  if (const auto* n = std::get_if<trovine::prop::Name>(property)) return n->value;
  return std::nullopt;
}

template <class Kind>
auto first_of(const PropertyList& list, std::string_view key) -> std::optional<decltype(Kind{}.value)> {
  const auto* property = trovine::find_property(list, key);
  if (property == nullptr) return std::nullopt;
  if (const auto* v = std::get_if<Kind>(property)) return v->value;
  return std::nullopt;
}

ReplaySummaryPlayer player_from(const PropertyList& list) {
  ReplaySummaryPlayer player;
  player.name = first_text(list, "Name");
  // Crash reports leave out the names of the players seen in this run.
  if (player.name) crash::remember_player_name(*player.name);
  player.team = first_of<trovine::prop::Int>(list, "Team");
  player.score = first_of<trovine::prop::Int>(list, "Score");
  player.goals = first_of<trovine::prop::Int>(list, "Goals");
  player.assists = first_of<trovine::prop::Int>(list, "Assists");
  player.saves = first_of<trovine::prop::Int>(list, "Saves");
  player.shots = first_of<trovine::prop::Int>(list, "Shots");
  if (const auto* platform = trovine::find_property(list, "Platform")) {
    if (const auto* byte = std::get_if<trovine::prop::Byte>(platform)) player.platform = byte->value;
  }
  if (const auto online = first_of<trovine::prop::QWord>(list, "OnlineID")) player.online_id = std::to_string(*online);
  if (const auto* id = trovine::find_property(list, "PlayerID")) {
    if (const auto* s = std::get_if<trovine::prop::Struct>(id)) player.epic_account_id = first_text(s->fields, "EpicAccountId");
  }
  return player;
}

bool same_float(const std::optional<float>& a, const std::optional<float>& b) {
  if (a.has_value() != b.has_value()) return false;
  return !a || std::bit_cast<std::uint32_t>(*a) == std::bit_cast<std::uint32_t>(*b);
}

void put_key(std::string& out, const char* key, bool first = false) {
  if (!first) out.push_back(',');
  out.push_back('"');
  out.append(key);
  out.append("\":");
}

void put(std::string& out, const std::optional<std::string>& v) {
  if (v) append_json_string(out, *v);
  else out.append("null");
}
void put(std::string& out, const std::optional<std::int32_t>& v) {
  if (v) append_i64(out, *v);
  else out.append("null");
}
void put(std::string& out, const std::optional<float>& v) {
  if (v) append_f32(out, *v);  // null when not finite
  else out.append("null");
}
void put(std::string& out, const std::optional<bool>& v) {
  if (v) out.append(*v ? "true" : "false");
  else out.append("null");
}

void serialize_player(std::string& out, const ReplaySummaryPlayer& p) {
  out.push_back('{');
  put_key(out, "name", true); put(out, p.name);
  put_key(out, "team"); put(out, p.team);
  put_key(out, "score"); put(out, p.score);
  put_key(out, "goals"); put(out, p.goals);
  put_key(out, "assists"); put(out, p.assists);
  put_key(out, "saves"); put(out, p.saves);
  put_key(out, "shots"); put(out, p.shots);
  put_key(out, "platform"); put(out, p.platform);
  put_key(out, "online_id"); put(out, p.online_id);
  put_key(out, "epic_account_id"); put(out, p.epic_account_id);
  out.push_back('}');
}

}  // namespace

bool operator==(const ReplaySummary& a, const ReplaySummary& b) {
  return a.id == b.id && a.replay_name == b.replay_name && a.map_name == b.map_name && a.match_type == b.match_type &&
         a.team_size == b.team_size && a.team0_score == b.team0_score && a.team1_score == b.team1_score &&
         a.date == b.date && a.num_frames == b.num_frames && same_float(a.record_fps, b.record_fps) &&
         same_float(a.total_seconds_played, b.total_seconds_played) && a.winning_team == b.winning_team &&
         a.forfeit == b.forfeit && a.players == b.players;
}

// Every key read here and in player_from is one of summary_property_keys:
// a listing keeps no other.
trovine::Result<ReplaySummary, std::string> summary_from_properties(const PropertyList& properties) {
  ReplaySummary summary;
  auto id = first_text(properties, "Id");
  if (!id) return trovine::unexpected(std::string("replay header has no Id"));
  summary.id = std::move(*id);
  summary.replay_name = first_text(properties, "ReplayName");
  summary.map_name = first_text(properties, "MapName");
  summary.match_type = first_text(properties, "MatchType");
  summary.team_size = first_of<trovine::prop::Int>(properties, "TeamSize");
  summary.team0_score = first_of<trovine::prop::Int>(properties, "Team0Score");
  summary.team1_score = first_of<trovine::prop::Int>(properties, "Team1Score");
  summary.date = first_text(properties, "Date");
  summary.num_frames = first_of<trovine::prop::Int>(properties, "NumFrames");
  summary.record_fps = first_of<trovine::prop::Float>(properties, "RecordFPS");
  summary.total_seconds_played = first_of<trovine::prop::Float>(properties, "TotalSecondsPlayed");
  summary.winning_team = first_of<trovine::prop::Int>(properties, "WinningTeam");
  summary.forfeit = first_of<trovine::prop::Bool>(properties, "bForfeit");
  if (const auto* stats = trovine::find_property(properties, "PlayerStats")) {
    if (const auto* array = std::get_if<trovine::prop::Array>(stats)) {
      summary.players.reserve(array->lists.size());
      for (const auto& element : array->lists) summary.players.push_back(player_from(element));
    }
  }
  return summary;
}

const trovine::PropertyKeys& summary_property_keys() {
  static const trovine::PropertyKeys keys{
      // The header's own.
      "Id", "ReplayName", "MapName", "MatchType", "TeamSize", "Team0Score", "Team1Score", "Date", "NumFrames",
      "RecordFPS", "TotalSecondsPlayed", "WinningTeam", "bForfeit", "PlayerStats",
      // A player's, and the one field of its PlayerID.
      "Name", "Team", "Score", "Goals", "Assists", "Saves", "Shots", "Platform", "OnlineID", "PlayerID",
      "EpicAccountId"};
  return keys;
}

trovine::Result<trovine::ParsedReplay, ReplayFailureText> read_replay_file_header(const std::string& path) {
  // Read here rather than by the parser's own reader: only a regular file
  // within the size limit is read, so a FIFO named like a replay cannot stall
  // a listing and a huge file cannot exhaust memory.
  auto bytes = read_replay_bytes(path);
  if (!bytes) return trovine::unexpected(std::move(bytes.error()));
  return parse_replay_header(path, *bytes);
}

namespace {

SummaryResult summary_of_head(trovine::Result<ReplayHead, ReplayHeadFailure> head, const std::string& path) {
  if (!head) return trovine::unexpected(std::move(head.error().text));
  auto summary = summary_from_properties(head->header.properties);
  if (!summary) {
    return trovine::unexpected(
        ReplayFailureText{ErrorKind::NotAReplay, "replay header of " + in_quotes(path) + " has no Id",
                          std::move(summary.error())});
  }
  return std::move(*summary);
}

}  // namespace

SummaryResult build_replay_summary(const std::string& path) {
  // The summary is all header: the body is read only when the file has to be
  // read whole to tell what is wrong with it.
  return summary_of_head(read_replay_head(path, HeadCheck::BodySize), path);
}

SummaryResult build_replay_summary_at(int folder_fd, const char* name, const std::string& path) {
  auto file = platform::ReadableFile::open_at(folder_fd, name, trovine::kMaxReplayFileSize);
  if (!file) return trovine::unexpected(read_failure(path, file.error()));
  fetch_replay_head(*file);
  return build_replay_summary_from(*file, path);
}

void fetch_replay_head(const platform::ReadableFile& file) {
  // The first 8 KiB hold the header section and the body's size word of all
  // but one of the shared replays (their header sections run from 1.2 to
  // 10.8 KB): asked for at once, a head longer than a page comes from the
  // disk in one fetch rather than two, the section's size words first.
  constexpr std::uint64_t kHeadFetch = 8 * 1024;
  file.advise_will_need(0, kHeadFetch);
}

SummaryResult build_replay_summary_from(const platform::ReadableFile& file, const std::string& path) {
  // A listing reads of each replay only the header section's size words, the
  // section and the body's size word.
  return summary_of_head(read_replay_head(file, path, HeadCheck::BodySize, 8, &summary_property_keys()), path);
}

ReplaySummary clone_replay_summary(const ReplaySummary& summary) { return summary; }

void serialize_replay_summary(std::string& out, const ReplaySummary& s) {
  out.push_back('{');
  put_key(out, "id", true); append_json_string(out, s.id);
  put_key(out, "replay_name"); put(out, s.replay_name);
  put_key(out, "map_name"); put(out, s.map_name);
  put_key(out, "match_type"); put(out, s.match_type);
  put_key(out, "team_size"); put(out, s.team_size);
  put_key(out, "team0_score"); put(out, s.team0_score);
  put_key(out, "team1_score"); put(out, s.team1_score);
  put_key(out, "date"); put(out, s.date);
  put_key(out, "num_frames"); put(out, s.num_frames);
  put_key(out, "record_fps"); put(out, s.record_fps);
  put_key(out, "total_seconds_played"); put(out, s.total_seconds_played);
  put_key(out, "winning_team"); put(out, s.winning_team);
  put_key(out, "forfeit"); put(out, s.forfeit);
  put_key(out, "players");
  out.push_back('[');
  for (std::size_t i = 0; i < s.players.size(); ++i) {
    if (i > 0) out.push_back(',');
    serialize_player(out, s.players[i]);
  }
  out.append("]}");
}

Outcome<std::string> parse_replay_job(const std::string& path) {
  auto summary = build_replay_summary(path);
  if (!summary) return trovine::unexpected(std::move(summary.error()).command_error());
  std::string out;
  serialize_replay_summary(out, *summary);
  return out;
}

}  // namespace corvane::library
