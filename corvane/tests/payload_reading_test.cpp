// The record reading rules on small documents: presence (required, optional,
// defaulted), both forms, the order in which failures are found, every
// failure text, the number kinds, enumerations, player ids and labelled lists.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include <nlohmann/json.hpp>

#include "corvane/payload/payload_readers.hpp"
#include "lumen_tally/stats/records/rotation_role.hpp"

namespace corvane {
namespace payload_reading_test {

using nlohmann::json;

// Folds a read into one string: the error text on failure, or the marker "<read>" on success.
// Comparing the result with an expected message therefore shows an unexpected success as an
// ordinary text mismatch, and the error is never taken from a result that holds a record. The
// record itself is dropped, so tests that look at fields call the reader directly.
template <class R>
std::string read_error(const json& value) {
  auto read = read_payload_record<R>(value);
  return read ? std::string("<read>") : read.error();
}

// Builds a fresh object on each call, so a test may erase or overwrite members freely. The seven
// counts hold 1 to 7 in the order of the array form, which makes a value landing in the wrong
// field visible. Fifteen members are given; labeled_whiff_counts is left out, so a successful read
// of this object also relies on that member's default.
json whiff_object() {
  return json::parse(R"({"whiff_count":1,"beaten_to_ball_count":2,"disrupted_attempt_count":3,
    "aerial_disrupted_attempt_count":4,"grounded_whiff_count":5,"aerial_whiff_count":6,"dodge_whiff_count":7,
    "is_last_whiff":true,"last_whiff_time":1.5,"last_whiff_frame":90,"time_since_last_whiff":null,
    "frames_since_last_whiff":null,"last_closest_approach_distance":null,"best_closest_approach_distance":2.5,
    "cumulative_closest_approach_distance":10})");
}

// Starts from an object that reads, then removes or adds members, so a change in the outcome can
// be traced to the member that was touched.
TEST(PayloadReading, PresenceRulesInTheObjectForm) {
  // Required, optional and defaulted members, all given.
  auto full = read_payload_record<WhiffStats>(whiff_object());
  // An assertion rather than an expectation, because the lines below dereference the result and
  // must not run when it holds an error.
  ASSERT_TRUE(full) << full.error();
  EXPECT_EQ(full->disrupted_attempt_count, 3u);
  // An optional member that is given arrives wrapped in an optional. The 90 here is the
  // counterpart of the null checked next.
  EXPECT_EQ(full->last_whiff_frame, std::optional<std::uint64_t>(90));
  EXPECT_FALSE(full->time_since_last_whiff.has_value());  // null: no value
  EXPECT_EQ(full->cumulative_closest_approach_distance, 10.0f);

  // Defaulted members absent take zero and the empty list; optional ones absent
  // take no value; unknown members of any shape are skipped unread.
  json sparse = whiff_object();
  // Both of these members carry values in the base object, 3 and 90, so the 0 and the empty
  // optional checked below can come only from their absence.
  sparse.erase("disrupted_attempt_count");
  sparse.erase("last_whiff_frame");
  // The value is a string on purpose. If keys were matched without regard to case, this member
  // would reach the u32 conversion and could not be read as a count.
  sparse["Whiff_Count"] = "not the whiff count";
  sparse["zzz_unknown"] = json::array({json::object({{"a", nullptr}})});
  auto read = read_payload_record<WhiffStats>(sparse);
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(read->disrupted_attempt_count, 0u);
  EXPECT_FALSE(read->last_whiff_frame.has_value());
  EXPECT_TRUE(read->labeled_whiff_counts.entries.empty());

  // A required member absent fails; a key that differs in letter case does
  // not stand for it.
  json missing = whiff_object();
  missing.erase("whiff_count");
  // The value 1 would be valid for the count, so the failure can come only from the spelling of
  // the key.
  missing["Whiff_count"] = 1;
  EXPECT_EQ(read_error<WhiffStats>(missing), "missing field `whiff_count`");
}

// Each document fails in exactly one reported way, even where it holds two faults. The table pins
// which fault is named and whether the text speaks of the record's type, its length or a single
// member.
TEST(PayloadReading, FailureOrderAndRecordKinds) {
  struct Case {
    const char* what;
    json value;
    const char* expected;
  };
  // The json type keeps object keys sorted, so the order of these two assignments has no influence
  // on which member is met first.
  json two_wrong = whiff_object();
  two_wrong["is_last_whiff"] = 1;           // sorts after...
  two_wrong["aerial_whiff_count"] = "x";    // ...this one
  // Tells apart two ways of checking: if absence were reported as soon as its turn in key order
  // came, the missing aerial_whiff_count would win. The expected text names the bad -1 instead.
  json wrong_before_missing = whiff_object();
  wrong_before_missing.erase("aerial_whiff_count");  // sorts first, but is only missing
  wrong_before_missing["whiff_count"] = -1;
  // Null and a number are refused as the wrong type for a record. An empty object and an empty
  // array are both acceptable forms, so they get further and fail on their contents: the object
  // can name the missing field, while the array can give only a position and the full field count
  // of 16.
  const Case cases[] = {
      {"null", nullptr, "invalid type: null, expected struct WhiffStats"},
      {"number", 3, "invalid type: integer `3`, expected struct WhiffStats"},
      {"empty object: first required field", json::object(), "missing field `whiff_count`"},
      {"empty array: position 0", json::array(), "invalid length 0, expected struct WhiffStats with 16 elements"},
      {"two wrong members: the first key", two_wrong, "invalid type: string \"x\", expected u32"},
      {"a wrong member before a missing one", wrong_before_missing,
       "invalid value: integer `-1`, expected u32"},
  };
  // The case's description is streamed into the failure message, since all cases share this one
  // line.
  for (const Case& c : cases) EXPECT_EQ(read_error<WhiffStats>(c.value), c.expected) << c.what;
}

// In the array form a field is known by its position alone. A too short array is reported by the
// position at which reading stopped, a too long one by its real length, and the two texts end
// differently.
TEST(PayloadReading, ArrayFormPositionsAndLengths) {
  // The array form of the object above, in declaration order.
  const json full = json::parse("[1,2,3,4,5,6,7,true,1.5,90,null,null,null,2.5,10]");
  // Fifteen elements fill positions 0 to 14, which leaves position 15 without an element.
  auto fifteen = read_payload_record<WhiffStats>(full);
  ASSERT_TRUE(fifteen) << fifteen.error();  // the trailing labelled list is defaulted
  EXPECT_EQ(fifteen->dodge_whiff_count, 7u);
  // The 2.5 stands at position 13, behind three nulls. Reading it back shows that a null optional
  // still uses up its place in the array.
  EXPECT_EQ(fifteen->best_closest_approach_distance, std::optional<float>(2.5f));

  // Copies the first n elements of the full array. n must not exceed 15, because indexing a const
  // json array past its end is undefined.
  const auto prefix = [&](std::size_t n) {
    json a = json::array();
    for (std::size_t i = 0; i < n; ++i) a.push_back(full[i]);
    return a;
  };
  const std::string long_name = "struct WhiffStats with 16 elements";
  // Two elements: the two defaulted counts at 2 and 3 are skipped, and the
  // read stops at the next required field.
  EXPECT_EQ(read_error<WhiffStats>(prefix(2)), "invalid length 4, expected " + long_name);
  // Position 1 is a required count, so nothing is skipped and the reported length equals the real
  // one. With two elements the figure is 4, because it is a position and not the size of the
  // array.
  EXPECT_EQ(read_error<WhiffStats>(prefix(1)), "invalid length 1, expected " + long_name);
  // An optional field needs its element in the array form.
  EXPECT_EQ(read_error<WhiffStats>(prefix(9)), "invalid length 9, expected " + long_name);

  // The labelled list at the last position may be given as well, so both 15 and 16 elements read.
  // One more is an error, whatever the extra element holds.
  json sixteen = full;
  sixteen.push_back(json::parse(R"({"entries":[]})"));
  EXPECT_TRUE(read_payload_record<WhiffStats>(sixteen));
  json seventeen = sixteen;
  seventeen.push_back(0);
  EXPECT_EQ(read_error<WhiffStats>(seventeen), "invalid length 17, expected fewer elements in array");
  // A conversion failure among the fields is reported before the length.
  seventeen[0] = "x";
  // The array still has 17 elements here. Only element 0 changed, and that is enough to replace
  // the length message.
  EXPECT_EQ(read_error<WhiffStats>(seventeen), "invalid type: string \"x\", expected u32");

  // A one-field record names its length in the singular.
  EXPECT_EQ(read_payload_record<BackboardTeamStats>(json::array({4}))->count, 4u);
  // The text names the record CountTeamStats, not the name used in the template argument, so
  // messages for this type must be matched against that name.
  EXPECT_EQ(read_error<BackboardTeamStats>(json::array()),
            "invalid length 0, expected struct CountTeamStats with 1 element");
  // With one field, position 0 is filled and the surplus element triggers the other length text,
  // which gives the real length 2 and no record name.
  EXPECT_EQ(read_error<BackboardTeamStats>(json::array({1, 2})),
            "invalid length 2, expected fewer elements in array");
}

// Separates two sorts of refusal: an integer outside the target's range is an invalid value, while
// a value of another kind is an invalid type. The checks run through u32, f32, usize and boolean
// members in turn.
TEST(PayloadReading, NumberKinds) {
  struct Case {
    const char* what;
    json value;
    const char* expected;  // nullptr: reads
  };
  // 4294967295 is 2^32 - 1, the largest u32, and the next integer is refused by value. The json
  // library stores signed, unsigned and floating numbers as separate kinds, so a signed 5 has to
  // be accepted alongside an unsigned one. A float is refused by kind even when it is whole, as
  // 7.0 shows.
  const Case u32_cases[] = {
      {"largest", 4294967295u, nullptr},
      {"signed but positive", json(std::int64_t{5}), nullptr},
      {"too large", 4294967296u, "invalid value: integer `4294967296`, expected u32"},
      {"negative", -1, "invalid value: integer `-1`, expected u32"},
      {"whole float", 7.0, "invalid type: floating point `7.0`, expected u32"},
      {"fraction", 2.5, "invalid type: floating point `2.5`, expected u32"},
      {"boolean", true, "invalid type: boolean `true`, expected u32"},
      {"null", nullptr, "invalid type: null, expected u32"},
  };
  for (const Case& c : u32_cases) {
    // The nested braces make an object with the single key "count", not an array, because the
    // inner list is a pair that starts with a string.
    const json record = {{"count", c.value}};
    auto read = read_payload_record<BackboardTeamStats>(record);
    // The null check has to come before the comparison: comparing a std::string with a null
    // character pointer is undefined.
    if (c.expected == nullptr) {
      EXPECT_TRUE(read) << c.what;
    } else {
      EXPECT_EQ(read ? "<read>" : read.error(), c.expected) << c.what;
    }
  }

  // f32 takes every number, rounded to the nearest f32.
  const auto pass_with_distance = [](json distance) {
    return json{{"completed_pass_count", 1}, {"total_pass_distance", distance}, {"total_pass_advance", -2},
                {"longest_pass_distance", 1e300}};
  };
  auto pass = read_payload_record<PassTeamStats>(pass_with_distance(16777217));
  ASSERT_TRUE(pass) << pass.error();
  // 16777217 is 2^24 + 1, which f32 cannot hold. It lies midway between 16777216 and 16777218, and
  // the tie goes to the even neighbour, 16777216.
  EXPECT_EQ(pass->total_pass_distance, 16777216.0f);
  // A negative integer is fine for a float member, unlike for the unsigned counts.
  EXPECT_EQ(pass->total_pass_advance, -2.0f);
  // A double too large for f32 becomes infinity instead of making the read fail.
  EXPECT_TRUE(std::isinf(pass->longest_pass_distance));
  // Text that spells a number is not converted; the kind of the json value decides.
  EXPECT_EQ(read_error<PassTeamStats>(pass_with_distance("12")), "invalid type: string \"12\", expected f32");
  EXPECT_EQ(read_error<PassTeamStats>(pass_with_distance(json::array())), "invalid type: sequence, expected f32");

  // The stats writers store a non-finite f32 as null: a required float given
  // null reads back as NaN instead of making the module unreadable.
  auto nan = read_payload_record<PassTeamStats>(pass_with_distance(nullptr));
  ASSERT_TRUE(nan) << nan.error();
  // NaN compares unequal to itself, so an equality check could not confirm it.
  EXPECT_TRUE(std::isnan(nan->total_pass_distance));

  // Frame numbers take any non-negative integer.
  json backboard = {{"count", 0},           {"is_last_backboard", false},          {"last_backboard_time", 1},
                    {"last_backboard_frame", 18446744073709551615u},
                    {"time_since_last_backboard", nullptr}, {"frames_since_last_backboard", -3}};
  // The failing member is optional. Being optional allows null or, in the object form, absence,
  // but a value that is given must still convert.
  EXPECT_EQ(read_error<BackboardPlayerStats>(backboard), "invalid value: integer `-3`, expected usize");
  backboard["frames_since_last_backboard"] = 1.0;
  EXPECT_EQ(read_error<BackboardPlayerStats>(backboard), "invalid type: floating point `1.0`, expected usize");
  // Clearing the last bad member makes the object readable, which allows the large frame number to
  // be checked.
  backboard["frames_since_last_backboard"] = nullptr;
  auto read = read_payload_record<BackboardPlayerStats>(backboard);
  ASSERT_TRUE(read) << read.error();
  // 18446744073709551615 is 2^64 - 1. It survives exactly, which a detour through a double or a
  // signed 64-bit integer would not allow.
  EXPECT_EQ(read->last_backboard_frame, std::optional<std::uint64_t>(18446744073709551615u));
  // Numbers do not stand in for booleans: 0 is refused instead of being taken as false.
  backboard["is_last_backboard"] = 0;
  EXPECT_EQ(read_error<BackboardPlayerStats>(backboard), "invalid type: integer `0`, expected a boolean");
}

// A role may be written as a plain string or as an object with one key whose value is null. The
// table covers both forms and the ways each can go wrong.
TEST(PayloadReading, RotationRoleEnumeration) {
  // Holds valid values for the other members and leaves out current_role_state, which the loop
  // fills in for each case.
  json rotation = {{"active_game_time", 1},     {"time_first_man", 1},        {"time_second_man", 1},
                   {"time_third_man", 1},       {"time_ambiguous_role", 1},   {"longest_first_man_stint_time", 1},
                   {"first_man_stint_count", 1}, {"became_first_man_count", 1}, {"lost_first_man_count", 1}};
  struct Case {
    json role;
    const char* expected;  // nullptr: reads
  };
  // An object must have exactly one key, so zero keys and two keys give the same error, even
  // though first_man and third_man are both known names. With one key, the name is checked first
  // and then its value, which has to be null.
  const Case cases[] = {
      {"ambiguous", nullptr},
      {json{{"second_man", nullptr}}, nullptr},
      {json{{"second_man", 1}}, "invalid type: integer `1`, expected unit"},
      {2, "invalid type: integer `2`, expected string or map"},
      {nullptr, "invalid type: null, expected string or map"},
      {json::object(), "invalid value: map, expected map with a single key"},
      {json{{"first_man", nullptr}, {"third_man", nullptr}}, "invalid value: map, expected map with a single key"},
      // The name is looked up before the value is examined.
      {json{{"fourth_man", 1}},
       "unknown variant `fourth_man`, expected one of `unknown`, `first_man`, `second_man`, `third_man`, "
       "`ambiguous`"},
  };
  for (const Case& c : cases) {
    // The same object serves all cases. Each pass overwrites the role, so nothing carries over
    // from the case before.
    rotation["current_role_state"] = c.role;
    auto read = read_payload_record<RotationPlayerStats>(rotation);
    if (c.expected == nullptr) {
      EXPECT_TRUE(read) << c.role.dump();
    } else {
      EXPECT_EQ(read ? "<read>" : read.error(), c.expected) << c.role.dump();
    }
  }
  // The loop only shows that a role reads; this shows that the name maps to the right enumerator.
  rotation["current_role_state"] = "ambiguous";
  EXPECT_EQ(read_payload_record<RotationPlayerStats>(rotation)->current_role_state, RotationRole::Ambiguous);
  // The role has no default: leaving it out is an error, although "unknown" is among the accepted
  // names.
  rotation.erase("current_role_state");
  EXPECT_EQ(read_error<RotationPlayerStats>(rotation), "missing field `current_role_state`");
}

// A flat object whose members end up in different places: the five scoreboard numbers in the
// record itself, the rest in its nested parts goal_timing, goal_buildup and goal_air_time.
// goal_times is left out, so the base object also covers its default. The negative score is valid
// because the scoreboard numbers are signed.
json core_team_object() {
  return json::parse(R"({"score":-5,"goals":1,"assists":0,"saves":2,"shots":3,"kickoff_goal_count":0,
    "short_goal_count":1,"medium_goal_count":0,"long_goal_count":0,"counter_attack_goal_count":1,
    "sustained_pressure_goal_count":0,"other_buildup_goal_count":0,"goal_ball_air_time_sample_count":1,
    "cumulative_goal_ball_air_time":0.5,"last_goal_ball_air_time":null})");
}

