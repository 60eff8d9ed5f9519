// The touch module: the module records' touch group (tag defaults, labelled
// counts, the recount), the JSON of records and events (key
// order, left-out and null members), the module object, the stats frame's
// reshaped grids, and the registry entry.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "stats/calculators/touch.hpp"
#include "stats/frames/module_frame_builders.hpp"
#include "stats/nodes/module_stats.hpp"
#include "lumen_tally/stats/output/module_registry.hpp"
#include "lumen_tally/stats/output/record_json.hpp"
#include "lumen_tally/stats/output/touch_module.hpp"

namespace lumen_tally::touch_module_test {
namespace {

using nlohmann::json;

// Two players built from the same number compare equal, so a test can build the key again instead
// of keeping the first one.
trovine::PlayerId steam(std::uint64_t id) { return trovine::PlayerId(trovine::pid::Steam{id}); }
trovine::PlayerId epic(std::string id) { return trovine::PlayerId(trovine::pid::Epic{std::move(id)}); }

// Sample time and frame follow the touch's own, and what isn't set here keeps the event's
// defaults. Tags are stored in the given order with duplicates kept, which the JSON test relies
// on.
TouchEvent touch_of(const trovine::PlayerId& player, std::vector<std::pair<std::string, std::string>> tags,
                    float time = 1.0f, std::uint64_t frame = 30) {
  TouchEvent e;
  e.player = player;
  e.time = time;
  e.frame = frame;
  e.sample_time = time;
  e.sample_frame = frame;
  for (auto& [group, value] : tags) e.tags.push_back(TouchTag{group, value});
  return e;
}

// nlohmann::json keeps object members sorted by key, so the names come out alphabetically whatever
// the order of insertion. Expected lists must be written in that order too.
std::vector<std::string> keys_of(const json& object) {
  std::vector<std::string> keys;
  for (auto it = object.begin(); it != object.end(); ++it) keys.push_back(it.key());
  return keys;
}

// Label sets are compared as whole vectors, so callers must give the labels in stored order, which
// in these tests is alphabetical by key. A missing entry and an entry with count zero both give 0,
// so tests that need an entry to be absent look at the list itself.
std::uint32_t count_for(const LabeledCounts& counts, std::vector<StatLabel> labels) {
  for (const LabeledCountEntry& e : counts.entries) {
    if (e.labels == labels) return e.count;
  }
  return 0;
}

// ---- the group

TEST(TouchGroup, TagsCountWithTheirDefaults) {
  const trovine::PlayerId a = steam(1);
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> tags;
    // Expected counters in the order the rows give them: the boom row's 0, 1, 0, 1, 1 means no
    // control touch, one aerial, none high, one off the wall and one first touch.
    std::uint32_t control, aerial, high_aerial, wall, first;
    std::vector<StatLabel> touch_labels;
    std::vector<StatLabel> action_labels;  // empty: no action counted
  };
  // The kind label and the control counter are settled separately: without a kind tag the label is
  // control and the counter rises, while kind "tap" gets the same label but leaves the counter at
  // 0. Height works in steps: low_air raises the aerial counter alone, high_air raises the high
  // aerial one as well.
  const std::vector<Case> cases = {
      {"no tags: a grounded control touch without dodge", {}, 1, 0, 0, 0, 0,
       {{"dodge_state", "no_dodge"}, {"height_band", "ground"}, {"kind", "control"}, {"surface", "ground"}}, {}},
      {"an unknown kind is labelled control but not counted as one", {{"kind", "tap"}}, 0, 0, 0, 0, 0,
       {{"dodge_state", "no_dodge"}, {"height_band", "ground"}, {"kind", "control"}, {"surface", "ground"}}, {}},
      {"high in the air counts as aerial too",
       {{"kind", "hard_hit"}, {"height_band", "high_air"}, {"surface", "air"}, {"dodge_state", "dodge"}}, 0, 1, 1, 0,
       0, {{"dodge_state", "dodge"}, {"height_band", "high_air"}, {"kind", "hard_hit"}, {"surface", "air"}}, {}},
      {"a boom on a first touch off the wall",
       {{"kind", "medium_hit"}, {"height_band", "low_air"}, {"surface", "wall"}, {"reception", "first_touch"},
        {"action", "boom"}},
       0, 1, 0, 1, 1,
       {{"dodge_state", "no_dodge"}, {"height_band", "low_air"}, {"kind", "medium_hit"}, {"surface", "wall"}},
       {{"action", "boom"}, {"reception", "first_touch"}}},
      {"an action outside the five is not counted", {{"action", "lob"}}, 1, 0, 0, 0, 0,
       {{"dodge_state", "no_dodge"}, {"height_band", "ground"}, {"kind", "control"}, {"surface", "ground"}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each row starts from an empty group, so every count below comes from this one touch.
    TouchGroup group = touch_group_new();
    touch_group_add_touch(group, touch_of(a, c.tags), 40, 2.0f);
    const TouchStats& r = group.players.at(a);
    EXPECT_EQ(r.touch_count, 1u);
    EXPECT_EQ(r.control_touch_count, c.control);
    EXPECT_EQ(r.aerial_touch_count, c.aerial);
    EXPECT_EQ(r.high_aerial_touch_count, c.high_aerial);
    EXPECT_EQ(r.wall_touch_count, c.wall);
    EXPECT_EQ(r.first_touch_count, c.first);
    // This has to stop the test on failure, since the next line reads entries[0].
    ASSERT_EQ(r.labeled_touch_counts.entries.size(), 1u);
    EXPECT_EQ(r.labeled_touch_counts.entries[0].labels, c.touch_labels);
    // An uncounted action must leave no entry at all, not even one with count zero, so the list
    // itself is checked here and not count_for.
    if (c.action_labels.empty()) {
      EXPECT_TRUE(r.labeled_action_counts.entries.empty());
    } else {
      EXPECT_EQ(count_for(r.labeled_action_counts, c.action_labels), 1u);
    }
    // The event's role and play depth were never set, yet both are counted, under the label
    // "unknown".
    EXPECT_EQ(count_for(r.touch_counts_by_role, {{"role", "unknown"}}), 1u);
    EXPECT_EQ(count_for(r.touch_counts_by_play_depth, {{"play_depth", "unknown"}}), 1u);
    EXPECT_EQ(group.last_player, a);
  }
}

TEST(TouchGroup, SumsRecencyAndPossession) {
  const trovine::PlayerId a = steam(1);
  TouchGroup group = touch_group_new();
  TouchEvent first = touch_of(a, {{"possession", "advance"}, {"reception", "continuation"}}, 1.0f, 30);
  first.ball_speed_change = 500.0f;
  // The values are, in order, start and end frame, start and end time, duration, then travel,
  // advance and retreat distance, and last the finalized flag.
  first.ball_movement = TouchBallMovement{30, 40, 1.0f, 1.3f, 0.3f, 400.0f, 300.0f, 100.0f, true};
  TouchEvent second = touch_of(a, {}, 2.0f, 60);
  // A NaN change is still stored as the last one, but it must not replace the maximum.
  second.ball_speed_change = std::numeric_limits<float>::quiet_NaN();
  // Both touches are added as seen from frame 90 at 3.0 seconds. The second one, at frame 60 and
  // 2.0 seconds, therefore ends up 30 frames and 1.0 second old.
  touch_group_add_touch(group, first, 90, 3.0f);
  touch_group_add_touch(group, second, 90, 3.0f);
  const TouchStats& r = group.players.at(a);
  EXPECT_EQ(r.touch_count, 2u);
  EXPECT_EQ(r.last_touch_time, 2.0f);
  EXPECT_EQ(r.last_touch_frame, 60u);
  EXPECT_EQ(r.time_since_last_touch, 1.0f);
  EXPECT_EQ(r.frames_since_last_touch, 30u);
  // NaN is unequal to itself, so EXPECT_EQ could not check this value.
  EXPECT_TRUE(std::isnan(*r.last_ball_speed_change));
  EXPECT_EQ(r.max_ball_speed_change, 500.0f);  // a NaN keeps the maximum
  // The second touch has no ball movement and adds nothing, so the three distances are the first
  // touch's own 400, 300 and 100.
  EXPECT_EQ(r.total_ball_travel_distance, 400.0f);
  EXPECT_EQ(r.total_ball_advance_distance, 300.0f);
  EXPECT_EQ(r.total_ball_retreat_distance, 100.0f);
  EXPECT_EQ(count_for(r.labeled_possession_counts, {{"possession", "advance"}, {"reception", "continuation"}}), 1u);
  EXPECT_FALSE(r.is_last_touch);  // the records' fold sets it last
}

TEST(TouchGroup, RebuildEqualsAFreshRecount) {
  const trovine::PlayerId a = steam(1);
  const trovine::PlayerId b = steam(2);
  std::vector<TouchEvent> events = {touch_of(a, {{"kind", "hard_hit"}, {"action", "pass"}}, 1.0f, 30),
                                    touch_of(b, {{"kind", "control"}}, 2.0f, 60),
                                    touch_of(a, {{"kind", "medium_hit"}}, 3.0f, 90)};
  TouchGroup group = touch_group_new();
  touch_group_rebuild(group, events, 100, 4.0f);
  // The pass becomes a shot: its label set goes, another comes.
  set_touch_tag(events[0], "action", "shot");
  // The group still holds the first build's records, so the rebuild must discard them. Adding on
  // top would give player a four touches instead of two and keep the pass entry.
  touch_group_rebuild(group, events, 120, 5.0f);

  TouchGroup fresh = touch_group_new();
  // The recount uses the same frame and time as the last rebuild, because the ages of the last
  // touch are part of the records compared below.
  for (const TouchEvent& e : events) touch_group_add_touch(fresh, e, 120, 5.0f);
  EXPECT_EQ(group.players, fresh.players);
  EXPECT_EQ(group.last_player, fresh.last_player);
  EXPECT_EQ(count_for(group.players.at(a).labeled_action_counts, {{"action", "pass"}, {"reception", "continuation"}}),
            0u);
  // A list without b's touch leaves no record for b.
  events.erase(events.begin() + 1);
  touch_group_rebuild(group, events, 120, 5.0f);
  EXPECT_FALSE(group.players.contains(b));
}

// Revisions reach their player's record through the places of the player
// revised last: revisions that alternate players, and a copy of the group
// (whose places would lead into the source), still update the right record
// as a fresh recount would.
TEST(TouchGroup, RevisionsFollowTheirPlayerAlsoInACopy) {
  const trovine::PlayerId a = steam(1);
  const trovine::PlayerId b = steam(2);
  std::vector<TouchEvent> events = {touch_of(a, {{"kind", "control"}}, 1.0f, 30),
                                    touch_of(b, {{"kind", "control"}}, 2.0f, 60)};
  // Changes the shared event list in place and replaces the whole movement: a travel of 100 gives
  // an advance of 50, and the other fields return to their defaults. The group knows nothing of it
  // until touch_group_update is given the event's index.
  const auto moved = [&events](std::size_t i, float travel) {
    TouchBallMovement m;
    m.travel_distance = travel;
    m.advance_distance = travel / 2.0f;
    events[i].ball_movement = m;
  };
  // Recounts the events as they stand now, so it must run after the group has been told of every
  // change. It compares the figures that the revisions in this test can move: travel, advance and
  // the action counts.
  const auto expect_recount = [&events](const TouchGroup& group) {
    TouchGroup fresh = touch_group_new();
    for (const TouchEvent& e : events) touch_group_add_touch(fresh, e, 90, 3.0f);
    for (const auto& [player, record] : fresh.players) {
      const TouchStats& got = group.players.at(player);
      EXPECT_EQ(got.total_ball_travel_distance, record.total_ball_travel_distance);
      EXPECT_EQ(got.total_ball_advance_distance, record.total_ball_advance_distance);
      EXPECT_EQ(got.labeled_action_counts, record.labeled_action_counts);
    }
  };
  TouchGroup group = touch_group_new();
  // With no revised indices, this first call takes in both events as new. The later calls pass the
  // same list and name the one event that changed.
  touch_group_update(group, events, {}, 90, 3.0f);
  const std::size_t first[] = {0};
  const std::size_t second[] = {1};
  // Two rounds give the order a, b, a, b, so each revision concerns another player than the one
  // before. The second round must also replace the old figures and not add to them: a ends at 200,
  // not 300, and b at 250, not 400.
  for (const float travel : {100.0f, 200.0f}) {
    moved(0, travel);
    EXPECT_EQ(touch_group_update(group, events, first, 90, 3.0f), 0u);
    // The extra 50 keeps the two players' distances different, so a revision written to the wrong
    // record shows up in the recount.
    moved(1, travel + 50.0f);
    EXPECT_EQ(touch_group_update(group, events, second, 90, 3.0f), 0u);
    expect_recount(group);
  }
  // Revisions of the tags alone, players alternating.
  set_touch_tag(events[0], "action", "pass");
  EXPECT_EQ(touch_group_update(group, events, first, 90, 3.0f), 0u);
  set_touch_tag(events[1], "action", "shot");
  EXPECT_EQ(touch_group_update(group, events, second, 90, 3.0f), 0u);
  expect_recount(group);
  // The last revision was b's and the copy's first one is b's again. That is the case where places
  // remembered for the last player would be used without a new lookup, and would lead into the
  // source group.
  TouchGroup copy = group;
  moved(1, 400.0f);
  touch_group_update(copy, events, second, 90, 3.0f);
  expect_recount(copy);
  // 250 is the second round's 200 + 50. The event now says 400, but only the copy was updated, so
  // 400 here would mean the copy wrote into the source.
  EXPECT_EQ(group.players.at(b).total_ball_travel_distance, 250.0f);  // the source keeps its figures
}

// ---- JSON

TEST(TouchJson, StatsMembersInKeyOrderWithNullsAndOnlyNonEmptyLists) {
  TouchStats stats;
  json o = record_json(stats);
  const std::vector<std::string> base = {"aerial_touch_count",
                                         "control_touch_count",
                                         "cumulative_ball_speed_change",
                                         "first_touch_count",
                                         "frames_since_last_touch",
                                         "hard_hit_count",
                                         "high_aerial_touch_count",
                                         "is_last_touch",
                                         "last_ball_speed_change",
                                         "last_touch_frame",
                                         "last_touch_time",
                                         "max_ball_speed_change",
                                         "medium_hit_count",
                                         "time_since_last_touch",
                                         "total_ball_advance_distance",
                                         "total_ball_retreat_distance",
                                         "total_ball_travel_distance",
                                         "touch_count",
                                         "wall_touch_count"};
  EXPECT_EQ(keys_of(o), base);
  // The key list above is what proves these members exist: operator[] on a non-const json inserts
  // a null for a missing key, so is_null alone cannot tell null from absent.
  for (const char* key : {"last_touch_time", "last_touch_frame", "time_since_last_touch", "frames_since_last_touch",
                          "last_ball_speed_change"}) {
    EXPECT_TRUE(o[key].is_null()) << key;
  }
  labeled_counts_increment_1(stats.touch_counts_by_role, StatLabel{"role", "first_man"});
  stats.last_touch_time = 0.1f;
  o = record_json(stats);
  // Of the two changes only the role list adds a member, 19 + 1 = 20. The touch time was there
  // already and goes from null to a number.
  EXPECT_EQ(o.size(), 20u);
  // The float 0.1f is widened to double and printed with the digits that double needs, so the text
  // is not "0.1".
  EXPECT_EQ(o["last_touch_time"].dump(), "0.10000000149011612");
  EXPECT_EQ(o["touch_counts_by_role"].dump(), R"({"entries":[{"count":1,"labels":[{"key":"role","value":"first_man"}]}]})");
}

TEST(TouchJson, EventMembersLeftOutWhenAbsent) {
  TouchEvent bare = touch_of(epic("x"), {});
  // JSON has no infinity, so the member stays and its value becomes null, unlike an absent
  // optional, which leaves no member.
  bare.ball_speed_change = std::numeric_limits<float>::infinity();
  const json events = touch_events_json(std::span<const TouchEvent>(&bare, 1));
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].dump(),
            R"({"ball_speed_change":null,"frame":30,"is_team_0":false,"play_depth":"unknown","player":{"Epic":"x"},)"
            R"("role":"unknown","sample_frame":30,"sample_time":1.0,"tags":[],"time":1.0})");

