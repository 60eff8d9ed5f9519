// The stat-label vocabulary: exact label-set lookups, the grids' cells and
// order, and the texts of the one-byte label enumerations with their JSON
// members.

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "lumen_tally/stats/labeled_stats.hpp"
#include "lumen_tally/stats/output/stat_json.hpp"
#include "stats/output/stat_records_json.hpp"
#include "stats/stat_labels.hpp"

namespace lumen_tally::stat_labels_test {
namespace {

// "k=v,k=v" of an entry's labels.
std::string text_of(const std::vector<StatLabel>& labels) {
  // Labels are printed in the order the entry stores them, with no sorting here, so the expected
  // strings in the grid tests check label order too.
  std::string out;
  for (const StatLabel& l : labels) {
    if (!out.empty()) out += ',';
    out += std::string(l.key) + '=' + std::string(l.value);
  }
  return out;
}

TEST(StatLabels, ZoneAndPossessionTextsAreStoredForms) {
  using namespace stat_label;
  EXPECT_EQ(kFieldHalf, "field_half");
  EXPECT_EQ(kFieldHalfValues, (std::array<std::string_view, 3>{"team_zero_side", "team_one_side", "neutral"}));
  EXPECT_EQ(kFieldThird, "field_third");
  // The middle value is "neutral_third" here but plain "neutral" for halves and possession, so the
  // vocabularies cannot stand in for one another.
  EXPECT_EQ(kFieldThirdValues, (std::array<std::string_view, 3>{"team_zero_third", "team_one_third", "neutral_third"}));
  EXPECT_EQ(kPossessionState, "possession_state");
  EXPECT_EQ(kPossessionStateValues, (std::array<std::string_view, 3>{"team_zero", "team_one", "neutral"}));
  // Texts from elsewhere become labels only when they belong to the key.
  EXPECT_EQ(vocabulary_value(kFieldThirdValues, "neutral_third"), "neutral_third");
  // "neutral" belongs to the half vocabulary, not to this one. A text outside the key's vocabulary
  // gives an empty view.
  EXPECT_EQ(vocabulary_value(kFieldThirdValues, "neutral"), "");
  EXPECT_EQ(vocabulary_value(kFieldHalfValues, "neutral"), "neutral");
}

TEST(StatLabels, ExactLabelSetLookup) {
  LabeledCounts counts;
  labeled_counts_increment_2(counts, {"action", "shot"}, {"reception", "first_touch"});
  labeled_counts_increment_3(counts, {"action", "save"}, {"reception", "first_touch"}, {"extra", "x"});
  const std::vector<StatLabel> given_out_of_order = {{"reception", "first_touch"}, {"action", "shot"}};
  // The query lists reception first, while the stored set is sorted with action first; order in
  // the query must not matter.
  EXPECT_EQ(labeled_count_for_labels(counts.entries, given_out_of_order), 1u);
  // Fewer or more labels than the entry never match.
  const std::vector<StatLabel> subset = {{"action", "save"}, {"reception", "first_touch"}};
  // Both labels are in the three-label save entry, but its extra=x is not asked for, so the entry
  // does not count.
  EXPECT_EQ(labeled_count_for_labels(counts.entries, subset), 0u);
  // Five labels are more than either entry holds, so the query must give 0.
  const std::vector<StatLabel> five = {{"a", "1"}, {"b", "2"}, {"c", "3"}, {"d", "4"}, {"e", "5"}};
  EXPECT_EQ(labeled_count_for_labels(counts.entries, five), 0u);

  LabeledFloatSums sums;
  labeled_float_sums_add_2(sums, {"speed_band", "boost"}, {"height_band", "ground"}, 1.5f);
  labeled_float_sums_add(sums, {{"speed_band", "slow"}, {"height_band", "ground"}, {"x", "y"}}, 2.0f);
  // The pair is given the other way round from the call that added it, and the sum is still found.
  EXPECT_EQ(labeled_float_sum_for_label_pair(sums.entries, {"height_band", "ground"}, {"speed_band", "boost"}), 1.5f);
  // The entry with slow and ground also has x=y. A pair lookup needs a set of exactly two labels,
  // so the 2.0 is not returned.
  EXPECT_EQ(labeled_float_sum_for_label_pair(sums.entries, {"speed_band", "slow"}, {"height_band", "ground"}), 0.0f);
}

TEST(StatLabels, TouchGridHasEveryCellInEntryOrder) {
  LabeledCounts old;
  // Three increments of one cell that is on the grid. They are the only counts of this input that
  // may survive into it.
  for (int i = 0; i < 3; ++i) {
    labeled_counts_increment(old, {{"kind", "control"}, {"surface", "wall"}, {"height_band", "ground"},
                                   {"dodge_state", "dodge"}});
  }
  // Off the grid: three of the four labels, a fifth label, a value outside
  // the vocabulary.
  labeled_counts_increment_3(old, {"kind", "control"}, {"surface", "wall"}, {"height_band", "ground"});
  labeled_counts_increment(old, {{"kind", "control"}, {"surface", "wall"}, {"height_band", "ground"},
                                 {"dodge_state", "dodge"}, {"role", "first_man"}});
  labeled_counts_increment(old, {{"kind", "control"}, {"surface", "ceiling"}, {"height_band", "ground"},
                                 {"dodge_state", "dodge"}});

  const LabeledCounts grid = touch_label_grid(old);
  // 2 dodge states x 3 height bands x 3 kinds x 3 surfaces = 54 cells.
  ASSERT_EQ(grid.entries.size(), 54u);
  EXPECT_EQ(text_of(grid.entries[0].labels), "dodge_state=dodge,height_band=ground,kind=control,surface=air");
  // The labels sort by key, so surface, the last key, changes fastest: a step in surface moves 1
  // place, in kind 3, in height band 9 and in dodge state 27. Index 53 is 27 + 2 x 9 + 2 x 3 + 2.
  // Values follow text order, which puts high_air between ground and low_air.
  EXPECT_EQ(text_of(grid.entries[1].labels), "dodge_state=dodge,height_band=ground,kind=control,surface=ground");
  EXPECT_EQ(text_of(grid.entries[3].labels), "dodge_state=dodge,height_band=ground,kind=hard_hit,surface=air");
  EXPECT_EQ(text_of(grid.entries[9].labels), "dodge_state=dodge,height_band=high_air,kind=control,surface=air");
  EXPECT_EQ(text_of(grid.entries[27].labels), "dodge_state=no_dodge,height_band=ground,kind=control,surface=air");
  EXPECT_EQ(text_of(grid.entries[53].labels),
            "dodge_state=no_dodge,height_band=low_air,kind=medium_hit,surface=wall");
  std::uint32_t total = 0;
  for (const LabeledCountEntry& e : grid.entries) total += e.count;
  EXPECT_EQ(grid.entries[2].count, 3u);  // dodge, ground, control, wall
  // Six increments went in. The three off the grid are dropped and not folded into a near cell, so
  // the total equals the single filled cell.
  EXPECT_EQ(total, 3u);
  for (std::size_t i = 1; i < grid.entries.size(); ++i) {
    // Strictly less between neighbours rules out a repeated cell as well as a misplaced one.
    EXPECT_TRUE(stat_label_list_less(grid.entries[i - 1].labels, grid.entries[i].labels)) << i;
  }

  // Without any counts the grid still has all its cells, each at zero.
  const LabeledCounts empty_grid = touch_label_grid(LabeledCounts{});
  ASSERT_EQ(empty_grid.entries.size(), 54u);
  for (const LabeledCountEntry& e : empty_grid.entries) EXPECT_EQ(e.count, 0u);
}

TEST(StatLabels, ActionAndPossessionGridsInEntryOrder) {
  // One input holds both action and possession sets. Each grid must pick out its own key pair and
  // ignore the other.
  LabeledCounts old;
  labeled_counts_increment_2(old, {"reception", "first_touch"}, {"action", "shot"});
  labeled_counts_increment_2(old, {"possession", "advance"}, {"reception", "continuation"});
  labeled_counts_increment_2(old, {"possession", "advance"}, {"reception", "continuation"});

  const LabeledCounts actions = action_label_grid(old);
  std::vector<std::string> texts;
  for (const LabeledCountEntry& e : actions.entries) texts.push_back(text_of(e.labels));
  EXPECT_EQ(texts, (std::vector<std::string>{
                       "action=boom,reception=continuation", "action=boom,reception=first_touch",
                       "action=clear,reception=continuation", "action=clear,reception=first_touch",
                       "action=pass,reception=continuation", "action=pass,reception=first_touch",
                       "action=save,reception=continuation", "action=save,reception=first_touch",
                       "action=shot,reception=continuation", "action=shot,reception=first_touch"}));
  // Five actions with two receptions each: shot is the fifth action and first_touch the second
  // reception, so the cell is 4 x 2 + 1 = 9.
  EXPECT_EQ(actions.entries[9].count, 1u);

  const LabeledCounts possession = possession_label_grid(old);
  // The vector is used again; without the clear, the ten action texts would stand in front of the
  // possession ones.
  texts.clear();
  for (const LabeledCountEntry& e : possession.entries) texts.push_back(text_of(e.labels));
  EXPECT_EQ(texts, (std::vector<std::string>{
                       "possession=advance,reception=continuation", "possession=advance,reception=first_touch",
                       "possession=control,reception=continuation", "possession=control,reception=first_touch"}));
  // Both advance and continuation increments land in the first cell.
  EXPECT_EQ(possession.entries[0].count, 2u);
}

TEST(StatLabels, SpeedHeightGrid) {
  LabeledFloatSums sums;
  labeled_float_sums_add_2(sums, {"speed_band", "supersonic"}, {"height_band", "high_air"}, 4.0f);
  labeled_float_sums_add_2(sums, {"speed_band", "slow"}, {"height_band", "ground"}, 1.0f);

  // One band's row in the order asked for, each cell's labels in label order.
  const std::vector<LabeledFloatSumEntry> row =
      speed_height_band_cells(HeightBand::Ground, stat_label::kSpeedBandValues, sums);
  // The row holds the ground band alone, so the 4.0 stored under high_air has no cell here. Cells
  // follow the order of kSpeedBandValues, with slow first.
  ASSERT_EQ(row.size(), 3u);
  EXPECT_EQ(text_of(row[0].labels), "height_band=ground,speed_band=slow");
  EXPECT_EQ(row[0].value, 1.0f);
  EXPECT_EQ(text_of(row[2].labels), "height_band=ground,speed_band=supersonic");

  // The full grid is sorted by text instead, so boost comes before slow. The same ground and slow
  // sum of 1.0 that was at index 0 of the row is at index 1 here.
  const LabeledFloatSums grid = speed_height_grid(sums);
  std::vector<std::string> texts;
  for (const LabeledFloatSumEntry& e : grid.entries) texts.push_back(text_of(e.labels));
  EXPECT_EQ(texts, (std::vector<std::string>{
                       "height_band=ground,speed_band=boost", "height_band=ground,speed_band=slow",
                       "height_band=ground,speed_band=supersonic", "height_band=high_air,speed_band=boost",
                       "height_band=high_air,speed_band=slow", "height_band=high_air,speed_band=supersonic",
                       "height_band=low_air,speed_band=boost", "height_band=low_air,speed_band=slow",
                       "height_band=low_air,speed_band=supersonic"}));
  EXPECT_EQ(grid.entries[1].value, 1.0f);
  // high_air is the second band and supersonic the third speed, so the cell is 1 x 3 + 2 = 5.
  EXPECT_EQ(grid.entries[5].value, 4.0f);
}

TEST(StatLabels, EnumerationTextsAndTheirMembers) {
  struct Case {
    // The writers in the table share this signature and take the raw byte, which lets a row pass a
    // value that names no variant and expect "unknown".
    void (*write)(Json&, std::uint8_t);
    std::uint8_t stored;
    const char* member;
    const char* text;
  };
  // A byte has meaning only together with its writer: 0 is "offensive" for a pad zone but
  // "defensive" for a field third, and 2 is the reverse. A new row must take its byte from that
  // writer's own enumeration.
  const Case cases[] = {
      {write_pickup_field_half_field, 0, "field_half", "own"},
      {write_pickup_field_half_field, 1, "field_half", "opponent"},
      {write_pickup_activity_field, 1, "activity", "inactive"},
      {write_pickup_detection_field, 1, "detection", "inferred_only"},
      {write_pickup_detection_field, 2, "detection", "reported_only"},
      {write_pickup_pad_zone_field, 0, "pad_zone", "offensive"},
      {write_pickup_pad_zone_field, 2, "pad_zone", "defensive"},
      {write_player_activity_state_field, 1, "state", "demolished"},
      {write_field_third_state_field, 0, "state", "defensive"},
      {write_field_third_state_field, 2, "state", "offensive"},
      {write_field_half_state_field, 1, "state", "offensive"},
      {write_ball_depth_state_field, 1, "state", "level_with_ball"},
      {write_depth_role_state_field, 0, "state", "no_teammates"},
      {write_depth_role_state_field, 3, "state", "mid"},
      {write_depth_role_state_field, 4, "state", "other"},
      // A byte that names no variant.
      {write_depth_role_state_field, 5, "state", "unknown"},
      {write_field_half_state_field, 2, "state", "unknown"},
      {write_pickup_pad_zone_field, 255, "pad_zone", "unknown"},
  };
  for (const Case& c : cases) {
    // to_string promotes the byte to int, so the trace shows a number; streaming the uint8_t would
    // print a character.
    SCOPED_TRACE(std::string(c.member) + " " + std::to_string(c.stored));
    Json event = Json::object();
    // The member is filled beforehand to show that the writer replaces it. Comparing the whole
    // object afterwards also shows that no other key was added.
    event[c.member] = "replaced";
    c.write(event, c.stored);
    EXPECT_EQ(event, Json::object({{c.member, c.text}}));
  }

  Json shadow = Json::object();
  // This writer takes no stored value, since it has a single text to give.
  write_shadow_defense_state_field(shadow);
  EXPECT_EQ(shadow.dump(), R"({"state":"shadowing"})");
  Json proximity = Json::object();
  // Here the state is an object of three flags, not a text, and a false flag is written out and
  // not dropped.
  write_ball_proximity_state_field(proximity, false, false, false);
  EXPECT_EQ(proximity.dump(),
            R"({"state":{"closest_to_ball_absolute":false,"closest_to_ball_team":false,"farthest_from_ball":false}})");
}

}  // namespace
}  // namespace lumen_tally::stat_labels_test
