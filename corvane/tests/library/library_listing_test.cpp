// The replay list over a folder of real replays and awkward entries, and the
// summary cache behind it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <fstream>
#include <thread>
#include <nlohmann/json.hpp>

#include "corvane/library/library_commands.hpp"
#include "corvane/library/replay_folder.hpp"
#include "corvane/library/replay_listing.hpp"
#include "library_test_support.hpp"

namespace corvane::library {
namespace {

namespace fs = std::filesystem;

class ListingRecordingReporter final : public ReplayFailureReporter {
 public:
  void report_replay_failure(std::string_view stage, std::string_view message, const ReplayReportContext&) override {
    std::lock_guard lock(mutex);
    reports.push_back(std::string(stage) + ": " + std::string(message));
  }
  std::mutex mutex;
  std::vector<std::string> reports;
};

void listing_set_mtime(const fs::path& path, std::int64_t seconds) {
  const timespec times[2] = {{seconds, 0}, {seconds, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

std::vector<ReplayListEntry> listing_of(const fs::path& folder, HeaderSummaryCache& cache,
                                        ReplayFailureReporter* reporter = nullptr) {
  auto listed = list_replays_in(folder, ListingTools{&cache, reporter, 0});
  EXPECT_TRUE(listed) << (listed ? "" : listed.error().message);
  return listed ? std::move(*listed) : std::vector<ReplayListEntry>{};
}

TEST(LibraryListing, SharedReplaysWithCorruptNonReplayAndLinkedEntries) {
  const auto files = testing::shared_replays();
  if (files.empty()) GTEST_SKIP() << "no shared replays at " << CORVANE_REPLAY_DIR;
  testing::TempFolder temp;
  std::vector<std::string> expected;
  for (const auto& file : files) {
    fs::copy_file(file, temp / file.filename().string());
    expected.push_back(file.filename().string());
  }
  testing::write_file(temp / "corrupt.replay", std::string(5000, '\x7f'));
  testing::write_file(temp / "notes.txt", "not a replay");
  testing::write_file(temp / "a.replay.bak", "x");
  testing::write_file(temp / ".replay", "x");
  fs::create_symlink(temp / expected.front(), temp / "Linked.REPLAY");
  fs::create_symlink(temp / "nowhere", temp / "dangling.replay");
  fs::create_directory(temp / "s.replay");
  testing::write_file(temp / "s.replay" / "inner.replay", "x");
  for (const char* extra : {"corrupt.replay", "Linked.REPLAY", "dangling.replay", "s.replay"}) expected.push_back(extra);
  std::sort(expected.begin(), expected.end());  // byte order: upper case first

  HeaderSummaryCache cache;
  ListingRecordingReporter reporter;
  const auto entries = listing_of(temp.path(), cache, &reporter);
  std::vector<std::string> names;
  for (const auto& entry : entries) names.push_back(entry.file_name);
  EXPECT_EQ(names, expected);

  for (const auto& entry : entries) {
    SCOPED_TRACE(entry.file_name);
    EXPECT_EQ(entry.path, (temp / entry.file_name).string());
    EXPECT_NE(entry.meta != nullptr, entry.error.has_value());
    if (entry.file_name == "corrupt.replay") {
      EXPECT_EQ(entry.size_bytes, 5000u);
      EXPECT_EQ(entry.error->rfind("couldn't parse replay \"" + entry.path + "\": ", 0), 0u) << *entry.error;
    } else if (entry.file_name == "dangling.replay") {
      EXPECT_EQ(entry.size_bytes, 0u);
      EXPECT_EQ(*entry.error, "couldn't read file \"" + entry.path + "\": No such file or directory (os error 2)");
    } else if (entry.file_name == "s.replay") {
      EXPECT_EQ(*entry.error, "couldn't read file \"" + entry.path + "\": Is a directory (os error 21)");
    } else {
      // The summary says what the header holds.
      ASSERT_TRUE(entry.meta) << *entry.error;
      const fs::path source = entry.file_name == "Linked.REPLAY" ? files.front() : fs::path(CORVANE_REPLAY_DIR) / entry.file_name;
      EXPECT_EQ(entry.size_bytes, fs::file_size(source));
      auto header = read_replay_file_header(source.string());
      ASSERT_TRUE(header);
      const auto& props = header->properties;
      EXPECT_EQ(entry.meta->summary.id, trovine::property_text(props, "Id").value());
      EXPECT_EQ(entry.meta->summary.team0_score, trovine::property_int(props, "Team0Score"));
      EXPECT_EQ(entry.meta->summary.team1_score, trovine::property_int(props, "Team1Score"));
      const auto map = trovine::property_text(props, "MapName");
      EXPECT_EQ(entry.meta->summary.map_name, map ? std::optional<std::string>(*map) : std::nullopt);
      const auto date = trovine::property_text(props, "Date");
      EXPECT_EQ(entry.meta->summary.date, date ? std::optional<std::string>(*date) : std::nullopt);
      const auto* players = trovine::property_array(props, "PlayerStats");
      ASSERT_EQ(entry.meta->summary.players.size(), players ? players->size() : 0u);
      for (std::size_t i = 0; i < entry.meta->summary.players.size(); ++i) {
        const auto name = trovine::property_text((*players)[i], "Name");
        EXPECT_EQ(entry.meta->summary.players[i].name, name ? std::optional<std::string>(*name) : std::nullopt);
        EXPECT_EQ(entry.meta->summary.players[i].goals, trovine::property_int((*players)[i], "Goals"));
      }
    }
  }
  // Header failures go to the reporter, with the parser's texts and without
  // file names; a file whose metadata can't be read doesn't.
  std::sort(reporter.reports.begin(), reporter.reports.end());
  ASSERT_EQ(reporter.reports.size(), 2u);
  EXPECT_EQ(reporter.reports[0].rfind("header: couldn't parse replay: ", 0), 0u);
  EXPECT_EQ(reporter.reports[1], "header: couldn't read file: Is a directory (os error 21)");
  // Only the summaries that were read are kept.
  EXPECT_EQ(cache.size(), files.size() + 1);

  // The JSON form: five keys in order, the absent side null.
  const std::string json = serialize_replay_list(entries);
  EXPECT_EQ(json.rfind("[{\"path\":", 0), 0u);
  const auto parsed = nlohmann::json::parse(json);
  ASSERT_EQ(parsed.size(), entries.size());
  for (const auto& item : parsed) {
    EXPECT_EQ(item.size(), 5u);
    EXPECT_NE(item["meta"].is_null(), item["error"].is_null());
  }
}

TEST(LibraryListing, UnchangedFilesComeFromTheCacheUntilTouchedOrGone) {
  const auto files = testing::shared_replays();
  if (files.size() < 2) GTEST_SKIP() << "no shared replays at " << CORVANE_REPLAY_DIR;
  testing::TempFolder temp;
  const fs::path a = temp / "a.replay", b = temp / "b.replay";
  fs::copy_file(files[0], a);
  fs::copy_file(files[1], b);
  listing_set_mtime(a, 1'600'000'000);
  HeaderSummaryCache cache;
  auto first = listing_of(temp.path(), cache);
  ASSERT_EQ(first.size(), 2u);
  ASSERT_TRUE(first[0].meta);
  EXPECT_EQ(cache.size(), 2u);

  // Same size and time, other bytes: the file is not read again.
  const auto size = fs::file_size(a);
  testing::write_file(a, std::string(size, '\0'));
  listing_set_mtime(a, 1'600'000'000);
  auto second = listing_of(temp.path(), cache);
  ASSERT_TRUE(second[0].meta) << *second[0].error;
  EXPECT_EQ(second[0].meta->summary, first[0].meta->summary);

  // A new modification time: read again, and the failure is not cached.
  listing_set_mtime(a, 1'600'000'001);
  auto third = listing_of(temp.path(), cache);
  ASSERT_TRUE(third[0].error);
  EXPECT_EQ(third[0].error->rfind("couldn't parse replay \"", 0), 0u) << *third[0].error;
  EXPECT_EQ(third[0].size_bytes, size);

  // A file that left the folder leaves the cache; an empty folder lists "[]".
  fs::remove(b);
  EXPECT_EQ(listing_of(temp.path(), cache).size(), 1u);
  EXPECT_EQ(cache.size(), 1u);  // the stale entry of a, until a store or a prune
  fs::remove(a);
  EXPECT_EQ(serialize_replay_list(listing_of(temp.path(), cache)), "[]");
  EXPECT_EQ(cache.size(), 0u);
}

// A folder listing reads the headers the cache lacks in a pass of its own:
// whatever the threads and whatever the cache already holds, each entry is
// the one its path alone answers, a FIFO refused rather than waited on.
TEST(LibraryListing, EveryEntryAsItsPathAloneAnswersItWhateverTheThreads) {
  const auto files = testing::shared_replays();
  if (files.size() < 3) GTEST_SKIP() << "no shared replays at " << CORVANE_REPLAY_DIR;
  testing::TempFolder temp;
  // More replays than a reading thread takes at a time, so that the reads
  // go in several runs, the awkward entries among them.
  constexpr std::size_t kReplays = 40;
  std::vector<std::string> names = {"junk.replay", "pipe.replay", "vanished.replay"};
  for (std::size_t i = 0; i < kReplays; ++i) {
    names.push_back("r" + std::to_string(i) + ".replay");
    fs::copy_file(files[i % files.size()], temp / names.back());
  }
  std::sort(names.begin(), names.end());
  testing::write_file(temp / "junk.replay", "not a replay");
  ASSERT_EQ(::mkfifo((temp / "pipe.replay").c_str(), 0600), 0);
  fs::create_symlink(temp / "gone", temp / "vanished.replay");

  HeaderSummaryCache expected_cache;
  std::vector<ReplayListEntry> expected;
  for (const auto& name : names) {
    expected.push_back(scan_replay_headers(temp / name, expected_cache, silent_replay_failure_reporter()));
  }
  for (const unsigned threads : {0u, 1u, 3u, 40u}) {
    for (const bool half_cached : {false, true}) {
      SCOPED_TRACE(::testing::Message() << threads << " threads, half cached " << half_cached);
      HeaderSummaryCache cache;
      if (half_cached) {
        for (std::size_t i = 0; i < kReplays; i += 2) {
          (void)scan_replay_headers(temp / ("r" + std::to_string(i) + ".replay"), cache, silent_replay_failure_reporter());
        }
      }
      auto listed = list_replays_in(temp.path(), ListingTools{&cache, nullptr, threads});
      ASSERT_TRUE(listed) << listed.error().message;
      ASSERT_EQ(listed->size(), expected.size());
      for (std::size_t i = 0; i < expected.size(); ++i) {
        const auto& got = (*listed)[i];
        SCOPED_TRACE(got.file_name);
        EXPECT_EQ(got.path, expected[i].path);
        EXPECT_EQ(got.file_name, expected[i].file_name);
        EXPECT_EQ(got.size_bytes, expected[i].size_bytes);
        EXPECT_EQ(got.error, expected[i].error);
        ASSERT_EQ(got.meta != nullptr, expected[i].meta != nullptr);
        if (got.meta) {
          EXPECT_EQ(got.meta->json, expected[i].meta->json);
        }
      }
      EXPECT_EQ(cache.size(), kReplays);
    }
  }
  EXPECT_EQ(*expected[1].error, "couldn't read file \"" + (temp / "pipe.replay").string() + "\": not a regular file");
  EXPECT_EQ(*expected.back().error,
            "couldn't read file \"" + (temp / "vanished.replay").string() + "\": No such file or directory (os error 2)");
}

// A replay cut anywhere (as one still being written is), one too large to
// read and one that can't be opened: each fails on its own with the message
// the file's own summary gives, and shows the size it has.
TEST(LibraryListing, CutOversizedAndUnopenableFilesFailEachWithItsSize) {
  testing::TempFolder temp;
  const auto whole = trovine::test::write_replay(trovine::test::sample_replay_contents());
  const auto header_section = 8 + static_cast<std::size_t>(whole[0] | whole[1] << 8);
  struct Cut {
    const char* what;
    std::size_t length;
  };
  const std::vector<Cut> cuts = {{"empty", 0},
                                 {"in the header's size words", 6},
                                 {"in the header", header_section / 2},
                                 {"a byte short of the header", header_section - 1},
                                 {"at the header's end", header_section},
                                 {"in the body's size words", header_section + 6},
                                 {"after the body's size words", header_section + 8},
                                 {"a byte short of the end", whole.size() - 1}};
  for (std::size_t i = 0; i < cuts.size(); ++i) {
    testing::write_file(temp / ("cut" + std::to_string(i) + ".replay"),
                        std::string(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cuts[i].length)));
  }
  constexpr std::uint64_t kOversized = trovine::kMaxReplayFileSize + 1;
  {
    std::ofstream sparse(temp / "huge.replay");
  }
  fs::resize_file(temp / "huge.replay", kOversized);
  testing::write_file(temp / "locked.replay", std::string(whole.begin(), whole.end()));
  fs::permissions(temp / "locked.replay", fs::perms::none);

  HeaderSummaryCache cache;
  ListingRecordingReporter reporter;
  const auto entries = listing_of(temp.path(), cache, &reporter);
  ASSERT_EQ(entries.size(), cuts.size() + 2);
  for (std::size_t i = 0; i < cuts.size(); ++i) {
    const auto& entry = entries[i];
    SCOPED_TRACE(cuts[i].what);
    EXPECT_EQ(entry.size_bytes, cuts[i].length);
    EXPECT_FALSE(entry.meta);
    const auto alone = build_replay_summary(entry.path);
    ASSERT_FALSE(alone);
    EXPECT_EQ(entry.error, alone.error().message);
    EXPECT_EQ(entry.error->rfind("couldn't parse replay \"" + entry.path + "\": ", 0), 0u) << *entry.error;
  }
  const auto& huge = entries[cuts.size()];
  EXPECT_EQ(huge.size_bytes, kOversized);
  EXPECT_EQ(huge.error, "couldn't read file \"" + huge.path + "\": file of " + std::to_string(kOversized) +
                            " bytes is larger than the limit of " + std::to_string(trovine::kMaxReplayFileSize) +
                            " bytes");
  EXPECT_EQ(reporter.reports.size(), cuts.size() + 1);
  EXPECT_EQ(cache.size(), 1u);  // the locked file, readable here

  // Listed by one who may not open it, the locked file still shows its size.
  const std::string locked = testing::as_unprivileged_user([&] {
    HeaderSummaryCache own;
    const auto listed = list_replays_in(temp.path(), ListingTools{&own, nullptr, 0});
    if (!listed) return listed.error().message;
    const auto& entry = listed->at(cuts.size() + 1);
    return std::to_string(entry.size_bytes) + " " + entry.error.value_or("no error");
  });
  EXPECT_EQ(locked, std::to_string(whole.size()) + " couldn't read file \"" + (temp / "locked.replay").string() +
                        "\": Permission denied (os error 13)");
}

// A replay written again and again while the folder is listed: each listing
// either summarises it whole, as its finished file does, or says it can't be
// parsed; none stalls or summarises a part.
TEST(LibraryListing, AReplayBeingWrittenIsWholeOrAFailure) {
  testing::TempFolder temp;
  const auto whole = trovine::test::write_replay(trovine::test::sample_replay_contents());
  const std::string bytes(whole.begin(), whole.end());
  testing::write_file(temp / "steady.replay", bytes);
  const fs::path written = temp / "written.replay";
  testing::write_file(written, bytes);
  HeaderSummaryCache expected_cache;
  const auto finished = scan_replay_headers(written, expected_cache, silent_replay_failure_reporter());
  ASSERT_TRUE(finished.meta) << *finished.error;

  std::atomic<bool> stop{false};
  std::thread writer([&] {
    // Rewritten from empty in pieces, each write its own, the way a game
    // saving a replay leaves it part written for a while.
    while (!stop) {
      std::ofstream out(written, std::ios::binary | std::ios::trunc);
      for (std::size_t at = 0; at < bytes.size() && !stop; at += 97) {
        out.write(bytes.data() + at, static_cast<std::streamsize>(std::min<std::size_t>(97, bytes.size() - at)));
        out.flush();
      }
    }
  });
  for (int i = 0; i < 200; ++i) {
    HeaderSummaryCache cache;
    const auto entries = listing_of(temp.path(), cache);
    ASSERT_EQ(entries.size(), 2u);
    ASSERT_TRUE(entries[0].meta);
    const auto& entry = entries[1];
    if (entry.meta) {
      EXPECT_EQ(entry.meta->json, finished.meta->json);
    } else {
      EXPECT_EQ(entry.error->rfind("couldn't parse replay \"" + entry.path + "\": ", 0), 0u) << *entry.error;
    }
  }
  stop = true;
  writer.join();
}

TEST(LibraryListing, CacheEntriesMatchOnSizeAndExactTime) {
  HeaderSummaryCache cache;
  ReplaySummary summary;
  summary.id = "X";
  cache.store("/r/a.replay", summary, 10, 5);
  EXPECT_TRUE(cache.look_up("/r//a.replay", 10, 5));  // the same path, spelt otherwise
  EXPECT_FALSE(cache.look_up("/r/a.replay", 10, 6));
  EXPECT_FALSE(cache.look_up("/r/a.replay", 11, 5));
  EXPECT_EQ(cache.size(), 1u);  // a miss leaves the stale entry
  cache.store("/r/b.replay", summary, 1, std::nullopt);
  EXPECT_FALSE(cache.look_up("/r/b.replay", 1, 0));  // no time: never a hit
  cache.prune({"/r/b.replay"});
  EXPECT_FALSE(cache.look_up("/r/a.replay", 10, 5));
  EXPECT_EQ(cache.size(), 1u);
  cache.prune({});
  EXPECT_EQ(cache.size(), 0u);
  cache.clear();
}

TEST(LibraryListing, PathTextsNameTheEntriesThePathsDo) {
  HeaderSummaryCache cache;
  ReplaySummary summary;
  summary.id = "X";
  cache.store_text("/r//a.replay", summary, 10, 5);
  struct Case {
    const char* text;
    bool same;
  };
  for (const auto& c : {Case{"/r/a.replay", true}, Case{"//r///a.replay", true}, Case{"/r/./a.replay", false},
                        Case{"/r/a.replay/", false}, Case{"r/a.replay", false}}) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(cache.look_up_text(c.text, 10, 5) != nullptr, c.same);
    EXPECT_EQ(cache.look_up(fs::path(c.text), 10, 5) != nullptr, c.same);
  }
  cache.prune_texts({"/r/b.replay", "/r///a.replay"});
  EXPECT_EQ(cache.size(), 1u);
  cache.prune_texts({"/r/b.replay"});
  EXPECT_EQ(cache.size(), 0u);
}

TEST(LibraryListing, CommandAnswersAndFolderFailures) {
  testing::TempFolder temp;
  ASSERT_TRUE(apply_replay_folder(temp.path().string()));
  testing::write_file(temp / "B.replay", "x");
  testing::write_file(temp / "a-b.replay", "x");
  testing::write_file(temp / "a.replay", "x");
  const auto listed = list_replays_job();
  ASSERT_TRUE(listed) << listed.error().message;
  std::vector<std::string> names;
  for (const auto& item : nlohmann::json::parse(*listed)) names.push_back(item["file_name"]);
  EXPECT_EQ(names, (std::vector<std::string>{"B.replay", "a-b.replay", "a.replay"}));

  // A name that is not UTF-8 is shown with U+FFFD, and still read by its own name.
  testing::write_file(temp / "x\xff.replay", "not a replay");
  const auto odd = listing_of(temp.path(), HeaderSummaryCache::process());
  ASSERT_EQ(odd.size(), 4u);
  EXPECT_EQ(odd[3].file_name, "x\xEF\xBF\xBD.replay");
  ASSERT_TRUE(odd[3].error);
  EXPECT_EQ(*odd[3].error, "couldn't parse replay \"" + odd[3].path + "\": it isn't a replay file");
  fs::remove(temp / "x\xff.replay");

  // Searchable but not readable: it resolves, and can't be listed.
  fs::permissions(temp.path(), fs::perms::owner_exec | fs::perms::others_exec);
  const auto unreadable = testing::as_unprivileged_user([] {
    auto listed = list_replays_job();
    return listed ? *listed : listed.error().message;
  });
  fs::permissions(temp.path(), fs::perms::owner_all);
  EXPECT_EQ(unreadable, "couldn't read replays dir \"" + temp.path().string() + "\": Permission denied (os error 13)");
  fs::remove_all(temp / "gone");
  fs::create_directory(temp / "gone");
  ASSERT_TRUE(apply_replay_folder((temp / "gone").string()));
  fs::remove(temp / "gone");
  const auto unresolved = list_replays_job();
  ASSERT_FALSE(unresolved);
  EXPECT_EQ(unresolved.error().kind, ErrorKind::NotFound);
  EXPECT_EQ(unresolved.error().message, "configured replay folder \"" + (temp / "gone").string() + "\" isn't a directory");
  ASSERT_TRUE(apply_replay_folder(std::nullopt));
}

}  // namespace
}  // namespace corvane::library
