// Every shared replay decodes completely, with the frame and actor counts of
// an independent decoder of the same format.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "trovine/replay.hpp"

namespace trovine {
namespace {

namespace fs = std::filesystem;

// Serves both sides of the comparison: one row of the expected table, and the totals summed while
// walking the decoded frames, which is why the fields start at zero.
struct ExpectedCounts {
  std::uint64_t frames = 0, new_actors = 0, updated_actors = 0, deleted_actors = 0;
};

// The header row is dropped, and a row that does not yield a name and four numbers is skipped. The
// name ends at the first whitespace, a repeated name keeps its last row, and a file that cannot be
// opened gives an empty map.
std::map<std::string, ExpectedCounts> read_expected(const fs::path& file) {
  std::map<std::string, ExpectedCounts> out;
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);  // header row
  while (std::getline(in, line)) {
    std::istringstream row(line);
    std::string name;
    ExpectedCounts c;
    if (row >> name >> c.frames >> c.new_actors >> c.updated_actors >> c.deleted_actors) out[name] = c;
  }
  return out;
}

TEST(RealReplays, EveryReplayDecodesWithTheExpectedCounts) {
  const fs::path dir = CORVANE_REPLAY_DIR;
  if (!fs::is_directory(dir) || !fs::exists(dir / "expected-counts.tsv")) {
    GTEST_SKIP() << "replay folder not found: " << dir;
  }
  const auto expected = read_expected(dir / "expected-counts.tsv");
  // With no rows the loop below would run zero times and the test would pass without decoding
  // anything.
  ASSERT_FALSE(expected.empty());

  for (const auto& [name, want] : expected) {
    SCOPED_TRACE(name);
    auto bytes = read_file_bytes((dir / name).string());
    ASSERT_TRUE(bytes.has_value()) << bytes.error();
    auto parsed = parse_replay_bytes(ParseOptions{*bytes, CrcPolicy::VerifyAlways, FramePolicy::DecodeRequired});
    ASSERT_TRUE(parsed.has_value()) << parsed.error().to_string();
    ASSERT_TRUE(parsed->network_frames.has_value());

    const auto& frames = parsed->network_frames->frames;
    ExpectedCounts got;
    got.frames = frames.size();
    // Starts below every finite time, so the first frame passes whatever its time is.
    float previous = -INFINITY;
    bool times_ordered = true;
    for (const auto& f : frames) {
      got.new_actors += f.new_actors.size();
      got.updated_actors += f.updated_actors.size();
      got.deleted_actors += f.deleted_actors.size();
      // The negated comparison also catches NaN, for which f.time < previous would be false. Equal
      // neighbouring times are accepted.
      if (!(f.time >= previous)) times_ordered = false;
      previous = f.time;
    }
    EXPECT_EQ(got.frames, want.frames);
    EXPECT_EQ(got.new_actors, want.new_actors);
    EXPECT_EQ(got.updated_actors, want.updated_actors);
    EXPECT_EQ(got.deleted_actors, want.deleted_actors);
    EXPECT_TRUE(times_ordered) << "frame times decrease";
  }
}

}  // namespace
}  // namespace trovine