// The record's own members are read first, then goal_timing, goal_buildup and goal_air_time. Each
// step finishes, with its check for missing members, before the next one starts, so an earlier
// missing member hides a later wrong one.
TEST(PayloadReading, CoreTeamRecordReadsItsPartsInTurn) {
  auto read = read_payload_record<CoreTeamStats>(core_team_object());
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(read->score, -5);
  EXPECT_EQ(read->goal_timing.short_goal_count, 1u);
  EXPECT_EQ(read->goal_buildup.counter_attack_goal_count, 1u);
  EXPECT_FALSE(read->goal_air_time.last_goal_ball_air_time.has_value());
  EXPECT_TRUE(read->goal_timing.goal_times.empty());

  json with_lists = core_team_object();
  // Mixes an integer and a float to show that list elements follow the same f32 rule as single
  // members.
  with_lists["goal_times"] = {12, 30.5};
  with_lists["unrelated"] = json::object({{"x", json::array()}});
  auto lists = read_payload_record<CoreTeamStats>(with_lists);
  ASSERT_TRUE(lists) << lists.error();
  EXPECT_EQ(lists->goal_timing.goal_times, (std::vector<float>{12.0f, 30.5f}));

  // Each case edits a fresh copy of the base object: first the keys in erase are removed, then
  // changes is merged in. A null changes means there is nothing to merge.
  struct Case {
    const char* what;
    std::vector<std::string> erase;
    json changes;
    const char* expected;
  };
  // With score erased and kickoff_goal_count set to "x", the missing score is reported, because
  // the part holding the kickoff count has not been reached. With long_goal_count missing and
  // counter_attack_goal_count wrong, goal_timing fails before goal_buildup is looked at.
  // 2147483648 is 2^31, one above the largest i32; the scoreboard numbers are i32, while the
  // counts in the parts are u32.
  const Case cases[] = {
      {"array", {}, nullptr, "invalid type: sequence, expected struct CoreTeamStats"},
      {"missing own member before a part's wrong member", {"score"}, {{"kickoff_goal_count", "x"}},
       "missing field `score`"},
      {"goals out of range", {}, {{"goals", 2147483648u}}, "invalid value: integer `2147483648`, expected i32"},
      {"shots as a float", {}, {{"shots", 1.0}}, "invalid type: floating point `1.0`, expected i32"},
      {"negative part count", {}, {{"kickoff_goal_count", -1}}, "invalid value: integer `-1`, expected u32"},
      {"first part before the second", {"counter_attack_goal_count", "kickoff_goal_count"}, nullptr,
       "missing field `kickoff_goal_count`"},
      {"last part", {"goal_ball_air_time_sample_count"}, nullptr, "missing field `goal_ball_air_time_sample_count`"},
      {"a later part's wrong member after an earlier part's missing one",
       {"long_goal_count"},
       {{"counter_attack_goal_count", "x"}},
       "missing field `long_goal_count`"},
      {"list given as a number", {}, {{"goal_times", 1.0}}, "invalid type: floating point `1.0`, expected a sequence"},
  };
  for (const Case& c : cases) {
    json value = core_team_object();
    for (const std::string& key : c.erase) value.erase(key);
    // update() throws when its argument is not an object, so a null changes must not reach it.
    if (c.changes.is_object()) value.update(c.changes);
    // The "array" case is recognised by its description and replaces the whole value, so renaming
    // it would break the case. The std::string makes this a comparison of text and not of
    // pointers.
    if (std::string(c.what) == "array") value = json::array({1, 2, 3, 4, 5});
    EXPECT_EQ(read_error<CoreTeamStats>(value), c.expected) << c.what;
  }
}

