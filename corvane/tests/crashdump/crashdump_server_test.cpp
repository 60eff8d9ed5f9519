// The server instance's socket: who may connect, when it ends, and what it
// refuses to serve; and the marker that makes a process the server.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>

#include "crash/crash_dump_internal.hpp"
#include "crashdump_test_support.hpp"

namespace {

using namespace crashdump_test;
using namespace std::chrono_literals;

// Connects to the server's socket, retrying while it is not bound yet.
int server_connect(const std::string& path) {
  // Zeroed first because the copy below brings no closing zero. The path must be shorter than the
  // 108 bytes of sun_path.
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.data(), path.size());
  const auto deadline = std::chrono::steady_clock::now() + 3s;
  while (std::chrono::steady_clock::now() < deadline) {
    // Each try uses a new socket, and a failed one is closed before the pause. The type has to
    // match the listener's, or connect fails however long it retries. A connected descriptor
    // belongs to the caller.
    int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) return fd;
    ::close(fd);
    std::this_thread::sleep_for(20ms);
  }
  return -1;
}

// True when the server closed the connection within `timeout`.
bool server_closed(int fd, int timeout_ms) {
  // poll also reports a hang-up that was not asked for, so a closed peer wakes it. Then recv tells
  // the cases apart: 0 is the end of the connection, 1 is data, and -1 is an error; only the first
  // counts as closed.
  pollfd p{fd, POLLIN, 0};
  if (::poll(&p, 1, timeout_ms) <= 0) return false;
  char c;
  return ::recv(fd, &c, 1, MSG_DONTWAIT) == 0;
}

// Runs the helper as a server on a socket in its own temp folder and stops it at the end of the
// test. Copying is forbidden because two owners would both signal and reap the same process. A
// test that has reaped the server itself sets pid to -1, since the number may by then belong to
// another process.
struct ServerProcess {
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;
  // Members go after the destructor's body has run, so the folder is removed only once the process
  // has been dealt with.
  TempFolder tmp;
  std::string socket;
  pid_t pid = -1;
  explicit ServerProcess(std::map<std::string, std::optional<std::string>> env = {}) {
    socket = (tmp.path() / "temp-socket-test").string();
    // Written over whatever the caller passed, so the variables given can add settings but not
    // move the socket or the data folder.
    env["CORVANE_CRASH_SERVER"] = "path:" + socket;
    env["XDG_DATA_HOME"] = (tmp.path() / "data").string();
    pid = spawn_helper({}, environment_with(env), tmp.path() / "stdout", tmp.path() / "stderr");
  }
  ~ServerProcess() {
    // A zero wait collects a server that has already ended; one still running is killed and then
    // reaped, so no zombie is left for later waits on any child.
    if (pid > 0 && !wait_for_exit(pid, 0ms)) {
      ::kill(pid, SIGKILL);
      wait_for_exit(pid, 5s);
    }
  }
};

TEST(CrashDumpServer, TurnsAwayAForeignPeerThenServesItsParentUntilItLeaves) {
  ServerProcess server;
  ASSERT_GT(server.pid, 0);
  // A second process (not the server's parent) is disconnected at once.
  pid_t foreign = ::fork();
  ASSERT_GE(foreign, 0);
  // The fork is the server's sibling, not its parent. It leaves through _exit, because a normal
  // return would run its copy of the ServerProcess destructor and kill the server.
  if (foreign == 0) {
    int fd = server_connect(server.socket);
    ::_exit(fd >= 0 && server_closed(fd, 3000) ? 0 : 1);
  }
  // The stranger is finished before the parent connects, which shows that turning it away does not
  // use up the one connection served.
  auto foreign_status = wait_for_exit(foreign, 10s);
  ASSERT_TRUE(foreign_status.has_value());
  EXPECT_TRUE(WIFEXITED(*foreign_status) && WEXITSTATUS(*foreign_status) == 0) << "the foreign peer was served";

  int fd = server_connect(server.socket);
  ASSERT_GE(fd, 0);
  const char ping = 'P';
  ASSERT_EQ(::send(fd, &ping, 1, MSG_NOSIGNAL), 1);
  EXPECT_FALSE(server_closed(fd, 300)) << "the parent was turned away";
  EXPECT_FALSE(wait_for_exit(server.pid, 0ms).has_value());
  // One connection only: the socket is gone, with the folder made for it.
  EXPECT_FALSE(std::filesystem::exists(server.socket));

  ::close(fd);
  auto status = wait_for_exit(server.pid, 3s);
  ASSERT_TRUE(status.has_value()) << "the server outlived its parent's connection";
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
  // Already reaped above, so the destructor must not touch this number.
  server.pid = -1;
}

