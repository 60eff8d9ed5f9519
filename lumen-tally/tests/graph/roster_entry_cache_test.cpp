// Lookups by list position that trust a repeated roster: they give what the
// plain lookups give, whether the roster repeats, changes or is not known.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "stats/calculators/roster_entry_cache.hpp"

namespace lumen_tally {
namespace {

using trovine::PlayerId;
using calculators_detail::RosterEntryCache;

const PlayerId kA = PlayerId::epic("account-a");
const PlayerId kB = PlayerId::epic("account-b");
const PlayerId kC = PlayerId::steam(3);

// One position asked for a run of (player, roster) pairs: every answer is the
// map's own, however the roster goes.
TEST(RosterEntryCache, FindGivesTheMapsEntryWhateverTheRoster) {
  RosterEntryCache<int>::Map map;
  map.emplace(kA, 1);
  map.emplace(kB, 2);
  RosterEntryCache<int> cache;
  struct Ask {
    const PlayerId* player;
    std::uint64_t roster;
  };
  const std::vector<Ask> asks = {
      {&kA, 7}, {&kA, 7},  // repeated roster
      {&kB, 8},            // other roster, other player at the place
      {&kA, 0}, {&kB, 0},  // roster not known: each is looked at
      {&kB, 9}, {&kB, 9}, {&kA, 0},
      {&kC, 10}, {&kC, 10},  // not in the map: none, twice
  };
  for (const Ask& ask : asks) {
    SCOPED_TRACE(trovine::player_id_debug(*ask.player) + " under " + std::to_string(ask.roster));
    const auto want = map.find(*ask.player);
    const int* got = cache.find(map, 0, *ask.player, ask.roster);
    if (want == map.end()) {
      EXPECT_EQ(got, nullptr);
    } else {
      EXPECT_EQ(got, &want->second);
    }
  }
  // An entry added after a miss under the same roster is found.
  map.emplace(kC, 3);
  const int* added = cache.find(map, 0, kC, 10);
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(*added, 3);
}

TEST(RosterEntryCache, TryEmplaceInsertsOnceAndKeepsPlacesApart) {
  RosterEntryCache<int>::Map map;
  RosterEntryCache<int> cache;
  struct Put {
    std::size_t position;
    const PlayerId* player;
    int value;
    std::uint64_t roster;
    bool inserted;
  };
  // Two positions under one roster, then the players swap under another,
  // then the roster is not known.
  const std::vector<Put> puts = {
      {0, &kA, 10, 5, true},  {1, &kB, 20, 5, true},  {0, &kA, 99, 5, false},
      {0, &kB, 99, 6, false}, {1, &kA, 99, 6, false}, {1, &kB, 99, 0, false},
  };
  for (std::size_t i = 0; i < puts.size(); ++i) {
    SCOPED_TRACE(i);
    const Put& put = puts[i];
    const auto [value, inserted] = cache.try_emplace(map, put.position, *put.player, put.value, put.roster);
    EXPECT_EQ(inserted, put.inserted);
    EXPECT_EQ(value, &map.at(*put.player));
  }
  EXPECT_EQ(map.at(kA), 10);
  EXPECT_EQ(map.at(kB), 20);
  // After the map is cleared and forgotten, the same roster inserts afresh.
  map.clear();
  cache.forget();
  const auto [value, inserted] = cache.try_emplace(map, 0, kB, 30, 6);
  EXPECT_TRUE(inserted);
  EXPECT_EQ(*value, 30);
}

}  // namespace
}  // namespace lumen_tally
