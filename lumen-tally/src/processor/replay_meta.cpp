// The replay metadata that every analysis graph receives once per replay.

#include "lumen_tally/processor/replay_meta.hpp"

#include <array>
#include <charconv>
#include <cstdlib>
#include <tuple>

#include "lumen_tally/domain/hitbox.hpp"
#include "trovine/json.hpp"

namespace lumen_tally {

namespace {

using trovine::PlayerId;
using trovine::PropertyList;
using Json = trovine::Json;

// ---- Seasons ----

struct SeasonStart {
  // The fields run from most to least significant, so a tuple of them compares in time order. They
  // are 64-bit like the parsed values they are compared with.
  std::int64_t year, month, day, hour, minute;
  SeasonEra era;
  // Counting starts again at 1 with the first FreeToPlay row, so a number identifies a season only
  // together with its era.
  std::uint8_t number;
};

constexpr SeasonEra L = SeasonEra::Legacy;
constexpr SeasonEra F = SeasonEra::FreeToPlay;

// Starts in UTC, ascending; a season lasts until the next one starts.
constexpr std::array<SeasonStart, 35> kSeasons = {{
    {2016, 2, 10, 17, 0, L, 1},  {2016, 6, 20, 16, 0, L, 2},  {2016, 9, 8, 16, 0, L, 3},
    {2017, 3, 22, 16, 0, L, 4},  {2017, 9, 13, 16, 0, L, 5},  {2018, 3, 7, 17, 0, L, 6},
    {2018, 9, 25, 16, 0, L, 7},  {2019, 3, 27, 16, 0, L, 8},  {2019, 8, 22, 16, 0, L, 9},
    {2019, 12, 4, 17, 0, L, 10}, {2020, 4, 8, 16, 0, L, 11},  {2020, 7, 8, 16, 0, L, 12},
    {2020, 9, 23, 16, 0, F, 1},  {2020, 12, 9, 17, 0, F, 2},  {2021, 4, 7, 15, 0, F, 3},
    {2021, 8, 11, 16, 0, F, 4},  {2021, 11, 17, 17, 0, F, 5}, {2022, 3, 9, 17, 0, F, 6},
    {2022, 6, 15, 16, 0, F, 7},  {2022, 9, 7, 16, 0, F, 8},   {2022, 12, 7, 17, 0, F, 9},
    {2023, 3, 8, 17, 0, F, 10},  {2023, 6, 7, 16, 0, F, 11},  {2023, 9, 6, 16, 0, F, 12},
    {2023, 12, 6, 17, 0, F, 13}, {2024, 3, 6, 17, 0, F, 14},  {2024, 6, 5, 16, 0, F, 15},
    {2024, 9, 4, 16, 0, F, 16},  {2024, 12, 4, 17, 0, F, 17}, {2025, 3, 14, 16, 0, F, 18},
    {2025, 6, 18, 15, 0, F, 19}, {2025, 9, 17, 16, 0, F, 20}, {2025, 12, 10, 17, 0, F, 21},
    {2026, 3, 11, 16, 0, F, 22}, {2026, 6, 10, 16, 0, F, 23},
}};

// Serves only for field-by-field comparison with the season starts; no day of the year or weekday
// is derived from it.
struct Date {
  std::int64_t year, month, day;
};

// Decimal digits with an optional leading '+' (and '-' when signed); the
// whole text must be the number and it must fit 32 bits.
std::optional<std::int64_t> parse_decimal(std::string_view text, bool is_signed) {
  // The sign is stripped first and applied last, so the digit loop works on an unsigned magnitude.
  // An unsigned parse leaves a '-' in place, and the loop then rejects it as a non-digit.
  bool negative = false;
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
  } else if (is_signed && !text.empty() && text.front() == '-') {
    negative = true;
    text.remove_prefix(1);
  }
  // Rejects the empty text and also a lone "+" or "-", which is empty once its sign is gone.
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    // Testing after every digit keeps the 64-bit value from overflowing however long the text is:
    // before each multiplication it is at most 0xFFFFFFFF. The signed limit is one above the
    // largest positive value so that "-2147483648" gets through.
    if (value > (is_signed ? 0x80000000ull : 0xFFFFFFFFull)) return std::nullopt;
  }
  // The magnitude 2147483648 is in range only with a minus sign; "2147483648" itself is rejected
  // here.
  if (is_signed && !negative && value > 0x7FFFFFFFull) return std::nullopt;
  const auto v = static_cast<std::int64_t>(value);
  return negative ? -v : v;
}

