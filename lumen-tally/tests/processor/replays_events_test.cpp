// The processor over the shared real replays, with the replay headers as the
// oracle: goals per team, each player's goals, shots, saves and assists, and
// the identification of the standard boost pads.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <map>
#include <set>

#include "domain/boost_pad_locations.hpp"
#include "lumen_tally/processor/events.hpp"
#include "lumen_tally/processor/replay_meta.hpp"
#include "replay_walk.hpp"
#include "trovine/replay.hpp"

namespace lumen_tally {
namespace {

namespace fs = std::filesystem;
using trovine::PlayerId;
using trovine::PropertyList;

struct Loaded {
  std::string name;  // file stem
  trovine::ParsedReplay replay;
};

// The replays of major version 868 and minor version 17 or later, decoded.
std::vector<Loaded> current_replays() {
  std::vector<Loaded> out;
  for (const fs::path& file : testing::replay_files(CORVANE_REPLAY_DIR)) {
    auto bytes = trovine::read_file_bytes(file.string());
    if (!bytes) continue;
    auto parsed =
        trovine::parse_replay_bytes(trovine::ParseOptions::from_policy_word(*bytes, trovine::kFullParsePolicyWord));
    if (!parsed || parsed->major_version != 868 || parsed->minor_version < 17) continue;
    if (!parsed->network_frames || parsed->network_frames->frames.empty()) continue;
    out.push_back(Loaded{file.stem().string(), std::move(*parsed)});
  }
  return out;
}

const std::vector<Loaded>& replays() {
  static const std::vector<Loaded> loaded = current_replays();
  return loaded;
}

std::int32_t header_int(const PropertyList& list, std::string_view key) {
  return trovine::property_int(list, key).value_or(0);
}

// Goals per team of the header. Its Team0Score and Team1Score count points;
// where its "Goals" list counts differently (a mode whose goals are worth
// several points) the list is the count of goals. A goal the recording ends
// on, before the stream shows it, comes from the list all the same.
std::pair<int, int> expected_goals(const trovine::ParsedReplay& replay) {
  int list[2] = {0, 0};
  const auto* goals = trovine::property_array(replay.properties, "Goals");
  if (goals != nullptr) {
    for (const PropertyList& goal : *goals) ++list[header_int(goal, "PlayerTeam") == 0 ? 0 : 1];
  }
  int expected[2] = {header_int(replay.properties, "Team0Score"), header_int(replay.properties, "Team1Score")};
  if (goals != nullptr && (list[0] != expected[0] || list[1] != expected[1])) {
    expected[0] = list[0];
    expected[1] = list[1];
  }
  return {expected[0], expected[1]};
}

TEST(ReplayEvents, GoalsPerTeamMatchTheHeader) {
  if (replays().empty()) GTEST_SKIP() << "no decoded replays of 868.17 or later in " << CORVANE_REPLAY_DIR;
  for (const Loaded& loaded : replays()) {
    SCOPED_TRACE(loaded.name);
    Result<FrameProcessor> p = process_replay(loaded.replay);
    ASSERT_TRUE(p.has_value()) << to_string(p.error());
    int goals[2] = {0, 0};
    for (const GoalEvent& goal : p->goal_events) ++goals[goal.scoring_team_is_team_0 ? 0 : 1];
    EXPECT_EQ(std::make_pair(goals[0], goals[1]), expected_goals(loaded.replay));
  }
}

// Where the replay itself disagrees with its header, found by reading the
// frames: the comparison is left out and the reason kept here.
struct KnownDisagreement {
  const char* replay;
  const char* player;
  const char* stat;
  const char* reason;
};
const KnownDisagreement kKnownDisagreements[] = {
    // The replicated assists counter rises to 1 and stays there; the header says 0.
    {"4bc3", "Matar", "Assists", "the header disagrees with the replicated counter"},
};

bool known_disagreement(std::string_view replay, std::string_view player, std::string_view stat) {
  return std::any_of(std::begin(kKnownDisagreements), std::end(kKnownDisagreements), [&](const auto& k) {
    return replay == k.replay && player == k.player && stat == k.stat;
  });
}

TEST(ReplayEvents, PlayerCountersMatchThePlayerStatsHeader) {
  if (replays().empty()) GTEST_SKIP() << "no decoded replays of 868.17 or later in " << CORVANE_REPLAY_DIR;
  for (const Loaded& loaded : replays()) {
    SCOPED_TRACE(loaded.name);
    Result<FrameProcessor> p = process_replay(loaded.replay);
    ASSERT_TRUE(p.has_value()) << to_string(p.error());

    // Every player the replay showed, with the name it replicated last.
    std::map<std::string, std::pair<PlayerId, std::string>> players;  // by debug text, so in a fixed order
    auto note = [&](const PlayerId& id) {
      auto& slot = players[trovine::player_id_debug(id)];
      slot.first = id;
      if (Result<std::string> name = p->get_player_name(id)) slot.second = *name;
    };
    for (const auto& [id, actor] : p->player_to_actor_id) note(id);
    for (const PlayerStatEvent& e : p->player_stat_events) note(e.player);
    for (const GoalEvent& g : p->goal_events) {
      if (g.scorer) note(*g.scorer);
    }

    const auto* stats = trovine::property_array(loaded.replay.properties, "PlayerStats");
    if (stats == nullptr) {
      // Training replays have no scoreboard; their "Goals" list names the scorers.
      std::map<std::string, int> expected, counted;
      if (const auto* goals = trovine::property_array(loaded.replay.properties, "Goals")) {
        for (const PropertyList& goal : *goals) {
          ++expected[std::string(trovine::property_text(goal, "PlayerName").value_or(""))];
        }
      }
      for (const GoalEvent& g : p->goal_events) {
        ++counted[g.scorer ? players[trovine::player_id_debug(*g.scorer)].second : std::string("(no scorer)")];
      }
      EXPECT_EQ(counted, expected);
      continue;
    }
    for (const PropertyList& entry : *stats) {
      const std::string name(trovine::property_text(entry, "Name").value_or(""));
      SCOPED_TRACE(name);
      const bool bot = trovine::property_bool(entry, "bBot").value_or(false);
      const PlayerId* player = nullptr;
      for (const auto& [key, candidate] : players) {
        // Bots have no platform id in the header: their name identifies them.
        const bool match = bot ? candidate.second == name
                               : match_player_stats(candidate.first, candidate.second, {entry}).has_value();
        if (match) player = &candidate.first;
      }
      ASSERT_NE(player, nullptr) << "no player of the stream matches the header entry";
      std::map<std::string, int> counted;
      for (const GoalEvent& g : p->goal_events) {
        if (g.scorer == *player) ++counted["Goals"];
      }
      for (const PlayerStatEvent& e : p->player_stat_events) {
        if (!(e.player == *player)) continue;
        ++counted[e.kind == PlayerStatKind::Shot ? "Shots" : e.kind == PlayerStatKind::Save ? "Saves" : "Assists"];
      }
      for (const char* stat : {"Goals", "Shots", "Saves", "Assists"}) {
        if (known_disagreement(loaded.name, name, stat)) continue;
        EXPECT_EQ(counted[stat], header_int(entry, stat)) << stat;
      }
    }
  }
}

// Full online and private matches (9000 frames or more) on arenas with the
// standard pad layout: every pad actor is identified as the pad of the table
// around its first pickup with a known car, and together they cover the
// table. Up to one pad may be missing (a pad that nobody takes in the match
// is never identified: cs_p in 4050). The DFH stadium ("Stadium_P") has two
// pad actors whose pickups both lie around big pad 9 (VehiclePickup_Boost_TA_9
// and _22), so a pad may be shared.
TEST(ReplayEvents, FullMatchesIdentifyTheStandardPads) {
  if (replays().empty()) GTEST_SKIP() << "no decoded replays of 868.17 or later in " << CORVANE_REPLAY_DIR;
  const std::string_view standard_arenas[] = {"stadium_", "eurostadium_", "cs_p", "park_", "trainstation_"};
  int checked = 0;
  for (const Loaded& loaded : replays()) {
    std::string map(trovine::property_text(loaded.replay.properties, "MapName").value_or(""));
    for (char& c : map) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const std::string match_type(trovine::property_text(loaded.replay.properties, "MatchType").value_or(""));
    const bool standard = std::any_of(std::begin(standard_arenas), std::end(standard_arenas),
                                      [&](std::string_view prefix) { return map.starts_with(prefix); });
    if (!standard || (match_type != "Online" && match_type != "Private") ||
        loaded.replay.network_frames->frames.size() < 9000) {
      continue;
    }
    SCOPED_TRACE(loaded.name);
    ++checked;
    Result<FrameProcessor> p = process_replay(loaded.replay);
    ASSERT_TRUE(p.has_value()) << to_string(p.error());
    std::map<std::string, std::size_t> by_name(p->boost_pad_indices.begin(), p->boost_pad_indices.end());
    std::string listing;
    for (const auto& [name, index] : by_name) {
      const std::vector<trovine::Vector3f>& seen = p->boost_pad_positions.at(name);
      trovine::Vector3f first = seen.empty() ? trovine::Vector3f{} : seen.front();
      listing += name + " -> " + std::to_string(index) + " (" + std::to_string(seen.size()) + " pickups, first at " +
                 std::to_string(first.x) + ", " + std::to_string(first.y) + ", " + std::to_string(first.z) + ")\n";
    }
    std::set<std::size_t> pads;
    for (const auto& [name, index] : by_name) {
      ASSERT_LT(index, boost_pad_table().size());
      pads.insert(index);
      // The pickup that identified the actor lies within the pad's radius.
      const BoostPad& pad = boost_pad_table()[index];
      const float radius = pad.size == BoostPadSize::Big ? kBigPadRadius : kSmallPadRadius;
      const std::vector<trovine::Vector3f>& seen = p->boost_pad_positions.at(name);
      ASSERT_FALSE(seen.empty()) << name;
      const trovine::Vector3f& first = seen.front();
      EXPECT_LE(std::hypot(first.x - pad.x, first.y - pad.y, first.z - pad.z), radius) << name << "\n" << listing;
    }
    EXPECT_GE(pads.size(), 33u) << listing;
  }
  EXPECT_GT(checked, 0);
}

}  // namespace
}  // namespace lumen_tally
