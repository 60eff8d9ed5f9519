// The metrics cache file: its name, its layout, the read that turns every
// fault into a miss (and drops a damaged entry) and the write that never
// leaves a torn file, in one process or several.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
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

// The replay file the sample entries are made from, and another one.
const std::string kReplayBytes = std::string("\x10\0\0\0\x01\x02\x03\x04", 8) + std::string(16, 'h') + "body";
const ReplayFingerprint kReplay = replay_fingerprint(
    std::span(reinterpret_cast<const std::uint8_t*>(kReplayBytes.data()), kReplayBytes.size()));
const ReplayFingerprint kOtherReplay = replay_fingerprint(
    kReplayBytes.size() + 1, std::span(reinterpret_cast<const std::uint8_t*>(kReplayBytes.data()), kReplayBytes.size()));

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

TEST(MetricsCacheFile, WritesThePreambleAndOneChecksummedFrameAndReadsThemBack) {
  ScratchDir scratch;
  const auto folder = scratch.path() / "metrics" / "v4-lumen-1.5.1";  // created by the write
  const auto record = sample_record();
  ASSERT_TRUE(write_cached_metrics(folder, "ABC123", kReplay, record));

  // The layout, byte for byte, as an entry written by hand has it.
  const std::string text = "{\"duration_seconds\":301.25,\"stats\":" + record.stats.dump() + "}";
  const std::string bytes = read_bytes(folder / "ABC123.json.zst");
  EXPECT_EQ(bytes, testing::cache_entry("ABC123", kReplay.file_size, kReplay.header_hash,
                                        testing::zstd_checksummed_frame(text)));
  // A decompressor passes over the preamble: the file decompresses to the record.
  EXPECT_EQ(testing::zstd_text(bytes), text);
  EXPECT_EQ(text.find(' '), std::string::npos);

  for (const auto& replay : {std::optional<ReplayFingerprint>(kReplay), std::optional<ReplayFingerprint>()}) {
    const auto back = read_cached_metrics(folder, "ABC123", replay);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->duration_seconds, record.duration_seconds);
    EXPECT_EQ(back->stats, record.stats);
    EXPECT_EQ(back->stats.dump(), record.stats.dump());  // same number kinds and texts
  }
  EXPECT_EQ(cached_metrics_replay(folder, "ABC123"), kReplay);

  // Only the cache file remains: no temporary file beside it.
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  EXPECT_EQ(names, std::vector<std::string>{"ABC123.json.zst"});
}

