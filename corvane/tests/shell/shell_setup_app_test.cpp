/*
 * Runs application setup against temporary folders and checks the settings it picks up, the states
 * it places on the application and the background work it starts. Environment variables redirect
 * the config, data and replay folders, so they have to be set before setup_app is called. The last
 * test tells a one-shot application from a window's by counting this process's threads and
 * capturing stderr around the call.
 */
#include <chrono>
#include <filesystem>
#include <iterator>
#include <thread>

#include <gtest/gtest.h>

#include "corvane/shell/managed_state.hpp"
#include "shell/auto_save_key.hpp"
#include "shell/setup_app.hpp"
#include "shell_handler_test_support.hpp"
#include "shell_test_support.hpp"

namespace corvane::shell {
namespace {

using testing::TempFolder;
using testing::write_text;

TEST(AutoSaveKey, OnlyF1ToF12) {
  // The result is 111 plus the number, so F1 gives 112 and F12 gives 123.
  for (int n = 1; n <= 12; ++n) {
    EXPECT_EQ(parse_auto_save_key("F" + std::to_string(n)), 111 + n) << n;
  }
  // Besides numbers out of range, this covers forms that a lenient number parser would let
  // through: a sign, a leading zero, spaces or trailing characters.
  for (const char* key : {"", "F", "f5", "F0", "F13", "F05", "F+5", "F 5", " F5", "F5 ", "F-1", "F123", "F1x",
                          "FF", "F65536", "G5"}) {
    EXPECT_EQ(parse_auto_save_key(key), std::nullopt) << '"' << key << '"';
  }
}

TEST(SetupSettings, FromTheSettingsFile) {
  struct Case {
    const char* file;  // null: no settings file
    std::optional<std::string> folder;
    bool auto_save;
    const char* key;
  };
  // Auto-save needs both autoSaveReplay and hackerMode to be the boolean true; the text "true"
  // counts for neither. A key that is missing or doesn't parse falls back to F8 without affecting
  // the switch, as the F05 case shows. An empty folder text is kept as empty, while null or a
  // number counts as not set.
  const Case cases[] = {
      {nullptr, std::nullopt, false, "F8"},
      {"", std::nullopt, false, "F8"},
      {"[]", std::nullopt, false, "F8"},
      {R"({"replayFolder":"","autoSaveReplayKey":"F12"})", std::string(), false, "F12"},
      {R"({"replayFolder":"/r","autoSaveReplay":true,"hackerMode":true,"autoSaveReplayKey":"F3"})", "/r", true, "F3"},
      {R"({"replayFolder":null,"autoSaveReplay":true,"hackerMode":"true"})", std::nullopt, false, "F8"},
      {R"({"replayFolder":5,"autoSaveReplay":"true","hackerMode":true})", std::nullopt, false, "F8"},
      {R"({"autoSaveReplay":false,"hackerMode":true,"autoSaveReplayKey":"f5"})", std::nullopt, false, "F8"},
      {R"({"autoSaveReplay":true,"autoSaveReplayKey":"F13"})", std::nullopt, false, "F8"},
      {R"({"autoSaveReplay":true,"hackerMode":true,"autoSaveReplayKey":"F05"})", std::nullopt, true, "F8"},
  };
  for (const auto& c : cases) {
    TempFolder temp;
    testing::ScopedVariable config("XDG_CONFIG_HOME", temp.path().string());
    // A null entry writes nothing, which differs from the "" entry: that one creates an empty
    // file.
    if (c.file) write_text(temp.path() / "dev.jasko.corvane" / "settings.json", c.file);
    const SetupSettings settings = read_setup_settings();
    const char* label = c.file ? c.file : "(no file)";
    EXPECT_EQ(settings.replay_folder, c.folder) << label;
    EXPECT_EQ(settings.auto_save, c.auto_save) << label;
    EXPECT_EQ(settings.auto_save_key, c.key) << label;
  }
}

TEST(SetupApp, PlacesBothStatesAndFixesTheCacheFolders) {
  TempFolder temp;
  testing::ScopedVariable config("XDG_CONFIG_HOME", (temp.path() / "config").string());
  testing::ScopedVariable data("XDG_DATA_HOME", (temp.path() / "data").string());
  write_text(temp.path() / "config" / "dev.jasko.corvane" / "settings.json",
             R"({"autoSaveReplay":true,"hackerMode":true,"autoSaveReplayKey":"F2"})");
  auto app = std::make_shared<testing::QuietApp>();
  setup_app(app);
  // The watcher state is placed even when the watcher couldn't start.
  EXPECT_NE(app->state().watcher_state(), nullptr);
  const auto auto_save = app->state().auto_save_state();
  // Stops the test here on null, because the lines below dereference the state.
  ASSERT_NE(auto_save, nullptr);
  // The state carries its own mutex for sharing with other threads, so its fields are read under
  // the lock.
  std::lock_guard lock(auto_save->mutex);
  EXPECT_TRUE(auto_save->enabled);
  EXPECT_EQ(auto_save->key, "F2");
}

// Linux lists one entry per thread of the process in this folder, the calling thread included, so
// the number of entries is the thread count at that moment.
std::size_t setup_thread_count() {
  return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator("/proc/self/task"),
                                                std::filesystem::directory_iterator()));
}

