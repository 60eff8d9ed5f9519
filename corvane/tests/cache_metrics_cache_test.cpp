// The metrics cache file: its name, its content, the read that turns every
// fault into a miss and the write that never leaves a torn file.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <limits>
#include <thread>

#include <nlohmann/json.hpp>

#include "cache_test_support.hpp"
#include "corvane/cache/metrics_cache.hpp"
#include "corvane/platform/files.hpp"
#include "lumen_tally/collector/collect_stats.hpp"

namespace corvane {
namespace {

using testing::ScratchDir;
using testing::read_bytes;
using testing::write_bytes;
using testing::zstd_frame;
using Json = nlohmann::json;

lumen_tally::RawMetrics sample_record() {
  lumen_tally::RawMetrics record;
  record.duration_seconds = 301.25;
  record.stats = Json::parse(R"({"replay_meta":{"team_zero":[{"name":"Ann"}],"team_one":[]},
                                 "modules":{"core":{"team_zero":{"goals":3,"ratio":0.10000000149011612}},
                                            "boost":{"big":-2,"none":null}}})");
  return record;
}

TEST(MetricsCachePath, AcceptsOnlyIdsThatStayInsideTheFolder) {
  const std::filesystem::path folder = "/cache/v4";
  struct Case {
    std::string id;
    bool accepted;
  };
  const Case cases[] = {
      {"ABCdef012_-", true},
      {"0", true},
      {"match-01_B", true},
      {std::string(kMaxCacheIdLength, 'a'), true},
      {"", false},
      {std::string(kMaxCacheIdLength + 1, 'a'), false},
      {"a.b", false},
      {"a b", false},
      {"a/b", false},
      {"a\\b", false},
      {"..", false},
      {"../x", false},
      {"c:d", false},
      {"caf\xc3\xa9", false},
      {"abc\n", false},
      {std::string("a\0b", 3), false},
  };
  for (const Case& c : cases) {
    const auto path = metrics_cache_path(folder, c.id);
    EXPECT_EQ(path.has_value(), c.accepted) << "id '" << c.id << "'";
    if (path) {
      EXPECT_EQ(path->parent_path(), folder);
      EXPECT_EQ(path->filename().string(), c.id + ".json.zst");
    }
  }
  EXPECT_EQ(metrics_cache_path("/cache/v4/", "abc")->string(), "/cache/v4/abc.json.zst");
  EXPECT_NE(*metrics_cache_path(folder, "abc"), *metrics_cache_path(folder, "ABC"));
}

TEST(MetricsCacheDirs, FoldersUnderTheLocalDataFolder) {
  const auto dirs = metrics_cache_dirs_for("/home/u/.local/share/dev.jasko.corvane");
  EXPECT_EQ(dirs.root_dir, "/home/u/.local/share/dev.jasko.corvane/metrics");
  EXPECT_EQ(dirs.current_dir, "/home/u/.local/share/dev.jasko.corvane/metrics/v4-lumen-1.5.1");
}

TEST(MetricsCacheDirs, LocalDataFolderFollowsTheXdgRule) {
  using platform::app_local_data_dir_from;
  EXPECT_EQ(*app_local_data_dir_from("/xdg", "/home/u"), "/xdg/dev.jasko.corvane");
  EXPECT_EQ(*app_local_data_dir_from("relative", "/home/u"), "/home/u/.local/share/dev.jasko.corvane");
  EXPECT_EQ(*app_local_data_dir_from("", "/home/u"), "/home/u/.local/share/dev.jasko.corvane");
  EXPECT_EQ(*app_local_data_dir_from(nullptr, "/home/u"), "/home/u/.local/share/dev.jasko.corvane");
  EXPECT_FALSE(app_local_data_dir_from(nullptr, nullptr));
  EXPECT_FALSE(app_local_data_dir_from("x", "y"));
}

TEST(MetricsCacheFile, WritesOneFrameOfCompactJsonAndReadsItBack) {
  ScratchDir scratch;
  const auto folder = scratch.path() / "metrics" / "v4-lumen-1.5.1";  // created by the write
  const auto record = sample_record();
  ASSERT_TRUE(write_cached_metrics(folder, "ABC123", record));

  const std::string text = testing::zstd_text(read_bytes(folder / "ABC123.json.zst"));
  EXPECT_EQ(text, "{\"duration_seconds\":301.25,\"stats\":" + record.stats.dump() + "}");
  EXPECT_EQ(text.find(' '), std::string::npos);

  const auto back = read_cached_metrics(folder, "ABC123");
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->duration_seconds, record.duration_seconds);
  EXPECT_EQ(back->stats, record.stats);
  EXPECT_EQ(back->stats.dump(), record.stats.dump());  // same number kinds and texts