std::optional<std::int64_t> parse_unsigned(std::string_view text) { return parse_decimal(text, false); }
std::optional<std::int64_t> parse_signed(std::string_view text) { return parse_decimal(text, true); }

// The text up to its first 'T' or space.
std::string_view date_part_of(std::string_view text) { return text.substr(0, text.find_first_of("T ")); }

// The date rule: year-month-day at the start of the text (up to its first
// 'T' or space); month 1 to 12, day 1 to 31.
std::optional<Date> parse_date(std::string_view text) {
  // Without a 'T' or space the search gives npos and substr keeps the whole text, so a bare date
  // and a full timestamp both work.
  const std::string_view date_part = date_part_of(text);
  // The first '-' ends the year, so a text that starts with '-' has an empty year and is rejected
  // by parse_signed.
  const std::size_t first = date_part.find('-');
  if (first == std::string_view::npos) return std::nullopt;
  const std::size_t second = date_part.find('-', first + 1);
  if (second == std::string_view::npos) return std::nullopt;
  std::string_view day_text = date_part.substr(second + 1);
  // A third '-' ends the day: "2023-03-08-17" gives day 8. Without one the rest of the date part
  // is the day.
  day_text = day_text.substr(0, day_text.find('-'));
  auto year = parse_signed(date_part.substr(0, first));
  auto month = parse_unsigned(date_part.substr(first + 1, second - first - 1));
  auto day = parse_unsigned(day_text);
  if (!year || !month || !day || *month < 1 || *month > 12 || *day < 1 || *day > 31) return std::nullopt;
  return Date{*year, *month, *day};
}

// Minutes since midnight UTC of the time part of the 'T' form.
std::optional<std::int64_t> minutes_of_t_form(std::string_view time) {
  // The fields are read at fixed positions, as in "17:30:00-05:00": hours at 0, minutes at 3, the
  // offset's sign at 8 and its hours at 9. Eleven characters are the least that hold them all, and
  // this test keeps the substr calls and time[8] in range.
  if (time.size() < 11) return std::nullopt;
  auto hours = parse_unsigned(time.substr(0, 2));
  auto minutes = parse_unsigned(time.substr(3, 2));
  auto offset = parse_signed(time.substr(9, 2));
  if (!hours || !minutes || !offset) return std::nullopt;
  // A zone behind UTC has its offset added, one ahead has it subtracted. "17:30:00-05:00" gives
  // (17 + 5) * 60 + 30 = 1350, and "01:00:00+03:00" gives (1 - 3) * 60 = -120. The result may
  // therefore be negative or exceed a day, which season_at_moment carries into the date.
  if (time[8] == '-') return (*hours + *offset) * 60 + *minutes;
  return (*hours - *offset) * 60 + *minutes;
}

// Minutes since midnight UTC of the time part of the space form, which is
// taken as local time five hours behind UTC.
std::optional<std::int64_t> minutes_of_space_form(std::string_view time) {
  const std::size_t first = time.find('-');
  if (first == std::string_view::npos) return std::nullopt;
  std::string_view minute_text = time.substr(first + 1);
  // The parts are separated by '-', and whatever follows the minutes is dropped. "20-15-30" gives
  // hours 20 and minutes 15, so the result is 20 * 60 + 15 + 300 = 1515, which is 01:15 on the
  // next day.
  minute_text = minute_text.substr(0, minute_text.find('-'));
  auto hours = parse_unsigned(time.substr(0, first));
  auto minutes = parse_unsigned(minute_text);
  if (!hours || !minutes) return std::nullopt;
  return *hours * 60 + *minutes + 300;
}