// A one-shot application (the headless driver's) gets both states, but no
// watcher, no auto-save thread and no line about either, even with a folder
// that a watcher could watch and auto-save switched on; a window's
// application gets its watcher on the same folder.
TEST(SetupApp, AOneShotAppStartsNoWatcherNorThread) {
  TempFolder temp;
  testing::ScopedVariable config("XDG_CONFIG_HOME", (temp.path() / "config").string());
  testing::ScopedVariable data("XDG_DATA_HOME", (temp.path() / "data").string());
  testing::ScopedVariable replays("CORVANE_REPLAYS_DIR", (temp.path() / "replays").string());
  std::filesystem::create_directories(temp.path() / "replays");
  const auto settings = temp.path() / "config" / "dev.jasko.corvane" / "settings.json";
  write_text(settings, R"({"autoSaveReplay":true,"hackerMode":true})");

  // The baseline is taken before setup, so threads left by earlier tests in this process aren't
  // blamed on this application.
  const std::size_t threads_before = setup_thread_count();
  auto one_shot = std::make_shared<testing::QuietApp>(true);
  ::testing::internal::CaptureStderr();
  setup_app(one_shot);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  ASSERT_NE(one_shot->state().watcher_state(), nullptr);
  // The state must exist while the watcher inside it is null: code that asks for the state finds
  // it in a one-shot run too.
  EXPECT_EQ(one_shot->state().watcher_state()->watcher, nullptr);
  ASSERT_NE(one_shot->state().auto_save_state(), nullptr);
  EXPECT_TRUE(one_shot->state().auto_save_state()->enabled);
  // The cache's pruning thread, if this run starts it, ends by itself.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // Polls every 10 ms until the count is back at the baseline, for 10 seconds at most. A thread
  // that stays makes the check below fail instead of hanging the test.
  while (setup_thread_count() > threads_before && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // At most, not equal: a thread from an earlier test may end in the meantime and take the count
  // below the baseline.
  EXPECT_LE(setup_thread_count(), threads_before);

  std::filesystem::remove(settings);  // no auto-save thread for the rest of this process
  auto window = std::make_shared<testing::QuietApp>();
  setup_app(window);
  ASSERT_NE(window->state().watcher_state(), nullptr);
  // Same folder and variables as before, so a watcher here proves that its absence above came from
  // the one-shot flag and not from a folder that couldn't be watched.
  EXPECT_NE(window->state().watcher_state()->watcher, nullptr);
}

}  // namespace
}  // namespace corvane::shell
