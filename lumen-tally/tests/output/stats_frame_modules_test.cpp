// The team-form frame builders over hand-built records: the three members
// even without players, players in player order, and the movement frame's
// speed-height grid rebuilt per player while the team records stay as stored.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "stats/frames/module_frames.hpp"
#include "lumen_tally/stats/output/player_entries.hpp"
#include "lumen_tally/stats/output/touch_module.hpp"
#include "lumen_tally/stats/output/stat_json.hpp"
#include "stats/stat_labels.hpp"

namespace lumen_tally {
namespace {

trovine::PlayerId mf_steam(std::uint64_t id) { return trovine::pid::Steam{id}; }

TEST(StatsFrameModules, TeamFormHasBothTeamsAndPlayersInPlayerOrder) {
  // The first team argument is team zero and the second team one. The dumped text lists team_one
  // first because the keys are sorted, so swapped arguments would show as swapped counts.
  Result<Json> empty = demo_frame_stats_json({}, DemoTeamStats{3}, DemoTeamStats{1});
  ASSERT_TRUE(empty.has_value());
  EXPECT_EQ(empty->dump(),
            R"({"player_stats":[],"team_one":{"demos_inflicted":1},"team_zero":{"demos_inflicted":3}})");

  // The second field is demos_taken: player 10 has 5 of them. That player must come first, since
  // "Steam(10)" sorts before "Steam(9)" as text although 9 is the smaller number.
  PlayerMap<DemoPlayerStats> players{{mf_steam(9), DemoPlayerStats{1, 0}}, {mf_steam(10), DemoPlayerStats{2, 5}}};
  Result<Json> frame = demo_frame_stats_json(sorted_player_entries(players), DemoTeamStats{}, DemoTeamStats{});
  ASSERT_TRUE(frame.has_value());
  ASSERT_EQ(frame->size(), 3u);
  const Json& list = (*frame)["player_stats"];
  // The size must be settled before list[0] and list[1] are read.
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]["player_id"], player_id_json(mf_steam(10)));
  EXPECT_EQ(list[0]["stats"]["demos_taken"], 5);
  EXPECT_EQ(list[1]["player_id"], player_id_json(mf_steam(9)));
}