// The fingerprint needs only the file's size and its header section as the
// file frames it: what follows the section, and the size word's own claims
// beyond the bytes given, play no part.
TEST(MetricsCacheFile, FingerprintIsTheSizeAndTheFramedHeaderSection) {
  const auto bytes_of = [](const std::string& s) {
    return std::span(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
  };
  const std::string header = std::string("\x04\0\0\0crc!", 8) + "head";
  const auto whole = replay_fingerprint(bytes_of(header + "the rest of the file"));
  EXPECT_EQ(whole.file_size, header.size() + 20);
  EXPECT_EQ(replay_fingerprint(whole.file_size, bytes_of(header)), whole) << "the header section alone is enough";
  EXPECT_EQ(replay_fingerprint(bytes_of(header + "other rest, same size")).header_hash, whole.header_hash);
  EXPECT_NE(replay_fingerprint(bytes_of(header + "the rest of the file!")), whole) << "another size";
  std::string changed = header + "the rest of the file";
  changed[9] = 'E';
  EXPECT_NE(replay_fingerprint(bytes_of(changed)), whole) << "another header byte";
  changed = header + "the rest of the file";
  changed[4] = 'C';
  EXPECT_NE(replay_fingerprint(bytes_of(changed)), whole) << "another CRC word";
  // A header size that frames nothing (a negative one) takes the two words
  // alone; one beyond the file takes what there is.
  const std::string negative = std::string("\xff\xff\xff\xff" "1234", 8) + "abc";
  const std::string negative_words = negative.substr(0, 8);
  EXPECT_EQ(replay_fingerprint(bytes_of(negative)), replay_fingerprint(negative.size(), bytes_of(negative_words)));
  const std::string beyond = std::string("\x7f\0\0\x7f" "1234", 8) + "abc";
  const std::string beyond_words = beyond.substr(0, 8);
  EXPECT_NE(replay_fingerprint(bytes_of(beyond)), replay_fingerprint(beyond.size(), bytes_of(beyond_words)));
}

TEST(MetricsCacheFile, RewriteReplacesTheWholeFile) {
  ScratchDir scratch;
  auto record = sample_record();
  ASSERT_TRUE(write_cached_metrics(scratch.path(), "id", kReplay, record));
  record.duration_seconds = 7;
  record.stats = Json::object();
  ASSERT_TRUE(write_cached_metrics(scratch.path(), "id", kReplay, record));
  const auto back = read_cached_metrics(scratch.path(), "id");
  ASSERT_TRUE(back);
  EXPECT_EQ(back->duration_seconds, 7);
  EXPECT_EQ(back->stats, Json::object());
}

TEST(MetricsCacheFile, NonFiniteDurationIsWrittenAsNullAndMissesOnRead) {
  ScratchDir scratch;
  auto record = sample_record();
  record.duration_seconds = std::numeric_limits<double>::infinity();
  ASSERT_TRUE(write_cached_metrics(scratch.path(), "inf", kReplay, record));
  EXPECT_EQ(testing::zstd_text(read_bytes(scratch.path() / "inf.json.zst")).rfind("{\"duration_seconds\":null,", 0),
            0u);
  EXPECT_FALSE(read_cached_metrics(scratch.path(), "inf"));
}

// The entry's text is written by the payload's own number and string forms;
// whatever those print must read back as the same value of the same kind.
TEST(MetricsCacheFile, EveryValueReadsBackAsItWasAndATextNotUtf8IsNotWritten) {
  ScratchDir scratch;
  lumen_tally::RawMetrics record = sample_record();
  record.duration_seconds = 1.0 / 3.0;
  Json& values = record.stats["modules"]["odd"]["team_zero"];
  values["floats"] = Json::array({static_cast<double>(0.1f), 1e20, 1e-7, -0.0, 5e-324, 300.0, 1.7976931348623157e308});
  values["integers"] = Json::array({std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::uint64_t>::max(), 0});
  values["texts"] = Json::array({"quote \" back \\ tab \t nul " + std::string(1, '\0') + " \x7f", "Ünïcødé ✓", ""});
  values["nested"] = Json::parse(R"({"":[[],{}],"b":[true,false,null]})");
  ASSERT_TRUE(write_cached_metrics(scratch.path(), "values", kReplay, record));
  const auto back = read_cached_metrics(scratch.path(), "values");
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->duration_seconds, record.duration_seconds);
  EXPECT_EQ(back->stats.dump(), record.stats.dump());  // same number kinds and texts
  EXPECT_TRUE(std::signbit(back->stats["modules"]["odd"]["team_zero"]["floats"][3].get<double>()));

  // Such a text would make an entry that never reads: none is written.
  for (const std::string& bad : {std::string("\xff"), std::string("caf\xc3")}) {
    lumen_tally::RawMetrics named = sample_record();
    named.stats["replay_meta"]["team_zero"][0]["name"] = bad;
    EXPECT_FALSE(write_cached_metrics(scratch.path(), "bad", kReplay, named));
    EXPECT_FALSE(std::filesystem::exists(scratch.path() / "bad.json.zst"));
  }
}

TEST(MetricsCacheFile, InvalidIdIsNeitherWrittenNorRead) {
  ScratchDir scratch;
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(write_cached_metrics(scratch.path(), "../escape", kReplay, sample_record()));
  EXPECT_FALSE(write_cached_metrics(scratch.path(), "", kReplay, sample_record()));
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
  const auto entry = [](std::string_view text) {
    return testing::cache_entry("r", kReplay.file_size, kReplay.header_hash, testing::zstd_checksummed_frame(text));
  };
  for (const Case& c : cases) {
    write_bytes(scratch.path() / "r.json.zst", entry(c.text));
    EXPECT_EQ(read_cached_metrics(scratch.path(), "r", kReplay).has_value(), c.reads) << c.what;
  }
  // A repeated key deeper in the document is the document's own business.
  write_bytes(scratch.path() / "r.json.zst", entry(R"({"duration_seconds":1,"stats":{"a":1,"a":2}})"));
  ASSERT_TRUE(read_cached_metrics(scratch.path(), "r", kReplay));
}