// Extends the team object with the player's own members. The last position carries a fourth
// member, w, to show that unknown keys are skipped inside nested records too.
// last_boost_on_goal_against, scoreboard_source and header_corrections are left out and rely on
// their absence being accepted.
json core_player_object() {
  json value = core_team_object();
  value.update(json::parse(R"({"goals_conceded_while_last_defender":0,"goals_for_while_most_back":1,
    "goals_against_while_most_back":0,"caught_ahead_of_play_on_conceded_goals":0,
    "goal_against_boost_sample_count":0,"cumulative_boost_on_goals_against":7,
    "goal_against_boost_leadup_sample_count":0,"cumulative_average_boost_in_goal_against_leadup":0,
    "cumulative_min_boost_in_goal_against_leadup":0,"goal_against_position_sample_count":0,
    "cumulative_goal_against_position_x":0,"cumulative_goal_against_position_y":0,
    "cumulative_goal_against_position_z":0,"last_goal_against_position":null,
    "scoring_goal_last_touch_position_sample_count":0,"cumulative_scoring_goal_last_touch_position_x":0,
    "cumulative_scoring_goal_last_touch_position_y":0,"cumulative_scoring_goal_last_touch_position_z":0,
    "last_scoring_goal_last_touch_position":{"x":1,"y":2,"z":3,"w":4}})"));
  return value;
}

