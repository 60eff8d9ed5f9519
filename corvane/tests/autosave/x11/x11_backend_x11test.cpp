// The X11 backend against a real X server (run under xvfb-run): a key window
// stands in for the game, run under the game's image name; the test makes it
// the active window (Xvfb has no window manager) and gives it the focus.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "autosave/auto_save_cycle.hpp"
#include "autosave/auto_save_support.hpp"
#include "autosave/x11_backend.hpp"
#include "corvane/shell/auto_save_loop.hpp"
#include "corvane/shell/managed_state.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

extern char** environ;

namespace corvane::autosave {
namespace {

using namespace std::chrono_literals;

// A clock that doesn't wait: the key is held for no real time.
class X11InstantClock final : public CycleClock {
 public:
  Clock::time_point now() override { return now_; }
  void sleep_for(Clock::duration duration) override { now_ += duration; }

 private:
  Clock::time_point now_{};
};

class X11TempFolder {
 public:
  X11TempFolder() {
    path_ = std::filesystem::temp_directory_path() /
            ("corvane-autosave-" + std::to_string(::getpid()) + "-" + std::to_string(std::random_device()()));
    std::filesystem::create_directories(path_);
  }
  ~X11TempFolder() {
    std::error_code error;
    std::filesystem::remove_all(path_, error);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// A child process whose standard output is read line by line.
class X11Child {
 public:
  X11Child(const std::string& program, std::vector<std::string> argv) {
    int fds[2];
    if (::pipe(fds) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    if (::posix_spawn(&pid_, program.c_str(), &actions, nullptr, args.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    fd_ = fds[0];
  }
  explicit X11Child(pid_t pid, int fd) : pid_(pid), fd_(fd) {}
  ~X11Child() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (fd_ >= 0) ::close(fd_);
  }
  X11Child(const X11Child&) = delete;
  X11Child& operator=(const X11Child&) = delete;

  bool started() const { return pid_ > 0 && fd_ >= 0; }
  // Ends the process and waits for it.
  void stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  pid_t pid() const { return pid_; }

  // The next line, or none when none came within the time.
  std::optional<std::string> next_line(std::chrono::milliseconds within) {
    const auto deadline = std::chrono::steady_clock::now() + within;
    for (;;) {
      if (const auto end = buffer_.find('\n'); end != std::string::npos) {
        std::string line = buffer_.substr(0, end);
        buffer_.erase(0, end + 1);
        return line;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left <= 0ms) return std::nullopt;
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
      char chunk[256];
      const ssize_t got = ::read(fd_, chunk, sizeof chunk);
      if (got <= 0) return std::nullopt;
      buffer_.append(chunk, static_cast<std::size_t>(got));
    }
  }

 private:
  pid_t pid_ = -1;
  int fd_ = -1;
  std::string buffer_;
};

// The test's own connection: it plays the window manager.
class X11Desk {
 public:
  X11Desk() : display_(XOpenDisplay(nullptr)) {}
  ~X11Desk() {
    if (display_) XCloseDisplay(display_);
  }
  X11Desk(const X11Desk&) = delete;
  X11Desk& operator=(const X11Desk&) = delete;
  bool open() const { return display_ != nullptr; }

  void set_active(unsigned long window) {
    XChangeProperty(display_, DefaultRootWindow(display_), XInternAtom(display_, "_NET_ACTIVE_WINDOW", False),
                    XA_WINDOW, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(&window), 1);
    XSync(display_, False);
  }
  void clear_active() {
    XDeleteProperty(display_, DefaultRootWindow(display_), XInternAtom(display_, "_NET_ACTIVE_WINDOW", False));
    XSync(display_, False);
  }
  void focus(unsigned long window) {
    XSetInputFocus(display_, window, RevertToParent, CurrentTime);
    XSync(display_, False);
  }
  bool key_repeats(const char* key) {
    const KeyCode code = XKeysymToKeycode(display_, XStringToKeysym(key));
    XKeyboardState keyboard{};
    XGetKeyboardControl(display_, &keyboard);
    return (keyboard.auto_repeats[code / 8] & (1 << (code % 8))) != 0;
  }
  // A window, with a _NET_WM_PID when one is given.
  unsigned long window(std::optional<unsigned long> pid) {
    const Window w = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 10, 10, 0, 0, 0);
    if (pid) {
      XChangeProperty(display_, w, XInternAtom(display_, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(&*pid), 1);
    }
    XSync(display_, False);
    return w;
  }

 private:
  Display* display_;
};

// The key window, copied under `file_name` and started with that path as
// argv[0] (or `argv0` when given).
struct X11KeyWindow {
  std::string argv0;
  std::unique_ptr<X11Child> child;
  unsigned long window = 0;
};

X11KeyWindow x11_start_key_window(const X11TempFolder& folder, const std::string& file_name) {
  X11KeyWindow result;
  const auto path = folder.path() / file_name;
  std::filesystem::copy_file(CORVANE_KEY_WINDOW, path, std::filesystem::copy_options::overwrite_existing);
  result.argv0 = path.string();
  result.child = std::make_unique<X11Child>(path.string(), std::vector<std::string>{result.argv0});
  if (!result.child->started()) return result;
  if (const auto line = result.child->next_line(10s); line && line->rfind("window ", 0) == 0) {
    result.window = std::stoul(line->substr(7));
  }
  return result;
}

class X11BackendTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "this test runs under xvfb-run (see corvane/CMakeLists.txt)";
    ASSERT_TRUE(desk.open()) << "no X server at DISPLAY " << std::getenv("DISPLAY");
  }
  // The key window under `file_name`, made the active window with the focus.
  X11KeyWindow in_front(const std::string& file_name) {
    X11KeyWindow key_window = x11_start_key_window(folder, file_name);
    if (key_window.window != 0) {
      desk.set_active(key_window.window);
      desk.focus(key_window.window);
    }
    return key_window;
  }
  X11Desk desk;
  X11TempFolder folder;
};

// One cycle with auto-save on and `key`, without waiting.
void x11_run_cycle(X11Backend& backend, const char* key) {
  shell::AutoSaveState state;
  state.enabled = true;
  state.key = key;
  X11InstantClock clock;
  AutoSaveCycle cycle(state, backend, backend, clock);
  cycle.run_once();
}

TEST_F(X11BackendTest, ProbeAnswersTheActiveWindowsImagePathOrNone) {
  X11KeyWindow game = x11_start_key_window(folder, "RocketLeague.exe");
  ASSERT_NE(game.window, 0u);
  const auto backend = X11Backend::open();
  ASSERT_TRUE(backend);

  desk.set_active(game.window);
  EXPECT_EQ(backend->foreground_image(), game.argv0);
  EXPECT_TRUE(is_game_image(last_path_part(*backend->foreground_image())));

  struct Case {
    const char* name;
    std::optional<unsigned long> active;  // none: no property at all
  };
  const Case cases[] = {
      {"no _NET_ACTIVE_WINDOW", std::nullopt},
      {"_NET_ACTIVE_WINDOW 0", 0ul},
      {"a window without _NET_WM_PID", desk.window(std::nullopt)},
      {"a window whose pid is no process", desk.window(0x7ffffff0ul)},
      {"a window whose pid is 0", desk.window(0ul)},
      {"a window that doesn't exist", 0x1ffffffful},
  };
  for (const auto& c : cases) {
    if (c.active) {
      desk.set_active(*c.active);
    } else {
      desk.clear_active();
    }
    EXPECT_EQ(backend->foreground_image(), std::nullopt) << c.name;
    EXPECT_TRUE(backend->connected()) << c.name;
  }
}

TEST_F(X11BackendTest, CyclePressesAndReleasesTheKeyIntoTheGameWindow) {
  X11KeyWindow game = in_front("RocketLeague.exe");
  ASSERT_NE(game.window, 0u);
  const auto backend = X11Backend::open();
  ASSERT_TRUE(backend);
  for (const char* key : {"F1", "F8", "F12"}) {
    x11_run_cycle(*backend, key);
    EXPECT_EQ(game.child->next_line(5s), "press " + std::string(key));
    EXPECT_EQ(game.child->next_line(5s), "release " + std::string(key));
  }
}

TEST_F(X11BackendTest, NoKeyForAWindowThatIsNotTheGame) {
  X11KeyWindow other = in_front("rocketleague");
  ASSERT_NE(other.window, 0u);
  const auto backend = X11Backend::open();
  ASSERT_TRUE(backend);
  x11_run_cycle(*backend, "F8");
  // Events of one connection arrive in order: had the cycle pressed F8, its
  // lines would come before this F2.
  backend->key_down(113);
  backend->key_up(113);
  EXPECT_EQ(other.child->next_line(5s), "press F2");
  EXPECT_EQ(other.child->next_line(5s), "release F2");
}

// The thread body as setup starts it: its own connection through DISPLAY,
// the real two-second cycle and hold.
TEST_F(X11BackendTest, TheLoopPressesTheConfiguredKey) {
  X11KeyWindow game = in_front("RocketLeague.exe");
  ASSERT_NE(game.window, 0u);
  const pid_t loop = ::fork();
  ASSERT_GE(loop, 0);
  if (loop == 0) {
    auto state = std::make_shared<shell::AutoSaveState>();
    state->enabled = true;
    state->key = "F5";
    shell::auto_save_loop(state);
    ::_exit(0);
  }
  X11Child loop_process(loop, -1);
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(desk.key_repeats("F5"));
  EXPECT_EQ(game.child->next_line(10s), "press F5");
  // One press held for the whole hold: the server's key repeat would send a
  // release and a press again within a second.
  EXPECT_EQ(game.child->next_line(10s), "release F5");
  EXPECT_GE(std::chrono::steady_clock::now() - start, 4s);  // a cycle, then the hold
  // The loop turns the repeat back on by a request after the release, and a
  // busy server may answer this connection between the two.
  const auto restored_by = std::chrono::steady_clock::now() + 2s;
  while (!desk.key_repeats("F5") && std::chrono::steady_clock::now() < restored_by) {
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_TRUE(desk.key_repeats("F5"));
  EXPECT_EQ(game.child->next_line(1s), std::nullopt);
}

TEST_F(X11BackendTest, SupportedWithAnXServerOnly) {
  EXPECT_TRUE(auto_save_supported());
  const std::string display = std::getenv("DISPLAY");
  ::setenv("DISPLAY", ":4095", 1);
  EXPECT_FALSE(auto_save_supported());
  ::unsetenv("DISPLAY");
  EXPECT_FALSE(auto_save_supported());
  ::setenv("DISPLAY", display.c_str(), 1);
}

// A server that goes away ends neither the process nor the backend's
// answers: it answers no window and presses nothing, and the reconnecting
// backend finds the server that comes next.
TEST_F(X11BackendTest, LostServerIsNoWindow) {
  const std::string xvfb = "/usr/bin/Xvfb";
  if (!std::filesystem::exists(xvfb)) GTEST_SKIP() << "no " << xvfb;
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  const std::string display_fd = std::to_string(fds[1]);
  X11Child server(xvfb, {"Xvfb", "-displayfd", display_fd, "-nolisten", "tcp"});
  ::close(fds[1]);
  X11Child number_reader(-1, fds[0]);
  const auto number = number_reader.next_line(10s);
  ASSERT_TRUE(server.pid() > 0 && number) << "Xvfb gave no display number";
  const std::string display = std::getenv("DISPLAY");
  ::setenv("DISPLAY", (":" + *number).c_str(), 1);
  auto backend = X11Backend::open();
  ReconnectingX11 reconnecting;
  EXPECT_EQ(reconnecting.foreground_image(), std::nullopt);  // connects; no active window there
  ::setenv("DISPLAY", display.c_str(), 1);
  ASSERT_TRUE(backend);

  server.stop();
  // The first requests after the loss write to a closed socket.
  backend->key_down(119);
  backend->key_up(119);
  EXPECT_EQ(backend->foreground_image(), std::nullopt);
  EXPECT_FALSE(backend->connected());

  // The next look goes to the server DISPLAY now names.
  X11KeyWindow game = x11_start_key_window(folder, "RocketLeague.exe");
  ASSERT_NE(game.window, 0u);
  desk.set_active(game.window);
  EXPECT_EQ(reconnecting.foreground_image(), std::nullopt);  // notices the loss
  EXPECT_EQ(reconnecting.foreground_image(), game.argv0);
}

}  // namespace
}  // namespace corvane::autosave