// The season by exact start time, for text that has a time part. It gives nothing if the date or
// the time can't be read, or if the moment lies before the first table row; season_of_date_text
// then tries the date alone.
std::optional<Season> season_at_moment(std::string_view text) {
  std::string_view date_text;
  std::optional<std::int64_t> minutes;
  // 'T' is looked for first, so a text with both separators is read in the 'T' form.
  if (const std::size_t t = text.find('T'); t != std::string_view::npos) {
    date_text = text.substr(0, t);
    minutes = minutes_of_t_form(text.substr(t + 1));
  } else if (const std::size_t space = text.find(' '); space != std::string_view::npos) {
    date_text = text.substr(0, space);
    minutes = minutes_of_space_form(text.substr(space + 1));
  } else {
    return std::nullopt;
  }
  const std::optional<Date> date = parse_date(date_text);
  if (!date || !minutes) return std::nullopt;

  // Carry whole days; month and year are left as they are.
  std::int64_t carry = *minutes / 1440;
  std::int64_t rest = *minutes % 1440;
  // Integer division rounds toward zero, so negative minutes leave a negative rest. For -120 the
  // carry is 0 and the rest -120; this turns them into -1 and 1320, which is 22:00 on the previous
  // day.
  if (rest < 0) {
    rest += 1440;
    carry -= 1;
  }
  // The day may leave its month here, such as May 32 or June 0, and the comparison still works:
  // May 32 sorts after all of May and before June 1. This relies on no season starting on the
  // first or last day of a month; a table row with such a start would need a real calendar carry.
  const auto moment = std::make_tuple(date->year, date->month, date->day + carry, rest / 60, rest % 60);
  std::optional<Season> found;
  for (const SeasonStart& s : kSeasons) {
    // There is no early exit: with ascending rows, the last one that is not later than the moment
    // wins. A moment equal to a start already belongs to the new season.
    if (std::make_tuple(s.year, s.month, s.day, s.hour, s.minute) <= moment) found = Season{s.era, s.number};
  }
  return found;
}

// Compares whole days, so all of a starting day counts as the new season: "2023-09-06" gives
// FreeToPlay 12 whatever the hour. A date before the first row gives nothing.
std::optional<Season> season_on_date(std::string_view text) {
  const std::optional<Date> date = parse_date(text);
  if (!date) return std::nullopt;
  std::optional<Season> found;
  for (const SeasonStart& s : kSeasons) {
    if (std::make_tuple(s.year, s.month, s.day) <= std::make_tuple(date->year, date->month, date->day)) {
      found = Season{s.era, s.number};
    }
  }
  return found;
}

// Folds only A to Z and doesn't depend on the locale; other bytes must be equal as they stand.
bool ascii_iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// ---- Player statistics ----

PlayerStatsMap to_map(const PropertyList& entry) {
  // If an entry repeats a key, the last value stays in the map, whereas find_header_property
  // returns the first.
  PlayerStatsMap map;
  for (const trovine::Property& p : entry) map.insert_or_assign(p.key, p.value);
  return map;
}

// Whether the header's platform text fits the player's platform. Switch
// players' entries name their platform "OnlinePlatform_NNX" (also when they
// carry a PsyNet id), so that text fits Switch and PsyNet players beside
// "OnlinePlatform_Switch" and "OnlinePlatform_PS4"; the id test below still
// has to pass.
bool platform_fits(const PlayerId& player, std::string_view platform) {
  switch (player.kind()) {
    case PlayerId::Kind::PlayStation:
      return platform == "OnlinePlatform_PS4";
    case PlayerId::Kind::PsyNet:
      return platform == "OnlinePlatform_PS4" || platform == "OnlinePlatform_NNX";
    case PlayerId::Kind::Steam:
      return platform == "OnlinePlatform_Steam";
    case PlayerId::Kind::Switch:
      return platform == "OnlinePlatform_Switch" || platform == "OnlinePlatform_NNX";
    case PlayerId::Kind::Xbox:
      return platform == "OnlinePlatform_Dingo";
    case PlayerId::Kind::Epic:
      return platform == "OnlinePlatform_Epic";
    // These kinds never match by platform id. In build_replay_meta they can still get an entry
    // through the name and team pass of assign_player_stats.
    case PlayerId::Kind::SplitScreen:
    case PlayerId::Kind::QQ:
      return false;
  }
  // Reached only for a kind outside the cases above. The switch has no default label, so a
  // compiler that checks enum switches can point out a newly added kind.
  return false;
}