  // Only the cache file remains: no temporary file beside it.
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  EXPECT_EQ(names, std::vector<std::string>{"ABC123.json.zst"});
}

TEST(MetricsCacheFile, RewriteReplacesTheWholeFile) {
  ScratchDir scratch;
  auto record = sample_record();
  ASSERT_TRUE(write_cached_metrics(scratch.path(), "id", record));
  record.duration_seconds = 7;
  record.stats = Json::object();
  ASSERT_TRUE(write_cached_metrics(scratch.path(), "id", record));
  const auto back = read_cached_metrics(scratch.path(), "id");
  ASSERT_TRUE(back);
  EXPECT_EQ(back->duration_seconds, 7);
  EXPECT_EQ(back->stats, Json::object());
}

TEST(MetricsCacheFile, NonFiniteDurationIsWrittenAsNullAndMissesOnRead) {
  ScratchDir scratch;
  auto record = sample_record();
  record.duration_seconds = std::numeric_limits<double>::infinity();
  ASSERT_TRUE(write_cached_metrics(scratch.path(), "inf", record));
  EXPECT_EQ(testing::zstd_text(read_bytes(scratch.path() / "inf.json.zst")).rfind("{\"duration_seconds\":null,", 0),
            0u);
  EXPECT_FALSE(read_cached_metrics(scratch.path(), "inf"));
}

TEST(MetricsCacheFile, InvalidIdIsNeitherWrittenNorRead) {
  ScratchDir scratch;
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(write_cached_metrics(scratch.path(), "../escape", sample_record()));
  EXPECT_FALSE(write_cached_metrics(scratch.path(), "", sample_record()));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_TRUE(std::filesystem::is_empty(scratch.path()));
  EXPECT_FALSE(std::filesystem::exists(scratch.path().parent_path() / "escape.json.zst"));
  EXPECT_FALSE(read_cached_metrics(scratch.path(), "../escape"));
}

// Decompressed texts of a cache file and whether they read as a record.
TEST(MetricsCacheRead, RecordShapes) {
  struct Case {
    const char* what;
    std::string text;
    bool reads;
  };
  std::string deep_ok = std::string(127, '[') + std::string(127, ']');
  std::string too_deep = std::string(128, '[') + std::string(128, ']');
  const Case cases[] = {
      {"members beside the two", R"({"x":[1,2],"stats":{"a":1},"duration_seconds":2,"y":null})", true},
      {"integer duration", R"({"duration_seconds":12,"stats":null})", true},
      {"two-element array form", R"([1.5,{"modules":{}}])", true},
      {"whitespace after the record", "{\"duration_seconds\":1,\"stats\":{}} \n\t\r ", true},
      {"127 nested arrays inside the record", "{\"duration_seconds\":1,\"stats\":" + deep_ok + "}", true},
      {"128 nested arrays inside the record", "{\"duration_seconds\":1,\"stats\":" + too_deep + "}", false},
      {"no stats", R"({"duration_seconds":1})", false},
      {"no duration", R"({"stats":{}})", false},
      {"null duration", R"({"duration_seconds":null,"stats":{}})", false},
      {"string duration", R"({"duration_seconds":"1","stats":{}})", false},
      {"overflowing duration", R"({"duration_seconds":1e999,"stats":{}})", false},
      {"repeated duration", R"({"duration_seconds":1,"stats":{},"duration_seconds":2})", false},
      {"repeated stats", R"({"duration_seconds":1,"stats":{},"stats":{}})", false},
      {"trailing character", R"({"duration_seconds":1,"stats":{}}x)", false},
      {"second value", R"({"duration_seconds":1,"stats":{}}{})", false},
      {"three-element array", R"([1,{},2])", false},
      {"not a record", R"("text")", false},
      {"malformed JSON", R"({"duration_seconds":1,"stats":{)", false},
      {"empty text", "", false},
  };
  ScratchDir scratch;
  for (const Case& c : cases) {
    write_bytes(scratch.path() / "r.json.zst", zstd_frame(c.text));
    EXPECT_EQ(read_cached_metrics(scratch.path(), "r").has_value(), c.reads) << c.what;
  }
  // A repeated key deeper in the document is the document's own business.
  write_bytes(scratch.path() / "r.json.zst", zstd_frame(R"({"duration_seconds":1,"stats":{"a":1,"a":2}})"));
  ASSERT_TRUE(read_cached_metrics(scratch.path(), "r"));
}

