// The replay-folder watcher: which batches name a replay, and the live
// watcher giving one "replays-changed" per settled change.
#include <gtest/gtest.h>

#include <thread>

#include "corvane/library/library_commands.hpp"
#include "corvane/library/replay_watcher.hpp"
#include "library_test_support.hpp"

namespace corvane::library {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using WatchClock = std::chrono::steady_clock;

TEST(LibraryWatcher, BatchesNamingAReplay) {
  struct Case {
    // At least one path per case: the failure text takes `paths.front()`, which an empty list
    // doesn't have.
    std::vector<std::string> paths;
    bool matches;
  };
  // The part after the last dot decides, in any letter case, and it needs a stem before it:
  // "a..replay" counts, while "x.replay.tmp" and a bare ".replay" don't. One matching path is
  // enough for the whole batch, as the last case shows with its unrelated "notes.txt" in front.
  const std::vector<Case> cases = {
      {{"/r/a.replay", "/r/b.REPLAY", "/r/c.replay"}, true},
      {{"/r/a.RePlay"}, true},
      {{"/r/a..replay"}, true},
      {{"/r/s.replay/"}, true},  // a folder named like a replay counts
      {{"/r/x.replay.tmp", "/r/.replay", "/r/replay", "/r/x.replay2", "/r/x.replayy"}, false},
      {{"/r/..", "/"}, false},
      {{"/r/notes.txt", "/r/late.replay"}, true},
  };
  for (const auto& c : cases) {
    WatchEvent event;
    for (const auto& path : c.paths) event.paths.emplace_back(path);
    EXPECT_EQ(batch_names_a_replay({event}), c.matches) << c.paths.front();
  }
  testing::RecordingApp app;
  // Two matching events in one batch still give one emission. RecordingApp joins the event name
  // and its JSON payload with a space, hence "replays-changed null".
  handle_watch_events(app, {WatchEvent{WatchEventKind::Create, {"/r/a.replay"}},
                            WatchEvent{WatchEventKind::Remove, {"/r/b.replay"}}});
  EXPECT_EQ(app.events(), std::vector<std::string>{"replays-changed null"});
  // An empty batch names no replay, so the count stays at one.
  handle_watch_events(app, {});
  EXPECT_EQ(app.events().size(), 1u);
}

// `prepare` runs before the watcher starts and `change` while it is running. Both are plain
// function pointers, so the lambdas in the table can't capture anything and get all they need from
// `folder`.
struct WatchScenario {
  const char* name;
  std::size_t events;  // how many "replays-changed" the change gives
  void (*prepare)(const fs::path& folder);
  void (*change)(const fs::path& folder);
};

void watch_nothing(const fs::path&) {}

const WatchScenario kWatchScenarios[] = {
    {"CopiedIn", 1, watch_nothing,
     [](const fs::path& f) { testing::write_file(f / "new.replay", std::string(200000, 'r')); }},
    {"Renamed", 1, [](const fs::path& f) { testing::write_file(f / "old.replay", "r"); },
     [](const fs::path& f) { fs::rename(f / "old.replay", f / "new.replay"); }},
    {"MovedOut", 1, [](const fs::path& f) { testing::write_file(f / "old.replay", "r"); },
     [](const fs::path& f) { fs::rename(f / "old.replay", f.parent_path() / (f.filename().string() + "-moved.replay")); }},
    {"Deleted", 1, [](const fs::path& f) { testing::write_file(f / "old.replay", "r"); },
     [](const fs::path& f) { fs::remove(f / "old.replay"); }},
    {"WrittenSlowlyInChunks", 1, watch_nothing,
     [](const fs::path& f) {
       // The stream stays open through all five chunks, about 1.5 seconds, and closes when the
       // lambda returns. A watcher that reported each write by itself would give several events
       // here instead of one.
       std::ofstream out(f / "slow.replay", std::ios::binary);
       for (int i = 0; i < 5; ++i) {
         out << std::string(1000, 'c') << std::flush;
         std::this_thread::sleep_for(300ms);  // quieter than the settle time each time
       }
     }},
    {"NotAReplay", 0, watch_nothing, [](const fs::path& f) { testing::write_file(f / "notes.txt", "x"); }},
    {"InASubfolder", 0, [](const fs::path& f) { fs::create_directory(f / "sub"); },
     [](const fs::path& f) { testing::write_file(f / "sub" / "x.replay", "x"); }},
};

class LibraryWatcherLive : public ::testing::TestWithParam<WatchScenario> {};

// A scenario that expects an event is checked three ways: it arrives within 3 seconds, not earlier
// than 900ms after the change, and no second one follows.
TEST_P(LibraryWatcherLive, OneEventAfterTheChangeSettles) {
  const WatchScenario& scenario = GetParam();
  testing::TempFolder temp;
  // The watched folder lies one level inside the temporary one, so "MovedOut" can rename its file
  // into the parent: outside the watch, yet still removed with `temp`.
  const fs::path folder = temp / "replays";
  fs::create_directory(folder);
  // Files that must already exist are written before the watch begins, so their creation isn't
  // part of the change under test.
  scenario.prepare(folder);
  auto app = std::make_shared<testing::RecordingApp>();
  auto watcher = watch_replay_folder(folder, app);
  ASSERT_TRUE(watcher) << watcher.error().message;

  scenario.change(folder);
  const auto changed = WatchClock::now();
  if (scenario.events > 0) {
    // The wait returns the number of events seen, so 0 means that the time ran out.
    ASSERT_EQ(app->wait_for_events(1, 3s), 1u);
    // Not before the path has been quiet for the settle time (a tick of slack for the clock).
    EXPECT_GE(WatchClock::now() - changed, 900ms);
  }
  // Nothing further once settled.
  std::this_thread::sleep_for(scenario.events > 0 ? 700ms : 1800ms);
  // For the scenarios that expect nothing this is the deciding check, made 1800ms after the
  // change.
  EXPECT_EQ(app->events().size(), scenario.events);
}

// The names become part of the test names, so they must be unique and hold only letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Changes, LibraryWatcherLive, ::testing::ValuesIn(kWatchScenarios),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LibraryWatcher, FailedRestartKeepsThePreviousWatcher) {
  testing::TempFolder temp;
  const fs::path first = temp / "first", second = temp / "second";
  fs::create_directory(first);
  fs::create_directory(second);
  auto app = std::make_shared<testing::RecordingApp>();
  app->state().manage(std::make_shared<shell::WatcherState>());
  auto& state = *app->state().watcher_state();