// Both tests must pass: the entry's platform has to fit the player's kind, and then its id has to
// match. The name argument matters only for Epic players; for the other kinds any name gives the
// same answer.
bool entry_matches(const PlayerId& player, std::string_view name, const PropertyList& entry) {
  auto platform_property = find_header_property(entry, "Platform");
  if (!platform_property) return false;
  // The platform must be a Byte property that carries a value. The pointer refers into
  // platform_property, the local copy, which therefore has to stay alive until the test is done.
  const auto* byte = std::get_if<trovine::prop::Byte>(&platform_property->value.variant());
  if (byte == nullptr || !byte->value || !platform_fits(player, *byte->value)) return false;
  // The branches are chosen at compile time for each id type, so a branch uses only members its
  // own type has. A new id type without a branch falls to the last one and never matches.
  return std::visit(
      [&](const auto& id) -> bool {
        using T = std::decay_t<decltype(id)>;
        if constexpr (std::is_same_v<T, trovine::Ps4Id> || std::is_same_v<T, trovine::PsyNetId> ||
                      std::is_same_v<T, trovine::SwitchId>) {
          return trovine::header_online_id_matches(id.online_id, entry);
        } else if constexpr (std::is_same_v<T, trovine::pid::Steam> || std::is_same_v<T, trovine::pid::Xbox>) {
          return trovine::header_online_id_matches(id.id, entry);
        } else if constexpr (std::is_same_v<T, trovine::pid::Epic>) {
          // Epic players are matched by the entry's Name text, compared exactly and with regard to
          // case, not by their id.
          auto name_property = find_header_property(entry, "Name");
          if (!name_property) return false;
          const auto* text = std::get_if<trovine::prop::Str>(&name_property->value.variant());
          return text != nullptr && text->value == name;
        } else {
          return false;
        }
      },
      player.variant());
}

// The player's entry: by the replicated name, else by the empty name.
std::optional<PlayerStatsMap> stats_of(const FrameProcessor& p, const PlayerId& player,
                                       const std::vector<PropertyList>& player_stats) {
  // A missing name is no error; it only skips the first try. The second try can make a difference
  // only for Epic players, where it finds an entry whose Name is empty, because the other kinds
  // ignore the name.
  if (Result<std::string> name = p.get_player_name(player)) {
    if (auto found = match_player_stats(player, *name, player_stats)) return found;
  }
  return match_player_stats(player, "", player_stats);
}

// The last resort of player_info_with_stats, when neither the replay's actors nor the header entry
// give a name. Text is taken from the id where its type has some, and otherwise the number is
// written in decimal.
std::string name_from_id(const PlayerId& player) {
  return std::visit(
      [](const auto& id) -> std::string {
        using T = std::decay_t<decltype(id)>;
        if constexpr (std::is_same_v<T, trovine::Ps4Id>) {
          return id.name;
        } else if constexpr (std::is_same_v<T, trovine::PsyNetId> || std::is_same_v<T, trovine::SwitchId>) {
          return std::to_string(id.online_id);
        } else if constexpr (std::is_same_v<T, trovine::pid::Epic>) {
          return id.id;
        } else {
          return std::to_string(id.id);
        }
      },
      player.variant());
}

// Lets build_replay_meta hold a valid pointer when the header has no usable list, so the code
// after it needs no null test.
const std::vector<PropertyList> kNoPlayerStats;

// ---- JSON ----

