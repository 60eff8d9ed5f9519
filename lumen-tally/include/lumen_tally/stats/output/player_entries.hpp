#pragma once
// Per-player lists in output order. A calculator's per-player map iterates in
// a different order on every run; every list written per player is put into
// the player order first: the debug texts of the players' ids ("Steam(76...)"),
// compared as unsigned bytes, a text that is a prefix of another first. So
// platforms group as Epic, PlayStation, PsyNet, QQ, SplitScreen, Steam,
// Switch, Xbox, and numeric ids compare as digit strings.

#include <algorithm>
#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "lumen_tally/processor/hash.hpp"
#include "lumen_tally/stats/float_order.hpp"
#include "trovine/player_id.hpp"

namespace lumen_tally {

using Json = nlohmann::json;

// True when a's debug text sorts before b's.
bool player_debug_text_less(const trovine::PlayerId& a, const trovine::PlayerId& b);

// Stable sort by `id_of(element)` in player order: straight insertion for up
// to 20 elements, a stable merge sort above (the same order).
template <class T, class IdOf>
void sort_by_player(std::vector<T>& items, IdOf id_of) {
  if (items.size() < 2) return;
  const auto less = [&](const T& a, const T& b) { return player_debug_text_less(id_of(a), id_of(b)); };
  if (items.size() <= 20) {
    for (std::size_t i = 1; i < items.size(); ++i) {
      for (std::size_t j = i; j > 0 && less(items[j], items[j - 1]); --j) std::swap(items[j], items[j - 1]);
    }
    return;
  }
  std::stable_sort(items.begin(), items.end(), less);
}

// One entry of a `player_stats` list: a copy of the id, the record borrowed.
template <class Record>
struct PlayerEntry {
  trovine::PlayerId player;
  const Record* stats = nullptr;
};

// The map's entries in player order.
template <class Record, class Hash, class Eq, class Alloc>
std::vector<PlayerEntry<Record>> sorted_player_entries(
    const std::unordered_map<trovine::PlayerId, Record, Hash, Eq, Alloc>& map) {
  std::vector<PlayerEntry<Record>> entries;
  entries.reserve(map.size());
  for (const auto& [player, record] : map) entries.push_back(PlayerEntry<Record>{player, &record});
  sort_by_player(entries, [](const PlayerEntry<Record>& e) -> const trovine::PlayerId& { return e.player; });
  return entries;
}

namespace player_entries_detail {
// "player_stats": [] sized for `count`; returns the array.
Json& begin_player_stats(Json& module, std::size_t count);
// Appends {"player_id", "stats": {}} and returns the stats object.
Json& append_player_stats_entry(Json& array, const trovine::PlayerId& player);
}  // namespace player_entries_detail

// Adds "player_stats": one {"player_id", "stats"} per entry, in list order;
// write_record(Json& stats_object, const Record&) fills a player's record.
template <class Record, class WriteRecord>
void write_player_stats_field(Json& module, const std::vector<PlayerEntry<Record>>& entries,
                              WriteRecord&& write_record) {
  Json& array = player_entries_detail::begin_player_stats(module, entries.size());
  for (const PlayerEntry<Record>& entry : entries) {
    write_record(player_entries_detail::append_player_stats_entry(array, entry.player), *entry.stats);
  }
}

// write_player_stats_field with a plain function that fills each record.
template <class Record>
void write_players(Json& module, const std::vector<PlayerEntry<Record>>& players, void (*fill)(Json&, const Record&)) {
  write_player_stats_field(module, players, [fill](Json& stats, const Record& record) { fill(stats, record); });
}

}  // namespace lumen_tally