TEST(MetricsCacheRead, DamagedFilesAreMissesAndAreRemoved) {
  ScratchDir scratch;
  const auto folder = scratch.path();
  ASSERT_TRUE(write_cached_metrics(folder, "good", kReplay, sample_record()));
  const std::string good = read_bytes(folder / "good.json.zst");
  const std::size_t preamble = 8 + 48 + 4;  // the skippable frame of the id "good"
  const std::string record_frame = good.substr(preamble);

  std::string random(4096, '\0');
  std::uint32_t state = 12345;
  for (char& c : random) {
    state = state * 1664525u + 1013904223u;
    c = static_cast<char>(state >> 24);
  }
  std::string flipped = good;
  flipped[flipped.size() / 2] = static_cast<char>(flipped[flipped.size() / 2] ^ 0x5A);
  std::string other_layout = good;
  other_layout[12] = 2;  // the layout version's low byte, after the magic, length and tag words
  const std::string text = "{\"duration_seconds\":1,\"stats\":{}}";

  const std::pair<const char*, std::string> files[] = {
      {"empty file", ""},
      {"truncated by one byte", good.substr(0, good.size() - 1)},
      {"truncated to half", good.substr(0, good.size() / 2)},
      {"only the preamble", good.substr(0, preamble)},
      {"only the preamble and the frame header", good.substr(0, preamble + 6)},
      {"random bytes", random},
      {"a flipped byte", flipped},
      {"another layout version", other_layout},
      {"plain JSON, not compressed", text},
      {"the older layout: one frame, no preamble", testing::zstd_frame(text)},
      {"the older layout with a checksum", testing::zstd_checksummed_frame(text)},
      {"a preamble, then a frame without its checksum",
       testing::cache_entry("bad", kReplay.file_size, kReplay.header_hash, testing::zstd_frame(text))},
      {"the entry of another id", good},
      {"two frames", testing::cache_entry("bad", kReplay.file_size, kReplay.header_hash, record_frame + record_frame)},
  };
  for (const auto& [what, bytes] : files) {
    write_bytes(folder / "bad.json.zst", bytes);
    EXPECT_FALSE(read_cached_metrics(folder, "bad", kReplay)) << what;
    EXPECT_FALSE(std::filesystem::exists(folder / "bad.json.zst")) << what << ": a damaged entry goes";
    write_bytes(folder / "bad.json.zst", bytes);
    EXPECT_FALSE(read_cached_metrics(folder, "bad")) << what << ", asked by id alone";
  }
  EXPECT_TRUE(read_cached_metrics(folder, "good", kReplay));
  EXPECT_FALSE(read_cached_metrics(folder, "absent"));
}

// Every single-byte change of an entry is caught: the read misses (and drops
// the entry) or, where the byte doesn't matter, gives the very record. Never
// other numbers.
TEST(MetricsCacheRead, NoSingleByteChangeServesOtherNumbers) {
  ScratchDir scratch;
  const auto record = sample_record();
  ASSERT_TRUE(write_cached_metrics(scratch.path(), "id", kReplay, record));
  const std::string good = read_bytes(scratch.path() / "id.json.zst");
  constexpr std::size_t kFingerprintAt = 16;  // after the magic, length, tag, version and id-length words
  int served_other = 0, missed = 0;
  for (std::size_t at = 0; at < good.size(); ++at) {
    for (const unsigned char mask : {0x01, 0x10, 0x80, 0xFF}) {
      std::string bad = good;
      bad[at] = static_cast<char>(bad[at] ^ mask);
      write_bytes(scratch.path() / "id.json.zst", bad);
      const auto back = read_cached_metrics(scratch.path(), "id", kReplay);
      // A changed size or hash reads as the entry of another file, which
      // stays for that file; any other change makes the entry damaged.
      const bool names_another_file = at >= kFingerprintAt && at < kFingerprintAt + 8 + 32;
      if (!back) {
        ++missed;
        EXPECT_EQ(std::filesystem::exists(scratch.path() / "id.json.zst"), names_another_file) << "byte " << at;
      } else if (back->duration_seconds != record.duration_seconds || back->stats.dump() != record.stats.dump()) {
        ++served_other;
        ADD_FAILURE() << "byte " << at << " ^ " << int(mask) << " served " << back->stats.dump();
      }
    }
  }
  EXPECT_EQ(served_other, 0);
  EXPECT_GT(missed, 0);
}

