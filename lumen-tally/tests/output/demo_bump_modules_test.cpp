// The demo and bump modules: the module records' folds of their events, and
// the module objects (member order, left-out and null members).

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include <nlohmann/json.hpp>

#include "stats/calculators/bump.hpp"
#include "stats/calculators/demo.hpp"
#include "stats/output/bump_module.hpp"
#include "stats/output/demo_module.hpp"
#include "stats/output/module_record_builders.hpp"

namespace lumen_tally {
namespace demo_bump_modules_test {

using trovine::PlayerId;
using trovine::Vector3f;

PlayerId steam(std::uint64_t id) { return trovine::pid::Steam{id}; }

// The keys come in the JSON object's sorted order, so comparing the whole list checks that no
// member is missing and none is extra.
std::vector<std::string> keys_of(const nlohmann::json& object) {
  std::vector<std::string> keys;
  for (const auto& [key, value] : object.items()) keys.push_back(key);
  return keys;
}

// Leaves the victim's team and both positions unset, for the tests that need them to fill in.
DemolitionEvent demolition(std::uint64_t attacker, std::uint64_t victim, std::optional<bool> attacker_team) {
  DemolitionEvent e;
  e.time = 12.5f;
  e.frame = 375;
  e.attacker = steam(attacker);
  e.victim = steam(victim);
  e.attacker_is_team_0 = attacker_team;
  return e;
}

BumpEvent bump(std::uint64_t initiator, std::uint64_t victim, bool initiator_team_zero, bool team_bump,
               float strength) {
  BumpEvent e;
  e.initiator = steam(initiator);
  e.victim = steam(victim);
  e.frame = 40;
  e.time = 1.25f;
  e.strength = strength;
  e.initiator_is_team_0 = initiator_team_zero;
  // The victim's team follows from the other two flags, so that an event never contradicts itself:
  // initiator on team zero with team_bump gives a victim on team zero, without it one on team one.
  e.victim_is_team_0 = team_bump ? initiator_team_zero : !initiator_team_zero;
  e.is_team_bump = team_bump;
  return e;
}

TEST(DemoGroup, CountsAttackerVictimAndKnownTeamsOnly) {
  DemoGroup group;
  demo_group_add_event(group, demolition(1, 2, true));
  demo_group_add_event(group, demolition(2, 1, false));
  demo_group_add_event(group, demolition(1, 3, std::nullopt));  // attacker's team unknown
  EXPECT_EQ(group.players.at(steam(1)).demos_inflicted, 2u);
  EXPECT_EQ(group.players.at(steam(1)).demos_taken, 1u);
  EXPECT_EQ(group.players.at(steam(3)).demos_taken, 1u);
  EXPECT_EQ(group.players.at(steam(3)).demos_inflicted, 0u);
  // Player 1 has two demos but team zero only one, as the third event does not say which team its
  // attacker was on. It still counts for both players.
  EXPECT_EQ(group.team_zero.demos_inflicted, 1u);
  EXPECT_EQ(group.team_one.demos_inflicted, 1u);
}

TEST(BumpGroup, CountsInitiatorVictimTeamBumpsAndStrength) {
  BumpGroup group;
  // Player 1 hits with 800 and then 1200, which gives a sum of 2000 and a maximum and last
  // strength of 1200. The third bump, in which player 1 is the victim, must leave these values
  // alone.
  bump_group_add_event(group, bump(1, 2, true, false, 800.0f));
  bump_group_add_event(group, bump(1, 3, true, true, 1200.0f));
  bump_group_add_event(group, bump(2, 1, false, false, std::numeric_limits<float>::quiet_NaN()));
  const BumpPlayerStats& one = group.players.at(steam(1));
  EXPECT_EQ(one.bumps_inflicted, 2u);
  EXPECT_EQ(one.team_bumps_inflicted, 1u);
  EXPECT_EQ(one.bumps_taken, 1u);
  EXPECT_EQ(one.last_bump_strength, 1200.0f);
  EXPECT_EQ(one.last_bump_frame, std::optional<std::uint64_t>(40));
  EXPECT_FLOAT_EQ(one.max_bump_strength, 1200.0f);
  EXPECT_FLOAT_EQ(one.cumulative_bump_strength, 2000.0f);
  const BumpPlayerStats& three = group.players.at(steam(3));
  EXPECT_EQ(three.team_bumps_taken, 1u);
  EXPECT_FALSE(three.last_bump_time.has_value());  // a victim's recency is untouched
  // A NaN strength keeps the maximum.
  EXPECT_FLOAT_EQ(group.players.at(steam(2)).max_bump_strength, 0.0f);
  // Teams count the initiator's side only. The bump between players 1 and 3 adds to both of team
  // zero's counters, since a team bump is also a bump.
  EXPECT_EQ(group.team_zero.bumps_inflicted, 2u);
  EXPECT_EQ(group.team_zero.team_bumps_inflicted, 1u);
  EXPECT_EQ(group.team_one.bumps_inflicted, 1u);
}

TEST(DemoModuleJson, MembersAndLeftOutFields) {
  DemoGroup group;
  std::vector<DemolitionEvent> events = {demolition(1, 2, std::nullopt), demolition(2, 1, false)};
  // The first event knows the victim's team but not the attacker's, the second the reverse, so
  // each team member is seen both written and left out. Unset positions are left out too.
  events[0].victim_is_team_0 = true;
  events[1].attacker_position = Vector3f{1, 2, 3};
  events[1].victim_position = Vector3f{4, 5, 6};
  for (const DemolitionEvent& e : events) demo_group_add_event(group, e);
  const Result<Json> module = demo_module_json(group, events);
  ASSERT_TRUE(module);
  EXPECT_EQ(keys_of(*module), (std::vector<std::string>{"demolitions", "player_stats", "team_one", "team_zero"}));
  const Json& first = (*module)["demolitions"][0];
  EXPECT_EQ(keys_of(first), (std::vector<std::string>{"attacker", "frame", "time", "victim", "victim_is_team_0"}));
  const Json& second = (*module)["demolitions"][1];
  EXPECT_EQ(second["attacker_position"], Json::parse("[1.0, 2.0, 3.0]"));
  EXPECT_EQ(second["attacker_is_team_0"], false);
  // Only the second event's attacker has a known team, so the first adds to neither side. Both
  // players still get an entry, each being attacker once and victim once.
  EXPECT_EQ((*module)["team_one"]["demos_inflicted"], 1);
  EXPECT_EQ((*module)["player_stats"].size(), 2u);

  // With no events the lists are still written, as empty arrays, and the team objects are there
  // with zero counts.
  const Result<Json> empty = demo_module_json(DemoGroup{}, {});
  ASSERT_TRUE(empty);
  EXPECT_TRUE((*empty)["demolitions"].is_array());
  EXPECT_TRUE((*empty)["demolitions"].empty());
  EXPECT_TRUE((*empty)["player_stats"].empty());
  EXPECT_EQ((*empty)["team_zero"]["demos_inflicted"], 0);
}

TEST(BumpModuleJson, EveryMemberWrittenAndNaNAsNull) {
  BumpGroup group;
  // The NaN strength has to pass through both the fold and the writer: the bump is still counted,
  // and its strength is written as null.
  std::vector<BumpEvent> events = {bump(1, 2, true, false, std::numeric_limits<float>::quiet_NaN())};
  events[0].initiator_position = Vector3f{0, 0, 17};
  bump_group_add_event(group, events[0]);
  const Result<Json> module = bump_module_json(group, events);
  ASSERT_TRUE(module);
  EXPECT_EQ(keys_of(*module), (std::vector<std::string>{"events", "player_stats", "team_one", "team_zero"}));
  const Json& e = (*module)["events"][0];
  EXPECT_EQ(e.size(), 14u);
  EXPECT_TRUE(e["strength"].is_null());
  EXPECT_EQ(e["initiator_position"], Json::parse("[0.0, 0.0, 17.0]"));
  // The victim's position was never set, yet it is written with three numbers. Bump events have a
  // fixed set of members, unlike demolitions, which leave out what is absent.
  EXPECT_EQ(e["victim_position"].size(), 3u);
  EXPECT_EQ(e["is_team_bump"], false);
  EXPECT_EQ((*module)["team_zero"]["bumps_inflicted"], 1);
}

}  // namespace demo_bump_modules_test
}  // namespace lumen_tally
