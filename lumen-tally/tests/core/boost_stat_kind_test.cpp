/*
 * Checks the numeric values and texts of the boost stat kinds, and the order that
 * boost_track_before gives to pairs of player and kind. Debug texts are written through a sink, so
 * one test uses a sink that refuses every write. The order tests pass players both as ready text
 * and as PlayerId values.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "domain/boost_stat_kind.hpp"

namespace lumen_tally {
namespace {

using K = BoostStatKind;

TEST(BoostStatKind, TextsOfEveryKind) {
  // The numbers are pinned as well as the texts, so reordering the enum fails here.
  struct Row {
    K kind;
    int value;
    const char* debug;
    const char* key;
  };
  const std::vector<Row> rows = {
      {K::BoostAmount, 0, "BoostAmount", "boost_amount"},
      {K::BoostUsed, 1, "BoostUsed", "boost_used"},
      {K::BoostUsedGrounded, 2, "BoostUsedGrounded", "boost_used_grounded"},
      {K::BoostUsedAirborne, 3, "BoostUsedAirborne", "boost_used_airborne"},
      {K::BoostUsedSupersonic, 4, "BoostUsedSupersonic", "boost_used_supersonic"},
      {K::BoostCollected, 5, "BoostCollected", "boost_collected"},
      {K::BoostStolen, 6, "BoostStolen", "boost_stolen"},
      {K::BoostOverfill, 7, "BoostOverfill", "boost_overfill"},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(static_cast<int>(r.kind), r.value);
    std::string text;
    trovine::StringSink sink(text);
    EXPECT_TRUE(boost_stat_kind_debug(r.kind, sink));
    EXPECT_EQ(text, r.debug);
    EXPECT_EQ(boost_stat_kind_key(r.kind), r.key);
  }
  std::string supersonic;
  trovine::StringSink sink(supersonic);
  ASSERT_TRUE(boost_stat_kind_debug(K::BoostUsedSupersonic, sink));
  // Counts the letters: 5 for Boost, 4 for Used and 10 for Supersonic.
  EXPECT_EQ(supersonic.size(), 19u);
}

// Refuses every write, to show that the failure reaches the caller.
class FailingSink final : public trovine::TextSink {
 public:
  bool write(std::string_view) override { return false; }
};

TEST(BoostStatKind, DebugFailsOnlyWhenTheSinkFails) {
  FailingSink sink;
  EXPECT_FALSE(boost_stat_kind_debug(K::BoostAmount, sink));
}

TEST(BoostTrackOrder, OnePlayersTracksStandByName) {
  std::vector<K> kinds(std::begin(kAllBoostStatKinds), std::end(kAllBoostStatKinds));
  // Reversed first, so that the expected order has to come from the comparison and not from the
  // order of the input.
  std::reverse(kinds.begin(), kinds.end());
  std::sort(kinds.begin(), kinds.end(), [](K a, K b) { return boost_track_before("Steam(1)", a, "Steam(1)", b); });
  std::vector<int> values;
  for (K k : kinds) values.push_back(static_cast<int>(k));
  // Alphabetical by key and not by number: amount, collected (5), overfill (7), stolen (6), used
  // (1), then used_airborne (3), used_grounded (2) and used_supersonic (4).
  EXPECT_EQ(values, (std::vector<int>{0, 5, 7, 6, 1, 3, 2, 4}));
  // A prefix comes first.
  EXPECT_TRUE(boost_track_before("Steam(1)", K::BoostUsed, "Steam(1)", K::BoostUsedAirborne));
  EXPECT_FALSE(boost_track_before("Steam(1)", K::BoostUsedAirborne, "Steam(1)", K::BoostUsed));
  // A track does not stand before itself; std::sort needs such a strict order.
  EXPECT_FALSE(boost_track_before("Steam(1)", K::BoostUsed, "Steam(1)", K::BoostUsed));
}

// The kinds are chosen to pull the other way: the player expected first has BoostUsedSupersonic,
// the last kind by name, and the other has BoostAmount, the first.
TEST(BoostTrackOrder, ThePlayerDecidesBeforeTheKind) {
  const auto epic = trovine::PlayerId::epic("abc");
  const auto steam10 = trovine::PlayerId::steam(10);
  const auto steam9 = trovine::PlayerId::steam(9);
  // "Epic(...)" < "Steam(...)" whatever the kinds.
  EXPECT_TRUE(boost_track_before(epic, K::BoostUsedSupersonic, steam9, K::BoostAmount));
  EXPECT_FALSE(boost_track_before(steam9, K::BoostAmount, epic, K::BoostUsedSupersonic));
  // By bytes of the text, so "Steam(10)" < "Steam(9)".
  EXPECT_TRUE(boost_track_before(steam10, K::BoostUsedSupersonic, steam9, K::BoostAmount));
  // Bytes compare unsigned: a non-ASCII byte sorts after every ASCII one.
  EXPECT_TRUE(boost_track_before("Epic(\"z\")", K::BoostUsed, "Epic(\"\xc3\xa9\")", K::BoostAmount));
}

}  // namespace
}  // namespace lumen_tally