  TouchEvent full = touch_of(steam(7), {{"kind", "control"}, {"kind", "control"}}, 0.5f, 15);
  full.touch_id = 12;
  full.player_position = trovine::Vector3f{1, 2, 3};
  full.ball_position = trovine::Vector3f{4, 5, 6};
  full.is_team_0 = true;
  full.role = RotationRole::Ambiguous;
  full.play_depth = PlayDepth::LevelWithPlay;
  full.ball_speed_change = 250.0f;
  full.ball_movement = TouchBallMovement{15, 20, 0.5f, 0.75f, 0.25f, 100.0f, 80.0f, 0.0f, false};
  const json o = touch_events_json(std::span<const TouchEvent>(&full, 1))[0];
  // Compared with the bare event, four members are new: ball_movement, ball_position,
  // player_position and touch_id. Role, play depth and tags appear in both, as "unknown" and an
  // empty list when unset.
  EXPECT_EQ(keys_of(o), (std::vector<std::string>{"ball_movement", "ball_position", "ball_speed_change", "frame",
                                                  "is_team_0", "play_depth", "player", "player_position", "role",
                                                  "sample_frame", "sample_time", "tags", "time", "touch_id"}));
  EXPECT_EQ(o["touch_id"], 12);
  EXPECT_EQ(o["player_position"].dump(), "[1.0,2.0,3.0]");
  EXPECT_EQ(o["role"], "ambiguous");
  EXPECT_EQ(o["play_depth"], "level_with_play");
  EXPECT_EQ(o["tags"].dump(),
            R"([{"group":"kind","value":"control"},{"group":"kind","value":"control"}])");  // as stored
  EXPECT_EQ(o["ball_movement"].dump(),
            R"({"advance_distance":80.0,"duration":0.25,"end_frame":20,"end_time":0.75,"finalized":false,)"
            R"("retreat_distance":0.0,"start_frame":15,"start_time":0.5,"travel_distance":100.0})");

