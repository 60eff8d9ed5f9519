// Pruning the cache root, listing and measuring the cache files, clearing.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

#include "cache_test_support.hpp"
#include "corvane/cache/cache_maintenance.hpp"
#include "corvane/cache/metrics_cache.hpp"

namespace corvane {
namespace {

using testing::ScratchDir;
using testing::read_bytes;
using testing::write_bytes;

// Runs the cache's name checks, pruning, listing, measuring and clearing, mostly against real
// folders. Each test that touches the disk builds its own layout in a scratch folder, calls the
// code under test, then compares the names and bytes that remain. Folders outside the cache root,
// reached through symbolic links, hold data that must survive. The pruning tests also capture
// stderr, so both silence and exact messages are part of what is checked. Directory iteration has
// no set order, so listings are sorted before they are compared.
std::vector<std::string> sorted_names(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(CacheNames, FolderAndFileForms) {
  // The form is a "v" in either case, digits, "-lumen-" and a dotted number. "v12-lumen-10" passes
  // with a single component, while "1..5" fails on its empty one and "1.5.1x" on its trailing
  // letter.
  const std::pair<const char*, bool> folders[] = {
      {"v4-lumen-1.5.1", true},  {"v3-lumen-1.5.1", true}, {"v4-lumen-1.5.0", true}, {"V4-LUMEN-1.5.1", true},
      {"v12-lumen-10", true},    {"v4-lumen-", false},     {"v-lumen-1.5.1", false}, {"v4-lumen-1..5", false},
      {"v4-lumen-1.5.1x", false}, {"v4_lumen-1.5.1", false}, {"notes", false},        {"x4-lumen-1.5.1", false},
  };
  for (const auto& [name, form] : folders) EXPECT_EQ(is_cache_folder_name(name), form) << name;
  EXPECT_TRUE(is_cache_file_name("abc.json.zst"));
  // A bare suffix counts as a cache file, which is why the listing test below expects an empty id.
  EXPECT_TRUE(is_cache_file_name(".json.zst"));
  EXPECT_FALSE(is_cache_file_name("abc.json.zst.7.tmp"));
  // Between ".json.zst." and ".tmp" stands one number or two joined by a dash: "7" and "4242-7"
  // pass, but "42-", "-7" and "1-2-3" don't.
  const std::pair<const char*, bool> temps[] = {
      {"abc.json.zst.4242-7.tmp", true}, {"abc.json.zst.7.tmp", true},      {"abc.json.zst.tmp", false},
      {"abc.txt.7.tmp", false},          {"abc.json.zst.x-7.tmp", false},   {"abc.json.zst.42-.tmp", false},
      {"abc.json.zst.-7.tmp", false},    {"abc.json.zst.1-2-3.tmp", false}, {"abc.json.zst.4242-7.tmpx", false},
  };
  for (const auto& [name, form] : temps) EXPECT_EQ(is_cache_temp_name(name), form) << name;
}

TEST(CachePrune, RemovesOtherVersionsAndNothingThatIsNotTheCaches) {
  ScratchDir scratch;
  const auto root = scratch.path() / "metrics";
  const auto outside = scratch.path() / "outside";
  std::filesystem::create_directories(outside / "sub");
  write_bytes(outside / "keep.json.zst", "user data");
  write_bytes(outside / "sub" / "keep.json.zst", "user data");

  std::filesystem::create_directories(root / "v4-lumen-1.5.1");
  write_bytes(root / "v4-lumen-1.5.1" / "cur.json.zst", "current");
  std::filesystem::create_directories(root / "v3-lumen-1.5.1");
  write_bytes(root / "v3-lumen-1.5.1" / "a.json.zst", "old");
  write_bytes(root / "v3-lumen-1.5.1" / "a.json.zst.3.tmp", "old");
  std::filesystem::create_directories(root / "v4-lumen-1.5.0");
  // Has the folder form but differs from the current name in case, so it is pruned like any other
  // version.
  std::filesystem::create_directories(root / "V4-LUMEN-1.5.1");
  // A cache file directly in the root belongs to no version folder and is removed; notes.txt
  // beside it has no cache name and stays.
  write_bytes(root / "loose.json.zst", "old format");
  write_bytes(root / "notes.txt", "someone's notes");
  // Links, whatever their names, are never followed nor removed.
  std::filesystem::create_directory_symlink(outside, root / "v2-lumen-1.0.0");
  std::filesystem::create_symlink(outside / "keep.json.zst", root / "linked.json.zst");
  // A stale version folder holding a link and a foreign file is emptied of
  // its own files only, and stays with a message.
  std::filesystem::create_directories(root / "v1-lumen-0.9.0");
  write_bytes(root / "v1-lumen-0.9.0" / "b.json.zst", "old");
  write_bytes(root / "v1-lumen-0.9.0" / "readme", "foreign");
  // The link carries a cache file's name, so the name alone must not decide: it has to stay, and
  // its target must stay untouched.
  std::filesystem::create_directory_symlink(outside, root / "v1-lumen-0.9.0" / "c.json.zst");

  ::testing::internal::CaptureStderr();
  prune_metrics_cache(root);
  const std::string err = ::testing::internal::GetCapturedStderr();

  EXPECT_EQ(sorted_names(root), (std::vector<std::string>{"linked.json.zst", "notes.txt", "v1-lumen-0.9.0",
                                                          "v2-lumen-1.0.0", "v4-lumen-1.5.1"}));
  EXPECT_EQ(sorted_names(root / "v4-lumen-1.5.1"), std::vector<std::string>{"cur.json.zst"});
  EXPECT_EQ(sorted_names(root / "v1-lumen-0.9.0"), (std::vector<std::string>{"c.json.zst", "readme"}));
  // Comparing the whole output also proves that the links and notes.txt left in the root are
  // passed over without a message.
  EXPECT_EQ(err, "corvane: metrics cache: couldn't prune " + (root / "v1-lumen-0.9.0").string() +
                     ": it holds entries that are not cache files; left in place\n");
  EXPECT_EQ(sorted_names(outside), (std::vector<std::string>{"keep.json.zst", "sub"}));
  EXPECT_EQ(read_bytes(outside / "sub" / "keep.json.zst"), "user data");
}

// Writes killed before their rename leave temporary files in the current
// folder; pruning removes those whose process is gone (and those of older
// builds, which named none) and leaves a live writer's.
TEST(CachePrune, RemovesLeftoversOfWritesThatCanNoLongerFinish) {
  ScratchDir scratch;
  const auto root = scratch.path() / "metrics";
  const auto current = root / "v4-lumen-1.5.1";
  std::filesystem::create_directories(current);
  // A process that has ended, so its number names no process for now.
  const pid_t ended = ::fork();
  ASSERT_GE(ended, 0);
  // _exit skips the exit handlers and stdio flushing inherited from the test process, which must
  // run only in the parent.
  if (ended == 0) ::_exit(0);
  // Until it is reaped, an ended child still holds its process number and could pass for a live
  // writer.
  ASSERT_EQ(::waitpid(ended, nullptr, 0), ended);
  const std::string gone = "a.json.zst." + std::to_string(ended) + "-3.tmp";
  const std::string live = "a.json.zst." + std::to_string(::getpid()) + "-9.tmp";
  write_bytes(current / "a.json.zst", "entry");
  write_bytes(current / gone, "partial");
  write_bytes(current / "b.json.zst.12.tmp", "older build");
  write_bytes(current / live, "being written");
  write_bytes(current / "notes.tmp", "someone's");

  ::testing::internal::CaptureStderr();
  prune_metrics_cache(root);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  // The order holds for any process number: "a.json.zst" is a prefix of the live name and so sorts
  // before it.
  EXPECT_EQ(sorted_names(current), (std::vector<std::string>{"a.json.zst", live, "notes.tmp"}));
}

TEST(CachePrune, MissingRootOrLinkedRootDoesNothing) {
  ScratchDir scratch;
  ::testing::internal::CaptureStderr();
  prune_metrics_cache(scratch.path() / "absent");
  const auto outside = scratch.path() / "outside";
  // An old version folder that pruning would remove if it followed the linked root.
  std::filesystem::create_directories(outside / "v3-lumen-1.5.1");
  std::filesystem::create_directory_symlink(outside, scratch.path() / "metrics");
  prune_metrics_cache(scratch.path() / "metrics");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_TRUE(std::filesystem::is_directory(outside / "v3-lumen-1.5.1"));
}

TEST(CacheListing, IdsListCacheFilesAndInfoCountsTheirRoom) {
  ScratchDir scratch;
  const auto dir = scratch.path();
  write_bytes(dir / "a.json.zst", "12345");
  write_bytes(dir / ".json.zst", "1");
  write_bytes(dir / "with space.json.zst", "12");
  // A folder with a cache file's name is still listed, as id "d", and measured as an entry.
  std::filesystem::create_directories(dir / "d.json.zst");
  write_bytes(dir / "\xff.json.zst", "123");  // not valid UTF-8
  write_bytes(dir / "x.json.zst.3.tmp", "temporary");
  write_bytes(dir / "x.json.zst.77-1.tmp", "left");
  write_bytes(dir / "other.txt", "other");

  auto ids = list_cached_metrics_ids(dir);
  std::sort(ids.begin(), ids.end());
  // Four ids against five entries below: the name that isn't valid UTF-8 can't be given as an id
  // but is still counted.
  EXPECT_EQ(ids, (std::vector<std::string>{"", "a", "d", "with space"}));

  struct stat st {};
  // A folder's own size depends on the file system, so it is read here instead of being written as
  // a number.
  ASSERT_EQ(::lstat((dir / "d.json.zst").c_str(), &st), 0);
  // Temporary files are no entries, but their bytes take room all the same.
  const auto info = measure_metrics_cache(dir);
  EXPECT_EQ(info.entries, 5u);
  // In order: the four regular entries, the folder, then the two temporary files of 9 and 4 bytes.
  // other.txt adds nothing.
  EXPECT_EQ(info.bytes, 5u + 1u + 2u + 3u + static_cast<std::uint64_t>(st.st_size) + 9u + 4u);

  EXPECT_TRUE(list_cached_metrics_ids(dir / "absent").empty());
  EXPECT_EQ(measure_metrics_cache(dir / "absent").entries, 0u);
  EXPECT_EQ(measure_metrics_cache(dir / "absent").bytes, 0u);
}

TEST(CacheClear, RemovesTheRootWithoutFollowingLinks) {
  ScratchDir scratch;
  const auto root = scratch.path() / "metrics";
  const auto outside = scratch.path() / "outside";
  std::filesystem::create_directories(outside);
  write_bytes(outside / "keep", "user data");
  std::filesystem::create_directories(root / "v4-lumen-1.5.1");
  write_bytes(root / "v4-lumen-1.5.1" / "a.json.zst", "x");
  // Clearing takes foreign files too, unlike pruning, which leaves them in place.
  write_bytes(root / "stray", "x");
  std::filesystem::create_directory_symlink(outside, root / "v4-lumen-1.5.1" / "link");

  ASSERT_TRUE(clear_metrics_cache(root));
  EXPECT_FALSE(std::filesystem::exists(root));
  EXPECT_EQ(read_bytes(outside / "keep"), "user data");
  EXPECT_TRUE(clear_metrics_cache(root)) << "a missing root is no error";

  // A root that can't be removed: its parent is a file.
  write_bytes(scratch.path() / "file", "x");
  // A path below a regular file fails with "not a directory" rather than "no such file", so it
  // must not pass for the missing root accepted above.
  const auto failed = clear_metrics_cache(scratch.path() / "file" / "metrics");
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().kind, ErrorKind::Io);
  // rfind with position 0 can match only at the start, so this checks the prefix and leaves the
  // system's reason free to vary.
  EXPECT_EQ(failed.error().message.rfind("couldn't clear metrics cache: ", 0), 0u) << failed.error().message;
}

}  // namespace
}  // namespace corvane