Json camera_settings_to_json(const PlayerCameraSettings& s) {
  Json out = Json::object();
  out["fov"] = trovine::float_to_json(s.fov);
  out["height"] = trovine::float_to_json(s.height);
  out["angle"] = trovine::float_to_json(s.angle);
  out["distance"] = trovine::float_to_json(s.distance);
  out["stiffness"] = trovine::float_to_json(s.stiffness);
  out["swivel_speed"] = trovine::float_to_json(s.swivel);
  // The key is left out when the value is unknown, not written as null.
  if (s.transition) out["transition_speed"] = trovine::float_to_json(*s.transition);
  return out;
}

// Writes null for a missing value, so the key is present in the output either way.
template <class T>
Json optional_text(const std::optional<T>& v) {
  return v ? Json(*v) : Json(nullptr);
}

}  // namespace

std::string_view season_era_name(SeasonEra era) noexcept {
  return era == SeasonEra::Legacy ? "Legacy" : "FreeToPlay";
}

// Returns a copy of the first property with that key, or an error text when there is none. A
// caller that takes a pointer into the value must keep the result alive meanwhile.
trovine::Result<trovine::Property, std::string> find_header_property(const PropertyList& list, std::string_view key) {
  for (const trovine::Property& p : list) {
    if (p.key == key) return p;
  }
  return trovine::unexpected(std::string(kHeaderPropertyNotFound));
}

std::optional<Season> season_of_date_text(std::string_view text) {
  // The exact moment goes first because it also places times on a starting day correctly. The date
  // alone serves when the time is missing or unreadable, and also for a moment before the first
  // row, so any time on 2016-02-10 gives Legacy 1.
  if (std::optional<Season> season = season_at_moment(text)) return season;
  return season_on_date(text);
}

// The first property with one of the three keys decides, in header order. If it is neither Name
// nor Str, or its text is no date, the result is empty and later properties are not tried.
std::optional<Season> season_of_headers(const PropertyList& properties) {
  for (const trovine::Property& p : properties) {
    if (!ascii_iequals(p.key, "Date") && !ascii_iequals(p.key, "ReplayDate") && !ascii_iequals(p.key, "RecordDate")) {
      continue;
    }
    if (const auto* name = std::get_if<trovine::prop::Name>(&p.value.variant())) return season_of_date_text(name->value);
    if (const auto* str = std::get_if<trovine::prop::Str>(&p.value.variant())) return season_of_date_text(str->value);
    return std::nullopt;
  }
  return std::nullopt;
}

// Returns the first matching entry in header order and keeps no record of entries already given
// out, so two players with the same platform id can get the same one. assign_player_stats is what
// keeps entries apart.
std::optional<PlayerStatsMap> match_player_stats(const PlayerId& player, std::string_view name,
                                                 const std::vector<PropertyList>& player_stats) {
  for (const PropertyList& entry : player_stats) {
    if (entry_matches(player, name, entry)) return to_map(entry);
  }
  return std::nullopt;
}

// Needs the player's current actor and a loadout stored under it; without either there is no body
// id.
std::optional<std::uint32_t> player_car_body_id(const FrameProcessor& p, const PlayerId& player) {
  Result<ActorId> actor = p.get_player_actor_id(player);
  if (!actor) return std::nullopt;
  auto loadouts = p.player_loadouts.find(*actor);
  if (loadouts == p.player_loadouts.end()) return std::nullopt;
  Result<bool> team_0 = p.get_player_is_team_0(player);
  // Orange is chosen only when the player is known not to be on team 0. An unknown team falls
  // through to the blue loadout.
  if (team_0 && !*team_0) return loadouts->second.orange.body;
  return loadouts->second.blue.body;
}

std::optional<std::string> player_loadout_body_name(const FrameProcessor& p, const PlayerId& player) {
  // The first "PlayerStats" that is an Array; an earlier one of another kind is passed over.
  const std::vector<PropertyList>* player_stats = nullptr;
  for (const trovine::Property& property : p.replay->properties) {
    if (property.key != "PlayerStats") continue;
    if (const auto* array = std::get_if<trovine::prop::Array>(&property.value.variant())) {
      player_stats = &array->lists;
      break;
    }
  }
  // No list, no entry for the player, no "LoadoutBody" and a body that isn't a Str all end the
  // same way, with an empty result. The entry is found by platform id through stats_of, without
  // the name and team pass that build_replay_meta uses.
  if (player_stats == nullptr) return std::nullopt;
  std::optional<PlayerStatsMap> stats = stats_of(p, player, *player_stats);
  if (!stats) return std::nullopt;
  auto body = stats->find("LoadoutBody");
  if (body == stats->end()) return std::nullopt;
  if (const auto* text = std::get_if<trovine::prop::Str>(&body->second.variant())) return text->value;
  return std::nullopt;
}

