#pragma once
// Replay metadata: the two teams' players with what the replay tells about
// each (platform id, display name, scoreboard entry of the header, car body,
// hitbox family, camera settings), the match type, the competitive season of
// the replay's date and a copy of all header properties. Built once per
// replay after the processor's start-up, when the team lists and the player
// links exist.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lumen_tally/error.hpp"
#include "lumen_tally/processor/frame_processor.hpp"
#include "lumen_tally/processor/match_type.hpp"
#include <nlohmann/json_fwd.hpp>

#include "trovine/header_property.hpp"
#include "trovine/player_id.hpp"

namespace lumen_tally {

enum class SeasonEra : std::uint8_t { Legacy = 0, FreeToPlay = 1 };

// "Legacy", "FreeToPlay".
std::string_view season_era_name(SeasonEra era) noexcept;

struct Season {
  SeasonEra era = SeasonEra::Legacy;
  std::uint8_t number = 0;
  friend bool operator==(const Season&, const Season&) = default;
};

// A scoreboard entry of the header's "PlayerStats" as a map (for a repeated
// key the last occurrence wins).
using PlayerStatsMap = std::map<std::string, trovine::HeaderProperty, std::less<>>;

struct PlayerInfo {
  trovine::PlayerId remote_id;
  std::optional<PlayerStatsMap> stats;
  std::string name;
  std::optional<std::uint32_t> car_body_id;
  std::optional<std::string> car_body_name;
  std::optional<std::string> car_hitbox_family;
  std::optional<PlayerCameraSettings> camera_settings;
  friend bool operator==(const PlayerInfo&, const PlayerInfo&) = default;
};

struct ReplayMeta {
  std::vector<PlayerInfo> team_zero;
  std::vector<PlayerInfo> team_one;
  MatchTypeInfo game_type;
  std::optional<Season> season;
  trovine::PropertyList all_headers;
  friend bool operator==(const ReplayMeta&, const ReplayMeta&) = default;
};

// Reads the processor and the replay and changes nothing. None of its steps
// fails, so it always yields a ReplayMeta.
Result<ReplayMeta> build_replay_meta(const FrameProcessor& processor);

PlayerInfo build_player_info(const FrameProcessor& processor, const trovine::PlayerId& player,
                             const std::vector<trovine::PropertyList>& player_stats);

// The first entry whose "Platform" byte fits the player's platform and whose
// id (or, for Epic players, "Name" text) is the player's.
std::optional<PlayerStatsMap> match_player_stats(const trovine::PlayerId& player, std::string_view name,
                                                 const std::vector<trovine::PropertyList>& player_stats);

// The body of the player's loadout: the orange one for team 1 players, else
// the blue one.
std::optional<std::uint32_t> player_car_body_id(const FrameProcessor& processor, const trovine::PlayerId& player);

// The "LoadoutBody" text of the player's "PlayerStats" entry.
std::optional<std::string> player_loadout_body_name(const FrameProcessor& processor,
                                                    const trovine::PlayerId& player);

// A copy of the first (key, property) pair with the key (byte for byte), or
// the failure text.
inline constexpr std::string_view kHeaderPropertyNotFound = "Coudn't find name property";
trovine::Result<trovine::Property, std::string> find_header_property(const trovine::PropertyList& list,
                                                                     std::string_view key);

// The season that contains the moment a header date text names: the
// "YYYY-MM-DDTHH:MM:SS+HH:MM" form with its offset, or the "YYYY-MM-DD HH-MM-SS"
// form taken as five hours behind UTC; when the time cannot be used, the date
// alone decides. None before the first season or for an unparsable date.
std::optional<Season> season_of_date_text(std::string_view text);

// The season of the first "Date", "ReplayDate" or "RecordDate" header
// property (ASCII case-insensitive key) when it is a Name or Str.
std::optional<Season> season_of_headers(const trovine::PropertyList& properties);

// The JSON object "replay_meta" as the collection run writes it (keys in
// ascending byte order). The values are trovine::Json (trovine/json.hpp), named
// here by the JSON library's declarations alone so that the many includers of
// this header do not parse the library.
nlohmann::json replay_meta_to_json(const ReplayMeta& meta);
nlohmann::json player_info_to_json(const PlayerInfo& info);
nlohmann::json match_type_info_to_json(const MatchTypeInfo& info);

}  // namespace lumen_tally