  json holder = json::object();
  write_ball_movement_field(holder, std::nullopt);
  EXPECT_TRUE(holder["ball_movement"].is_null());
}

TEST(TouchJson, ModuleObjectAndStatsFrame) {
  PlayerMap<TouchStats> players;
  players[steam(9)].touch_count = 2;
  players[epic("z")].touch_count = 1;
  labeled_counts_increment(players[epic("z")].labeled_touch_counts,
                           {{"dodge_state", "dodge"}, {"height_band", "ground"}, {"kind", "control"}, {"surface", "wall"}});
  // This entry has only kind and surface, so no cell of the four-label grid matches it. It is here
  // to show what reshaping does with such a count.
  labeled_counts_increment(players[epic("z")].labeled_touch_counts, {{"kind", "control"}, {"surface", "wall"}});
  labeled_counts_increment_1(players[epic("z")].touch_counts_by_role, StatLabel{"role", "third_man"});
  const std::vector<TouchEvent> events = {touch_of(steam(9), {}), touch_of(epic("z"), {}), touch_of(steam(9), {})};

  const Result<Json> module = touch_module_json(players, events);
  ASSERT_TRUE(module);
  EXPECT_EQ(keys_of(*module), (std::vector<std::string>{"events", "player_stats"}));
  ASSERT_EQ((*module)["player_stats"].size(), 2u);
  EXPECT_EQ((*module)["player_stats"][0]["player_id"].dump(), R"({"Epic":"z"})");  // player order
  EXPECT_EQ((*module)["player_stats"][1]["stats"]["touch_count"], 2);
  EXPECT_EQ((*module)["events"].size(), 3u);
  EXPECT_FALSE((*module)["player_stats"][1]["stats"].contains("labeled_touch_counts"));

  // In a frame the labelled counts take the grids' shape; role counts stay.
  const std::vector<TouchFrameEntry> entries = collect_touch_frame_entries(players);
  const Result<Json> frame = touch_frame_stats_json(entries);
  ASSERT_TRUE(frame);
  EXPECT_EQ(keys_of(*frame), (std::vector<std::string>{"player_stats"}));
  for (const json& entry : (*frame)["player_stats"]) {
    const json& stats = entry["stats"];
    // The grid has a cell for every combination: 2 dodge states x 3 height bands x 3 kinds x 3
    // surfaces = 54. Likewise 5 actions x 2 receptions = 10. The Steam player has no labelled
    // counts and still gets the full grids, whereas the module object above leaves the list out.
    EXPECT_EQ(stats["labeled_touch_counts"]["entries"].size(), 54u);
    EXPECT_EQ(stats["labeled_action_counts"]["entries"].size(), 10u);
    EXPECT_EQ(stats["labeled_possession_counts"]["entries"].size(), 4u);
  }
  const TouchStats reshaped = reshape_touch_label_counts(players.at(epic("z")));
  std::uint32_t total = 0;
  for (const LabeledCountEntry& e : reshaped.labeled_touch_counts.entries) total += e.count;
  // Two labelled touches went in and one comes out: the count without a cell is dropped, not moved
  // to another cell.
  EXPECT_EQ(total, 1u) << "the three-label entry is off the grid";
  EXPECT_EQ(count_for(reshaped.labeled_touch_counts,
                      {{"dodge_state", "dodge"}, {"height_band", "ground"}, {"kind", "control"}, {"surface", "wall"}}),
            1u);
  EXPECT_EQ(reshaped.touch_counts_by_role, players.at(epic("z")).touch_counts_by_role);
  // This player has no counted action, so the first cell shows that the grid's order is fixed and
  // that empty cells are kept.
  EXPECT_EQ(reshaped.labeled_action_counts.entries.front().labels,
            (std::vector<StatLabel>{{"action", "boom"}, {"reception", "continuation"}}));

  // The frame table's builder reads the records' touch group.
  ModuleRecords records;
  records.touch.players = players;
  const ModuleFrameBuilderEntry* builder = find_module_frame_builder("touch");
  // The entry and its build function are separate pointers, and each must be checked before the
  // call below goes through them.
  ASSERT_NE(builder, nullptr);
  ASSERT_NE(builder->build, nullptr);
  const Result<Json> built = builder->build(records);
  ASSERT_TRUE(built);
  EXPECT_EQ((*built)["player_stats"].size(), 2u);
}

TEST(TouchModuleRegistry, AvailableAndInTheDefaultList) {
  EXPECT_TRUE(builtin_module_available("touch"));
  const std::vector<std::string_view>& modules = default_stats_modules();
  EXPECT_NE(std::find(modules.begin(), modules.end(), "touch"), modules.end());
}

}  // namespace
}  // namespace lumen_tally::touch_module_test
