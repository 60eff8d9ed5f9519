// Import into and deletion from the replay folder: links, clashes, paths
// outside the folder and read-only folders never change anything outside it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "corvane/cache/metrics_cache.hpp"
#include "corvane/library/library_commands.hpp"
#include "lumen_tally/collector/collect_stats.hpp"
#include "library_test_support.hpp"

namespace corvane::library {
namespace {

namespace fs = std::filesystem;

// Readable and searchable by everyone, writable by no one but root.
constexpr fs::perms kReadOnlyFolder = fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                      fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec;

class LibraryImportDelete : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directory(folder);
    fs::create_directory(outside);
    fs::permissions(folder, fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
    fs::permissions(outside, fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
    ASSERT_TRUE(apply_replay_folder(folder.string()));
  }
  void TearDown() override { ASSERT_TRUE(apply_replay_folder(std::nullopt)); }

  std::string import_outcome(const fs::path& source) {
    auto result = import_replay_job(source.string());
    return result ? "ok " + *result : result.error().message;
  }
  std::string delete_outcome(const std::string& path) {
    auto result = delete_replay_job(path);
    return result ? "ok" : result.error().message;
  }

  testing::TempFolder temp;
  fs::path folder = temp / "replays";
  fs::path outside = temp / "outside";
};

TEST_F(LibraryImportDelete, ImportCopiesAndNeverOverwritesOrFollowsLinks) {
  const std::string first = testing::replay_bytes("first"), second = testing::replay_bytes("second");
  testing::write_file(outside / "a.REPLAY", first);
  EXPECT_EQ(import_outcome(outside / "a.REPLAY"), "ok " + (folder / "a.REPLAY").string());
  EXPECT_EQ(testing::read_file(folder / "a.REPLAY"), first);
  // The same bytes again: nothing copied, the same path.
  EXPECT_EQ(import_outcome(outside / "a.REPLAY"), "ok " + (folder / "a.REPLAY").string());
  // A file already in the folder answers its own path.
  EXPECT_EQ(import_outcome(folder / "a.REPLAY"), "ok " + (folder / "a.REPLAY").string());

  // Other bytes under the same name: a free suffixed name, the first file kept.
  fs::create_directory(outside / "other");
  testing::write_file(outside / "other" / "a.REPLAY", second);
  EXPECT_EQ(import_outcome(outside / "other" / "a.REPLAY"), "ok " + (folder / "a (1).REPLAY").string());
  EXPECT_EQ(testing::read_file(folder / "a.REPLAY"), first);
  EXPECT_EQ(testing::read_file(folder / "a (1).REPLAY"), second);
  EXPECT_EQ(import_outcome(outside / "other" / "a.REPLAY"), "ok " + (folder / "a (1).REPLAY").string());

  // A dangling link, a link to a file outside and a folder at the destination
  // are left alone; nothing is written through the links.
  testing::write_file(outside / "d.replay", first);
  fs::create_symlink(outside / "missing-target", folder / "d.replay");
  EXPECT_EQ(import_outcome(outside / "d.replay"), "ok " + (folder / "d (1).replay").string());
  EXPECT_FALSE(fs::exists(fs::symlink_status(outside / "missing-target")));
  testing::write_file(outside / "kept.txt", "outside");
  testing::write_file(outside / "l.replay", first);
  fs::create_symlink(outside / "kept.txt", folder / "l.replay");
  EXPECT_EQ(import_outcome(outside / "l.replay"), "ok " + (folder / "l (1).replay").string());
  EXPECT_EQ(testing::read_file(outside / "kept.txt"), "outside");
  fs::create_directory(folder / "s.replay");
  testing::write_file(outside / "s.replay", first);
  EXPECT_EQ(import_outcome(outside / "s.replay"), "ok " + (folder / "s (1).replay").string());

  // A source that is a link to a replay is imported as the replay's bytes.
  fs::create_symlink(outside / "other" / "a.REPLAY", outside / "to-second.replay");
  EXPECT_EQ(import_outcome(outside / "to-second.replay"), "ok " + (folder / "to-second.replay").string());
  EXPECT_EQ(testing::read_file(folder / "to-second.replay"), second);
}

// Only a regular file that reads as a replay, within the parser's size
// limit, is copied: not any file a link or a name makes look like one.
TEST_F(LibraryImportDelete, ImportFailures) {
  const auto quoted = [](const fs::path& p) { return "\"" + p.string() + "\""; };
  EXPECT_EQ(import_outcome(outside / "missing.replay"),
            "couldn't read file " + quoted(outside / "missing.replay") + ": No such file or directory (os error 2)");
  ASSERT_EQ(::mkfifo((outside / "pipe.replay").c_str(), 0600), 0);
  EXPECT_EQ(import_outcome(outside / "pipe.replay"),
            "couldn't read file " + quoted(outside / "pipe.replay") + ": not a regular file");

  // A link named like a replay to a file that is none, and such a file itself.
  testing::write_file(outside / "secret", "root:x:0:0:root:/root:/bin/bash\n");
  fs::create_symlink(outside / "secret", outside / "passwd.replay");
  EXPECT_EQ(import_outcome(outside / "passwd.replay"),
            "couldn't parse replay " + quoted(outside / "passwd.replay") + ": it isn't a replay file");
  testing::write_file(outside / "text.replay", "just some words, long enough to have a header size word");
  EXPECT_EQ(import_outcome(outside / "text.replay"),
            "couldn't parse replay " + quoted(outside / "text.replay") + ": it isn't a replay file");
  // A replay whose sections are cut short is no replay to import either.
  const std::string replay = testing::replay_bytes("cut");
  testing::write_file(outside / "cut.replay", replay.substr(0, replay.size() - 10));
  EXPECT_EQ(import_outcome(outside / "cut.replay").rfind("couldn't parse replay " + quoted(outside / "cut.replay") +
                                                             ": Could not decode replay content data",
                                                         0),
            0u);
  // A file larger than the parser reads, even a sparse one, isn't read at all.
  testing::write_file(outside / "huge.replay", replay);
  ASSERT_EQ(::truncate((outside / "huge.replay").c_str(), off_t{2} << 30), 0);
  EXPECT_EQ(import_outcome(outside / "huge.replay"),
            "couldn't read file " + quoted(outside / "huge.replay") +
                ": file of 2147483648 bytes is larger than the limit of 536870912 bytes");
  EXPECT_TRUE(fs::is_empty(folder));

  // Names are refused before the folder is resolved.
  fs::remove(folder);
  for (const char* name : {"a.replay.bak", "a", ".replay", "..", "x.replay2"}) {
    EXPECT_EQ(import_outcome(outside / name), quoted(outside / name) + " isn't a .replay file");
    EXPECT_EQ(import_replay_job((outside / name).string()).error().kind, ErrorKind::NotAReplay) << name;
  }
  EXPECT_EQ(import_outcome(outside / "b.replay"), "configured replay folder " + quoted(folder) + " isn't a directory");
  fs::create_directory(folder);

  testing::write_file(outside / "r.replay", replay);
  fs::permissions(folder, kReadOnlyFolder);
  EXPECT_EQ(testing::as_unprivileged_user([&] { return import_outcome(outside / "r.replay"); }),
            "couldn't copy " + quoted(outside / "r.replay") + " into " + quoted(folder) +
                ": Permission denied (os error 13)");
  fs::permissions(folder, fs::perms::owner_all);
  EXPECT_TRUE(fs::is_empty(folder));
}

TEST_F(LibraryImportDelete, DeleteOnlyReplaysDirectlyInTheFolder) {
  for (const char* name : {"a.replay", "b.replay", "c.replay", "ro.replay", "target.replay", "notes.txt"}) {
    testing::write_file(folder / name, "x");
  }
  fs::permissions(folder / "ro.replay", fs::perms::owner_read);
  fs::create_directory(folder / "sub");
  testing::write_file(folder / "sub" / "in.replay", "x");
  fs::create_directory(folder / "s.replay");
  testing::write_file(outside / "t.replay", "x");
  fs::create_symlink(outside / "t.replay", folder / "link.replay");
  fs::create_symlink(folder / "target.replay", folder / "inner-link.replay");
  fs::create_symlink(folder / "gone-target.replay", folder / "dangling.replay");
  fs::create_symlink(folder, outside / "alias");

  struct Case {
    std::string path;
    std::string expected;
    ErrorKind kind = ErrorKind::Internal;  // of a failure
  };
  const auto quoted = [](const fs::path& p) { return "\"" + p.string() + "\""; };
  constexpr auto kRefused = ErrorKind::InvalidArgument;
  constexpr auto kIo = ErrorKind::Io;
  const std::string not_ours = " isn't a replay in the replays folder";
  const std::vector<Case> cases = {
      {(folder / "a.replay").string(), "ok"},
      {(folder / "sub" / ".." / "b.replay").string(), "ok"},
      {(outside / "alias" / "c.replay").string(), "ok"},  // through a link, into the folder
      {(folder / "ro.replay").string(), "ok"},
      // A link in the folder goes as a link: its target, inside the folder or
      // outside it, stays; a dangling one can be deleted too.
      {(folder / "inner-link.replay").string(), "ok"},
      {(folder / "link.replay").string(), "ok"},
      {(folder / "dangling.replay").string(), "ok"},
      {(folder / "sub" / "in.replay").string(), quoted(folder / "sub" / "in.replay") + not_ours, kRefused},
      {(outside / "t.replay").string(), quoted(outside / "t.replay") + not_ours, kRefused},
      {(folder / "notes.txt").string(), quoted(folder / "notes.txt") + not_ours, kRefused},
      {(folder / "a.replay" / "").string(), quoted(folder / "a.replay" / "") + not_ours, kRefused},
      {(folder / "gone.replay").string(),
       "couldn't resolve " + quoted(folder / "gone.replay") + ": No such file or directory (os error 2)", kIo},
      {(folder / "s.replay").string(), "couldn't delete " + quoted(folder / "s.replay") + ": Is a directory (os error 21)",
       kIo},
  };
  for (const auto& c : cases) {
    const auto result = delete_replay_job(c.path);
    EXPECT_EQ(result ? "ok" : result.error().message, c.expected) << c.path;
    if (!result) {
      EXPECT_EQ(result.error().kind, c.kind) << c.path;
    }
  }
  for (const char* name : {"a.replay", "b.replay", "c.replay", "ro.replay", "inner-link.replay", "link.replay",
                           "dangling.replay"}) {
    EXPECT_FALSE(fs::exists(fs::symlink_status(folder / name))) << name;
  }
  EXPECT_EQ(testing::read_file(folder / "target.replay"), "x");
  EXPECT_TRUE(fs::exists(folder / "sub" / "in.replay"));
  EXPECT_EQ(testing::read_file(outside / "t.replay"), "x");
}

// Deleting a replay deletes its metrics cache entry with it, so the cache
// agrees with the list; a link's target, and another file under the same id,
// keep theirs.
TEST_F(LibraryImportDelete, DeleteTakesTheReplaysCacheEntryWithIt) {
  testing::TempFolder cache_home;
  const auto dirs = metrics_cache_dirs_for(cache_home.path());
  const auto fingerprint = [](const std::string& bytes) {
    return replay_fingerprint(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
  };
  lumen_tally::RawMetrics record;
  record.duration_seconds = 300;
  const std::string a = testing::replay_bytes("a", "AAAA"), b = testing::replay_bytes("b", "BBBB");
  const std::string b_changed = testing::replay_bytes("b changed", "BBBB");
  testing::write_file(folder / "a.replay", a);
  testing::write_file(folder / "b.replay", b);
  fs::create_symlink(folder / "a.replay", folder / "link-to-a.replay");
  ASSERT_TRUE(write_cached_metrics(dirs.current_dir, "AAAA", fingerprint(a), record));
  ASSERT_TRUE(write_cached_metrics(dirs.current_dir, "BBBB", fingerprint(b_changed), record));

  ASSERT_TRUE(delete_replay_job((folder / "link-to-a.replay").string(), dirs));
  EXPECT_TRUE(fs::exists(*metrics_cache_path(dirs.current_dir, "AAAA"))) << "the link's target keeps its entry";
  ASSERT_TRUE(delete_replay_job((folder / "a.replay").string(), dirs));
  EXPECT_FALSE(fs::exists(*metrics_cache_path(dirs.current_dir, "AAAA")));
  ASSERT_TRUE(delete_replay_job((folder / "b.replay").string(), dirs));
  EXPECT_TRUE(fs::exists(*metrics_cache_path(dirs.current_dir, "BBBB"))) << "another file's entry stays";
  EXPECT_TRUE(fs::is_empty(folder));
}

TEST_F(LibraryImportDelete, DeleteThroughALinkedFolderAndFromAReadOnlyOne) {
  // The configured folder may itself be a link; containment is judged on the folder it opens.
  fs::create_symlink(folder, temp / "linked");
  ASSERT_TRUE(apply_replay_folder((temp / "linked").string()));
  testing::write_file(folder / "x.replay", "x");
  EXPECT_EQ(delete_outcome((temp / "linked" / "x.replay").string()), "ok");

  testing::write_file(folder / "y.replay", "x");
  fs::permissions(folder, kReadOnlyFolder);
  EXPECT_EQ(testing::as_unprivileged_user([&] { return delete_outcome((folder / "y.replay").string()); }),
            "couldn't delete \"" + (folder / "y.replay").string() + "\": Permission denied (os error 13)");
  fs::permissions(folder, fs::perms::owner_all);
  EXPECT_TRUE(fs::exists(folder / "y.replay"));
}

// An import killed halfway leaves the folder as it was or with the whole
// copy, never a partial replay or a temporary file.
TEST_F(LibraryImportDelete, AnImportKilledMidCopyLeavesNoPartialFile) {
  const fs::path source = outside / "big.replay";
  constexpr off_t kSize = off_t{192} << 20;
  {
    // A replay with a long tail after its sections (which the parser passes over).
    testing::write_file(source, testing::replay_bytes("big"));
    ASSERT_EQ(::truncate(source.c_str(), kSize), 0);
  }
  for (int delay_ms : {0, 5, 20, 60}) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      (void)import_replay_job(source.string());
      ::_exit(0);
    }
    ::usleep(static_cast<useconds_t>(delay_ms) * 1000);
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    std::vector<std::string> entries;
    for (const auto& entry : fs::directory_iterator(folder)) {
      entries.push_back(entry.path().filename().string());
      if (entry.path().filename() == "big.replay") {
        EXPECT_EQ(fs::file_size(entry.path()), static_cast<std::uintmax_t>(kSize)) << delay_ms;
      }
    }
    EXPECT_TRUE(entries.empty() || entries == std::vector<std::string>{"big.replay"})
        << delay_ms << " ms: " << ::testing::PrintToString(entries);
    fs::remove(folder / "big.replay");
  }
}

}  // namespace
}  // namespace corvane::library