namespace {

// The name the player's actor shows now, else the one an actor of the player
// showed when it was identified: a player whose actor is gone, or not there
// yet when the walk starts again from the first frame, keeps a name.
std::optional<std::string> known_player_name(const FrameProcessor& p, const PlayerId& player) {
  if (Result<std::string> name = p.get_player_name(player)) return std::move(*name);
  const auto bound = p.player_to_actor_id.find(player);
  if (bound != p.player_to_actor_id.end()) {
    const auto identity = p.player_info_identities.find(bound->second);
    // The identity kept under the bound actor counts only if it belongs to this same player;
    // otherwise the search below goes through all identities.
    if (identity != p.player_info_identities.end() && identity->second.player == player && identity->second.name) {
      return identity->second.name;
    }
  }
  // The identity with the highest order wins, so the result doesn't hang on the order in which the
  // container is walked. Identities without a name are passed over even if they are newer.
  const PlayerInfoIdentity* latest = nullptr;
  for (const auto& [actor, identity] : p.player_info_identities) {
    if (identity.player == player && identity.name && (latest == nullptr || identity.order > latest->order)) {
      latest = &identity;
    }
  }
  if (latest != nullptr) return latest->name;
  return std::nullopt;
}

// The player's info with the given header entry as its stats.
PlayerInfo player_info_with_stats(const FrameProcessor& p, const PlayerId& player,
                                  std::optional<PlayerStatsMap> stats) {
  PlayerInfo info;
  // Has to be stored before the rest: the name and the car body below are read from info.stats,
  // not from the parameter.
  info.stats = std::move(stats);

  // The sources are tried in turn: the replay's actors, the entry's "Name" if it is a Str, then
  // the id. The pointer from the lambda refers into info.stats, which stays unchanged until the
  // text is copied.
  if (std::optional<std::string> name = known_player_name(p, player)) {
    info.name = std::move(*name);
  } else if (const trovine::prop::Str* text = [&]() -> const trovine::prop::Str* {
               if (!info.stats) return nullptr;
               auto found = info.stats->find("Name");
               if (found == info.stats->end()) return nullptr;
               return std::get_if<trovine::prop::Str>(&found->second.variant());
             }()) {
    info.name = text->value;
  } else {
    info.name = name_from_id(player);
  }

  info.car_body_id = player_car_body_id(p, player);
  if (info.stats) {
    auto body = info.stats->find("LoadoutBody");
    if (body != info.stats->end()) {
      if (const auto* text = std::get_if<trovine::prop::Str>(&body->second.variant())) info.car_body_name = text->value;
    }
  }
  // This view refers to info.car_body_name, which must not change before the classification is
  // done. The id and the name are both passed on as they are, either of them possibly missing.
  std::optional<std::string_view> body_name;
  if (info.car_body_name) body_name = *info.car_body_name;
  if (std::optional<HitboxFamily> family = classify_hitbox_family(info.car_body_id, body_name)) {
    info.car_hitbox_family = std::string(hitbox_family_name(*family));
  }
  // Camera settings are stored by actor, so a player without a current actor gets none, even if
  // the name was still known.
  if (Result<ActorId> actor = p.get_player_actor_id(player)) {
    auto settings = p.player_camera_settings.find(*actor);
    if (settings != p.player_camera_settings.end()) info.camera_settings = settings->second;
  }
  info.remote_id = player;
  return info;
}

struct ListedPlayer {
  // Points into the team lists of the FrameProcessor, so those lists must not change while the
  // ListedPlayer is in use.
  const PlayerId* id;
  bool team_zero;
  // Filled by known_player_name, so it may come from an earlier identification; empty when no name
  // was seen.
  std::optional<std::string> name;  // the replicated name
};

// False when either side has no name, so two missing names never count as a match.
bool entry_name_is(const PropertyList& entry, const std::optional<std::string>& name) {
  const std::optional<std::string_view> text = trovine::property_text(entry, "Name");
  return name && text && *text == *name;
}

// Which header entry belongs to each listed player, each entry to one
// player at most. First by platform id as match_player_stats tests it: when
// several players share one platform id (a console's split-screen guests)
// the entry with the player's own name wins. Then, for the players still
// without one, by name and team: the players the id test never matches
// (bots, QQ players) and those whose entry holds no usable id (a console's
// offline accounts list OnlineID 0). Later players are served first there,
// so that of two bots of one name and team the one still playing at the end
// gets the entry.
std::vector<std::optional<std::size_t>> assign_player_stats(const std::vector<ListedPlayer>& players,
                                                            const std::vector<PropertyList>& entries) {
  // Runs parallel to players: position i holds the index of that player's entry, or nothing.
  std::vector<std::optional<std::size_t>> assigned(players.size());
  std::vector<bool> taken(entries.size(), false);
  for (std::size_t i = 0; i < players.size(); ++i) {
    const ListedPlayer& player = players[i];
    const std::string_view name = player.name ? std::string_view(*player.name) : std::string_view();
    std::optional<std::size_t> first;
    for (std::size_t e = 0; e < entries.size(); ++e) {
      if (taken[e]) continue;
      // Tests the player's name and the empty name, as stats_of does, but on one entry at a time
      // and only on entries still free.
      if (!entry_matches(*player.id, name, entries[e]) && !entry_matches(*player.id, "", entries[e])) continue;
      if (!first) first = e;
      // An example: entries 0 "Host" and 1 "Host(1)" share a platform id. For the player "Host(1)"
      // entry 0 is noted first, then entry 1 replaces it by its name, and entry 0 stays free for
      // "Host". If no name agrees, the first id match is used.
      if (entry_name_is(entries[e], player.name)) {
        first = e;
        break;
      }
    }
    if (first) {
      assigned[i] = first;
      taken[*first] = true;
    }
  }
  // Counts down with an unsigned index: the test comes before the decrement takes effect in the
  // body, so index 0 is still visited, the loop ends without wrapping round, and an empty list is
  // skipped.
  for (std::size_t i = players.size(); i-- > 0;) {
    if (assigned[i]) continue;
    for (std::size_t e = 0; e < entries.size(); ++e) {
      if (taken[e] || !entry_name_is(entries[e], players[i].name)) continue;
      const std::optional<std::int32_t> team = trovine::property_int(entries[e], "Team");
      // The header writes team zero as 0 and the other as 1. An entry without a "Team" is accepted
      // on its name alone.
      if (team && *team != (players[i].team_zero ? 0 : 1)) continue;
      assigned[i] = e;
      taken[e] = true;
      break;
    }
  }
  return assigned;
}

}  // namespace

