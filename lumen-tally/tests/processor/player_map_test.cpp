// The player maps' keys: ids that share a key stay apart, and equal ids
// hash alike.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lumen_tally/processor/hash.hpp"
#include "trovine/player_id.hpp"

namespace {

using trovine::PlayerId;

TEST(PlayerMap, IdsSharingTheirKeyAreStillDistinctEntries) {
  // Epic ids are keyed by their length and ends: these share both, or differ
  // in length or at one end only, and must each keep an entry of their own.
  const std::string base = "0123456789abcdef0123456789abcdef";
  std::string middle = base;
  middle[12] = 'x';
  std::string front = base;
  front[0] = 'x';
  std::string back = base;
  back[31] = 'x';
  const std::vector<PlayerId> ids{PlayerId::epic(base), PlayerId::epic(middle), PlayerId::epic(front),
                                  PlayerId::epic(back), PlayerId::epic(base + "0"), PlayerId::epic("short"),
                                  PlayerId::epic(""), PlayerId::steam(7)};
  lumen_tally::PlayerMap<std::size_t> map;
  for (std::size_t i = 0; i < ids.size(); ++i) map.emplace(ids[i], i);
  ASSERT_EQ(map.size(), ids.size());
  for (std::size_t i = 0; i < ids.size(); ++i) {
    const auto found = map.find(ids[i]);
    ASSERT_NE(found, map.end()) << i;
    EXPECT_EQ(found->second, i);
  }
  const lumen_tally::SeededPlayerIdHash hash;
  EXPECT_EQ(hash(PlayerId::epic(base)), hash(PlayerId::epic(std::string(base))));
}

}  // namespace
