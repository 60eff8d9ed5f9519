// The touch record read back from what the touch module writes: every
// member as written, the defaulted members when they are left out, and the
// first required member that is missing.

#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "corvane/payload/payload_readers.hpp"
#include "lumen_tally/stats/labeled_stats.hpp"
#include "lumen_tally/stats/output/module_records.hpp"
#include "lumen_tally/stats/output/record_json.hpp"
#include "lumen_tally/stats/output/touch_module.hpp"

namespace corvane {
namespace payload_touch_record_test {

using nlohmann::json;

// Fills a record through the touch module's own types and serialises it with that module's writer,
// so both tests read real output and not hand-written JSON. Some members stay untouched on
// purpose: time_since_last_touch is absent and labeled_possession_counts is empty. Each call
// builds a new record, so a test can erase keys without affecting the next one.
json written_record() {
  lumen_tally::TouchStats stats;
  stats.touch_count = 5;
  stats.control_touch_count = 2;
  stats.medium_hit_count = 1;
  stats.hard_hit_count = 2;
  stats.aerial_touch_count = 1;
  stats.wall_touch_count = 1;
  stats.first_touch_count = 3;
  stats.is_last_touch = true;
  // The fractional figures here (12.5, 1500.25, 4000.5) have exact binary forms, so they survive
  // the trip through JSON text and can be compared with plain equality.
  stats.last_touch_time = 12.5f;
  stats.last_touch_frame = 375;
  stats.max_ball_speed_change = 1500.25f;
  stats.cumulative_ball_speed_change = 4000.5f;
  stats.total_ball_travel_distance = 800.0f;
  // The four labels belong to one combination counted once, so the list ends up with one entry and
  // not four.
  lumen_tally::labeled_counts_increment(stats.labeled_touch_counts, {{"dodge_state", "dodge"},
                                                                     {"height_band", "ground"},
                                                                     {"kind", "hard_hit"},
                                                                     {"surface", "ground"}});
  lumen_tally::labeled_counts_increment_2(stats.labeled_action_counts, {"action", "shot"},
                                          {"reception", "first_touch"});
  lumen_tally::labeled_counts_increment_1(stats.touch_counts_by_role, {"role", "unknown"});
  return lumen_tally::record_json(stats);
}

TEST(PayloadTouchRecord, ReadsWhatTheModuleWrites) {
  const auto read = read_payload_record<TouchStats>(written_record());
  // Stops the test on a failed read, because the lines below dereference the result.
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(read->touch_count, 5u);
  EXPECT_EQ(read->wall_touch_count, 1u);
  EXPECT_EQ(read->first_touch_count, 3u);
  EXPECT_TRUE(read->is_last_touch);
  EXPECT_EQ(read->last_touch_time, 12.5f);
  EXPECT_EQ(read->last_touch_frame, 375u);
  EXPECT_FALSE(read->time_since_last_touch.has_value());  // written as null
  EXPECT_EQ(read->max_ball_speed_change, 1500.25f);
  EXPECT_EQ(read->total_ball_travel_distance, 800.0f);
  EXPECT_EQ(read->labeled_touch_counts.entries.size(), 1u);
  EXPECT_EQ(read->labeled_action_counts.entries.size(), 1u);
  EXPECT_TRUE(read->labeled_possession_counts.entries.empty());  // left out when empty
  EXPECT_EQ(read->touch_counts_by_role.entries.size(), 1u);
  // Written back, the payload's record holds the same figures.
  EXPECT_EQ(json::parse(payload_record_json(*read))["cumulative_ball_speed_change"], 4000.5);
}

TEST(PayloadTouchRecord, DefaultedAndRequiredMembers) {
  // Drops every member the reader may do without in one go; the read must still succeed with the
  // remaining ones.
  json sparse = written_record();
  for (const char* key : {"wall_touch_count", "first_touch_count", "total_ball_travel_distance",
                          "total_ball_advance_distance", "total_ball_retreat_distance", "labeled_touch_counts",
                          "labeled_action_counts", "touch_counts_by_role", "last_touch_time", "last_touch_frame",
                          "time_since_last_touch", "frames_since_last_touch", "last_ball_speed_change"}) {
    sparse.erase(key);
  }
  const auto read = read_payload_record<TouchStats>(sparse);
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(read->wall_touch_count, 0u);
  EXPECT_EQ(read->first_touch_count, 0u);
  EXPECT_EQ(read->total_ball_travel_distance, 0.0f);
  EXPECT_TRUE(read->labeled_touch_counts.entries.empty());
  // An absent optional member stays absent, unlike the counts above, which fall back to zero.
  EXPECT_FALSE(read->last_touch_time.has_value());

  // high_aerial_touch_count is never set by written_record, so its place here also shows that the
  // module writes a count still at its default, and that the reader insists on it.
  for (const char* key : {"touch_count", "high_aerial_touch_count", "is_last_touch", "max_ball_speed_change",
                          "cumulative_ball_speed_change"}) {
    // A new full record for each key means exactly one member is missing, so the error can only
    // name that one, for example "missing field `touch_count`".
    json missing = written_record();
    missing.erase(key);
    const auto failed = read_payload_record<TouchStats>(missing);
    ASSERT_FALSE(failed) << key;
    EXPECT_EQ(failed.error(), std::string("missing field `") + key + "`");
  }
}

}  // namespace payload_touch_record_test
}  // namespace corvane
