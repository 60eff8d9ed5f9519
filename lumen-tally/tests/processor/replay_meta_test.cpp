// Replay metadata: seasons from header dates, the players' header stats,
// names, car bodies and the JSON object the collection run writes.

#include <gtest/gtest.h>

#include "lumen_tally/processor/replay_meta.hpp"
#include "processor_harness.hpp"
#include "replay_builder.hpp"
#include "trovine/json.hpp"

namespace lumen_tally {
namespace {

using testing::ReplayBuilder;
using trovine::PlayerId;
using trovine::Property;
using trovine::PropertyList;
namespace prop = trovine::prop;

// Checks how a header date maps to a season near the season starts. In the rows without an offset
// the clock time is five hours behind UTC, so 12-30 becomes 17:30 UTC. An explicit offset is
// subtracted instead: 17:30+02:00 is 15:30 UTC and still legacy 12, while 17:30-02:00 is 19:30 UTC
// and already free-to-play 1.
TEST(SeasonOfDateText, TakesTheMomentInUtc) {
  const Season legacy_1{SeasonEra::Legacy, 1};
  const Season legacy_12{SeasonEra::Legacy, 12};
  const Season f2p_1{SeasonEra::FreeToPlay, 1};
  const Season f2p_13{SeasonEra::FreeToPlay, 13};
  const Season f2p_14{SeasonEra::FreeToPlay, 14};
  const Season f2p_23{SeasonEra::FreeToPlay, 23};
  struct Case {
    const char* text;
    std::optional<Season> season;
  };
  // The rows come in pairs around a season start, so a wrong hour shift changes the expected
  // season. An unusable or missing time falls back to the date alone, but an unusable date gives
  // no season at all.
  const Case cases[] = {
      {"2024-03-06 12-30-00", f2p_14},         // 17:30 UTC
      {"2024-03-06 11-30-00", f2p_13},         // 16:30 UTC
      {"2020-09-23T17:30:00+02:00", legacy_12},  // 15:30 UTC
      {"2020-09-23T17:30:00-02:00", f2p_1},      // 19:30 UTC
      {"2020-09-23T01:30:00+02:00", legacy_12},  // the day before, 23:30 UTC
      {"2023-12-31 21-00-00", f2p_13},         // day 32 of month 12, 02:00
      {"2016-02-10 xx-yy", legacy_1},          // unusable time: the date alone decides
      {"2016-02-10T17", legacy_1},             // time part too short
      {"2016-02-10 11-00-00", legacy_1},       // 16:00 UTC, before the first season: the date decides
      {"2016-02-09", std::nullopt},
      {"2016-13-10 10-00-00", std::nullopt},   // month out of range
      {"2030-01-01 00-00-00", f2p_23},         // the last season has no end
      {"yesterday", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(season_of_date_text(c.text), c.season);
  }
}

// Both Str and Name values are read, and the key's case is ignored. In the last check the Int
// under "Date" gives no season, and the usable text in the later property does not replace it.
TEST(SeasonOfHeaders, ReadsTheFirstDatePropertyOfAnyCase) {
  const Season f2p_14{SeasonEra::FreeToPlay, 14};
  EXPECT_EQ(season_of_headers({Property{"date", prop::Str{"2024-03-06 12-30-00"}}}), f2p_14);
  EXPECT_EQ(season_of_headers({Property{"RECORDDATE", prop::Name{"2024-03-06 12-30-00"}}}), f2p_14);
  EXPECT_EQ(season_of_headers({}), std::nullopt);
  EXPECT_EQ(season_of_headers({Property{"Date", prop::Int{2024}}, Property{"ReplayDate", prop::Str{"2024-03-06 12-30-00"}}}),
            std::nullopt);
}

// Builds one PlayerStats entry. The online id is passed as a whole property so that a test can
// also give it the wrong type, as the Str "76" below.
PropertyList entry(std::string platform, trovine::HeaderProperty online_id, std::string name) {
  return {Property{"Name", prop::Str{std::move(name)}},
          Property{"Platform", prop::Byte{"OnlinePlatform", std::move(platform)}},
          Property{"OnlineID", std::move(online_id)}, Property{"Goals", prop::Int{2}}};
}

// Steam and Switch ids need the platform and the QWord id to agree. The Epic entries all hold id
// 0, so the player's name decides there, compared exactly and with case. The entry with the text
// id stands first, so accepting text would return it before the right one.
TEST(MatchPlayerStats, MatchesByPlatformAndId) {
  const std::vector<PropertyList> stats = {
      entry("OnlinePlatform_Steam", prop::Str{"76"}, "text id"),
      entry("OnlinePlatform_Steam", prop::QWord{76}, "steam"),
      entry("OnlinePlatform_Epic", prop::QWord{0}, "epic name"),
      entry("OnlinePlatform_Epic", prop::QWord{0}, ""),
      entry("OnlinePlatform_NNX", prop::QWord{55}, "switch"),
  };
  struct Case {
    PlayerId player;
    std::string_view name;
    // An empty string expects the entry whose name is empty, while nullopt expects no entry.
    std::optional<std::string> matched;  // the entry's "Name"
  };
  const Case cases[] = {
      {PlayerId::steam(76), "", "steam"},  // the Str "OnlineID" never matches
      {PlayerId::steam(77), "", std::nullopt},
      {PlayerId::xbox(76), "", std::nullopt},  // another platform
      {PlayerId::epic("abc"), "epic name", "epic name"},
      {PlayerId::epic("abc"), "", ""},
      {PlayerId::epic("abc"), "Epic Name", std::nullopt},
      {PlayerId(trovine::SwitchId{55, {}}), "", "switch"},
      {PlayerId(trovine::PsyNetId{55, {}}), "", "switch"},
      {PlayerId::split_screen(76), "steam", std::nullopt},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    const std::optional<PlayerStatsMap> found = match_player_stats(cases[i].player, cases[i].name, stats);
    // Must stop the test on a mismatch, because the expected name is dereferenced below whenever
    // an entry was found.
    ASSERT_EQ(found.has_value(), cases[i].matched.has_value());
    if (found) {
      EXPECT_EQ(found->at("Name"), trovine::HeaderProperty(prop::Str{*cases[i].matched}));
    }
  }
}

TEST(BuildReplayMeta, FillsEachPlayerFromTheLinksAndTheHeader) {
  ReplayBuilder b = ReplayBuilder::standard();
  b.header("Date", prop::Str{"2024-03-06 12-30-00"});
  // The second entry has no "Name", so the name "Two" can only come from the stream.
  b.header("PlayerStats",
           prop::Array{{entry("OnlinePlatform_Steam", prop::QWord{1}, "Stats Name"),
                        {Property{"Platform", prop::Byte{"OnlinePlatform", "OnlinePlatform_Steam"}},
                         Property{"OnlineID", prop::QWord{2}}, Property{"LoadoutBody", prop::Str{"Octane"}}}}});
  // The two sides get different bodies, so the id in the result shows which loadout was read.
  trovine::TeamLoadout loadouts;
  loadouts.blue.body = 403;
  loadouts.orange.body = 23;
  trovine::Ps4Id ps4{9, "ps name", {}};
  b.frame(0.0f, 0.0f)
      .team(10, testing::kTeam0)
      .team(11, testing::kTeam1)
      .player(20, PlayerId::steam(1), 10)  // no replicated name: the stats' "Name"
      .player(21, PlayerId::steam(2), 11, "Two")
      .update(21, names::kClientLoadouts, trovine::Box(loadouts))
      .player(22, PlayerId(ps4))  // no team, no stats: the id's name
      .update(22, names::kClientLoadouts, trovine::Box(loadouts));
  const trovine::ParsedReplay replay = b.build();
  FrameProcessor p(replay);
  // The frame has to be processed first: the metadata takes teams, names and loadouts from the
  // state it leaves.
  ASSERT_TRUE(testing::run_frames(p).has_value());

  Result<ReplayMeta> meta = build_replay_meta(p);
  ASSERT_TRUE(meta.has_value());
  EXPECT_EQ(meta->season, (Season{SeasonEra::FreeToPlay, 14}));
  EXPECT_EQ(meta->all_headers, replay.properties);
  // One player per side, since player 22 has no team and is in neither list. The sizes are
  // asserted before the first elements are taken.
  ASSERT_EQ(meta->team_zero.size(), 1u);
  ASSERT_EQ(meta->team_one.size(), 1u);
  const PlayerInfo& one = meta->team_zero[0];
  EXPECT_EQ(one.name, "Stats Name");
  EXPECT_TRUE(one.stats.has_value());
  EXPECT_EQ(one.car_body_id, std::nullopt);
  const PlayerInfo& two = meta->team_one[0];
  EXPECT_EQ(two.name, "Two");
  EXPECT_EQ(two.car_body_id, 23u);  // team 1: the orange loadout
  EXPECT_EQ(two.car_body_name, "Octane");
  EXPECT_EQ(two.car_hitbox_family, "Octane");

  // Player 22 is in no team list, so its info is built directly. The empty stats list leaves the
  // id as the only source of a name.
  const PlayerInfo unplaced = build_player_info(p, PlayerId(ps4), {});
  EXPECT_EQ(unplaced.name, "ps name");
  EXPECT_EQ(unplaced.car_body_id, 403u);  // unknown team: the blue loadout
  EXPECT_EQ(unplaced.stats, std::nullopt);
}

// Pins which absent values are written as null and which are left out: season and stats become
// null, while the car and camera keys of the bare player disappear. Headers are written as an
// array of pairs, which keeps their order, and the Steam id becomes text.
TEST(ReplayMetaToJson, WritesTheCollectionRunsKeys) {
  ReplayMeta meta;
  meta.all_headers = {Property{"TeamSize", prop::Int{3}}, Property{"Id", prop::Str{"A"}}};
  PlayerInfo bare;
  bare.remote_id = PlayerId::steam(5);
  bare.name = "bare";
  // A copy, so the two players differ only in their optional fields.
  PlayerInfo full = bare;
  full.stats = PlayerStatsMap{{"Goals", prop::Int{1}}};
  full.car_body_id = 23;
  full.car_body_name = "Octane";
  full.car_hitbox_family = "Octane";
  // The values are positional: the second is the fov, then height, angle and distance, and the
  // last is the swivel speed. All are exact in binary, so the expected text needs no rounding
  // digits.
  full.camera_settings = PlayerCameraSettings{0.5f, 110.0f, 100.0f, -3.0f, 270.0f, 0.5f, 4.0f};
  meta.team_zero = {bare};
  meta.team_one = {full};
  meta.game_type.header_match_type = "Online";

  const trovine::Json json = replay_meta_to_json(meta);
  // The whole text is compared, so key order counts too: object keys come out alphabetically, with
  // team_one before team_zero.
  EXPECT_EQ(json.dump(),
            R"({"all_headers":[["TeamSize",3],["Id","A"]],)"
            R"("game_type":{"game_type":"Unknown","header_match_type":"Online","match_type_class":null,"playlist_id":null},)"
            R"("season":null,)"
            R"("team_one":[{"camera_settings":{"angle":-3.0,"distance":270.0,"fov":110.0,"height":100.0,)"
            R"("stiffness":0.5,"swivel_speed":4.0,"transition_speed":0.5},"car_body_id":23,"car_body_name":"Octane",)"
            R"("car_hitbox_family":"Octane","name":"bare","remote_id":{"Steam":"5"},"stats":{"Goals":1}}],)"
            R"("team_zero":[{"name":"bare","remote_id":{"Steam":"5"},"stats":null}]})");
}

}  // namespace
}  // namespace lumen_tally