  ASSERT_TRUE(apply_replay_folder(first.string()));
  ASSERT_TRUE(start_replay_watcher(app, state));
  ASSERT_TRUE(state.watcher);
  // Kept to compare identity: after the failed restart the state must hold this same watcher, not
  // an equal new one.
  const auto* running = state.watcher.get();

  // The folder exists while it is applied and is gone when the watcher starts, so the failure
  // comes from the start.
  ASSERT_TRUE(apply_replay_folder(second.string()));
  fs::remove(second);
  const auto failed = start_replay_watcher(app, state);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().kind, ErrorKind::NotFound);
  EXPECT_EQ(failed.error().message, "configured replay folder \"" + second.string() + "\" isn't a directory");
  EXPECT_EQ(state.watcher.get(), running);
  // Shows that the kept watcher still reports changes in the first folder, beyond the pointer
  // being unchanged.
  testing::write_file(first / "still.replay", "x");
  EXPECT_EQ(app->wait_for_events(1, 3s), 1u);

  // The watcher holds the application weakly: dropping the application
  // stops its watcher instead of keeping both alive.
  // (The debouncer thread may still hold it for the moment after an event,
  // and is then the one that ends the application and its watcher.)
  std::weak_ptr<testing::RecordingApp> weak = app;
  // `state` refers into the application and mustn't be used after this.
  app.reset();
  for (const auto until = WatchClock::now() + 2s; !weak.expired() && WatchClock::now() < until;) {
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_TRUE(weak.expired());
  // Clears the configured folder, which would otherwise still name a removed path for the tests
  // that follow.
  ASSERT_TRUE(apply_replay_folder(std::nullopt));
}

TEST(LibraryWatcher, UnwatchablePathsAreRefused) {
  testing::TempFolder temp;
  auto app = std::make_shared<testing::RecordingApp>();
  // A missing path given directly to the watcher is an Io error, unlike the NotFound that
  // `start_replay_watcher` gives for a configured folder.
  const auto missing = watch_replay_folder(temp / "missing", app);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind, ErrorKind::Io);
  EXPECT_EQ(missing.error().message, "couldn't watch \"" + (temp / "missing").string() +
                                 "\": Input watch path is neither a file nor a directory.");
}

}  // namespace
}  // namespace corvane::library
