// The flick, dodge-reset and flip-reset modules: the module records' folds of
// their events and the module objects (members, left-out and null members).

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "stats/calculators/dodge_reset.hpp"
#include "stats/calculators/flick.hpp"
#include "lumen_tally/stats/output/module_records.hpp"
#include "stats/output/flick_module.hpp"
#include "lumen_tally/stats/output/record_json.hpp"
#include "stats/output/reset_modules.hpp"

namespace lumen_tally {
namespace flick_reset_modules_test {

using trovine::PlayerId;
using trovine::Vector3f;

// Folds hand-made flicks, dodge refreshes and flip resets into per-player records, then checks
// both the records and the JSON written from them. Each group keeps one record per player and
// creates it when the first event for that player arrives. Refreshes and the later resolutions of
// flip resets go through two different calls but end in the same dodge-reset record. The JSON
// tests take records and event lists separately, so some of them fill a record directly without
// folding anything.
PlayerId steam(std::uint64_t id) { return trovine::pid::Steam{id}; }

// The default JSON object keeps its keys sorted, so the result is in alphabetical order, not in
// the order the members were written. Expected lists must be alphabetical too.
std::vector<std::string> member_keys(const nlohmann::json& object) {
  std::vector<std::string> keys;
  for (const auto& [key, value] : object.items()) keys.push_back(key);
  return keys;
}

// The player, time and frame are the same for each flick, so the flicks of a test share one record
// and differ just in confidence, kind and direction.
FlickEvent flick(float confidence, const char* kind, const char* direction) {
  FlickEvent e;
  e.player = steam(1);
  e.time = 10.0f;
  e.frame = 300;
  e.confidence = confidence;
  e.kind = kind;
  e.direction = direction;
  e.setup_duration = 0.5f;
  e.ball_speed_change = 1000.0f;
  return e;
}

TEST(FlickGroup, CountsByBandKindAndDirection) {
  FlickGroup group;
  // The last two arguments are the current frame and time, which may be later than the flick's own
  // frame 300 and time 10.
  flick_group_add_event(group, flick(0.9f, "forward", "left"), 310, 10.5f);
  flick_group_add_event(group, flick(0.6f, "forward", "left"), 320, 11.0f);
  flick_group_add_event(group, flick(0.8f, "forward", "left"), 330, 11.5f);
  const FlickStats& r = group.players.at(steam(1));
  EXPECT_EQ(r.count, 3u);
  // 0.9 and 0.8 count as high and 0.6 does not. The group further down also expects 0.7 not to
  // count, so the limit lies above 0.7 and no higher than 0.8.
  EXPECT_EQ(r.high_confidence_count, 2u);
  // Kind and direction are the same for all three flicks, so the confidence band alone splits them
  // into two entries.
  ASSERT_EQ(r.labeled_event_counts.entries.size(), 2u);
  EXPECT_EQ(r.labeled_event_counts.entries[0].count, 2u);  // "high" sorts before "standard"
  EXPECT_EQ(r.labeled_event_counts.entries[1].count, 1u);
  EXPECT_FLOAT_EQ(r.best_confidence, 0.9f);
  // 0.9 + 0.6 + 0.8. Sums of floats may be off in the last bits, hence the tolerant comparison.
  EXPECT_FLOAT_EQ(r.cumulative_confidence, 2.3f);
  EXPECT_FLOAT_EQ(r.cumulative_setup_duration, 1.5f);
  EXPECT_FLOAT_EQ(r.cumulative_ball_speed_change, 3000.0f);
  EXPECT_EQ(r.last_flick_frame, std::optional<std::uint64_t>(300));
  // The last fold ran at frame 330 for a flick at frame 300, which leaves 30.
  EXPECT_EQ(r.frames_since_last_flick, std::optional<std::uint64_t>(30));
  EXPECT_TRUE(r.is_last_flick);
  EXPECT_EQ(group.last_player, std::optional<PlayerId>(steam(1)));

  // Unknown texts fall back; a NaN confidence is standard and keeps the best.
  struct Case {
    const char* kind;
    const char* direction;
    const char* kind_label;
    const char* direction_label;
  };
  // Matching is case-sensitive, so "Forward" is not a known kind and becomes other. An empty or
  // unknown direction becomes center.
  const Case labels[] = {{"Forward", "", "other", "center"},
                         {"reverse", "right", "reverse", "right"},
                         {"side", "up", "side", "center"}};
  for (const Case& c : labels) {
    EXPECT_EQ(flick_kind_label(c.kind), c.kind_label) << c.kind;
    EXPECT_EQ(flick_direction_label(c.direction), c.direction_label) << c.direction;
  }
  FlickGroup nan_group;
  flick_group_add_event(nan_group, flick(0.7f, "side", "right"), 300, 10.0f);
  // Every ordering comparison with NaN is false, so this flick can neither reach the high band nor
  // replace 0.7 as the best. It still adds to the count.
  flick_group_add_event(nan_group, flick(std::numeric_limits<float>::quiet_NaN(), "side", "right"), 300, 10.0f);
  const FlickStats& n = nan_group.players.at(steam(1));
  EXPECT_EQ(n.count, 2u);
  EXPECT_EQ(n.high_confidence_count, 0u);
  EXPECT_FLOAT_EQ(n.best_confidence, 0.7f);
}

TEST(ResetGroups, RefreshesUsesAndResolutions) {
  DodgeResetGroup resets;
  FlipResetGroup uses;
  DodgeResetEvent refresh;
  refresh.player = steam(1);
  refresh.on_ball = true;
  dodge_reset_group_add_event(resets, refresh);
  // A refresh away from the ball raises the count but not the on-ball count, giving 2 and 1 below.
  refresh.on_ball = false;
  dodge_reset_group_add_event(resets, refresh);
  ResolvedFlipReset used;
  used.player = steam(1);
  used.time_to_use = 0.8f;
  dodge_reset_group_add_reset_use(resets, used);
  used.time_to_use = 1.2f;  // longer: the minimum stays
  dodge_reset_group_add_reset_use(resets, used);
  const DodgeResetStats& r = resets.players.at(steam(1));
  EXPECT_EQ(r.count, 2u);
  EXPECT_EQ(r.on_ball_count, 1u);
  EXPECT_EQ(r.flip_reset_used_count, 2u);
  // 0.8 + 1.2, while the minimum keeps the first value.
  EXPECT_FLOAT_EQ(r.flip_reset_total_time_to_use, 2.0f);
  EXPECT_EQ(r.flip_reset_min_time_to_use, std::optional<float>(0.8f));
  // A resolution without a time to use alone creates the record.
  ResolvedFlipReset landed;
  landed.player = steam(2);
  landed.outcome = FlipResetOutcome::Landed;
  dodge_reset_group_add_reset_use(resets, landed);
  EXPECT_EQ(resets.players.at(steam(2)).flip_reset_unused_count, 1u);
  // The count covers refreshes alone, so a record created by a resolution starts with 0 there.
  EXPECT_EQ(resets.players.at(steam(2)).count, 0u);

  FlipResetEvent use;
  use.player = steam(1);
  use.time_since_reset = 0.9f;
  flip_reset_group_add_event(uses, use);
  // Here the second time is the shorter one, so the minimum must move from 0.9 to 0.4; the
  // dodge-reset part above covers the case where it stays.
  use.time_since_reset = 0.4f;
  flip_reset_group_add_event(uses, use);
  EXPECT_EQ(uses.players.at(steam(1)).count, 2u);
  EXPECT_FLOAT_EQ(uses.players.at(steam(1)).total_time_to_use, 1.3f);
  EXPECT_EQ(uses.players.at(steam(1)).min_time_to_use, std::optional<float>(0.4f));
}

TEST(FlickModuleJson, MembersAndLeftOutPosition) {
  FlickGroup group;
  std::vector<FlickEvent> events = {flick(0.9f, "side", "left"), flick(0.6f, "other", "center")};
  // Just the first event gets a position and a torque, so the two events show how each optional is
  // written when absent.
  events[0].player_position = Vector3f{1, 2, 3};
  events[0].dodge_torque = Vector3f{0, 1, 0};
  for (const FlickEvent& e : events) flick_group_add_event(group, e, 300, 10.0f);
  const Result<Json> module = flick_module_json(sorted_flick_player_stats(group.players), events);
  ASSERT_TRUE(module);
  EXPECT_EQ(member_keys(*module), (std::vector<std::string>{"events", "player_stats"}));
  const Json& first = (*module)["events"][0];
  EXPECT_EQ(first.size(), 32u);
  EXPECT_EQ(first["player_position"], Json::parse("[1.0, 2.0, 3.0]"));
  EXPECT_EQ(first["kind"], "side");
  const Json& second = (*module)["events"][1];
  EXPECT_EQ(second.size(), 31u);  // no player_position
  EXPECT_FALSE(second.contains("player_position"));
  // An absent torque is written as null, while an absent position is left out. That is why the
  // second event has 31 members and not 30.
  EXPECT_TRUE(second["dodge_torque"].is_null());
  const Json& stats = (*module)["player_stats"][0]["stats"];
  // The twelve members of a fresh record plus the labelled counts.
  EXPECT_EQ(stats.size(), 13u);
  EXPECT_EQ(stats["count"], 2);
  EXPECT_EQ(stats["high_confidence_count"], 1);

  // No players and no events is a valid input and gives a result, not an error.
  const Result<Json> empty = flick_module_json({}, {});
  ASSERT_TRUE(empty);
  EXPECT_TRUE((*empty)["events"].empty());
  EXPECT_TRUE((*empty)["player_stats"].empty());
  // A player without flicks yet: recency null, no labelled counts.
  const FlickStats fresh;
  const Json fresh_json = record_json(fresh);
  EXPECT_EQ(fresh_json.size(), 12u);
  EXPECT_TRUE(fresh_json["last_flick_time"].is_null());
  EXPECT_TRUE(fresh_json["last_confidence"].is_null());
}

TEST(ResetModuleJson, OptionalMembersOutcomeTextsAndSignedCounters) {
  DodgeResetEvent pending;
  pending.player = steam(1);
  pending.counter_value = -3;
  pending.on_ball = true;
  const Json p = dodge_reset_event_to_json(pending);
  // Position, outcome and time to use are missing while the reset is pending. The resolved copy
  // below sets all three, so its size is 7 + 3 = 10.
  EXPECT_EQ(member_keys(p), (std::vector<std::string>{"counter_value", "frame", "is_team_0", "on_ball", "player",
                                                      "time", "used"}));
  EXPECT_EQ(p["counter_value"], -3);
  DodgeResetEvent used = pending;
  used.player_position = Vector3f{0, 0, 300};
  used.outcome = FlipResetOutcome::Used;
  used.used = true;
  used.time_to_use = 0.5f;
  const Json u = dodge_reset_event_to_json(used);
  EXPECT_EQ(u["outcome"], "used");
  // 0.5 is exact in both float and double, so plain equality works.
  EXPECT_EQ(u["time_to_use"], 0.5);
  EXPECT_EQ(u.size(), 10u);
  // The index is the stored number of the outcome: 0 gives used, 1 gives landed and 6 gives
  // replay_ended. Reordering the outcomes would change the written texts.
  const char* texts[] = {"used", "landed", "expired", "superseded", "play_ended", "goal_scored", "replay_ended"};
  for (std::uint8_t v = 0; v < 7; ++v) {
    // A new object each time, so a text left by the previous number cannot satisfy the check.
    Json e = Json::object();
    write_flip_reset_outcome_field(e, v);
    EXPECT_EQ(e["outcome"], texts[v]);
  }

  DodgeResetGroup resets;
  // Written straight into the record, without a fold, so the time to use stays unset and its
  // minimum is null below.
  resets.players[steam(1)].count = 1;
  const Result<Json> module =
      dodge_reset_module_json(sorted_dodge_reset_player_stats(resets.players), std::vector{pending, used});
  ASSERT_TRUE(module);
  EXPECT_EQ(member_keys(*module), (std::vector<std::string>{"events", "player_stats"}));
  const Json& stats = (*module)["player_stats"][0]["stats"];
  EXPECT_EQ(stats.size(), 6u);
  EXPECT_TRUE(stats["flip_reset_min_time_to_use"].is_null());

  FlipResetEvent use;
  use.player = steam(1);
  use.counter_value = 7;
  const Json without_position = flip_reset_event_to_json(use);
  EXPECT_EQ(without_position.size(), 8u);
  EXPECT_FALSE(without_position.contains("player_position"));
  FlipResetGroup uses;
  // The subscript alone inserts a default record, which is enough to give the module one player.
  uses.players[steam(1)];
  const Result<Json> flip = flip_reset_module_json(sorted_flip_reset_player_stats(uses.players), std::vector{use});
  ASSERT_TRUE(flip);
  EXPECT_TRUE((*flip)["player_stats"][0]["stats"]["min_time_to_use"].is_null());
  EXPECT_EQ((*flip)["events"].size(), 1u);

  const Result<Json> frame = dodge_reset_frame_stats_json(resets);
  ASSERT_TRUE(frame);
  // Dodge resets have no match record, so a frame holds the player records alone.
  EXPECT_EQ(member_keys(*frame), (std::vector<std::string>{"player_stats"}));
}

}  // namespace flick_reset_modules_test
}  // namespace lumen_tally