// The key is the id, the check is the file: an entry of another replay file
// under the same id is a miss for this one and stays for its own; an entry
// copied to another id's name is damaged and goes.
TEST(MetricsCacheRead, EntryBelongsToItsIdAndItsReplayFile) {
  ScratchDir scratch;
  const auto folder = scratch.path();
  ASSERT_TRUE(write_cached_metrics(folder, "id", kReplay, sample_record()));
  EXPECT_FALSE(read_cached_metrics(folder, "id", kOtherReplay));
  EXPECT_TRUE(std::filesystem::exists(folder / "id.json.zst"));
  EXPECT_TRUE(read_cached_metrics(folder, "id", kReplay));
  EXPECT_TRUE(read_cached_metrics(folder, "id")) << "by id alone, any sound entry of the id";

  std::filesystem::copy_file(folder / "id.json.zst", folder / "other.json.zst");
  EXPECT_FALSE(read_cached_metrics(folder, "other"));
  EXPECT_FALSE(std::filesystem::exists(folder / "other.json.zst"));
  EXPECT_FALSE(cached_metrics_replay(folder, "other"));
  EXPECT_EQ(cached_metrics_replay(folder, "id"), kReplay);

  // The next write for the other replay file replaces the entry.
  auto record = sample_record();
  record.duration_seconds = 5;
  ASSERT_TRUE(write_cached_metrics(folder, "id", kOtherReplay, record));
  EXPECT_FALSE(read_cached_metrics(folder, "id", kReplay));
  EXPECT_EQ(read_cached_metrics(folder, "id", kOtherReplay)->duration_seconds, 5);
}

TEST(MetricsCacheRead, OversizedRecordsAreMisses) {
  // A record just over the limit, once with its size declared in the frame
  // header (refused before decompressing) and once without (refused while
  // streaming).
  std::string text = "{\"duration_seconds\":1,\"stats\":\"";
  text.append(kMaxCachedRecordBytes, 'a');
  text += "\"}";
  ScratchDir scratch;
  write_bytes(scratch.path() / "big.json.zst",
              testing::cache_entry("big", kReplay.file_size, kReplay.header_hash, testing::zstd_checksummed_frame(text)));
  EXPECT_FALSE(read_cached_metrics(scratch.path(), "big"));
  write_bytes(scratch.path() / "big.json.zst",
              testing::cache_entry("big", kReplay.file_size, kReplay.header_hash, testing::zstd_stream_frame(text)));
  EXPECT_FALSE(read_cached_metrics(scratch.path(), "big"));
}

TEST(MetricsCacheRead, OtherVersionFolderIsNotConsulted) {
  ScratchDir scratch;
  const auto old_dirs = scratch.path() / "metrics" / "v3-lumen-1.5.1";
  const auto dirs = metrics_cache_dirs_for(scratch.path());
  ASSERT_TRUE(write_cached_metrics(old_dirs, "id", kReplay, sample_record()));
  EXPECT_FALSE(read_cached_metrics(dirs.current_dir, "id"));
}