TEST(StatsFrameModules, MovementPlayersGetTheFullGridAndTeamsStayAsStored) {
  PlayerMap<MovementStats> players;
  // This player shows that the grid does not depend on stored labels: all nine cells must still
  // appear, each with the value 0.
  MovementStats lone;  // no labelled time at all
  lone.tracked_time = 0.1f;
  players[mf_steam(1)] = lone;
  MovementStats labelled;
  labeled_float_sums_add_2(labelled.labeled_tracked_time, {stat_label::kHeightBand, "low_air"},
                           {stat_label::kSpeedBand, "supersonic"}, 4.5f);
  // Three labels overlap the (ground, slow) cell but never match it.
  labeled_float_sums_add(labelled.labeled_tracked_time,
                         {{stat_label::kHeightBand, "ground"}, {"side", "left"}, {stat_label::kSpeedBand, "slow"}}, 9.0f);
  players[mf_steam(2)] = labelled;
  // The copy is taken before the entries are collected and compared afterwards, to prove that
  // filling in the grid works on the entries and leaves the caller's records unchanged.
  const PlayerMap<MovementStats> before = players;

  // The team holds a single labelled sum, for ground and boost. The players' grid would turn it
  // into nine entries, so the count of one further down tells the two treatments apart.
  MovementStats team;
  labeled_float_sums_add_2(team.labeled_tracked_time, {stat_label::kHeightBand, "ground"},
                           {stat_label::kSpeedBand, "boost"}, 1.0f);
  const std::vector<MovementFrameEntry> entries = collect_movement_frame_entries(players);
  EXPECT_EQ(players, before);
  Result<Json> frame = movement_frame_stats_json(entries, team, MovementStats{});
  ASSERT_TRUE(frame.has_value());
  ASSERT_EQ((*frame)["player_stats"].size(), 2u);

  // Three height bands times three speed bands make nine cells, ordered by height band and then by
  // speed band, each in byte order of its text.
  const std::vector<std::string> want_cells{"ground/boost",   "ground/slow",   "ground/supersonic",
                                            "high_air/boost", "high_air/slow", "high_air/supersonic",
                                            "low_air/boost",  "low_air/slow",  "low_air/supersonic"};
  for (const Json& entry : (*frame)["player_stats"]) {
    // The player is recognised by id and not by position, so these checks do not depend on the
    // player order.
    const bool is_lone = entry["player_id"] == player_id_json(mf_steam(1));
    const Json& cells = entry["stats"]["labeled_tracked_time"]["entries"];
    ASSERT_EQ(cells.size(), 9u);
    std::vector<std::string> names;
    for (const Json& cell : cells) {
      // Each cell carries exactly two labels, height band before speed band, and the name built
      // below relies on that order.
      ASSERT_EQ(cell["labels"].size(), 2u);
      EXPECT_EQ(cell["labels"][0]["key"], "height_band");
      EXPECT_EQ(cell["labels"][1]["key"], "speed_band");
      const std::string name =
          cell["labels"][0]["value"].get<std::string>() + "/" + cell["labels"][1]["value"].get<std::string>();
      names.push_back(name);
      // Only the labelled player's low_air/supersonic cell holds 4.5. The 9.0 stored under three
      // labels must not reach ground/slow, because a cell takes a sum whose label set is the same
      // and not one that merely contains its labels.
      const double want = !is_lone && name == "low_air/supersonic" ? 4.5 : 0.0;
      EXPECT_EQ(cell["value"].get<double>(), want) << name;
    }
    EXPECT_EQ(names, want_cells);
    if (is_lone) {
      EXPECT_EQ(entry["stats"]["tracked_time"].dump(), "0.10000000149011612");
    }
  }
  // Team records are written as stored: one entry, not the grid.
  EXPECT_EQ((*frame)["team_zero"]["labeled_tracked_time"]["entries"].size(), 1u);
  // A team without labelled time has the member left out altogether, unlike the player without
  // labels, who gets nine zero cells.
  EXPECT_FALSE((*frame)["team_one"].contains("labeled_tracked_time"));
}

TEST(StatsFrameModules, MovementAndTouchFramesListPlayersInPlayerOrderWhateverTheMapOrder) {
  // Each map hashes with a seed of its own, so maps holding the same players
  // iterate them in different orders; the frames must not.
  for (int copy = 0; copy < 8; ++copy) {
    PlayerMap<MovementStats> movement;
    PlayerMap<TouchStats> touch;
    // As texts these ids order as 11, 19, 2, 31, 5, 7, which is neither the insertion order nor
    // the number order.
    for (std::uint64_t id : {7u, 31u, 2u, 19u, 11u, 5u}) {
      movement[mf_steam(id)] = MovementStats{};
      touch[mf_steam(id)] = TouchStats{};
    }
    const std::vector<MovementFrameEntry> moves = collect_movement_frame_entries(movement);
    const std::vector<TouchFrameEntry> touches = collect_touch_frame_entries(touch);
    ASSERT_EQ(moves.size(), 6u);
    // Both sizes are asserted because the loop below runs to the size of moves but indexes touches
    // as well.
    ASSERT_EQ(touches.size(), 6u);
    // Comparing neighbours with a strict less-than also fails if a player is listed twice.
    for (std::size_t i = 1; i < moves.size(); ++i) {
      EXPECT_TRUE(player_debug_text_less(moves[i - 1].player_id, moves[i].player_id));
      EXPECT_TRUE(player_debug_text_less(touches[i - 1].player_id, touches[i].player_id));
    }
  }
}

}  // namespace
}  // namespace lumen_tally