// Covers what the player record adds to the team record: the goal-context members, the source of
// the scoreboard with its corrections, and positions, which are small records with an array form
// of their own.
TEST(PayloadReading, CorePlayerRecordAndPositions) {
  auto read = read_payload_record<CorePlayerStats>(core_player_object());
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(read->cumulative_boost_on_goals_against, 7.0f);
  EXPECT_FALSE(read->last_boost_on_goal_against.has_value());
  ASSERT_TRUE(read->last_scoring_goal_last_touch_position.has_value());
  EXPECT_EQ(read->last_scoring_goal_last_touch_position->z, 3.0f);
  // Statistics cached before the scoreboard's source was kept read as before.
  EXPECT_FALSE(read->scoreboard_source.has_value());
  EXPECT_EQ(read->header_corrections, ScoreboardCorrections{});

  // Only the five scoreboard numbers are present, so the goal-context members and the nested parts
  // are all missing. The name in the error shows that the goal-context members come directly after
  // the scoreboard and before the kickoff count.
  json scoreboard_only = json{{"score", 0}, {"goals", 0}, {"assists", 0}, {"saves", 0}, {"shots", 0}};
  EXPECT_EQ(read_error<CorePlayerStats>(scoreboard_only), "missing field `goals_conceded_while_last_defender`");
  // The goal-context members are read after the scoreboard, as a part is.
  json late_context = core_player_object();
  // Two faults at once, a missing score and a wrong goal-context member. The first read reports
  // the score; once it is restored, the same object reveals the second fault.
  late_context.erase("score");
  late_context["caught_ahead_of_play_on_conceded_goals"] = "x";
  EXPECT_EQ(read_error<CorePlayerStats>(late_context), "missing field `score`");
  late_context["score"] = 1;
  EXPECT_EQ(read_error<CorePlayerStats>(late_context), "invalid type: string \"x\", expected u32");

  struct SourceCase {
    json source;
    json corrections;  // null: left out
    const char* expected;  // nullptr: reads
  };
  // Names are matched with their exact case, so "Header" is unknown. The error lists two choices
  // joined by "or", while longer sets are introduced by "one of". The first case gives the
  // corrections as shots, then score, so that the order in which they are written back can be told
  // from the order read.
  const SourceCase sources[] = {
      {"header", json::array({"shots", "score"}), nullptr},
      {nullptr, nullptr, nullptr},
      {"Header", nullptr, "unknown variant `Header`, expected `stream` or `header`"},
      {1, nullptr, "invalid type: integer `1`, expected a string"},
      {"stream", "score", "invalid type: string \"score\", expected a sequence"},
      {"stream", json::array({"points"}),
       "unknown variant `points`, expected one of `score`, `goals`, `assists`, `saves`, `shots`"},
  };
  for (const SourceCase& c : sources) {
    json value = core_player_object();
    value["scoreboard_source"] = c.source;
    // A null here means that the key is not added at all, which differs from scoreboard_source
    // above, where null is written into the object.
    if (!c.corrections.is_null()) value["header_corrections"] = c.corrections;
    auto sourced = read_payload_record<CorePlayerStats>(value);
    if (c.expected != nullptr) {
      EXPECT_EQ(sourced ? "<read>" : sourced.error(), c.expected) << c.source.dump();
      // Cases that expect an error end here, so the checks below may use the record.
      continue;
    }
    ASSERT_TRUE(sourced) << sourced.error();
    // Among the cases that get this far the source is either a string or null, and null must give
    // no value.
    EXPECT_EQ(sourced->scoreboard_source.has_value(), c.source.is_string());
    // Written back in the members' order, whatever the order read.
    EXPECT_EQ(json::parse(payload_record_json(*sourced))["header_corrections"].dump(),
              c.corrections.is_null() ? "[]" : R"(["score","shots"])");
  }

  struct Case {
    json position;
    const char* expected;  // nullptr: reads (1, 2, 3)
  };
  // A position reads from an object or from an array of exactly three. Four elements give
  // "expected 3 elements in sequence", not the "fewer elements in array" text of the larger
  // records, so the two cannot share an expected string.
  const Case cases[] = {
      {json::array({1, 2, 3}), nullptr},
      {json::array({1, 2}), "invalid length 2, expected struct GoalContextPosition with 3 elements"},
      {json::array({1, 2, 3, 4}), "invalid length 4, expected 3 elements in sequence"},
      {json{{"x", 1}, {"y", 2}}, "missing field `z`"},
      {"here", "invalid type: string \"here\", expected struct GoalContextPosition"},
  };
  for (const Case& c : cases) {
    json value = core_player_object();
    value["last_goal_against_position"] = c.position;
    auto position = read_payload_record<CorePlayerStats>(value);
    if (c.expected == nullptr) {
      ASSERT_TRUE(position) << position.error();
      // y is the middle element, so a reversed array would go unnoticed here; a shift by one place
      // would not.
      EXPECT_EQ(position->last_goal_against_position->y, 2.0f);
    } else {
      EXPECT_EQ(position ? "<read>" : position.error(), c.expected) << c.position.dump();
    }
  }
  // Even an empty array is refused by type and not by length, because this record has no array
  // form.
  EXPECT_EQ(read_error<CorePlayerStats>(json::array()), "invalid type: sequence, expected struct CorePlayerStats");
}

