#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <vector>

#include "trovine/debug_text.hpp"
#include "trovine/json.hpp"
#include "trovine/player_id.hpp"

namespace trovine {
namespace {

TEST(PlayerIdDebug, PrintsEveryVariantExactly) {
  struct Case {
    PlayerId id;
    const char* text;
  };
  const Case cases[] = {
      {PlayerId::steam(123), "Steam(123)"},
      {PlayerId::split_screen(1), "SplitScreen(1)"},
      {PlayerId(PsyNetId{42, {}}), "PsyNet(PsyNetId { online_id: 42, unknown1: [] })"},
      {PlayerId(Ps4Id{7, "Ace", {1, 0, 0, 0, 0, 0, 0, 0}}),
       "PlayStation(Ps4Id { online_id: 7, name: \"Ace\", unknown1: [1, 0, 0, 0, 0, 0, 0, 0] })"},
      {PlayerId(SwitchId{18446744073709551615ull, {255}}),
       "Switch(SwitchId { online_id: 18446744073709551615, unknown1: [255] })"},
      {PlayerId::xbox(5), "Xbox(5)"},
      {PlayerId::qq(0), "QQ(0)"},
      {PlayerId::epic("a\"b"), "Epic(\"a\\\"b\")"},
      {PlayerId::epic("line\nbreak"), "Epic(\"line\\nbreak\")"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(player_id_debug(c.id), c.text);
    EXPECT_EQ(debug_string(c.id), c.text);
  }
}

TEST(PlayerIdOrder, FollowsTheBytesOfTheDebugText) {
  // Expected order: variants by name, and numbers as text (10 before 9).
  const std::vector<PlayerId> sorted = {
      PlayerId::epic("zed"),
      PlayerId(Ps4Id{1, "a", {}}),
      PlayerId(PsyNetId{1, {}}),
      PlayerId::qq(1),
      PlayerId::split_screen(1),
      PlayerId::steam(10),
      PlayerId::steam(9),
      PlayerId(SwitchId{1, {}}),
      PlayerId::xbox(1),
  };
  std::vector<PlayerId> shuffled(sorted.rbegin(), sorted.rend());
  std::rotate(shuffled.begin(), shuffled.begin() + 4, shuffled.end());
  std::sort(shuffled.begin(), shuffled.end(), player_id_less);
  EXPECT_EQ(shuffled, sorted);

  // A text that is a prefix of the other comes first; equal ids are not less.
  EXPECT_TRUE(player_id_less(PlayerId::epic("ab"), PlayerId::epic("abc")));
  EXPECT_FALSE(player_id_less(PlayerId::steam(3), PlayerId::steam(3)));
  // Bytes compare unsigned: a non-ASCII name sorts after an ASCII one.
  EXPECT_TRUE(player_id_less(PlayerId::epic("z"), PlayerId::epic("\xc3\xa9")));
}

TEST(PlayerIdOrder, NumberKindsOrderAsTheirTextsWithoutBuildingThem) {
  // Pairs whose digit strings share prefixes, differ in length or reach the
  // widest values: the answer must be the debug texts' byte order both ways.
  const std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
  const std::pair<std::uint64_t, std::uint64_t> pairs[] = {
      {0, 1}, {1, 10}, {10, 9}, {12, 123}, {123, 13}, {99, 100}, {0, max}, {max, max - 1}, {7, 7}, {1000, 1},
  };
  const auto make = [](std::size_t kind, std::uint64_t n) {
    switch (kind) {
      case 0: return PlayerId::steam(n);
      case 1: return PlayerId::xbox(n);
      case 2: return PlayerId::qq(n);
      case 3: return PlayerId::split_screen(static_cast<std::uint32_t>(n));
      // The record kinds lead with their online id.
      case 4: return PlayerId(Ps4Id{n, "name", {1}});
      case 5: return PlayerId(PsyNetId{n, {2}});
      default: return PlayerId(SwitchId{n, {}});
    }
  };
  for (std::size_t kind = 0; kind < 7; ++kind) {
    for (const auto& [x, y] : pairs) {
      const PlayerId a = make(kind, x);
      const PlayerId b = make(kind, y);
      EXPECT_EQ(player_id_less(a, b), player_id_debug(a) < player_id_debug(b)) << player_id_debug(a) << " " << player_id_debug(b);
      EXPECT_EQ(player_id_less(b, a), player_id_debug(b) < player_id_debug(a)) << player_id_debug(b) << " " << player_id_debug(a);
    }
  }
  // One online id: the rest of the record decides, as in the texts.
  EXPECT_TRUE(player_id_less(PlayerId(Ps4Id{5, "a", {9}}), PlayerId(Ps4Id{5, "b", {0}})));
  EXPECT_FALSE(player_id_less(PlayerId(Ps4Id{5, "b", {0}}), PlayerId(Ps4Id{5, "a", {9}})));
  EXPECT_TRUE(player_id_less(PlayerId(PsyNetId{5, {1, 0}}), PlayerId(PsyNetId{5, {1}})));
  EXPECT_FALSE(player_id_less(PlayerId(SwitchId{5, {3}}), PlayerId(SwitchId{5, {3}})));
}

TEST(PlayerIdValue, EqualityAndHashFollowVariantAndFields) {
  const PlayerId steam5 = PlayerId::steam(5);
  const PlayerId xbox5 = PlayerId::xbox(5);
  EXPECT_FALSE(player_id_eq(steam5, xbox5));
  EXPECT_NE(player_id_debug(steam5), player_id_debug(xbox5));
  EXPECT_NE(player_id_hash(steam5), player_id_hash(xbox5));

  // Equal ids hash equally under any seed; copies are deep.
  const PlayerId ps(Ps4Id{7, "Ace", {1, 2}});
  PlayerId copy = ps;
  EXPECT_TRUE(player_id_eq(ps, copy));
  for (std::uint64_t seed : {0ull, 1ull, 0xdeadbeefull}) EXPECT_EQ(player_id_hash(ps, seed), player_id_hash(copy, seed));
  std::get<Ps4Id>(copy).unknown1.push_back(3);
  EXPECT_FALSE(player_id_eq(ps, copy));
  EXPECT_EQ(std::get<Ps4Id>(ps).unknown1.size(), 2u);

  // Field boundaries are part of the hash: the name "ab" with bytes [] differs
  // from the name "a" with one byte; the seed changes the value.
  EXPECT_NE(player_id_hash(PlayerId(Ps4Id{1, "ab", {}})), player_id_hash(PlayerId(Ps4Id{1, "a", {98}})));
  EXPECT_NE(player_id_hash(steam5, 1), player_id_hash(steam5, 2));
}

// Each field of each kind takes part in equality: an id equals a copy of
// itself and differs from the copy with any one field changed.
TEST(PlayerIdValue, EveryFieldOfEveryKindDecidesEquality) {
  struct Case {
    PlayerId id;
    PlayerId changed;
  };
  const Case cases[] = {
      {PlayerId(Ps4Id{7, "Ace", {1, 2}}), PlayerId(Ps4Id{8, "Ace", {1, 2}})},
      {PlayerId(Ps4Id{7, "Ace", {1, 2}}), PlayerId(Ps4Id{7, "Acf", {1, 2}})},
      {PlayerId(Ps4Id{7, "Ace", {1, 2}}), PlayerId(Ps4Id{7, "Ace", {1, 3}})},
      {PlayerId(PsyNetId{7, {1, 2}}), PlayerId(PsyNetId{9, {1, 2}})},
      {PlayerId(PsyNetId{7, {1, 2}}), PlayerId(PsyNetId{7, {1}})},
      {PlayerId(SwitchId{7, {4}}), PlayerId(SwitchId{6, {4}})},
      {PlayerId(SwitchId{7, {4}}), PlayerId(SwitchId{7, {5}})},
      {PlayerId::split_screen(1), PlayerId::split_screen(2)},
      {PlayerId::steam(5), PlayerId::steam(6)},
      {PlayerId::xbox(5), PlayerId::xbox(6)},
      {PlayerId::qq(5), PlayerId::qq(6)},
      {PlayerId::epic("abc"), PlayerId::epic("abd")},
      {PlayerId(PsyNetId{7, {}}), PlayerId(SwitchId{7, {}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(player_id_debug(c.id) + " / " + player_id_debug(c.changed));
    const PlayerId copy = c.id;
    EXPECT_TRUE(c.id == copy);
    EXPECT_FALSE(c.id == c.changed);
    EXPECT_FALSE(c.changed == c.id);
  }
}

// A console's split-screen guests play under its platform id: the index
// tells them apart in equality, hash, text, order and JSON form, and an id
// with index 0 keeps exactly the forms it had without one.
TEST(PlayerIdSplitScreen, TheIndexTellsAConsolesPlayersApart) {
  const auto guest = [](PlayerId id, std::uint8_t index) {
    id.split_screen_index = index;
    return id;
  };
  struct Case {
    PlayerId id;
    const char* text;
    const char* json;
  };
  const Case cases[] = {
      {PlayerId::steam(5), "Steam(5)", R"({"Steam":"5"})"},
      {guest(PlayerId::steam(5), 1), "Steam(5)#1", R"({"Steam":"5","split_screen":1})"},
      {guest(PlayerId(PsyNetId{42, {}}), 3), "PsyNet(PsyNetId { online_id: 42, unknown1: [] })#3",
       R"({"PsyNet":{"online_id":"42","unknown1":[]},"split_screen":3})"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(player_id_debug(c.id), c.text);
    EXPECT_EQ(player_id_to_json(c.id).dump(), c.json);
  }
  const PlayerId host = PlayerId::steam(5);
  const PlayerId second = guest(host, 1);
  EXPECT_FALSE(player_id_eq(host, second));
  EXPECT_NE(player_id_hash(host), player_id_hash(second));
  EXPECT_TRUE(player_id_eq(second, guest(PlayerId::steam(5), 1)));
  EXPECT_EQ(player_id_hash(second, 7), player_id_hash(guest(PlayerId::steam(5), 1), 7));

  // The host first, then its guests, before the next id; as the texts order.
  const std::vector<PlayerId> sorted = {host, second, guest(host, 10), guest(host, 2), PlayerId::steam(50)};
  for (std::size_t i = 0; i < sorted.size(); ++i) {
    for (std::size_t j = 0; j < sorted.size(); ++j) {
      EXPECT_EQ(player_id_less(sorted[i], sorted[j]), player_id_debug(sorted[i]) < player_id_debug(sorted[j]))
          << player_id_debug(sorted[i]) << " " << player_id_debug(sorted[j]);
      EXPECT_EQ(player_id_less(sorted[i], sorted[j]), i < j);
    }
  }

  // The unique id keeps the platform id apart from the local id.
  const UniqueId decoded{1, PlayerId::steam(5), 1};
  EXPECT_EQ(player_of_unique_id(decoded), second);
  EXPECT_EQ(decoded.remote_id.split_screen_index, 0u);
}

}  // namespace
}  // namespace trovine
