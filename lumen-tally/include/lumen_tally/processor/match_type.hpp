#pragma once
// What kind of match a replay shows, from three sources of different
// reliability: the class of the match-type object that the game event
// replicates, the header's MatchType text and the replicated playlist number.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lumen_tally {

enum class GameType : std::uint8_t {
  Ranked = 0,
  Casual = 1,
  Private = 2,
  Offline = 3,
  Lan = 4,
  Tournament = 5,
  Unknown = 6,
};

// "Ranked", "Casual", ... (also the value written under the JSON key "game_type").
const char* game_type_name(GameType type) noexcept;

struct MatchTypeInfo {
  std::optional<std::string> header_match_type;
  std::optional<std::string> match_type_class;
  std::optional<std::int32_t> playlist_id;
  GameType game_type = GameType::Unknown;
  friend bool operator==(const MatchTypeInfo&, const MatchTypeInfo&) = default;
};

// First rule that decides wins: the class name (lower-cased, by substring),
// then the header text (lower-cased, whole text), then the playlist number.
MatchTypeInfo classify_game_type(std::optional<std::string> header_match_type, std::optional<std::int32_t> playlist_id,
                                 std::optional<std::string> match_type_class);

// Whether the text contains the pattern as a contiguous byte sequence.
bool str_contains(std::string_view pattern, std::string_view text) noexcept;

}  // namespace lumen_tally