// An id is an object with one key, the variant's name, and the shape of the value depends on the
// variant: a number written as text, a plain number, a string or a nested record. The cases cover
// each shape and the order in which the name and the value are checked.
TEST(PayloadReading, PlayerIds) {
  // expected_id matters only when expected_error is null; the failing cases leave it
  // default-constructed and it is never compared.
  struct Case {
    const char* text;
    const char* expected_error;  // nullptr: reads
    trovine::PlayerId expected_id;
  };
  const std::string variants =
      "one of `PlayStation`, `PsyNet`, `SplitScreen`, `Steam`, `Switch`, `Xbox`, `QQ`, `Epic`";
  // The cases below keep pointers into this string, so it has to be a named object that outlives
  // the table.
  const std::string unknown_steam = "unknown variant `steam`, expected " + variants;
  // Ids held as text accept a leading plus and leading zeros, so "+42" is 42 and "007" is 7, but
  // no minus or space. 18446744073709551615 is the largest 64-bit value and one more overflows. A
  // bare "Steam" is a known name without its value, while "steam" already fails at the name.
  // Nested records read from an object in any key order, or from an array in the order online_id,
  // name, unknown1; the elements of unknown1 must fit in 0 to 255.
  const Case cases[] = {
      {R"({"Steam":"1234"})", nullptr, trovine::PlayerId::steam(1234)},
      {R"({"Steam":1234})", "invalid type: integer `1234`, expected a stringified integer", {}},
      {R"({"Xbox":"+42"})", nullptr, trovine::PlayerId::xbox(42)},
      {R"({"Xbox":"007"})", nullptr, trovine::PlayerId::xbox(7)},
      {R"({"Xbox":"-42"})", "invalid digit found in string", {}},
      {R"({"Xbox":" 42"})", "invalid digit found in string", {}},
      {R"({"Xbox":"+"})", "invalid digit found in string", {}},
      {R"({"Xbox":""})", "cannot parse integer from empty string", {}},
      {R"({"QQ":"18446744073709551615"})", nullptr, trovine::PlayerId::qq(18446744073709551615u)},
      {R"({"QQ":"18446744073709551616"})", "number too large to fit in target type", {}},
      {R"("Steam")", "invalid type: unit variant, expected newtype variant", {}},
      {R"("steam")", unknown_steam.c_str(), {}},
      {R"({"steam":"1"})", unknown_steam.c_str(), {}},
      {R"({})", "invalid value: map, expected map with a single key", {}},
      {R"({"Steam":"1","Xbox":"2"})", "invalid value: map, expected map with a single key", {}},
      {R"(null)", "invalid type: null, expected string or map", {}},
      {R"({"SplitScreen":3})", nullptr, trovine::PlayerId::split_screen(3)},
      {R"({"SplitScreen":"3"})", "invalid type: string \"3\", expected u32", {}},
      {R"({"SplitScreen":-1})", "invalid value: integer `-1`, expected u32", {}},
      {R"({"Epic":"abc"})", nullptr, trovine::PlayerId::epic("abc")},
      {R"({"Epic":5})", "invalid type: integer `5`, expected a string", {}},
      {R"({"PlayStation":{"unknown1":[1,2],"name":"p","online_id":"9","extra":0}})", nullptr,
       trovine::PlayerId(trovine::Ps4Id{9, "p", {1, 2}})},
      {R"({"PlayStation":["9","p",[]]})", nullptr, trovine::PlayerId(trovine::Ps4Id{9, "p", {}})},
      {R"({"PlayStation":{"online_id":"9","unknown1":[]}})", "missing field `name`", {}},
      {R"({"PlayStation":["9","p"]})", "invalid length 2, expected struct Ps4Id with 3 elements", {}},
      {R"({"PlayStation":7})", "invalid type: integer `7`, expected struct Ps4Id", {}},
      {R"({"PsyNet":{"online_id":"5","unknown1":[]}})", nullptr, trovine::PlayerId(trovine::PsyNetId{5, {}})},
      {R"({"Switch":{"online_id":"5","unknown1":[256]}})", "invalid value: integer `256`, expected u8", {}},
      {R"({"Switch":{"online_id":"5","unknown1":[1.0]}})", "invalid type: floating point `1.0`, expected u8", {}},
      {R"({"Switch":["5",[255]]})", nullptr, trovine::PlayerId(trovine::SwitchId{5, {255}})},
  };
  for (const Case& c : cases) {
    auto read = read_player_id(json::parse(c.text));
    if (c.expected_error == nullptr) {
      ASSERT_TRUE(read) << c.text << ": " << read.error();
      // Compares whole ids, so a number stored under the wrong variant is meant to show up as well
      // as a wrong number.
      EXPECT_EQ(*read, c.expected_id) << c.text;
    } else {
      EXPECT_EQ(read ? "<read>" : read.error(), c.expected_error) << c.text;
    }
  }
}