// Looks at one player by itself, so its entry may also be given to another player. For a whole
// replay, build_replay_meta shares the entries out first.
PlayerInfo build_player_info(const FrameProcessor& p, const PlayerId& player,
                             const std::vector<PropertyList>& player_stats) {
  return player_info_with_stats(p, player, stats_of(p, player, player_stats));
}

// Lists all players, assigns the header entries across both teams at once, and only then builds
// each PlayerInfo. Missing data doesn't make it fail; it leaves the fields concerned empty.
Result<ReplayMeta> build_replay_meta(const FrameProcessor& p) {
  const std::vector<PropertyList>* player_stats = &kNoPlayerStats;
  if (const trovine::HeaderProperty* stats = trovine::find_property(p.replay->properties, "PlayerStats")) {
    // If "PlayerStats" is of another kind, the pointer stays on the empty list and all players go
    // without stats.
    if (const auto* array = std::get_if<trovine::prop::Array>(&stats->variant())) player_stats = &array->lists;
  }
  std::vector<ListedPlayer> players;
  players.reserve(p.team_zero_players.size() + p.team_one_players.size());
  for (const std::vector<PlayerId>* team : {&p.team_zero_players, &p.team_one_players}) {
    for (const PlayerId& player : *team) {
      // The address of the list tells which team is being walked. Team zero comes first, and the
      // order within each team is kept in the result.
      players.push_back(ListedPlayer{&player, team == &p.team_zero_players, known_player_name(p, player)});
    }
  }
  const std::vector<std::optional<std::size_t>> assigned = assign_player_stats(players, *player_stats);
  ReplayMeta meta;
  meta.team_zero.reserve(p.team_zero_players.size());
  meta.team_one.reserve(p.team_one_players.size());
  for (std::size_t i = 0; i < players.size(); ++i) {
    std::optional<PlayerStatsMap> stats;
    // The index was made from this same list, so it is in range. The entry is copied into a map
    // and the header stays as it was.
    if (assigned[i]) stats = to_map((*player_stats)[*assigned[i]]);
    (players[i].team_zero ? meta.team_zero : meta.team_one)
        .push_back(player_info_with_stats(p, *players[i].id, std::move(stats)));
  }
  meta.game_type = p.match_type_info;
  meta.season = season_of_headers(p.replay->properties);
  meta.all_headers = p.replay->properties;
  return meta;
}