TEST(MetricsCacheLinks, LinkedCacheFileIsAMissAndIsReplacedNotFollowed) {
  ScratchDir scratch;
  const auto outside = scratch.path() / "outside.json.zst";
  const auto folder = scratch.path() / "cache";
  ASSERT_TRUE(write_cached_metrics(scratch.path(), "outside", kReplay, sample_record()));
  const std::string outside_bytes = read_bytes(outside);
  std::filesystem::create_directories(folder);
  std::filesystem::create_symlink(outside, folder / "id.json.zst");

  EXPECT_FALSE(read_cached_metrics(folder, "id"));
  auto record = sample_record();
  record.duration_seconds = 1;
  ASSERT_TRUE(write_cached_metrics(folder, "id", kReplay, record));
  EXPECT_FALSE(std::filesystem::is_symlink(folder / "id.json.zst"));
  EXPECT_EQ(read_cached_metrics(folder, "id")->duration_seconds, 1);
  EXPECT_EQ(read_bytes(outside), outside_bytes);
}

TEST(MetricsCacheLinks, LinkedCacheFolderIsNeitherReadNorWritten) {
  ScratchDir scratch;
  const auto outside = scratch.path() / "outside";
  const auto root = scratch.path() / "metrics";
  ASSERT_TRUE(write_cached_metrics(outside, "id", kReplay, sample_record()));
  std::filesystem::create_directories(root);
  std::filesystem::create_directory_symlink(outside, root / "v4-lumen-1.5.1");
  const auto current = root / "v4-lumen-1.5.1";

  EXPECT_FALSE(read_cached_metrics(current, "id"));
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(write_cached_metrics(current, "other", kReplay, sample_record()));
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(err.rfind("corvane: metrics cache: couldn't write " + (current / "other.json.zst").string() + ": ", 0), 0u) << err;
  EXPECT_FALSE(std::filesystem::exists(outside / "other.json.zst"));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(outside), std::filesystem::directory_iterator()), 1);
}

TEST(MetricsCacheWrite, UnwritableFolderGivesOneLineAndNoFile) {
  ScratchDir scratch;
  // A folder under a file can't be created by anyone, root included.
  write_bytes(scratch.path() / "plain", "x");
  const auto under_file = scratch.path() / "plain" / "v4";
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(write_cached_metrics(under_file, "id", kReplay, sample_record()));
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(err.rfind("corvane: metrics cache: couldn't write " + (under_file / "id.json.zst").string() + ": ", 0), 0u) << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1);

  // A read-only folder (not for root, whom permissions don't stop).
  if (::geteuid() != 0) {
    const auto ro = scratch.path() / "ro";
    std::filesystem::create_directories(ro);
    ::chmod(ro.c_str(), 0555);
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(write_cached_metrics(ro, "id", kReplay, sample_record()));
    err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("couldn't write " + (ro / "id.json.zst").string()), std::string::npos) << err;
    EXPECT_TRUE(std::filesystem::is_empty(ro));
  }
}

// A folder standing at the entry's name would fail every rename, and the
// replay would miss for ever: it is removed and the entry takes its place.
TEST(MetricsCacheWrite, FolderAtTheEntrysNameIsReplaced) {
  ScratchDir scratch;
  const auto entry = scratch.path() / "id.json.zst";
  const auto outside = scratch.path() / "outside";
  std::filesystem::create_directories(entry / "inner");
  std::filesystem::create_directories(outside);
  write_bytes(outside / "keep", "user data");
  std::filesystem::create_directory_symlink(outside, entry / "inner" / "link");
  ::testing::internal::CaptureStderr();
  EXPECT_TRUE(write_cached_metrics(scratch.path(), "id", kReplay, sample_record()));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_TRUE(read_cached_metrics(scratch.path(), "id", kReplay));
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(scratch.path())) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"id.json.zst", "outside"}));
  EXPECT_EQ(read_bytes(outside / "keep"), "user data") << "links inside are removed as links";

  // A folder that can't be removed (not for root, whom permissions don't
  // stop): the rename fails, the message names the entry, no temporary file stays.
  if (::geteuid() != 0) {
    std::filesystem::remove(entry);
    std::filesystem::create_directories(entry / "locked");
    write_bytes(entry / "locked" / "f", "x");
    ::chmod((entry / "locked").c_str(), 0555);
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(write_cached_metrics(scratch.path(), "id", kReplay, sample_record()));
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.rfind("corvane: metrics cache: couldn't write " + entry.string() + ": ", 0), 0u) << err;
    names.clear();
    for (const auto& e : std::filesystem::directory_iterator(scratch.path())) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"id.json.zst", "outside"}));
  }
}

