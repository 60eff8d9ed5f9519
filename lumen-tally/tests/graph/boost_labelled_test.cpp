// The boost module on the staged recordings whose makers say what each
// player did with boost: pads taken, pads taken on the opponents' side, and
// whether the player boosted at all.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "lumen_tally/collector/collect_stats.hpp"
#include "replay_walk.hpp"
#include "trovine/json.hpp"

namespace lumen_tally::boost_labelled_test {
namespace {

namespace fs = std::filesystem;
using trovine::Json;

// The boost statistics of the player of that name (from the replay's
// players), or null.
Json player_boost_stats(const Json& stats, const std::string& name) {
  Json id;
  for (const char* team : {"team_zero", "team_one"}) {
    for (const Json& player : stats["replay_meta"][team]) {
      if (player["name"] == name) id = player["remote_id"];
    }
  }
  for (const Json& entry : stats["modules"]["boost"]["player_stats"]) {
    if (!id.is_null() && entry["player_id"] == id) return entry["stats"];
  }
  return Json();
}

// What a recording shows of one player; an absent count was not staged.
struct Staged {
  const char* file;
  const char* player;
  std::optional<std::uint32_t> small_pads;
  std::uint32_t big_pads;
  std::uint32_t big_pads_stolen;
  bool boosts;  // whether the player boosts in play at all
};

TEST(BoostLabelled, PadsAndUseMatchWhatWasStaged) {
  const fs::path dir = fs::path(CORVANE_REPLAY_DIR) / "labelled";
  if (!fs::is_directory(dir)) GTEST_SKIP() << "no labelled recordings at " << dir.string();
  // In 3_STEALS the blue player takes no pad in play and boosts only after
  // the goals, while the orange one takes the three big pads on the blue
  // side; the pads the blue player drives over after the goals are not
  // pickups of play.
  const Staged staged[] = {
      {"3_STEALS.replay", "dtracers | calculated.gg", 0, 0, 0, false},
      {"3_STEALS.replay", "HomieSapien", std::nullopt, 3, 3, true},
      {"6_BIG_25_SMALL.replay", "dtracers | calculated.gg", 25, 6, 2, true},
  };
  for (const Staged& s : staged) {
    SCOPED_TRACE(std::string(s.file) + ", " + s.player);
    std::string why;
    const std::optional<trovine::ParsedReplay> replay = testing::decode_replay(dir / s.file, why);
    ASSERT_TRUE(replay) << why;
    const auto metrics = collect_stats(*replay);
    ASSERT_TRUE(metrics.has_value()) << metrics.error();
    const Json stats = player_boost_stats(metrics->stats, s.player);
    ASSERT_TRUE(stats.is_object());
    if (s.small_pads) {
      EXPECT_EQ(stats["small_pads_collected"], *s.small_pads);
    }
    EXPECT_EQ(stats["big_pads_collected"], s.big_pads);
    EXPECT_EQ(stats["big_pads_stolen"], s.big_pads_stolen);
    if (s.boosts) {
      EXPECT_GT(stats["amount_used"].get<double>(), 0.0);
    } else {
      EXPECT_EQ(stats["amount_used"], 0.0);
    }
  }
}

}  // namespace
}  // namespace lumen_tally::boost_labelled_test
