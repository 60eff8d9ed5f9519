// Rebuilding labelled lists and player maps in place: the same contents as a
// fresh build or a copy, with the storage of the previous contents kept.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "lumen_tally/processor/hash.hpp"
#include "lumen_tally/stats/labeled_stats.hpp"
#include "lumen_tally/stats/nodes/zone_possession_views.hpp"
#include "stats/small_sort.hpp"

namespace lumen_tally::labeled_rebuild_test {
namespace {

struct Added {
  std::vector<StatLabel> labels;
  float value = 0;
};

LabeledFloatSums fresh_sums(const std::vector<Added>& adds) {
  LabeledFloatSums out;
  for (const Added& a : adds) labeled_float_sums_add(out, a.labels, a.value);
  return out;
}

void rebuild_sums(LabeledFloatSums& out, const std::vector<Added>& adds) {
  LabeledFloatSumsRebuild rebuild(out);
  for (Added a : adds) rebuild.add(a.labels, a.value);
}

const std::vector<Added> kZones = {{{{"zone", "b"}}, 1.0f}, {{{"zone", "a"}}, 2.0f}, {{{"zone", "b"}}, 0.5f}};
// Unsorted lists, one a prefix of another, a repeated label, and a set given
// in two orders that must merge.
const std::vector<Added> kMixed = {{{{"y", "1"}, {"x", "2"}}, 1.0f},
                                   {{{"x", "2"}}, 4.0f},
                                   {{{"x", "2"}, {"x", "2"}}, 8.0f},
                                   {{{"x", "2"}, {"y", "1"}}, 0.25f},
                                   {{{"a", "z"}, {"x", "1"}, {"b", "0"}}, 3.0f}};
const std::vector<Added> kOther = {{{{"q", "1"}}, 1.0f}, {{{"r", "1"}}, 1.0f}, {{{"s", "1"}, {"t", "2"}}, 1.0f},
                                   {{{"u", "1"}}, 1.0f}, {{{"v", "1"}}, 1.0f}, {{{"w", "1"}}, 1.0f}};

TEST(LabeledFloatSumsRebuild, GivesTheFreshListWhateverTheListHeldBefore) {
  const std::vector<std::vector<Added>> sequences = {{}, kZones, kMixed, kOther};
  for (const auto& before : sequences) {
    for (const auto& adds : sequences) {
      LabeledFloatSums out = fresh_sums(before);
      rebuild_sums(out, adds);
      EXPECT_EQ(out, fresh_sums(adds)) << before.size() << " entries before, " << adds.size() << " added";
    }
  }
}

TEST(LabeledFloatSumsRebuild, KeepsTheLabelStorageWhenTheSameSetsComeAgain) {
  // The entries move between the slots in one fixed way from rebuild to
  // rebuild, so after as many rebuilds as entries every slot holds a list
  // large enough for whatever comes into it.
  LabeledFloatSums out;
  std::vector<Added> again = kMixed;
  for (std::size_t round = 0; round <= kMixed.size(); ++round) rebuild_sums(out, kMixed);
  std::set<const StatLabel*> buffers;
  for (const auto& entry : out.entries) buffers.insert(entry.labels.data());
  const LabeledFloatSumEntry* entries = out.entries.data();
  for (Added& a : again) a.value *= 3.0f;
  for (int round = 0; round < 3; ++round) {
    rebuild_sums(out, again);
    EXPECT_EQ(out, fresh_sums(again));
    EXPECT_EQ(out.entries.data(), entries);
    std::set<const StatLabel*> after;
    for (const auto& entry : out.entries) after.insert(entry.labels.data());
    EXPECT_EQ(after, buffers);
  }
}

// The team views relabel, reorder and, where two sets become one, merge;
// rebuilt into the previous view, whatever it held.
TEST(ZoneTeamViews, RelabelledSumsAreOrderedAndMergedIntoTheViewBefore) {
  struct Case {
    const char* name;
    std::vector<Added> source;
    bool team_zero;
    std::vector<Added> expected;  // in order, as stored
  };
  const std::vector<Case> cases = {
      {"sides swap order",
       {{{{"field_half", "neutral"}}, 1.0f}, {{{"field_half", "team_one_side"}}, 2.0f},
        {{{"field_half", "team_zero_side"}}, 4.0f}},
       true,
       {{{{"field_half", "defensive_half"}}, 4.0f}, {{{"field_half", "neutral"}}, 1.0f},
        {{{"field_half", "offensive_half"}}, 2.0f}}},
      {"team one's sides",
       {{{{"field_half", "neutral"}}, 1.0f}, {{{"field_half", "team_one_side"}}, 2.0f},
        {{{"field_half", "team_zero_side"}}, 4.0f}},
       false,
       {{{{"field_half", "defensive_half"}}, 2.0f}, {{{"field_half", "neutral"}}, 1.0f},
        {{{"field_half", "offensive_half"}}, 4.0f}}},
      {"two sets become one",
       {{{{"field_half", "defensive_half"}}, 8.0f}, {{{"field_half", "team_zero_side"}}, 4.0f}},
       true,
       {{{{"field_half", "defensive_half"}}, 12.0f}}},
  };
  for (const Case& c : cases) {
    BallHalfStats stats;
    stats.labeled_time = fresh_sums(c.source);
    for (const auto& before : {std::vector<Added>{}, kOther, kMixed}) {
      BallHalfTeamView view;
      view.labeled_time = fresh_sums(before);
      ball_half_team_view_into(view, stats, c.team_zero);
      LabeledFloatSums expected;
      for (const Added& a : c.expected) expected.entries.push_back({a.labels, a.value});
      EXPECT_EQ(view.labeled_time, expected) << c.name;
      EXPECT_EQ(view, ball_half_team_view(stats, c.team_zero)) << c.name;
    }
  }
  // Possession relabels all three keys; a set keeps its labels in order.
  PossessionStats possession;
  labeled_float_sums_add_2(possession.labeled_time, {"possession_state", "team_one"}, {"field_third", "team_zero_third"},
                           1.5f);
  const PossessionTeamView view = possession_team_view(possession, true);
  ASSERT_EQ(view.labeled_time.entries.size(), 1u);
  EXPECT_EQ(view.labeled_time.entries[0].labels,
            (std::vector<StatLabel>{{"field_third", "defensive_third"}, {"possession_state", "opponent"}}));
}

// A view kept up frame after frame through one memo equals the view taken
// afresh at every step: values that move alone, a new set, sets that merge,
// and equal texts held elsewhere (the layout is then worked out again).
TEST(ZoneTeamViews, AViewKeptThroughItsMemoEqualsAFreshView) {
  for (const bool team_zero : {true, false}) {
    PossessionStats source;
    PossessionTeamView view;
    RelabelMemo memo;
    const auto check = [&](const char* step) {
      possession_team_view_into(view, source, team_zero, memo);
      EXPECT_EQ(view, possession_team_view(source, team_zero)) << step << " team_zero=" << team_zero;
    };
    labeled_float_sums_add_2(source.labeled_time, {"possession_state", "team_zero"}, {"field_half", "team_one_side"}, 1.0f);
    labeled_float_sums_add_2(source.labeled_time, {"possession_state", "team_one"}, {"field_half", "team_zero_side"}, 2.0f);
    labeled_float_sums_add_1(source.labeled_time, {"possession_state", "neutral"}, 0.5f);
    check("first");
    source.tracked_time = 3.5f;
    labeled_float_sums_add_1(source.labeled_time, {"possession_state", "neutral"}, 0.25f);
    labeled_float_sums_add_2(source.labeled_time, {"possession_state", "team_zero"}, {"field_half", "team_one_side"}, 4.0f);
    check("values move");
    check("nothing moves");
    labeled_float_sums_add_2(source.labeled_time, {"possession_state", "team_one"}, {"field_half", "neutral"}, 8.0f);
    check("a new set");
    // Already relabelled: merges with the team's own-half set of the opponent.
    labeled_float_sums_add_2(source.labeled_time, {"possession_state", "opponent"}, {"field_half", "defensive_half"},
                             16.0f);
    check("sets merge");
    EXPECT_EQ(view.labeled_time.entries.size() + 1, source.labeled_time.entries.size());
    source.labeled_time.entries.back().value += 1.0f;
    check("merged, values move");
    source.labeled_time.entries.pop_back();
    check("distinct again");
    const std::string key = "possession_state";
    const std::string value = "neutral";
    for (LabeledFloatSumEntry& entry : source.labeled_time.entries) {
      if (entry.labels.size() == 1) entry.labels[0] = {key, value};
    }
    source.labeled_time.entries.front().value = 32.0f;
    check("equal texts held elsewhere");
  }
}

TEST(AssignMapEntries, EqualsACopyAndKeepsTheValuesOfSharedKeys) {
  const trovine::PlayerId kept = trovine::PlayerId::epic("kept");
  PlayerMap<std::vector<int>> out;
  out[kept] = {1, 2, 3, 4};
  out[trovine::PlayerId::steam(7)] = {9};  // not in the source: erased
  PlayerMap<std::vector<int>> in;
  in[kept] = {5, 6};
  in[trovine::PlayerId::xbox(7)] = {8};  // new
  in[trovine::PlayerId::split_screen(1)] = {};
  const int* storage = out[kept].data();
  assign_map_entries(out, in);
  EXPECT_EQ(out, in);
  EXPECT_EQ(out[kept].data(), storage);
  assign_map_entries(out, PlayerMap<std::vector<int>>{});
  EXPECT_TRUE(out.empty());
}

TEST(StableInsertionSort, OrdersAsStableSortDoes) {
  // Pairs ordered by their first member only: equal keys keep their order.
  using Item = std::pair<int, int>;
  const auto less = [](const Item& a, const Item& b) { return a.first < b.first; };
  const std::vector<std::vector<Item>> cases = {
      {}, {{1, 0}}, {{2, 0}, {1, 1}}, {{3, 0}, {1, 1}, {3, 2}, {2, 3}, {1, 4}, {0, 5}, {3, 6}}, {{1, 0}, {1, 1}, {1, 2}}};
  for (std::vector<Item> items : cases) {
    std::vector<Item> expected = items;
    std::stable_sort(expected.begin(), expected.end(), less);
    stable_insertion_sort(items.begin(), items.end(), less);
    EXPECT_EQ(items, expected);
  }
}

}  // namespace
}  // namespace lumen_tally::labeled_rebuild_test