TEST(MetricsCacheWrite, WriteKilledBeforeItsRenameLeavesTheOldEntry) {
  ScratchDir scratch;
  auto record = sample_record();
  ASSERT_TRUE(write_cached_metrics(scratch.path(), "id", kReplay, record));
  // What a writer killed mid-way leaves: part of a temporary file beside the
  // complete old entry, named after its process.
  const auto temp = scratch.path() / "id.json.zst.999999-0.tmp";
  const std::string complete = read_bytes(scratch.path() / "id.json.zst");
  write_bytes(temp, complete.substr(0, complete.size() / 2));
  const auto old = read_cached_metrics(scratch.path(), "id", kReplay);
  ASSERT_TRUE(old);
  EXPECT_EQ(old->duration_seconds, record.duration_seconds);

  // The next write takes a name of its own and leaves the leftover to pruning.
  record.duration_seconds = 99;
  ASSERT_TRUE(write_cached_metrics(scratch.path(), "id", kReplay, record));
  EXPECT_EQ(read_bytes(temp), complete.substr(0, complete.size() / 2));
  EXPECT_EQ(read_cached_metrics(scratch.path(), "id", kReplay)->duration_seconds, 99);
}

// Two processes writing one id at the same moment, 50 times each: every write
// succeeds (a shared temporary name made one of them fail now and then) and
// one complete entry stays.
TEST(MetricsCacheWrite, WritersInTwoProcessesNeverShareATemporaryFile) {
  ScratchDir scratch;
  int start[2];
  ASSERT_EQ(::pipe(start), 0);
  std::vector<pid_t> children;
  std::vector<std::filesystem::path> errors;
  for (int c = 0; c < 2; ++c) {
    errors.push_back(scratch.path() / ("stderr-" + std::to_string(c)));
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      std::FILE* err = std::freopen(errors.back().c_str(), "w", stderr);
      ::close(start[1]);
      char go = 0;
      [[maybe_unused]] const auto got = ::read(start[0], &go, 1);  // until the parent closes the pipe
      auto record = sample_record();
      record.duration_seconds = c;
      bool all = err != nullptr;
      for (int round = 0; round < 50; ++round) all = write_cached_metrics(scratch.path() / "cache", "same", kReplay, record) && all;
      std::fflush(stderr);
      ::_exit(all ? 0 : 1);
    }
    children.push_back(child);
  }
  ::close(start[0]);
  ::close(start[1]);
  for (std::size_t c = 0; c < children.size(); ++c) {
    int status = 0;
    ASSERT_EQ(::waitpid(children[c], &status, 0), children[c]);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "writer " << c;
    EXPECT_EQ(read_bytes(errors[c]), "") << "writer " << c;
  }
  EXPECT_TRUE(read_cached_metrics(scratch.path() / "cache", "same", kReplay));
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(scratch.path() / "cache")) names.push_back(e.path().filename());
  EXPECT_EQ(names, std::vector<std::string>{"same.json.zst"});
}

TEST(MetricsCacheWrite, ConcurrentWritersOfOneIdLeaveOneCompleteFile) {
  ScratchDir scratch;
  std::vector<std::thread> writers;
  for (int t = 0; t < 4; ++t) {
    writers.emplace_back([&, t] {
      auto record = sample_record();
      record.duration_seconds = t;
      for (int i = 0; i < 20; ++i) write_cached_metrics(scratch.path(), "same", kReplay, record);
    });
  }
  for (int i = 0; i < 50; ++i) {
    if (std::filesystem::exists(scratch.path() / "same.json.zst")) {
      EXPECT_TRUE(read_cached_metrics(scratch.path(), "same", kReplay));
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