TEST(MetricsCacheRead, DamagedFilesAreMisses) {
  ScratchDir scratch;
  const auto folder = scratch.path();
  ASSERT_TRUE(write_cached_metrics(folder, "good", sample_record()));
  const std::string good = read_bytes(folder / "good.json.zst");

  std::string random(4096, '\0');
  std::uint32_t state = 12345;
  for (char& c : random) {
    state = state * 1664525u + 1013904223u;
    c = static_cast<char>(state >> 24);
  }
  std::string flipped = good;
  flipped[flipped.size() / 2] = static_cast<char>(flipped[flipped.size() / 2] ^ 0x5A);
  const std::string two_frames = good + good;  // the text then has trailing characters

  const std::pair<const char*, std::string> files[] = {
      {"empty file", ""},
      {"truncated by one byte", good.substr(0, good.size() - 1)},
      {"truncated to half", good.substr(0, good.size() / 2)},
      {"only the frame header", good.substr(0, 6)},
      {"random bytes", random},
      {"a flipped byte", flipped},
      {"plain JSON, not compressed", "{\"duration_seconds\":1,\"stats\":{}}"},
      {"two frames", two_frames},
  };
  for (const auto& [what, bytes] : files) {
    write_bytes(folder / "bad.json.zst", bytes);
    EXPECT_FALSE(read_cached_metrics(folder, "bad")) << what;
    EXPECT_EQ(read_bytes(folder / "bad.json.zst"), bytes) << what << ": a miss leaves the file alone";
  }
  EXPECT_TRUE(read_cached_metrics(folder, "good"));
  EXPECT_FALSE(read_cached_metrics(folder, "absent"));
}

TEST(MetricsCacheRead, OversizedRecordsAreMisses) {
  // A record just over the limit, once with its size declared in the frame
  // header (refused before decompressing) and once without (refused while
  // streaming).
  std::string text = "{\"duration_seconds\":1,\"stats\":\"";
  text.append(kMaxCachedRecordBytes, 'a');
  text += "\"}";
  ScratchDir scratch;
  write_bytes(scratch.path() / "big.json.zst", zstd_frame(text));
  EXPECT_FALSE(read_cached_metrics(scratch.path(), "big"));
  write_bytes(scratch.path() / "big.json.zst", testing::zstd_stream_frame(text));
  EXPECT_FALSE(read_cached_metrics(scratch.path(), "big"));
}

TEST(MetricsCacheRead, OtherVersionFolderIsNotConsulted) {
  ScratchDir scratch;
  const auto old_dirs = scratch.path() / "metrics" / "v3-lumen-1.5.1";
  const auto dirs = metrics_cache_dirs_for(scratch.path());
  ASSERT_TRUE(write_cached_metrics(old_dirs, "id", sample_record()));
  EXPECT_FALSE(read_cached_metrics(dirs.current_dir, "id"));
}

TEST(MetricsCacheLinks, LinkedCacheFileIsAMissAndIsReplacedNotFollowed) {
  ScratchDir scratch;
  const auto outside = scratch.path() / "outside.json.zst";
  const auto folder = scratch.path() / "cache";
  ASSERT_TRUE(write_cached_metrics(scratch.path(), "outside", sample_record()));
  const std::string outside_bytes = read_bytes(outside);
  std::filesystem::create_directories(folder);
  std::filesystem::create_symlink(outside, folder / "id.json.zst");

  EXPECT_FALSE(read_cached_metrics(folder, "id"));
  auto record = sample_record();
  record.duration_seconds = 1;
  ASSERT_TRUE(write_cached_metrics(folder, "id", record));
  EXPECT_FALSE(std::filesystem::is_symlink(folder / "id.json.zst"));
  EXPECT_EQ(read_cached_metrics(folder, "id")->duration_seconds, 1);
  EXPECT_EQ(read_bytes(outside), outside_bytes);
}

TEST(MetricsCacheLinks, LinkedCacheFolderIsNeitherReadNorWritten) {
  ScratchDir scratch;
  const auto outside = scratch.path() / "outside";
  const auto root = scratch.path() / "metrics";
  ASSERT_TRUE(write_cached_metrics(outside, "id", sample_record()));
  std::filesystem::create_directories(root);
  std::filesystem::create_directory_symlink(outside, root / "v4-lumen-1.5.1");
  const auto current = root / "v4-lumen-1.5.1";

  EXPECT_FALSE(read_cached_metrics(current, "id"));
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(write_cached_metrics(current, "other", sample_record()));
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(err.rfind("metrics cache: couldn't write " + (current / "other.json.zst").string() + ": ", 0), 0u) << err;
  EXPECT_FALSE(std::filesystem::exists(outside / "other.json.zst"));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(outside), std::filesystem::directory_iterator()), 1);
}