// Labelled lists nest three levels: the list, its entries and their labels. Each level is a record
// of its own and may use the object or the array form independently of the others.
TEST(PayloadReading, LabeledLists) {
  // The first two entries have equal labels but different counts, and "kind" comes before "band",
  // so merging or sorting would be noticed. The last entry is in the array form throughout: its
  // labels are the one pair kind and c, and its count is 4.
  const json counts = json::parse(R"({"entries":[
      {"labels":[{"key":"kind","value":"b"},{"key":"band","value":"a"}],"count":3},
      {"labels":[{"key":"kind","value":"b"},{"key":"band","value":"a"}],"count":1},
      {"labels":[],"count":2,"note":"skipped"},
      [[["kind","c"]],4]]})");
  auto read = read_labeled_counts(counts);
  ASSERT_TRUE(read) << read.error();
  ASSERT_EQ(read->entries.size(), 4u);  // nothing merged or sorted
  EXPECT_EQ(read->entries[0].labels[0].key, "kind");
  EXPECT_EQ(read->entries[1].count, 1u);
  EXPECT_TRUE(read->entries[2].labels.empty());
  EXPECT_EQ(read->entries[3].labels[0].value, "c");

  // Label texts are the interned texts: reading twice gives the same storage.
  auto again = read_labeled_counts(counts);
  // data() yields character pointers, and EXPECT_EQ compares those as addresses. Equal text in
  // separate storage would fail here, which is the point of the check.
  EXPECT_EQ(read->entries[0].labels[0].key.data(), again->entries[0].labels[0].key.data());
  // Sharing also holds within a single read, between two entries that use the same key.
  EXPECT_EQ(read->entries[0].labels[0].key.data(), read->entries[1].labels[0].key.data());

  struct Case {
    const char* text;
    const char* expected;  // nullptr: reads
  };
  // The innermost failure is reported as it stands, with no path to the entry or label that caused
  // it. [[]] is the list record in its array form with an empty entries list, while [[],[]] has
  // one element too many. In [[[]]] under entries, the single entry supplies its labels but no
  // count, hence length 1 of 2.
  const Case count_cases[] = {
      {R"([[]])", nullptr},
      {R"([[],[]])", "invalid length 2, expected fewer elements in array"},
      {R"({})", "missing field `entries`"},
      {R"(null)", "invalid type: null, expected struct LabeledCounts"},
      {R"({"entries":{}})", "invalid type: map, expected a sequence"},
      {R"({"entries":[{}]})", "missing field `labels`"},
      {R"({"entries":[{"labels":[],"count":3.0}]})", "invalid type: floating point `3.0`, expected u32"},
      {R"({"entries":[[[]]]})", "invalid length 1, expected struct LabeledCountEntry with 2 elements"},
      {R"({"entries":[{"labels":{},"count":1}]})", "invalid type: map, expected a sequence"},
      {R"({"entries":[{"labels":[{"key":"k","value":1}],"count":1}]})",
       "invalid type: integer `1`, expected a string"},
      {R"({"entries":[{"labels":[["k","v","w"]],"count":1}]})", "invalid length 3, expected fewer elements in array"},
      {R"({"entries":[{"labels":[{"value":"v"}],"count":1}]})", "missing field `key`"},
      {R"({"entries":[{"labels":[7],"count":1}]})", "invalid type: integer `7`, expected struct OwnedStatLabel"},
  };
  for (const Case& c : count_cases) {
    auto list = read_labeled_counts(json::parse(c.text));
    if (c.expected == nullptr) {
      EXPECT_TRUE(list) << c.text;
    } else {
      EXPECT_EQ(list ? "<read>" : list.error(), c.expected) << c.text;
    }
  }

  // Float sums have the same shape, with value in place of count. Integers are accepted, and null
  // follows the rule for required floats.
  auto sums = read_labeled_float_sums(json::parse(R"({"entries":[{"labels":[],"value":3},{"labels":[],"value":null}]})"));
  ASSERT_TRUE(sums) << sums.error();
  EXPECT_EQ(sums->entries[0].value, 3.0f);
  EXPECT_TRUE(std::isnan(sums->entries[1].value));  // written as null when it was NaN
  EXPECT_EQ(read_labeled_float_sums(json::parse("7")).error(),
            "invalid type: integer `7`, expected struct LabeledFloatSums");

  // A defaulted labelled member may be absent, never null.
  json movement = json::parse(R"({"tracked_time":1,"total_distance":1,"speed_integral":1,"time_slow_speed":1,
    "time_boost_speed":1,"time_supersonic_speed":1,"time_on_ground":1,"time_low_air":1,"time_high_air":1})");
  // The nine required members are enough; the labelled list is absent at this point.
  EXPECT_TRUE(read_payload_record<MovementStats>(movement));
  movement["labeled_tracked_time"] = nullptr;
  EXPECT_EQ(read_error<MovementStats>(movement), "invalid type: null, expected struct LabeledFloatSums");
}

