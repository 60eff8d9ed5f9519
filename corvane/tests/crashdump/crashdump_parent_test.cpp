// The parent side: where the socket goes, and that a server process exists
// exactly when the parent side was started and could reach it.
#include <gtest/gtest.h>
#include <sys/prctl.h>

#include <regex>

#include "crash/crash_dump_internal.hpp"
#include "crashdump_test_support.hpp"

namespace {

using namespace crashdump_test;
using namespace std::chrono_literals;

// A private folder whose path is `length` bytes long, inside `base`.
std::filesystem::path parent_long_folder(const std::filesystem::path& base, std::size_t length) {
  std::string p = base.string();
  // Keeps room at 2 or more, a slash and one letter. Without it the unsigned subtraction below
  // could wrap to a huge number.
  if (p.size() + 2 > length) throw std::runtime_error("base folder too long for the test");
  // Adds components of at most 40 letters until the length is met exactly. With 100 bytes to fill,
  // 41 go first and leave 59, then 29 go and leave 30, and the last component is a slash and 29
  // letters.
  for (;;) {
    std::size_t room = length - p.size();
    if (room <= 41) {
      p += "/" + std::string(room - 1, 'd');
      break;
    }
    // Between 42 and 82 bytes the rest is split in halves. Taking a full 41 from 42 would leave a
    // single byte, enough for a slash but not for a name.
    p += "/" + std::string(room <= 82 ? room / 2 - 1 : 40, 'd');
  }
  std::filesystem::create_directories(p);
  std::filesystem::permissions(p, std::filesystem::perms::owner_all);
  return p;
}

TEST(CrashDumpSocketPath, FollowsTheFolderAndLengthRules) {
  TempFolder tmp;
  // The name ends in a random (version 4) UUID: the third group starts with 4 and the fourth with
  // 8, 9, a or b.
  const std::regex socket_name("temp-socket-[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  auto runtime = tmp.path() / "run";
  std::filesystem::create_directories(runtime);
  std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
  auto temp = tmp.path() / "t";
  std::filesystem::create_directories(temp);

  // A private runtime folder holds the socket itself.
  auto in_runtime = corvane::crash::choose_socket_path(runtime.c_str(), temp.c_str());
  ASSERT_TRUE(in_runtime.has_value());
  EXPECT_EQ(std::filesystem::path(*in_runtime).parent_path(), runtime);
  EXPECT_TRUE(std::regex_match(std::filesystem::path(*in_runtime).filename().string(), socket_name)) << *in_runtime;
  // The temp folder is only a fallback, so nothing may be created there when the runtime folder is
  // usable.
  EXPECT_TRUE(std::filesystem::is_empty(temp));

  // A runtime folder others may enter, or none: a new private folder in the
  // temp folder.
  auto shared_runtime = tmp.path() / "shared";
  std::filesystem::create_directories(shared_runtime);
  std::filesystem::permissions(shared_runtime, std::filesystem::perms::all);
  // The cast gives both entries one type; a bare nullptr would keep the list's type from being
  // deduced.
  for (const char* runtime_dir : {shared_runtime.c_str(), static_cast<const char*>(nullptr)}) {
    auto in_temp = corvane::crash::choose_socket_path(runtime_dir, temp.c_str());
    ASSERT_TRUE(in_temp.has_value());
    auto folder = std::filesystem::path(*in_temp).parent_path();
    EXPECT_EQ(folder.parent_path(), temp);
    EXPECT_TRUE(folder.filename().string().starts_with("corvane-crash-")) << *in_temp;
    EXPECT_EQ(std::filesystem::status(folder).permissions(), std::filesystem::perms::owner_all);
    EXPECT_TRUE(std::regex_match(std::filesystem::path(*in_temp).filename().string(), socket_name));
    // A Unix socket address on Linux has 108 bytes for the path, which leaves 107 beside the
    // closing zero.
    EXPECT_LE(in_temp->size(), 107u);
    std::filesystem::remove_all(folder);
  }

  // The longest path that fits, and one byte more, in either place.
  const std::size_t name = std::string("/temp-socket-").size() + 36;
  auto fits = parent_long_folder(tmp.path() / "a", 107 - name);
  auto too_long = parent_long_folder(tmp.path() / "b", 108 - name);
  // With no temp folder given there is nothing to fall back on, so the result depends on the
  // runtime folder alone.
  EXPECT_TRUE(corvane::crash::choose_socket_path(fits.c_str(), nullptr).has_value());
  EXPECT_FALSE(corvane::crash::choose_socket_path(too_long.c_str(), nullptr).has_value());
  // The private folder's own name takes 21 bytes more, so the temp folder is 38 long: 38 + 21 + 49
  // is 108, one too many.
  auto long_temp = parent_long_folder(tmp.path() / "c", 108 - name - std::string("/corvane-crash-XXXXXX").size());
  EXPECT_FALSE(corvane::crash::choose_socket_path(nullptr, long_temp.c_str()).has_value());
  EXPECT_TRUE(std::filesystem::is_empty(long_temp)) << "a folder was left for a socket that can't be";
}

// What one run of the helper left behind. A status of -1 means it did not end in time, and it does
// not read as a normal exit.
struct ParentRun {
  std::string out, err;
  int status = -1;
};

ParentRun parent_run(const TempFolder& tmp, const char* mode, const std::filesystem::path& runtime) {
  // The server marker is removed, since a helper that inherited it would count as a server and not
  // as a parent.
  auto env = environment_with({{"XDG_RUNTIME_DIR", runtime.string()},
                               {"XDG_DATA_HOME", (tmp.path() / "data").string()},
                               {"CORVANE_CRASH_SERVER", std::nullopt}});
  ParentRun run;
  pid_t pid = spawn_helper({mode}, env, tmp.path() / "stdout", tmp.path() / "stderr");
  if (auto status = wait_for_exit(pid, 20s)) run.status = *status;
  // Read only after the wait, when the helper has written all it is going to.
  run.out = read_text(tmp.path() / "stdout");
  run.err = read_text(tmp.path() / "stderr");
  return run;
}

TEST(CrashDumpParent, AServerRunsOnlyWhenStartedAndEndsWithItsParent) {
  // Orphaned descendants are handed to this process instead of init, which lets waitpid reap a
  // server whose parent has already ended.
  ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  TempFolder tmp;
  auto runtime = tmp.path() / "run";
  std::filesystem::create_directories(runtime);
  std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);

  ParentRun idle = parent_run(tmp, "idle", runtime);
  EXPECT_EQ(idle.out, "children=0\n");
  EXPECT_FALSE(wait_for_exit(-1, 200ms).has_value()) << "a process outlived the idle helper";

  ParentRun started = parent_run(tmp, "start", runtime);
  EXPECT_EQ(started.out, "started=1 children=1\n") << started.err;
  EXPECT_EQ(started.err, "");
  // The helper is already reaped, so the child that -1 finds here is the server it left behind.
  pid_t server = 0;
  auto status = wait_for_exit(-1, 5s, &server);
  ASSERT_TRUE(status.has_value()) << "the server outlived its parent";
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
  EXPECT_TRUE(std::filesystem::is_empty(runtime)) << "the socket was left behind";
  // Nothing was written: no dump folder without a dump.
  EXPECT_FALSE(std::filesystem::exists(tmp.path() / "data"));
}

TEST(CrashDumpParent, ASocketPathTooLongMeansNoDumpsSilently) {
  ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  TempFolder tmp;
  // A private folder of 100 bytes: with the 49 of the socket's name the path would be 149 long, so
  // length is the only objection to it.
  auto runtime = parent_long_folder(tmp.path() / "run", 100);
  ParentRun run = parent_run(tmp, "start", runtime);
  // Missing dumps are no error for the program itself: it still ends normally and prints nothing
  // to its error output.
  EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.status;
  EXPECT_EQ(run.out, "started=0 children=0\n");
  EXPECT_EQ(run.err, "");
  EXPECT_FALSE(wait_for_exit(-1, 200ms).has_value());
}

}  // namespace