TEST(CrashDumpServer, PingsKeepItAliveAndSilenceEndsIt) {
  // The server is to give up after 800 ms of silence. Ten pings 200 ms apart last about 2 seconds,
  // so it can survive the loop only if pings restart the count.
  ServerProcess server(std::map<std::string, std::optional<std::string>>{{"CRASHDUMP_HELPER_PING_MS", "800"}});
  ASSERT_GT(server.pid, 0);
  int fd = server_connect(server.socket);
  ASSERT_GE(fd, 0);
  const char ping = 'P';
  auto last_ping = std::chrono::steady_clock::now();
  for (int i = 0; i < 10; ++i) {
    ASSERT_EQ(::send(fd, &ping, 1, MSG_NOSIGNAL), 1);
    last_ping = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(200ms);
  }
  EXPECT_FALSE(wait_for_exit(server.pid, 0ms).has_value()) << "ended although pinged";
  auto status = wait_for_exit(server.pid, 5s);
  ASSERT_TRUE(status.has_value()) << "still running without pings";
  // The silence is counted from the last ping the server read (800 ms); the
  // margin only absorbs the clocks' granularity.
  EXPECT_GE(std::chrono::steady_clock::now() - last_ping, 750ms);
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
  // The kernel closes a process's descriptors when it ends, so the connection must now read as
  // finished.
  EXPECT_TRUE(server_closed(fd, 100));
  ::close(fd);
  server.pid = -1;
}

// Each call runs inside the test process and must come back with 1 and a message instead of
// starting to serve.
TEST(CrashDumpServer, ReportsASocketItCannotServe) {
  TempFolder tmp;
  const std::string taken = (tmp.path() / "taken").string();
  std::ofstream(taken) << "x";
  struct Case {
    const char* what;
    std::string path;
  };
  const Case cases[] = {
      {"empty", ""},
      {"relative", "relative/temp-socket"},
      {"missing folder", (tmp.path() / "missing" / "temp-socket").string()},
      {"too long", (tmp.path() / std::string(120, 's')).string()},
      {"folder open to others", "/tmp/temp-socket-crashdump-test"},
      {"path taken", taken},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_EQ(corvane::crash::run_crash_server(c.path, {}, error), 1) << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
  }
  // The refusal has to come before anything is created in the shared folder.
  EXPECT_FALSE(std::filesystem::exists("/tmp/temp-socket-crashdump-test"));
}

TEST(CrashDumpMarker, OnlyAPathMarkerMakesTheServer) {
  struct Case {
    const char* value;  // null: unset
    std::optional<std::string> expected;
  };
  // The prefix is case-sensitive and must be followed by an absolute path; anything else leaves
  // the process an ordinary one.
  const Case cases[] = {
      {nullptr, std::nullopt},
      {"path:/run/user/1000/temp-socket-x", "/run/user/1000/temp-socket-x"},
      {"path:", std::nullopt},
      {"/run/user/1000/temp-socket-x", std::nullopt},
      {"path:relative", std::nullopt},
      {"PATH:/x", std::nullopt},
  };
  for (const Case& c : cases) {
    // The last argument makes setenv overwrite; without it the value of an earlier case would stay
    // in place.
    if (c.value != nullptr) ::setenv("CORVANE_CRASH_SERVER", c.value, 1);
    else ::unsetenv("CORVANE_CRASH_SERVER");
    EXPECT_EQ(corvane::crash::crash_server_socket_from_environment(), c.expected) << (c.value ? c.value : "(unset)");
  }
  ::unsetenv("CORVANE_CRASH_SERVER");
}

}  // namespace
