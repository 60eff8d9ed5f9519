// The stat record writers that follow the records' descriptions: a member of
// every kind, key order, labelled lists left out when empty, nulls for absent
// values, and the player_stats arrays.

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "lumen_tally/stats/nodes/zone_possession_records.hpp"
#include "lumen_tally/stats/output/module_records.hpp"
#include "lumen_tally/stats/output/player_entries.hpp"
#include "lumen_tally/stats/output/record_json.hpp"
#include "lumen_tally/stats/output/stat_json.hpp"
#include "stats/output/stat_records_json.hpp"
#include "lumen_tally/stats/records/rotation_role.hpp"

namespace lumen_tally {
namespace module_records_json_test {

// Builds stat records by hand, turns them into JSON and compares the text or single members with
// fixed expectations. Three small structs serve the generic part: two get descriptions through
// LT_RECORD, which name the members to write, and the third only has its members counted at
// compile time. The later tests put real records under a key of an existing object, or turn player
// maps into sorted entries and write those as an array. Expected texts list their keys
// alphabetically, whatever order the description or the calls used.
struct Part {
  float x = 0.0f;
};

// One member of each kind a description can hold.
struct EveryKind {
  std::uint32_t count = 0;
  std::int32_t score = 0;
  std::uint64_t frame = 0;
  float time = 0.0f;
  bool flag = false;
  std::optional<float> last_time;
  std::optional<std::uint64_t> last_frame;
  LabeledCounts counts;
  LabeledFloatSums sums;
  // Value-initialised to the enumerator with value zero, which the first test expects to be
  // written as "unknown".
  RotationRole role{};
  Part part;
};

// The member count that every description is checked against sees through
// optional values, labelled lists, enumerations and nested records.
struct Undescribed {
  std::optional<float> a;
  LabeledCounts b;
  RotationRole c{};
  Part d;
  std::uint32_t e = 0;
};
// Checked at compile time. The nested Part counts as one member, not by its own fields, and so
// does each optional, list and enumeration: a to e give 5.
static_assert(record_member_count<Undescribed> == 5);

}  // namespace module_records_json_test

// The descriptions stand in lumen_tally itself, between the two halves of the test namespace,
// which is why the type names are qualified.
LT_RECORD(module_records_json_test::Part, LT_FIELD(x))
LT_RECORD(module_records_json_test::EveryKind,
          LT_FIELD(count),
          LT_FIELD(score),
          LT_FIELD(frame),
          LT_FIELD(time),
          LT_FIELD(flag),
          LT_FIELD(last_time),
          LT_FIELD(last_frame),
          LT_FIELD(counts),
          LT_FIELD(sums),
          LT_FIELD(role),
          LT_FIELD(part))

namespace module_records_json_test {
namespace {

trovine::PlayerId steam(std::uint64_t id) { return trovine::PlayerId(trovine::pid::Steam{id}); }
trovine::PlayerId epic(std::string id) { return trovine::PlayerId(trovine::pid::Epic{std::move(id)}); }

// Keeps the object's own iteration order, so comparing with a list of names checks the order of
// the keys as well as their presence.
std::vector<std::string> keys_of(const Json& object) {
  std::vector<std::string> keys;
  for (auto it = object.begin(); it != object.end(); ++it) keys.push_back(it.key());
  return keys;
}

TEST(ModuleRecordsJson, EachKindOfMemberByItsRule) {
  EveryKind record;
  // Of the 11 described members 9 appear: the empty counts and sums leave no key at all, while the
  // two absent optionals keep theirs with a null.
  EXPECT_EQ(record_json(record).dump(),
            R"({"count":0,"flag":false,"frame":0,"last_frame":null,"last_time":null,"part":{"x":0.0},)"
            R"("role":"unknown","score":0,"time":0.0})");

  // The largest 32-bit unsigned value; passed through a signed 32-bit integer it would come out as
  // -1.
  record.count = 4294967295u;
  record.score = -2;
  // 2 to the 40th, 1099511627776, does not fit in 32 bits, so a narrowed frame number would show
  // up in the text.
  record.frame = std::uint64_t{1} << 40;
  // JSON has no number for infinity or NaN, so the expected text has null here and for the NaN
  // inside the nested part.
  record.time = std::numeric_limits<float>::infinity();
  record.flag = true;
  // A float widened to double keeps its exact value, so the text reads 0.10000000149011612 and not
  // 0.1.
  record.last_time = 0.1f;
  record.last_frame = 7;
  labeled_counts_increment_1(record.counts, {"kind", "a"});
  labeled_float_sums_add_2(record.sums, {"band", "b"}, {"kind", "a"}, 1.5f);
  record.role = RotationRole::FirstMan;
  record.part.x = std::numeric_limits<float>::quiet_NaN();
  EXPECT_EQ(record_json(record).dump(),
            R"({"count":4294967295,"counts":{"entries":[{"count":1,"labels":[{"key":"kind","value":"a"}]}]},)"
            R"("flag":true,"frame":1099511627776,"last_frame":7,"last_time":0.10000000149011612,"part":{"x":null},)"
            R"("role":"first_man","score":-2,)"
            R"("sums":{"entries":[{"labels":[{"key":"band","value":"b"},{"key":"kind","value":"a"}],"value":1.5}]},)"
            R"("time":null})");
}

TEST(ModuleRecordsJson, ControlledPlayComesOutInKeyOrder) {
  // The braces fill the members in declaration order: 4.5 is total_time and 2.0 is longest_time,
  // the reverse of their order in the text.
  ControlledPlayStats s{3, 4.5f, 2.0f, 7, 0.1f};
  Json team = Json::object();
  write_record_field(team, "team_zero", s);
  EXPECT_EQ(team.dump(),
            R"({"team_zero":{"count":3,"longest_time":2.0,"total_advance_distance":0.10000000149011612,)"
            R"("total_time":4.5,"touch_count":7}})");
  // A NaN total is null and nothing else changes; the member is replaced.
  s.total_time = std::numeric_limits<float>::quiet_NaN();
  write_record_field(team, "team_zero", s);
  EXPECT_TRUE(team["team_zero"]["total_time"].is_null());
  EXPECT_EQ(team["team_zero"]["count"], 3);
  EXPECT_EQ(team.size(), 1u);
}

TEST(ModuleRecordsJson, LabelledListsAreLeftOutWhenEmpty) {
  AirDribbleStats dribble;
  Json o = Json::object();
  write_record_field(o, "stats", dribble);
  // 14 keys without the list and 15 once it holds an entry, so the list is the only key that comes
  // and goes.
  EXPECT_EQ(o["stats"].size(), 14u);
  EXPECT_FALSE(o["stats"].contains("labeled_event_counts"));
  labeled_counts_increment_1(dribble.labeled_event_counts, {"origin", "ground"});
  write_record_field(o, "stats", dribble);
  EXPECT_EQ(o["stats"].size(), 15u);
  EXPECT_EQ(o["stats"]["labeled_event_counts"].dump(),
            R"({"entries":[{"count":1,"labels":[{"key":"origin","value":"ground"}]}]})");

  MovementStats movement;
  movement.tracked_time = 1.0f;
  const Json bare = record_json(movement);
  EXPECT_EQ(keys_of(bare), (std::vector<std::string>{"speed_integral", "time_boost_speed", "time_high_air",
                                                     "time_low_air", "time_on_ground", "time_slow_speed",
                                                     "time_supersonic_speed", "total_distance", "tracked_time"}));
  labeled_float_sums_add_2(movement.labeled_tracked_time, {"speed_band", "slow"}, {"height_band", "ground"}, 0.5f);
  Json team = Json::object();
  write_record_field(team, "team_one", movement);
  EXPECT_EQ(team["team_one"].size(), 10u);
  // 0.5 is exact in both float and double, so the comparison needs no tolerance.
  EXPECT_EQ(team["team_one"]["labeled_tracked_time"]["entries"][0]["value"], 0.5);
}

TEST(ModuleRecordsJson, TeamRecords) {
  Json o = Json::object();
  // Written as team_zero, team_one, demo but expected as demo, team_one, team_zero: the order of
  // the calls does not show in the output.
  write_record_field(o, "team_zero", BumpTeamStats{2, 1});
  write_record_field(o, "team_one", PowerslideStats{1.25f, 4});
  write_record_field(o, "demo", DemoTeamStats{5});
  EXPECT_EQ(o.dump(),
            R"({"demo":{"demos_inflicted":5},"team_one":{"press_count":4,"total_duration":1.25},)"
            R"("team_zero":{"bumps_inflicted":2,"team_bumps_inflicted":1}})");
}

TEST(ModuleRecordsJson, PlayerStatsArraysKeepTheGivenOrder) {
  PlayerMap<BumpPlayerStats> bumps;
  // Indexing creates the record with its defaults, so everything except bumps_taken stays zero or
  // absent for this player.
  bumps[steam(9)].bumps_taken = 1;  // never bumped anyone: optional members null
  BumpPlayerStats& hitter = bumps[epic("z")];
  hitter.bumps_inflicted = 2;
  hitter.last_bump_time = 3.5f;
  hitter.last_bump_frame = 105;
  hitter.last_bump_strength = 0.75f;
  hitter.max_bump_strength = 0.75f;
  hitter.cumulative_bump_strength = 1.25f;

  Json module = Json::object();
  // The order is settled by sorted_player_entries; the writer only follows it. The Steam player
  // was inserted first and still comes out second.
  write_record_player_stats(module, sorted_player_entries(bumps));
  const Json& list = module["player_stats"];
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]["player_id"], player_id_json(epic("z")));  // Epic before Steam
  EXPECT_EQ(list[0]["stats"]["last_bump_frame"], 105);
  const Json& victim = list[1]["stats"];
  // All nine keys are present although three hold null: an absent optional keeps its key, unlike
  // an empty labelled list.
  EXPECT_EQ(victim.size(), 9u);
  EXPECT_TRUE(victim["last_bump_time"].is_null());
  EXPECT_TRUE(victim["last_bump_frame"].is_null());
  EXPECT_TRUE(victim["last_bump_strength"].is_null());
  EXPECT_EQ(victim["bumps_inflicted"], 0);
  EXPECT_EQ(victim["bumps_taken"], 1);

  PlayerMap<DemoPlayerStats> demos;
  demos[steam(2)] = DemoPlayerStats{1, 3};
  Json demo = Json::object();
  write_record_player_stats(demo, sorted_player_entries(demos));
  EXPECT_EQ(demo["player_stats"][0]["stats"].dump(), R"({"demos_inflicted":1,"demos_taken":3})");

  // An empty list is an empty array.
  Json empty = Json::object();
  write_record_player_stats(empty, std::vector<PlayerEntry<BumpPlayerStats>>{});
  EXPECT_EQ(empty.dump(), R"({"player_stats":[]})");

  PlayerMap<PowerslideStats> slides;
  slides[steam(1)] = PowerslideStats{0.5f, 2};
  Json slide = Json::object();
  write_record_player_stats(slide, sorted_player_entries(slides));
  EXPECT_EQ(slide["player_stats"][0]["stats"].dump(), R"({"press_count":2,"total_duration":0.5})");
}

}  // namespace
}  // namespace module_records_json_test
}  // namespace lumen_tally