TEST(MetricsCacheWrite, UnwritableFolderGivesOneLineAndNoFile) {
  ScratchDir scratch;
  // A folder under a file can't be created by anyone, root included.
  write_bytes(scratch.path() / "plain", "x");
  const auto under_file = scratch.path() / "plain" / "v4";
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(write_cached_metrics(under_file, "id", sample_record()));
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(err.rfind("metrics cache: couldn't write " + (under_file / "id.json.zst").string() + ": ", 0), 0u) << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1);

  // A read-only folder (not for root, whom permissions don't stop).
  if (::geteuid() != 0) {
    const auto ro = scratch.path() / "ro";
    std::filesystem::create_directories(ro);
    ::chmod(ro.c_str(), 0555);
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(write_cached_metrics(ro, "id", sample_record()));
    err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("couldn't write " + (ro / "id.json.zst").string()), std::string::npos) << err;
    EXPECT_TRUE(std::filesystem::is_empty(ro));
  }
}

TEST(MetricsCacheWrite, FailedRenameKeepsTheOldEntryAndNoTemporaryFile) {
  ScratchDir scratch;
  // A folder in the cache file's place makes the rename fail after the
  // temporary file was written.
  std::filesystem::create_directories(scratch.path() / "id.json.zst" / "inner");
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(write_cached_metrics(scratch.path(), "id", sample_record()));
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(err.rfind("metrics cache: couldn't write " + (scratch.path() / "id.json.zst").string() + ": ", 0), 0u)
      << err;
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(scratch.path())) names.push_back(entry.path().filename());
  EXPECT_EQ(names, std::vector<std::string>{"id.json.zst"});
  EXPECT_TRUE(std::filesystem::is_directory(scratch.path() / "id.json.zst" / "inner"));
}

TEST(MetricsCacheWrite, WriteKilledBeforeItsRenameLeavesTheOldEntry) {
  ScratchDir scratch;
  auto record = sample_record();
  ASSERT_TRUE(write_cached_metrics(scratch.path(), "id", record));
  // What a writer killed mid-way leaves: part of a temporary file of its
  // thread's name beside the complete old entry.
  const auto temp = scratch.path() / ("id.json.zst." + std::to_string(platform::this_thread_number()) + ".tmp");
  const std::string complete = read_bytes(scratch.path() / "id.json.zst");
  write_bytes(temp, complete.substr(0, complete.size() / 2));
  const auto old = read_cached_metrics(scratch.path(), "id");
  ASSERT_TRUE(old);
  EXPECT_EQ(old->duration_seconds, record.duration_seconds);

  // The next write of that thread starts its temporary file afresh.
  record.duration_seconds = 99;
  ASSERT_TRUE(write_cached_metrics(scratch.path(), "id", record));
  EXPECT_FALSE(std::filesystem::exists(temp));
  EXPECT_EQ(read_cached_metrics(scratch.path(), "id")->duration_seconds, 99);
}

TEST(MetricsCacheWrite, ConcurrentWritersOfOneIdLeaveOneCompleteFile) {
  ScratchDir scratch;
  std::vector<std::thread> writers;
  for (int t = 0; t < 4; ++t) {
    writers.emplace_back([&, t] {
      auto record = sample_record();
      record.duration_seconds = t;
      for (int i = 0; i < 20; ++i) write_cached_metrics(scratch.path(), "same", record);
    });
  }
  for (int i = 0; i < 50; ++i) {
    if (std::filesystem::exists(scratch.path() / "same.json.zst")) {
      EXPECT_TRUE(read_cached_metrics(scratch.path(), "same"));
    }
  }
  for (auto& w : writers) w.join();
  const auto back = read_cached_metrics(scratch.path(), "same");
  ASSERT_TRUE(back);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(scratch.path()), std::filesystem::directory_iterator()),
            1);
}

TEST(MetricsCacheDirs, SetOnceForTheProcess) {
  // The only test that touches the process-wide value.
  EXPECT_FALSE(metrics_cache_dirs().has_value());
  EXPECT_TRUE(init_metrics_cache_dirs("/first"));
  EXPECT_FALSE(init_metrics_cache_dirs("/second"));
  EXPECT_EQ(metrics_cache_dirs()->current_dir, "/first/metrics/v4-lumen-1.5.1");
}

}  // namespace
}  // namespace corvane
