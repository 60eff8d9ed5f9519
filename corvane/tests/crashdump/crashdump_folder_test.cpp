// The dump folder: private or refused, and never more than a handful of
// dumps kept.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>

#include <set>

#include "crash/crash_dump_internal.hpp"
#include "crashdump_test_support.hpp"

namespace {

using namespace crashdump_test;

// Twelve files whose age follows their number, beside two entries that must not count as dumps, go
// through prepare_dump_folder. It leaves one dump fewer than kMaxDumpFiles, so that the next one
// written brings the folder up to the limit and not past it.
TEST(CrashDumpFolder, KeepsOnlyTheNewestDumpsAndNothingElseIsTouched) {
  TempFolder tmp;
  auto folder = tmp.path() / "data" / "Crashes";
  std::filesystem::create_directories(folder);
  std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
  std::vector<std::string> names;
  for (int i = 0; i < 12; ++i) {
    char name[48];
    std::snprintf(name, sizeof name, "%08d-0000-4000-8000-000000000000.dmp", i);
    names.push_back(name);
    // The temporary stream closes at the end of this statement, so no later write can replace the
    // times set below.
    std::ofstream(folder / name) << "dump";
    // Ascending age: the first ones are the oldest.
    struct timeval times[2] = {{1700000000 + i, 0}, {1700000000 + i, 0}};
    ::utimes((folder / name).c_str(), times);
  }
  std::ofstream(folder / "notes.txt") << "kept";
  // A link that leads nowhere but is named like a dump: it must neither be removed nor take the
  // place of a real dump.
  std::filesystem::create_symlink(tmp.path() / "elsewhere", folder / "ffffffff-0000-4000-8000-000000000000.dmp");

  int fd = corvane::crash::prepare_dump_folder(folder);
  ASSERT_GE(fd, 0);
  ::close(fd);
  std::set<std::string> left;
  for (const auto& e : std::filesystem::directory_iterator(folder)) left.insert(e.path().filename().string());
  // Takes the tail of the names, which were added oldest first. If the limit were 5, this would be
  // the four numbered 8 to 11.
  std::set<std::string> expected(names.end() - (corvane::crash::kMaxDumpFiles - 1), names.end());
  expected.insert("notes.txt");
  expected.insert("ffffffff-0000-4000-8000-000000000000.dmp");
  EXPECT_EQ(left, expected);
}

TEST(CrashDumpFolder, RefusesAFolderThatIsNotPrivate) {
  TempFolder tmp;
  auto open_to_others = tmp.path() / "open";
  std::filesystem::create_directories(open_to_others);
  // Mode 0705: full rights for the owner, plus reading and entering for others.
  std::filesystem::permissions(open_to_others, std::filesystem::perms::owner_all | std::filesystem::perms::others_read |
                                                   std::filesystem::perms::others_exec);
  auto real = tmp.path() / "real";
  std::filesystem::create_directories(real);
  std::filesystem::permissions(real, std::filesystem::perms::owner_all);
  // The link's target is itself private, so only the link can be the reason for refusing it.
  auto link = tmp.path() / "link";
  std::filesystem::create_directory_symlink(real, link);

  for (const auto& folder : {open_to_others, link}) {
    EXPECT_LT(corvane::crash::prepare_dump_folder(folder), 0) << folder;
  }
  // Its mode is left as it was.
  EXPECT_EQ(std::filesystem::status(open_to_others).permissions() & std::filesystem::perms::others_read,
            std::filesystem::perms::others_read);

  // A missing one is made private.
  auto fresh = tmp.path() / "home" / "Crashes";
  // Neither "home" nor "Crashes" exists yet, so both have to be created. The descriptor that comes
  // back is the caller's to close.
  int fd = corvane::crash::prepare_dump_folder(fresh);
  ASSERT_GE(fd, 0);
  ::close(fd);
  EXPECT_EQ(std::filesystem::status(fresh).permissions(), std::filesystem::perms::owner_all);
}

}  // namespace
