/*
 * Checks how a car body is assigned to a hitbox family from an optional body id and an optional
 * name. A listed id settles the answer; otherwise the name is normalised and looked up, and no
 * match gives no family. The fixed cases pin that order and the normalisation, and a walk over
 * both tables then sends each entry back through the classifier. Adding a body to a table means
 * updating the expected sizes and the per-family counts together.
 */
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "lumen_tally/domain/hitbox.hpp"

namespace lumen_tally {
namespace {

using F = HitboxFamily;

TEST(Hitbox, BodyIdDecidesBeforeTheName) {
  EXPECT_EQ(classify_hitbox_family(23u, "Dominus"), F::Octane);
  EXPECT_EQ(classify_hitbox_family(23u, std::nullopt), F::Octane);
  // An id that is listed needs no name at all.
  EXPECT_EQ(classify_hitbox_family(12669u, std::nullopt), F::Dominus);  // last listed Dominus id
  // Id 0 and other unlisted ids fall back to the name.
  EXPECT_EQ(classify_hitbox_family(0u, "Dominus GT"), F::Dominus);
  EXPECT_EQ(classify_hitbox_family(99999u, "Merc"), F::Merc);
  EXPECT_EQ(classify_hitbox_family(0u, std::nullopt), std::nullopt);
  EXPECT_EQ(classify_hitbox_family(std::nullopt, std::nullopt), std::nullopt);
}

// Normalising keeps ASCII letters and digits, lower-cased, and drops the rest. The match is on the
// whole text, so "octanezsr2" finds nothing although "octanezsr" is known. An ampersand vanishes
// rather than becoming "and", so both spellings need their own entry.
TEST(Hitbox, NamesAreComparedAfterNormalisation) {
  struct Case {
    const char* name;
    const char* normalized;
    std::optional<F> family;
  };
  const std::vector<Case> cases = {
      {"J\xc3\xa4ger 619", "jger619", F::Hybrid},  // the non-ASCII letter is dropped
      {"Jager 619", "jager619", F::Hybrid},
      {"FAST & FURIOUS DODGE CHARGER", "fastfuriousdodgecharger", F::Dominus},
      {"Fast and Furious Dodge Charger", "fastandfuriousdodgecharger", F::Dominus},
      {"'16 Batmobile", "16batmobile", F::Plank},
      {"K.I.T.T.", "kitt", F::Dominus},
      {"  octane  zsr ", "octanezsr", F::Octane},
      {"Octane ZSR 2", "octanezsr2", std::nullopt},
      {"&&& -- !!", "", std::nullopt},
      {"", "", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(normalize_car_body_name(c.name), c.normalized);
    EXPECT_EQ(classify_hitbox_family(std::nullopt, c.name), c.family);
  }
}

TEST(Hitbox, TablesHaveTheirSizesAndEveryEntryMapsToItsOwnFamily) {
  const auto ids = hitbox_body_ids();
  const auto names = hitbox_body_names();
  EXPECT_EQ(ids.size(), 216u);
  EXPECT_EQ(names.size(), 248u);

  std::map<F, int> id_counts;
  std::set<std::uint32_t> seen;
  for (const auto& e : ids) {
    ++id_counts[e.family];
    // Insertion fails on a repeated id, which would otherwise be counted twice.
    EXPECT_TRUE(seen.insert(e.body_id).second) << "duplicate id " << e.body_id;
    EXPECT_EQ(classify_hitbox_family(e.body_id, std::nullopt), e.family) << e.body_id;
  }
  // The counts add up to the table size, 216 here and 248 for names, so an entry moved to another
  // family shows up even when the size is unchanged.
  EXPECT_EQ(id_counts, (std::map<F, int>{{F::Breakout, 34}, {F::Dominus, 81}, {F::Hybrid, 25},
                                         {F::Merc, 13}, {F::Octane, 51}, {F::Plank, 12}}));

  std::map<F, int> name_counts;
  for (const auto& e : names) {
    ++name_counts[e.family];
    // Names have no duplicate check, but the same name listed under two families would fail here
    // for one of them.
    EXPECT_EQ(classify_hitbox_family(std::nullopt, e.name), e.family) << e.name;
  }
  EXPECT_EQ(name_counts, (std::map<F, int>{{F::Breakout, 36}, {F::Dominus, 97}, {F::Hybrid, 31},
                                           {F::Merc, 13}, {F::Octane, 57}, {F::Plank, 14}}));
}

TEST(Hitbox, FamilyTextsAreTheVariantNames) {
  const std::vector<std::pair<F, std::string>> expected = {{F::Breakout, "Breakout"}, {F::Dominus, "Dominus"},
                                                           {F::Hybrid, "Hybrid"},     {F::Merc, "Merc"},
                                                           {F::Octane, "Octane"},     {F::Plank, "Plank"}};
  for (std::size_t i = 0; i < expected.size(); ++i) {
    // The list position must equal the enumerator's value, 0 for Breakout to 5 for Plank, so
    // reordering the enum breaks this test.
    EXPECT_EQ(static_cast<std::size_t>(expected[i].first), i);
    EXPECT_EQ(hitbox_family_name(expected[i].first), expected[i].second);
  }
}

}  // namespace
}  // namespace lumen_tally
