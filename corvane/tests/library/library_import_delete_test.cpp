// Import into and deletion from the replay folder: links, clashes, paths
// outside the folder and read-only folders never change anything outside it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "corvane/library/library_commands.hpp"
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
    return result ? "ok " + *result : result.error();
  }
  std::string delete_outcome(const std::string& path) {
    auto result = delete_replay_job(path);
    return result ? "ok" : result.error();
  }

  testing::TempFolder temp;
  fs::path folder = temp / "replays";
  fs::path outside = temp / "outside";
};

TEST_F(LibraryImportDelete, ImportCopiesAndNeverOverwritesOrFollowsLinks) {
  testing::write_file(outside / "a.REPLAY", "first");
  EXPECT_EQ(import_outcome(outside / "a.REPLAY"), "ok " + (folder / "a.REPLAY").string());
  EXPECT_EQ(testing::read_file(folder / "a.REPLAY"), "first");
  // The same bytes again: nothing copied, the same path.
  EXPECT_EQ(import_outcome(outside / "a.REPLAY"), "ok " + (folder / "a.REPLAY").string());
  // A file already in the folder answers its own path.
  EXPECT_EQ(import_outcome(folder / "a.REPLAY"), "ok " + (folder / "a.REPLAY").string());

  // Other bytes under the same name: a free suffixed name, the first file kept.
  fs::create_directory(outside / "other");
  testing::write_file(outside / "other" / "a.REPLAY", "second");
  EXPECT_EQ(import_outcome(outside / "other" / "a.REPLAY"), "ok " + (folder / "a (1).REPLAY").string());
  EXPECT_EQ(testing::read_file(folder / "a.REPLAY"), "first");
  EXPECT_EQ(testing::read_file(folder / "a (1).REPLAY"), "second");
  EXPECT_EQ(import_outcome(outside / "other" / "a.REPLAY"), "ok " + (folder / "a (1).REPLAY").string());

  // A dangling link, a link to a file outside and a folder at the destination
  // are left alone; nothing is written through the links.
  testing::write_file(outside / "d.replay", "data");
  fs::create_symlink(outside / "missing-target", folder / "d.replay");
  EXPECT_EQ(import_outcome(outside / "d.replay"), "ok " + (folder / "d (1).replay").string());
  EXPECT_FALSE(fs::exists(fs::symlink_status(outside / "missing-target")));
  testing::write_file(outside / "kept.txt", "outside");
  testing::write_file(outside / "l.replay", "data");
  fs::create_symlink(outside / "kept.txt", folder / "l.replay");
  EXPECT_EQ(import_outcome(outside / "l.replay"), "ok " + (folder / "l (1).replay").string());
  EXPECT_EQ(testing::read_file(outside / "kept.txt"), "outside");
  fs::create_directory(folder / "s.replay");
  testing::write_file(outside / "s.replay", "data");
  EXPECT_EQ(import_outcome(outside / "s.replay"), "ok " + (folder / "s (1).replay").string());
}

TEST_F(LibraryImportDelete, ImportFailures) {
  const std::string copy_error = "couldn't copy replay into " + folder.string() + ": ";
  EXPECT_EQ(import_outcome(outside / "missing.replay"), copy_error + "No such file or directory (os error 2)");
  ASSERT_EQ(::mkfifo((outside / "pipe.replay").c_str(), 0600), 0);
  EXPECT_EQ(import_outcome(outside / "pipe.replay"), copy_error + "not a regular file");
  EXPECT_FALSE(fs::exists(folder / "pipe.replay"));

  // Names are refused before the folder is resolved.
  fs::remove(folder);
  for (const char* name : {"a.replay.bak", "a", ".replay", "..", "x.replay2"}) {
    EXPECT_EQ(import_outcome(outside / name), (outside / name).string() + " isn't a .replay file");
  }
  EXPECT_EQ(import_outcome(outside / "b.replay"), "configured replay folder " + folder.string() + " isn't a directory");
  fs::create_directory(folder);

  testing::write_file(outside / "r.replay", "data");
  fs::permissions(folder, kReadOnlyFolder);
  EXPECT_EQ(testing::as_unprivileged_user([&] { return import_outcome(outside / "r.replay"); }),
            copy_error + "Permission denied (os error 13)");
  fs::permissions(folder, fs::perms::owner_all);
  EXPECT_TRUE(fs::is_empty(folder));
}

TEST_F(LibraryImportDelete, DeleteOnlyReplaysDirectlyInTheFolder) {
  for (const char* name : {"a.replay", "b.replay", "c.replay", "ro.replay", "notes.txt"}) {
    testing::write_file(folder / name, "x");
  }
  fs::permissions(folder / "ro.replay", fs::perms::owner_read);
  fs::create_directory(folder / "sub");
  testing::write_file(folder / "sub" / "in.replay", "x");
  fs::create_directory(folder / "s.replay");
  testing::write_file(outside / "t.replay", "x");
  fs::create_symlink(outside / "t.replay", folder / "link.replay");
  fs::create_symlink(folder, outside / "alias");

  struct Case {
    std::string path;
    std::string expected;
  };
  const std::string not_ours = " isn't a replay in the replays folder";
  const std::vector<Case> cases = {
      {(folder / "a.replay").string(), "ok"},
      {(folder / "sub" / ".." / "b.replay").string(), "ok"},
      {(outside / "alias" / "c.replay").string(), "ok"},  // through a link, into the folder
      {(folder / "ro.replay").string(), "ok"},
      {(folder / "sub" / "in.replay").string(), (folder / "sub" / "in.replay").string() + not_ours},
      {(outside / "t.replay").string(), (outside / "t.replay").string() + not_ours},
      {(folder / "link.replay").string(), (folder / "link.replay").string() + not_ours},
      {(folder / "notes.txt").string(), (folder / "notes.txt").string() + not_ours},
      {(folder / "gone.replay").string(),
       "couldn't resolve " + (folder / "gone.replay").string() + ": No such file or directory (os error 2)"},
      {(folder / "s.replay").string(), "couldn't delete " + (folder / "s.replay").string() + ": Is a directory (os error 21)"},
  };
  for (const auto& c : cases) EXPECT_EQ(delete_outcome(c.path), c.expected) << c.path;
  for (const char* name : {"a.replay", "b.replay", "c.replay", "ro.replay"}) EXPECT_FALSE(fs::exists(folder / name)) << name;
  EXPECT_TRUE(fs::exists(folder / "sub" / "in.replay"));
  EXPECT_TRUE(fs::exists(outside / "t.replay"));
  EXPECT_TRUE(fs::is_symlink(folder / "link.replay"));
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
            "couldn't delete " + (folder / "y.replay").string() + ": Permission denied (os error 13)");
  fs::permissions(folder, fs::perms::owner_all);
  EXPECT_TRUE(fs::exists(folder / "y.replay"));
}

// An import killed halfway leaves the folder as it was or with the whole
// copy, never a partial replay or a temporary file.
TEST_F(LibraryImportDelete, AnImportKilledMidCopyLeavesNoPartialFile) {
  const fs::path source = outside / "big.replay";
  constexpr off_t kSize = off_t{192} << 20;
  {
    testing::write_file(source, "");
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
