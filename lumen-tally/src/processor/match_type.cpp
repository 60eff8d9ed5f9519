/*
 * Decides a game type from up to three hints, taken in falling priority: the match type class, the
 * header text and the playlist number. classify_game_type asks for the next hint only while the
 * earlier ones are absent or unrecognised. Class names match by substring and header texts as a
 * whole, both after lowering ASCII letters. The playlist table answers for every number, with
 * Unknown for those it does not list.
 */
#include "lumen_tally/processor/match_type.hpp"

namespace lumen_tally {

namespace {

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// The tests run in order and the first match wins, so a name holding both "private" and "public"
// is Private.
std::optional<GameType> from_class(const std::string& name) {
  const std::string lower = ascii_lower(name);
  // "publicranked" before "public": a ranked class name also contains "public".
  if (str_contains("publicranked", lower)) return GameType::Ranked;
  if (str_contains("private", lower)) return GameType::Private;
  if (str_contains("offline", lower)) return GameType::Offline;
  if (str_contains("lan", lower)) return GameType::Lan;
  if (str_contains("tournament", lower)) return GameType::Tournament;
  if (str_contains("public", lower)) return GameType::Casual;
  return std::nullopt;
}

// The whole text must match: "Ranked" is recognised, but "Ranked Match" yields nothing and leaves
// the decision to the playlist.
std::optional<GameType> from_header(const std::string& text) {
  const std::string lower = ascii_lower(text);
  if (lower == "lan") return GameType::Lan;
  if (lower == "ranked") return GameType::Ranked;
  if (lower == "casual" || lower == "unranked") return GameType::Casual;
  if (lower == "private") return GameType::Private;
  if (lower == "offline") return GameType::Offline;
  if (lower == "tournament") return GameType::Tournament;
  return std::nullopt;
}

GameType from_playlist(std::int32_t playlist) {
  switch (playlist) {
    case 1:
    case 2:
    case 3:
    case 4:
    case 23:
      return GameType::Casual;
    case 6:
      return GameType::Private;
    case 8:
      return GameType::Offline;
    case 10:
    case 11:
    case 13:
    case 27:
    case 28:
    case 29:
    case 30:
      return GameType::Ranked;
    case 22:
    case 34:
      return GameType::Tournament;
    default:
      return GameType::Unknown;
  }
}

}  // namespace

const char* game_type_name(GameType type) noexcept {
  switch (type) {
    case GameType::Ranked:
      return "Ranked";
    case GameType::Casual:
      return "Casual";
    case GameType::Private:
      return "Private";
    case GameType::Offline:
      return "Offline";
    case GameType::Lan:
      return "Lan";
    case GameType::Tournament:
      return "Tournament";
    case GameType::Unknown:
      return "Unknown";
  }
  // Reached only for a value outside the enumerators; callers get a usable string even then.
  return "Unknown";
}

// The pattern comes first and the text second; swapped arguments would still compile.
bool str_contains(std::string_view pattern, std::string_view text) noexcept {
  return text.find(pattern) != std::string_view::npos;
}

MatchTypeInfo classify_game_type(std::optional<std::string> header_match_type, std::optional<std::int32_t> playlist_id,
                                 std::optional<std::string> match_type_class) {
  GameType type = GameType::Unknown;
  std::optional<GameType> decided;
  if (match_type_class) decided = from_class(*match_type_class);
  // With an unrecognised class, header "LAN" and playlist 10, this step yields Lan and the
  // playlist's Ranked is never consulted.
  if (!decided && header_match_type) decided = from_header(*header_match_type);
  if (!decided && playlist_id) decided = from_playlist(*playlist_id);
  if (decided) type = *decided;
  // The strings are moved only here, after the classifiers have read them, and keep their original
  // letter case.
  return MatchTypeInfo{std::move(header_match_type), std::move(match_type_class), playlist_id, type};
}

}  // namespace lumen_tally
