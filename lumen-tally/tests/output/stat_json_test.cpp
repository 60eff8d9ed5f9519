// The shared value rules of every stats writer and the labelled-stats model.

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "lumen_tally/processor/hash.hpp"
#include "lumen_tally/stats/labeled_stats.hpp"
#include "lumen_tally/stats/output/player_entries.hpp"
#include "lumen_tally/stats/output/stat_json.hpp"
#include "trovine/attribute_value.hpp"

namespace lumen_tally {
namespace {

// Pins the exact JSON that the shared field writers give, the order of players and floats in
// output, and the labelled count and sum containers behind the labelled members. A writer sets one
// member of an object it is handed; to_stats_json runs such a writer, or copies a finished Json,
// and returns a Result. Many checks compare dump() text, where keys come out sorted, so the
// expected strings follow key order and not the order of the calls. Label sets are likewise stored
// sorted, which lets one set be found however its labels were given.
trovine::PlayerId steam(std::uint64_t id) { return trovine::PlayerId(trovine::pid::Steam{id}); }
trovine::PlayerId epic(std::string id) { return trovine::PlayerId(trovine::pid::Epic{std::move(id)}); }

TEST(StatJsonValues, FloatsWidenExactlyAndNonFiniteIsNull) {
  Json o = Json::object();
  write_float_field(o, "a", 0.1f);
  write_float_field(o, "nan", std::numeric_limits<float>::quiet_NaN());
  write_float_field(o, "inf", std::numeric_limits<float>::infinity());
  write_float_field(o, "ninf", -std::numeric_limits<float>::infinity());
  // An absent optional is written as null; the key is not left out.
  write_opt_float_field(o, "absent", std::nullopt);
  write_vector_field(o, "v", trovine::Vector3f{1.0f, std::numeric_limits<float>::quiet_NaN(), -2.5f});
  write_signed_count_field(o, "delta", -1);
  // 2^53 + 1 is the first whole number a double cannot hold, so the exact digits 9007199254740993
  // show that frames are written as integers.
  write_frame_field(o, "frame", (std::uint64_t{1} << 53) + 1);
  EXPECT_EQ(o.dump(),
            "{\"a\":0.10000000149011612,\"absent\":null,\"delta\":-1,\"frame\":9007199254740993,"
            "\"inf\":null,\"nan\":null,\"ninf\":null,\"v\":[1.0,null,-2.5]}");
}

TEST(StatJsonValues, MembersComeOutInKeyOrderWhateverTheWriteOrder) {
  Json o = Json::object();
  write_opt_frame_field(o, "last_backboard_frame", std::nullopt);
  write_flag_field(o, "is_last_backboard", false);
  write_count_field(o, "count", 3);
  write_count_field(o, "count", 4);  // a repeated key replaces
  write_position_field(o, "at", 1, 2, 3);
  EXPECT_EQ(o.dump(), "{\"at\":{\"x\":1.0,\"y\":2.0,\"z\":3.0},\"count\":4,\"is_last_backboard\":false,"
                      "\"last_backboard_frame\":null}");
}

TEST(StatJsonValues, LabelledMembers) {
  LabeledCounts counts;
  Json o = Json::object();
  // With no entries this writer adds no member at all, unlike the optional writers, which add a
  // null.
  write_nonempty_labeled_counts_field(o, "labeled_event_counts", counts);
  EXPECT_FALSE(o.contains("labeled_event_counts"));
  // The possession label is given first but comes out second, because labels are sorted by key.
  labeled_counts_increment_2(counts, {"possession_state", "team_zero"}, {"field_third", "team_zero_third"});
  write_nonempty_labeled_counts_field(o, "labeled_event_counts", counts);
  EXPECT_EQ(o["labeled_event_counts"].dump(),
            "{\"entries\":[{\"count\":1,\"labels\":[{\"key\":\"field_third\",\"value\":\"team_zero_third\"},"
            "{\"key\":\"possession_state\",\"value\":\"team_zero\"}]}]}");
  LabeledFloatSums sums;
  labeled_float_sums_add_1(sums, {"kind", "big"}, 0.1f);
  write_labeled_float_sums_field(o, "sums", sums);
  EXPECT_EQ(o["sums"].dump(), "{\"entries\":[{\"labels\":[{\"key\":\"kind\",\"value\":\"big\"}],"
                              "\"value\":0.10000000149011612}]}");
}

TEST(StatJsonValues, ConversionFailureIsASerializationError) {
  auto ok = to_stats_json([](Json& o) { write_count_field(o, "n", 1); });
  ASSERT_TRUE(ok.has_value());
  EXPECT_EQ(ok->dump(), "{\"n\":1}");
  // nlohmann throws a type error for push_back on an object. It must come back as an error value
  // holding the library's text, not escape as an exception.
  auto bad = to_stats_json([](Json& o) { o.push_back(Json(1)); });  // an object is no array
  ASSERT_FALSE(bad.has_value());
  const auto* kind = bad.error().get<error_kind::StatsSerializationError>();
  ASSERT_NE(kind, nullptr);
  EXPECT_NE(kind->text.find("push_back"), std::string::npos) << kind->text;

  Json built = Json::object();
  // nlohmann keeps a NaN in the tree as a number and prints it as null only in dump(). The copy
  // must hold real nulls, inside nested arrays too, so is_null() is asked and not the printed
  // text.
  built["x"] = std::nan("");
  built["list"] = Json::array({1.5, std::numeric_limits<double>::infinity()});
  auto copy = to_stats_json(built);
  ASSERT_TRUE(copy.has_value());
  EXPECT_TRUE((*copy)["x"].is_null());
  EXPECT_TRUE((*copy)["list"][1].is_null());
  EXPECT_EQ((*copy)["list"][0], 1.5);
}

TEST(PlayerOrder, ByDebugTextBytes) {
  PlayerMap<int> map;
  for (std::uint64_t id : {9u, 10u, 123u, 1234u}) map.emplace(steam(id), static_cast<int>(id));
  map.emplace(epic("zzz"), -1);
  map.emplace(trovine::PlayerId(trovine::Ps4Id{5, "n", {}}), -2);
  const auto entries = sorted_player_entries(map);
  std::vector<int> order;
  for (const auto& e : entries) order.push_back(*e.stats);
  // Ids compare as text, not as numbers: Epic, then Ps4, then Steam, and within Steam 10, 123,
  // 1234, 9, since '1' sorts before '9'.
  EXPECT_EQ(order, (std::vector<int>{-1, -2, 10, 123, 1234, 9}));

  Json module = Json::object();
  write_player_stats_field(module, entries, [](Json& stats, int value) { write_signed_count_field(stats, "v", value); });
  // Index 2 is Steam 10, after the Epic and Ps4 players. Its id is written as a string.
  EXPECT_EQ(module["player_stats"][2].dump(), "{\"player_id\":{\"Steam\":\"10\"},\"stats\":{\"v\":10}}");

  Json empty_module = Json::object();
  // A map without players still writes the key, with an empty array.
  write_player_stats_field(empty_module, sorted_player_entries(PlayerMap<int>{}), [](Json&, int) {});
  EXPECT_EQ(empty_module.dump(), "{\"player_stats\":[]}");

  // More than 20 players take the merge sort: the same order.
  PlayerMap<int> many;
  for (int i = 0; i < 40; ++i) many.emplace(steam(static_cast<std::uint64_t>(i)), i);
  const auto long_list = sorted_player_entries(many);
  for (std::size_t i = 1; i < long_list.size(); ++i) {
    // The comparison is strict, so a repeated player fails here as well as a misplaced one.
    EXPECT_TRUE(player_debug_text_less(long_list[i - 1].player, long_list[i].player));
  }
}

TEST(PlayerOrder, FloatsInTotalOrder) {
  std::vector<float> v{3.0f, -0.0f, 0.0f, -1.0f, std::numeric_limits<float>::infinity()};
  sort_f32_values(v);
  ASSERT_EQ(v.size(), 5u);
  EXPECT_EQ(v[0], -1.0f);
  // -0.0f == 0.0f is true, so the value alone cannot show which zero came first; the sign bit can.
  EXPECT_TRUE(std::signbit(v[1]) && v[1] == 0.0f);
  EXPECT_TRUE(!std::signbit(v[2]) && v[2] == 0.0f);
  EXPECT_EQ(v[3], 3.0f);
  EXPECT_TRUE(std::isinf(v[4]));
}

TEST(LabeledStats, OneEntryPerSetKeptSorted) {
  const StatLabel third{"field_third", "team_zero_third"};
  const StatLabel state{"possession_state", "team_zero"};
  LabeledCounts counts;
  labeled_counts_increment(counts, {third, state});
  // The same two labels in the other order must reach the existing entry and raise it to 2, not
  // open a second one.
  labeled_counts_increment(counts, {state, third});
  ASSERT_EQ(counts.entries.size(), 1u);
  EXPECT_EQ(counts.entries[0].count, 2u);
  EXPECT_EQ(counts.entries[0].labels[0], third);

  LabeledCounts order;
  labeled_counts_increment_1(order, {"kind", "b"});
  labeled_counts_increment_1(order, {"height", "low"});
  labeled_counts_increment_2(order, {"kind", "b"}, {"kind", "b"});  // two copies: a set of its own
  labeled_counts_increment(order, {});
  labeled_counts_increment_1(order, {"kind", "a"});
  // Five different sets give five entries, kept sorted whatever the order of the calls: the empty
  // set, height=low, kind=a, kind=b, then kind=b twice.
  ASSERT_EQ(order.entries.size(), 5u);
  EXPECT_TRUE(order.entries[0].labels.empty());  // the empty set first
  EXPECT_EQ(order.entries[1].labels[0].key, "height");
  EXPECT_EQ(order.entries[2].labels[0].value, "a");
  EXPECT_EQ(order.entries[3].labels.size(), 1u);  // a prefix before its extension
  EXPECT_EQ(order.entries[4].labels.size(), 2u);
  labeled_counts_increment_2(order, {"kind", "b"}, {"kind", "b"});
  EXPECT_EQ(order.entries[4].count, 2u);

  LabeledFloatSums sums;
  // Adding 0.0 still creates the entry, so a label set that was seen shows up with a zero sum.
  labeled_float_sums_add_1(sums, {"kind", "x"}, 0.0f);
  ASSERT_EQ(sums.entries.size(), 1u);
  EXPECT_EQ(sums.entries[0].value, 0.0f);
  labeled_float_sums_add_2(sums, {"z", "1"}, {"kind", "x"}, 1.5f);
  labeled_float_sums_add(sums, {{"kind", "x"}}, 2.0f);
  ASSERT_EQ(sums.entries.size(), 2u);
  // 0.0 + 2.0. The 1.5 went to the longer set kind=x, z=1, which sorts after its prefix kind=x.
  EXPECT_EQ(sums.entries[0].value, 2.0f);
  EXPECT_EQ(sums.entries[1].labels[1].key, "z");
}

}  // namespace
}  // namespace lumen_tally
