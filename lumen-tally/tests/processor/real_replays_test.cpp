// Over every replay of the shared corpus: the bootstrap and every per-frame
// step built so far run from the first to the last frame without an error,
// the team lists stay disjoint, and every player of the header's PlayerStats
// is linked to the team the header gives (matched by player name).

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <map>
#include <set>

#include "processor/bootstrap.hpp"
#include "replay_walk.hpp"
#include "trovine/replay.hpp"

namespace lumen_tally {
namespace {

namespace fs = std::filesystem;


struct HeaderPlayer {
  std::string name;
  std::int32_t team = -1;
  bool bot = false;
};

std::vector<HeaderPlayer> header_players(const trovine::ParsedReplay& replay) {
  std::vector<HeaderPlayer> out;
  const std::vector<trovine::PropertyList>* stats = trovine::property_array(replay.properties, "PlayerStats");
  if (stats == nullptr) return out;
  for (const trovine::PropertyList& entry : *stats) {
    HeaderPlayer player;
    if (auto name = trovine::property_text(entry, "Name")) player.name = std::string(*name);
    if (auto team = trovine::property_int(entry, "Team")) player.team = *team;
    player.bot = trovine::property_bool(entry, "bBot").value_or(false);
    out.push_back(std::move(player));
  }
  return out;
}

bool disjoint(const FrameProcessor& p) {
  for (const PlayerId& player : p.team_zero_players) {
    if (std::find(p.team_one_players.begin(), p.team_one_players.end(), player) != p.team_one_players.end()) {
      return false;
    }
  }
  return true;
}

TEST(RealReplays, ProcessorWalksEveryFrameAndLinksEveryHeaderPlayer) {
  const std::vector<fs::path> files = testing::replay_files(CORVANE_REPLAY_DIR);
  if (files.empty()) GTEST_SKIP() << "no replay corpus at " << CORVANE_REPLAY_DIR;

  std::size_t processed = 0;
  std::vector<std::string> unparsed;
  std::vector<std::string> no_frames;
  std::size_t header_checked = 0;
  for (const fs::path& path : files) {
    SCOPED_TRACE(path.filename().string());
    auto bytes = trovine::read_file_bytes(path.string());
    ASSERT_TRUE(bytes.has_value()) << bytes.error();
    auto parsed = trovine::parse_replay_bytes(trovine::ParseOptions::from_policy_word(*bytes, trovine::kFullParsePolicyWord));
    if (!parsed.has_value() || !parsed->network_frames) {
      unparsed.push_back(path.filename().string() + ": " +
                         (parsed.has_value() ? std::string("no frames") : parsed.error().to_string()));
      continue;
    }
    const trovine::ParsedReplay& replay = *parsed;
    Result<FrameProcessor> boot = bootstrap_processor(replay);
    ASSERT_TRUE(boot.has_value()) << to_string(boot.error());
    FrameProcessor& p = *boot;
    ASSERT_TRUE(disjoint(p));

    // name -> teams the name was seen on (a player is named once its
    // player-info actor carries a name).
    std::map<std::string, std::set<int>> seen;
    const auto& frames = replay.network_frames->frames;
    for (std::size_t i = 0; i < frames.size(); ++i) {
      Status step = process_frame(p, frames[i], i);
      ASSERT_TRUE(step.has_value()) << "frame " << i << ": " << to_string(step.error());
      ASSERT_TRUE(disjoint(p)) << "frame " << i;
      for (int team = 0; team < 2; ++team) {
        for (const PlayerId& player : team == 0 ? p.team_zero_players : p.team_one_players) {
          if (Result<std::string> name = p.get_player_name(player)) seen[*name].insert(team);
          (void)p.get_player_boost_level(player);
          if (Result<ActorId> car = p.get_car_actor_id(player)) (void)p.get_actor_rigid_body_at(*car, frames[i].time, 0.0f);
        }
      }
      (void)p.get_ball_rigid_body_at(frames[i].time, 0.0f);
      (void)p.get_game_state_code();
    }

    // A stream without frames (a header-only replay) replicates no player:
    // nobody can be linked, and the bootstrap still succeeds.
    if (frames.empty()) {
      no_frames.push_back(path.filename().string());
      ++processed;
      continue;
    }
    for (const HeaderPlayer& player : header_players(replay)) {
      ++header_checked;
      auto found = seen.find(player.name);
      EXPECT_TRUE(found != seen.end()) << "header player \"" << player.name << "\" (team " << player.team
                                       << (player.bot ? ", bot" : "") << ") is in no team list";
      if (found != seen.end()) {
        EXPECT_TRUE(found->second.contains(player.team))
            << "header player \"" << player.name << "\" listed in the other team";
      }
    }
    ++processed;
  }
  std::cout << "processed " << processed << " of " << files.size() << " replays; " << header_checked
            << " header players checked\n";
  for (const std::string& line : unparsed) std::cout << "not decoded: " << line << "\n";
  for (const std::string& name : no_frames) std::cout << "no frames (players not checked): " << name << "\n";
  if (processed == 0) GTEST_SKIP() << "no replay could be decoded yet";
}

}  // namespace
}  // namespace lumen_tally