Json match_type_info_to_json(const MatchTypeInfo& info) {
  Json out = Json::object();
  out["game_type"] = game_type_name(info.game_type);
  out["header_match_type"] = optional_text(info.header_match_type);
  out["playlist_id"] = info.playlist_id ? Json(static_cast<std::int64_t>(*info.playlist_id)) : Json(nullptr);
  out["match_type_class"] = optional_text(info.match_type_class);
  return out;
}

Json player_info_to_json(const PlayerInfo& info) {
  Json out = Json::object();
  out["remote_id"] = trovine::player_id_to_json(info.remote_id);
  // A player without an entry gets an explicit null, which sets "no entry" apart from an entry
  // that is empty.
  if (info.stats) {
    Json stats = Json::object();
    for (const auto& [key, value] : *info.stats) stats[key] = trovine::header_property_to_json(value);
    out["stats"] = std::move(stats);
  } else {
    out["stats"] = nullptr;
  }
  out["name"] = info.name;
  // The car and camera members are written only when known.
  if (info.car_body_id) out["car_body_id"] = static_cast<std::uint64_t>(*info.car_body_id);
  if (info.car_body_name) out["car_body_name"] = *info.car_body_name;
  if (info.car_hitbox_family) out["car_hitbox_family"] = *info.car_hitbox_family;
  if (info.camera_settings) out["camera_settings"] = camera_settings_to_json(*info.camera_settings);
  return out;
}

Json replay_meta_to_json(const ReplayMeta& meta) {
  Json out = Json::object();
  Json zero = Json::array();
  for (const PlayerInfo& info : meta.team_zero) zero.push_back(player_info_to_json(info));
  Json one = Json::array();
  for (const PlayerInfo& info : meta.team_one) one.push_back(player_info_to_json(info));
  out["team_zero"] = std::move(zero);
  out["team_one"] = std::move(one);
  out["game_type"] = match_type_info_to_json(meta.game_type);
  if (meta.season) {
    Json season = Json::object();
    season["era"] = std::string(season_era_name(meta.season->era));
    season["number"] = static_cast<std::uint64_t>(meta.season->number);
    out["season"] = std::move(season);
  } else {
    out["season"] = nullptr;
  }
  // Every header property in header order as a [name, value] pair.
  Json headers = Json::array();
  for (const trovine::Property& property : meta.all_headers) {
    // Pairs keep properties that share a name; as members of one object, the later would replace
    // the earlier.
    headers.push_back(Json::array({Json(property.key), trovine::header_property_to_json(property.value)}));
  }
  out["all_headers"] = std::move(headers);
  return out;
}

}  // namespace lumen_tally