// The array form of a record: its members as the writer writes a zero record
// (labelled lists, all trailing and defaulted, are left out), in declaration
// order. An empty array names the field count; the shortest array that reads
// is the one that ends at the last required field.
template <class R>
void check_record_shape(const char* name, std::size_t fields, std::size_t shortest) {
  // The checks below run for dozens of record types from the same lines, so the trace is what
  // tells which type failed. The name must be the one used in error texts, since it is also built
  // into the expected messages.
  SCOPED_TRACE(name);
  // An ordered json is needed here because the plain type would sort the keys and lose the
  // declaration order on which the array form depends.
  const nlohmann::ordered_json written = nlohmann::ordered_json::parse(payload_record_json(R{}));
  json values = json::array();
  // The reader takes the plain json type, so each value is converted by writing it out and parsing
  // it again. Only the value is kept; its place in the array replaces the key. A non-list member
  // left out by the writer would shift all the values after it.
  for (const auto& [key, value] : written.items()) values.push_back(json::parse(value.dump()));
  // The loop below indexes up to shortest. A failed assertion leaves only this helper, so the
  // remaining records are still checked.
  ASSERT_GE(values.size(), shortest);
  EXPECT_EQ(read_error<R>(json::array()),
            "invalid length 0, expected struct " + std::string(name) + " with " + std::to_string(fields) +
                (fields == 1 ? " element" : " elements"));
  json prefix = json::array();
  for (std::size_t i = 0; i < shortest; ++i) prefix.push_back(values[i]);
  EXPECT_TRUE(read_payload_record<R>(prefix)) << read_error<R>(prefix);
  // Removes the last required element. For MovementStats, with 10 fields and a shortest length of
  // 9, eight elements are left and the error must say length 8. If that last field had a default,
  // the shorter array would read and the check would fail.
  prefix.erase(prefix.size() - 1);
  EXPECT_EQ(read_error<R>(prefix), "invalid length " + std::to_string(shortest - 1) + ", expected struct " +
                                       std::string(name) + " with " + std::to_string(fields) +
                                       (fields == 1 ? " element" : " elements"));
}

