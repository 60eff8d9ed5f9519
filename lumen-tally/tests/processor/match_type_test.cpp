// Match type classification and its per-frame refresh.

#include <gtest/gtest.h>

#include "lumen_tally/processor/match_type.hpp"
#include "processor/updaters.hpp"
#include "processor_harness.hpp"
#include "replay_builder.hpp"

namespace lumen_tally {
namespace {

using testing::ReplayBuilder;
namespace attr = trovine::attr;
using std::nullopt;
using Text = std::optional<std::string>;

// The class name beats the header, and the header beats the playlist number. Several rows give
// conflicting inputs to show which one wins: class Public with header Ranked and playlist 13 is
// Casual, though 13 on its own is Ranked.
TEST(ClassifyGameType, ClassThenHeaderThenPlaylist) {
  struct Case {
    Text klass;
    Text header;
    std::optional<std::int32_t> playlist;
    GameType expected;
  };
  // Words in the class are matched as substrings, without regard to case. PublicRanked also
  // contains Public, so the ranked word has to win over the public one, or the first two rows
  // would come out as Casual.
  const Case cases[] = {
      {"TAGame.MatchType_PublicRanked_TA", "Private", 6, GameType::Ranked},
      {"x.PUBLICRANKED", nullopt, nullopt, GameType::Ranked},
      {"TAGame.MatchType_Public_TA", "Ranked", 13, GameType::Casual},
      {"TAGame.MatchType_Private_TA", nullopt, nullopt, GameType::Private},
      {"TAGame.MatchType_Offline_TA", nullopt, nullopt, GameType::Offline},
      {"TAGame.MatchType_Lan_TA", nullopt, nullopt, GameType::Lan},
      {"TAGame.MatchType_Tournament_TA", nullopt, nullopt, GameType::Tournament},
      // No word in the class: the header decides, as a whole lower-cased text.
      {"TAGame.MatchType_Other", "Unranked", nullopt, GameType::Casual},
      {nullopt, "LAN", nullopt, GameType::Lan},
      {nullopt, "casual", 13, GameType::Casual},
      {nullopt, "ranked ", 5, GameType::Unknown},  // trailing space: falls through to the playlist
      {nullopt, "ranked ", 13, GameType::Ranked},
      {nullopt, nullopt, 13, GameType::Ranked},
      {nullopt, nullopt, 5, GameType::Unknown},
      {nullopt, nullopt, 24, GameType::Unknown},
      {nullopt, nullopt, 23, GameType::Casual},
      {nullopt, nullopt, 34, GameType::Tournament},
      {nullopt, nullopt, 8, GameType::Offline},
      {nullopt, nullopt, -1, GameType::Unknown},
      {nullopt, nullopt, nullopt, GameType::Unknown},
  };
  for (const Case& c : cases) {
    // The rows are written class, header, playlist, but the function takes header, playlist,
    // class. Header and class have the same type, so swapping them would still compile.
    const MatchTypeInfo info = classify_game_type(c.header, c.playlist, c.klass);
    EXPECT_EQ(info.game_type, c.expected) << c.klass.value_or("-") << " / " << c.header.value_or("-") << " / "
                                          << (c.playlist ? std::to_string(*c.playlist) : "-");
    // The raw inputs come back unchanged, whichever of them decided: header "LAN" stays upper case
    // although it is compared in lower case.
    EXPECT_EQ(info.header_match_type, c.header);
    EXPECT_EQ(info.match_type_class, c.klass);
    EXPECT_EQ(info.playlist_id, c.playlist);
  }
  EXPECT_STREQ(game_type_name(GameType::Tournament), "Tournament");
  // The text looked for is the first argument: the empty text is found in "abc", while "abcd"
  // can't fit into it.
  EXPECT_TRUE(str_contains("", "abc"));
  EXPECT_FALSE(str_contains("abcd", "abc"));
}

TEST(UpdateMatchType, HeaderTextOnlyFromNameOrStr) {
  const std::pair<trovine::HeaderProperty, Text> cases[] = {
      {trovine::prop::Name{"Online"}, "Online"},
      {trovine::prop::Str{"Lan"}, "Lan"},
      {trovine::prop::Int{1}, nullopt},
  };
  for (const auto& [value, expected] : cases) {
    ReplayBuilder b = ReplayBuilder::standard();
    // Two entries share the name and the first one decides. An Int there gives no text at all; the
    // search does not go on to "second".
    b.header("MatchType", value).header("MatchType", trovine::prop::Str{"second"});
    const trovine::ParsedReplay replay = b.build();
    FrameProcessor p(replay);
    EXPECT_EQ(p.match_type_info.header_match_type, expected);
  }
}

TEST(UpdateMatchType, PlaylistAndClassPersistAcrossFrames) {
  ReplayBuilder b = ReplayBuilder::standard();
  // Puts the class name in the object table without spawning an actor, so its index can serve as a
  // reference that no live actor answers to.
  const ObjectId private_class = b.object("TAGame.MatchType_Private_TA");
  b.frame().spawn(50, "ProjectX.GRI_X").update(50, names::kGamePlaylist, attr::Int{13});
  b.frame().remove(50);
  // A class value naming no live actor but a valid object index.
  b.frame().game_event(40).update(40, names::kMatchTypeClass, testing::active_actor(private_class.value));
  // A live actor's object name wins over the index reading.
  b.frame().spawn(private_class.value, "TAGame.MatchType_Lan_TA");
  // The same number as in frame 2, but an actor with that id is live now, so it reads as Lan
  // instead of Private.
  b.frame().update(40, names::kMatchTypeClass, testing::active_actor(private_class.value));
  // A negative reference keeps the previous class.
  b.frame().update(40, names::kMatchTypeClass, testing::active_actor(-1));
  const trovine::ParsedReplay replay = b.build();
  FrameProcessor p(replay);

  // The bounds of run_frames are inclusive, so 0, 0 runs one frame.
  ASSERT_TRUE(testing::run_frames(p, 0, 0).has_value());
  EXPECT_EQ(p.match_type_info.game_type, GameType::Ranked);
  ASSERT_TRUE(testing::run_frames(p, 1, 1).has_value());
  EXPECT_EQ(p.match_type_info.playlist_id, 13);  // the actor is gone; the number stays
  ASSERT_TRUE(testing::run_frames(p, 2, 2).has_value());
  EXPECT_EQ(p.match_type_info.match_type_class, "TAGame.MatchType_Private_TA");
  // The class now outranks the remembered playlist 13, which alone gave Ranked.
  EXPECT_EQ(p.match_type_info.game_type, GameType::Private);
  ASSERT_TRUE(testing::run_frames(p, 3, 4).has_value());
  EXPECT_EQ(p.match_type_info.match_type_class, "TAGame.MatchType_Lan_TA");
  ASSERT_TRUE(testing::run_frames(p, 5, 5).has_value());
  EXPECT_EQ(p.match_type_info.match_type_class, "TAGame.MatchType_Lan_TA");
  EXPECT_EQ(p.match_type_info.game_type, GameType::Lan);
  EXPECT_EQ(p.match_type_info.playlist_id, 13);
}

TEST(UpdateMatchType, SeveralHoldersAnswerBySmallestActorId) {
  ReplayBuilder b = ReplayBuilder::standard();
  // Actor 4 is neither the first nor the last to spawn or to be updated, so an answer taken from
  // either end would fail. Its playlist 8 gives Offline.
  b.frame()
      .spawn(9, "ProjectX.GRI_X")
      .spawn(4, "ProjectX.GRI_X")
      .spawn(6, "ProjectX.GRI_X")
      .update(9, names::kGamePlaylist, attr::Int{6})
      .update(4, names::kGamePlaylist, attr::Int{8})
      .update(6, names::kGamePlaylist, attr::Int{22});
  const trovine::ParsedReplay replay = b.build();
  for (int run = 0; run < 8; ++run) {  // fresh map seeds each time
    FrameProcessor p(replay);
    ASSERT_TRUE(testing::run_frames(p).has_value());
    EXPECT_EQ(p.match_type_info.game_type, GameType::Offline);
  }
}

}  // namespace
}  // namespace lumen_tally