// In each call the first number is the field count and the second the shortest array that reads.
// Their difference is the number of trailing fields with a default: 30 and 28 for BoostStats mean
// two, and equal numbers mean that the last field is required. Adding, removing or reordering
// fields in a record can require a change here.
TEST(PayloadReading, EveryRecordHasItsFieldsInOrder) {
  // Field counts and the shortest array forms of every record that has an
  // array form (the core records have none).
  check_record_shape<AirDribbleStats>("AirDribbleStats", 15, 14);
  check_record_shape<BallCarryStats>("BallCarryStats", 11, 10);
  check_record_shape<ControlledPlayStats>("ControlledPlayStats", 5, 5);
  check_record_shape<BoostStats>("BoostStats", 30, 28);
  check_record_shape<MovementStats>("MovementStats", 10, 9);
  check_record_shape<PowerslideStats>("PowerslideStats", 2, 2);
  // The backboard and double-tap team records are one record, as are the
  // one-timer and half-volley team records.
  check_record_shape<BackboardTeamStats>("CountTeamStats", 1, 1);
  check_record_shape<DemoTeamStats>("DemoTeamStats", 1, 1);
  check_record_shape<BumpTeamStats>("BumpTeamStats", 2, 2);
  check_record_shape<RotationTeamStats>("RotationTeamStats", 2, 2);
  check_record_shape<OneTimerTeamStats>("OneTimerTeamStats", 3, 3);
  check_record_shape<PassTeamStats>("PassTeamStats", 4, 4);
  check_record_shape<PositioningTeamStats>("PositioningTeamStats", 3, 3);
  check_record_shape<CenterTeamStats>("CenterTeamStats", 5, 5);
  check_record_shape<BallHalfStats>("BallHalfStats", 5, 4);
  check_record_shape<BallThirdStats>("BallThirdStats", 5, 4);
  check_record_shape<PossessionStats>("PossessionStats", 5, 4);
  check_record_shape<TerritorialPressureStats>("TerritorialPressureStats", 13, 11);
  check_record_shape<RushStats>("RushStats", 15, 14);
  check_record_shape<FiftyFiftyStats>("FiftyFiftyStats", 15, 14);
  // The widest gap in the table: the last 14 of the 32 fields may be left out.
  check_record_shape<KickoffStats>("KickoffStats", 32, 18);
  check_record_shape<BackboardPlayerStats>("BackboardPlayerStats", 6, 6);
  check_record_shape<BumpPlayerStats>("BumpPlayerStats", 9, 9);
  check_record_shape<CeilingShotStats>("CeilingShotStats", 11, 10);
  check_record_shape<CenterPlayerStats>("CenterPlayerStats", 10, 10);
  check_record_shape<DemoPlayerStats>("DemoPlayerStats", 2, 2);
  check_record_shape<DodgeResetStats>("DodgeResetStats", 6, 6);
  check_record_shape<DoubleTapPlayerStats>("DoubleTapPlayerStats", 6, 6);
  check_record_shape<FiftyFiftyPlayerStats>("FiftyFiftyPlayerStats", 11, 10);
  check_record_shape<FlickStats>("FlickStats", 13, 12);
  check_record_shape<FlipResetStats>("FlipResetStats", 3, 3);
  check_record_shape<HalfFlipStats>("HalfFlipStats", 11, 10);
  check_record_shape<HalfVolleyPlayerStats>("HalfVolleyPlayerStats", 8, 8);
  check_record_shape<KickoffPlayerStats>("KickoffPlayerStats", 13, 12);
  check_record_shape<OneTimerPlayerStats>("OneTimerPlayerStats", 9, 9);
  check_record_shape<PassPlayerStats>("PassPlayerStats", 10, 10);
  check_record_shape<PositioningStats>("PositioningStats", 26, 26);
  check_record_shape<RotationPlayerStats>("RotationPlayerStats", 10, 10);
  check_record_shape<SpeedFlipStats>("SpeedFlipStats", 11, 10);
  check_record_shape<TouchStats>("TouchStats", 24, 16);
  check_record_shape<WallAerialStats>("WallAerialStats", 13, 13);
  check_record_shape<WallAerialShotStats>("WallAerialShotStats", 12, 12);
  check_record_shape<WavedashStats>("WavedashStats", 11, 10);
  // The second number counts positions, not required fields. The two defaulted counts in the
  // middle of this record still need their elements, so it is 15 and not 13.
  check_record_shape<WhiffStats>("WhiffStats", 16, 15);

  // Defaulted fields before required ones take their default only by
  // position: a touch array of 6 elements stops at is_last_touch (8).
  const nlohmann::ordered_json touch = nlohmann::ordered_json::parse(payload_record_json(TouchStats{}));
  json six = json::array();
  // Walks the members in written order and stops once six values are collected, so positions 0 to
  // 5 are filled.
  for (auto it = touch.begin(); six.size() < 6; ++it) six.push_back(json::parse(it->dump()));
  EXPECT_EQ(read_error<TouchStats>(six), "invalid length 8, expected struct TouchStats with 24 elements");
  // One element fills position 0. The reported 5 shows that positions 1 to 4 were passed over by
  // their defaults before a required field was met.
  json air = json::array({1});
  EXPECT_EQ(read_error<AirDribbleStats>(air), "invalid length 5, expected struct AirDribbleStats with 15 elements");
}

}  // namespace payload_reading_test
}  // namespace corvane
