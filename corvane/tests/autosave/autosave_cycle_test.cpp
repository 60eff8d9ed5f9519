// The auto-save cycle over a fake foreground probe, key sender and clock.
#include <gtest/gtest.h>

#include <pthread.h>
#include <signal.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "autosave/auto_save_cycle.hpp"
#include "corvane/shell/command_request.hpp"
#include "corvane/shell/managed_state.hpp"
#include "shell/command_handler.hpp"

namespace corvane::autosave {
namespace {

using namespace std::chrono_literals;
using shell::AutoSaveState;

// Drives AutoSaveCycle one run_once at a time over fakes, so that minutes of waiting pass at once
// and each key event gets an exact time. The fake clock moves only when the cycle sleeps or a test
// makes it jump, and the key sender stamps events from that same clock. The tests then compare the
// recorded events with presses written in seconds. Further tests cover the image name check, the
// set_auto_save command acting on the state a cycle reads, and the real clock under a signal.
constexpr const char* kAutosaveGamePath = R"(C:\Program Files\Epic Games\rocketleague\Binaries\Win64\RocketLeague.exe)";
constexpr const char* kAutosaveNoWindow = "-";  // the probe finds no foreground window

// Time in whole milliseconds from the fake clock's start.
long long autosave_ms(Clock::time_point t) {
  // The fake clock starts at its epoch, so the time since the epoch is the time since the test
  // began.
  return std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
}

class AutosaveFakeClock final : public CycleClock {
 public:
  Clock::time_point now() override { return now_; }
  // Returns at once. Time and count move before the callback runs, so the callback sees the moment
  // at which the sleep ends.
  void sleep_for(Clock::duration duration) override {
    now_ += duration;
    ++sleeps_;
    if (on_sleep) on_sleep(sleeps_);
  }
  // Shifts the time without counting a sleep or calling on_sleep, and takes a negative duration to
  // set the clock back.
  void jump(Clock::duration by) { now_ += by; }
  std::function<void(int)> on_sleep;  // after the n-th sleep, 1-based

 private:
  Clock::time_point now_{};
  int sleeps_ = 0;
};

class AutosaveFakeProbe final : public ForegroundProbe {
 public:
  std::optional<std::string> foreground_image() override {
    // Counted before the answer is chosen, so a look that finds no window counts too; a scenario
    // can then tell "looked and found nothing" from "never looked".
    ++calls;
    if (image == kAutosaveNoWindow) return std::nullopt;
    return image;
  }
  std::string image = kAutosaveNoWindow;
  int calls = 0;
};

struct AutosaveKeyEvent {
  long long at_ms;
  bool down;
  std::uint16_t virtual_key;
  bool operator==(const AutosaveKeyEvent&) const = default;
};

// Lets a failed EXPECT_EQ print readable events instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const AutosaveKeyEvent& e) {
  return out << (e.down ? "down " : "up ") << e.virtual_key << " at " << e.at_ms << " ms";
}

class AutosaveFakeKeys final : public KeySender {
 public:
  // Must be given the clock the cycle sleeps on, or the recorded times would not follow the
  // cycle's waits. The clock has to outlive this object.
  explicit AutosaveFakeKeys(CycleClock& clock) : clock_(clock) {}
  void key_down(std::uint16_t key) override { events.push_back({autosave_ms(clock_.now()), true, key}); }
  void key_up(std::uint16_t key) override { events.push_back({autosave_ms(clock_.now()), false, key}); }
  std::vector<AutosaveKeyEvent> events;

 private:
  CycleClock& clock_;
};

// A press: key-down and key-up times in seconds, and the virtual-key code.
struct AutosavePress {
  int down_s;
  int up_s;
  std::uint16_t virtual_key;
};

// Each press becomes a down and an up in that order: {2, 4, 119} gives key 119 down at 2000 ms and
// up at 4000 ms. An empty list means that no event is expected.
std::vector<AutosaveKeyEvent> autosave_events_of(const std::vector<AutosavePress>& presses) {
  std::vector<AutosaveKeyEvent> events;
  for (const auto& p : presses) {
    events.push_back({p.down_s * 1000LL, true, p.virtual_key});
    events.push_back({p.up_s * 1000LL, false, p.virtual_key});
  }
  return events;
}

// What happens before the given cycle (1-based) wakes: the switch, the key,
// the foreground image or the clock changes.
struct AutosaveChange {
  // The fields below default to "leave as it is", so a row names only what it changes.
  int cycle;
  std::optional<bool> enabled = std::nullopt;
  const char* key = nullptr;
  const char* image = nullptr;
  int clock_jump_s = 0;
};

struct AutosaveScenario {
  const char* name;
  bool enabled;
  const char* key;
  const char* image;
  // How many times run_once is called. To show a second press after the cool-down it must reach
  // cycle 31, which wakes at 64 s.
  int cycles;
  std::vector<AutosaveChange> changes;
  std::vector<AutosavePress> presses;
  int probe_calls = -1;  // checked when not negative
};

// With the game in front from the start, cycle 1 wakes at 2 s and presses
// until 4 s; cycle n > 1 wakes at 4 + 2 (n - 1) s, so cycle 31 wakes at 64 s,
// 60 s after the first key-up.
const AutosaveScenario kAutosaveScenarios[] = {
    {"game in front: the first press in the first cycle, the next a cool-down after the key-up", true, "F8",
     kAutosaveGamePath, 33, {}, {{2, 4, 119}, {64, 66, 119}}, 33},
    {"a cool-down less one cycle: no second press", true, "F8", kAutosaveGamePath, 30, {}, {{2, 4, 119}}},
    {"auto-save off: no press and no look at the foreground", false, "F8", kAutosaveGamePath, 40, {}, {}, 0},
    {"another program in front", true, "F8", "/usr/lib/firefox/firefox", 5, {}, {}, 5},
    {"a renamed copy of the game is not the game", true, "F8", R"(C:\games\rocketleague.exe.old)", 5, {}, {}},
    {"no foreground window", true, "F8", kAutosaveNoWindow, 5, {}, {}, 5},
    {"a key that doesn't parse ends the cycle before the probe", true, "f8", kAutosaveGamePath, 5, {}, {}, 0},
    {"F13 is no key either", true, "F13", kAutosaveGamePath, 5, {}, {}, 0},
    {"the game comes to the front in cycle 3", true, "F8", kAutosaveNoWindow, 4,
     {{.cycle = 3, .image = kAutosaveGamePath}}, {{6, 8, 119}}},
    {"switched on before cycle 4", false, "F8", kAutosaveGamePath, 5, {{.cycle = 4, .enabled = true}}, {{8, 10, 119}}},
    {"a key changed during the cool-down: no early press, the new key at its end", true, "F8", kAutosaveGamePath, 32,
     {{.cycle = 2, .key = "F12"}}, {{2, 4, 119}, {64, 66, 123}}},
    {"off and on again keeps the cool-down", true, "F1", kAutosaveGamePath, 32,
     {{.cycle = 3, .enabled = false}, {.cycle = 10, .enabled = true}}, {{2, 4, 112}, {64, 66, 112}}},
    {"the game leaves and comes back after the cool-down", true, "F8", kAutosaveGamePath, 41,
     {{.cycle = 2, .image = "/usr/bin/steam"}, {.cycle = 41, .image = "/opt/games/ROCKETLEAGUE.EXE"}},
     {{2, 4, 119}, {84, 86, 119}}},
    {"the clock reads earlier than the last press: no press", true, "F8", kAutosaveGamePath, 40,
     {{.cycle = 2, .clock_jump_s = -100}}, {{2, 4, 119}}},
};

class AutosaveScenarioTest : public ::testing::TestWithParam<AutosaveScenario> {};

TEST_P(AutosaveScenarioTest, PressesAsTheTimelineSays) {
  const AutosaveScenario& s = GetParam();
  AutoSaveState state;
  state.enabled = s.enabled;
  state.key = s.key;
  AutosaveFakeClock clock;
  AutosaveFakeProbe probe;
  probe.image = s.image;
  AutosaveFakeKeys keys(clock);
  AutoSaveCycle cycle(state, probe, keys, clock);
  for (int n = 1; n <= s.cycles; ++n) {
    // Changes go in before run_once, and so before that cycle's opening sleep. An image set for
    // cycle 3 arrives at 4 s on the clock and is seen when the cycle wakes at 6 s.
    for (const auto& change : s.changes) {
      if (change.cycle != n) continue;
      // Held for one change only and released before run_once, which works on the same state in
      // this same thread.
      std::lock_guard lock(state.mutex);
      if (change.enabled) state.enabled = *change.enabled;
      if (change.key) state.key = change.key;
      if (change.image) probe.image = change.image;
      clock.jump(std::chrono::seconds(change.clock_jump_s));
    }
    cycle.run_once();
  }
  EXPECT_EQ(keys.events, autosave_events_of(s.presses)) << s.name;
  if (s.probe_calls >= 0) {
    EXPECT_EQ(probe.calls, s.probe_calls) << s.name;
  }
}

// Named by index, since the scenario names hold spaces and punctuation that GoogleTest doesn't
// accept in test names. A row inserted in the middle renumbers those after it; a failure prints
// the scenario's own name.
INSTANTIATE_TEST_SUITE_P(Timelines, AutosaveScenarioTest, ::testing::ValuesIn(kAutosaveScenarios),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

// A change while the key is held: the key-up of the key that went down is
// sent all the same, and the change counts from the next cycle.
TEST(AutosaveHold, ChangeDuringTheHoldKeepsTheKeyUp) {
  struct Case {
    const char* name;
    std::optional<bool> enabled;
    const char* key;
    std::vector<AutosavePress> presses;
  };
  // Both cases must still show the key-up of 119 at 4 s. After that, switching off leaves no
  // second press, and the new key F1 (112) waits for the cool-down to end at 64 s.
  const Case cases[] = {
      {"switched off", false, nullptr, {{2, 4, 119}}},
      {"key changed", std::nullopt, "F1", {{2, 4, 119}, {64, 66, 112}}},
  };
  for (const auto& c : cases) {
    AutoSaveState state;
    state.enabled = true;
    state.key = "F8";
    AutosaveFakeClock clock;
    AutosaveFakeProbe probe;
    probe.image = kAutosaveGamePath;
    AutosaveFakeKeys keys(clock);
    // Runs inside sleep_for on the cycle's own thread while the key is down, so the cycle must not
    // hold state.mutex across a sleep.
    clock.on_sleep = [&](int sleep) {
      // Sleep 1 is the wait before the first look, sleep 2 the time between key-down and key-up.
      if (sleep != 2) return;  // the first cycle's hold
      std::lock_guard lock(state.mutex);
      if (c.enabled) state.enabled = *c.enabled;
      if (c.key) state.key = c.key;
    };
    AutoSaveCycle cycle(state, probe, keys, clock);
    // 32 cycles go one past cycle 31, where the cool-down has run out, so a second press would
    // show.
    for (int n = 0; n < 32; ++n) cycle.run_once();
    EXPECT_EQ(keys.events, autosave_events_of(c.presses)) << c.name;
  }
}

TEST(AutosaveImageName, LastPathPartAndTheGameName) {
  struct Case {
    const char* path;
    const char* last_part;
    bool game;
  };
  // Both separators count, even mixed in one path, and a path that ends in one has an empty last
  // part. The \x0e row differs from '.' (0x2e) by just 0x20, which a comparison that ignores that
  // bit would miss. Its literal is split because the hex escape would otherwise take in the 'e' of
  // "exe".
  const Case cases[] = {
      {R"(C:\Games\rocketleague\Binaries\Win64\RocketLeague.EXE)", "RocketLeague.EXE", true},
      {"/home/u/.steam/steamapps/common/rocketleague/Binaries/Win64/rocketleague.exe", "rocketleague.exe", true},
      {R"(Z:\home\u/games\ROCKETLEAGUE.exe)", "ROCKETLEAGUE.exe", true},
      {"rocketleague.exe", "rocketleague.exe", true},
      {R"(C:\x\rocketleague.exe.old)", "rocketleague.exe.old", false},
      {"/x/myrocketleague.exe", "myrocketleague.exe", false},
      {"/x/rocketleague", "rocketleague", false},
      {R"(C:\x\rocketleague.exe\)", "", false},
      {"/x/rocketleague.ex", "rocketleague.ex", false},
      // Only 'A' to 'Z' fold: a byte 0x20 off a letter is not its case.
      {"/x/rocketleague\x0e" "exe", "rocketleague\x0e" "exe", false},
      {"", "", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(last_path_part(c.path), c.last_part) << c.path;
    EXPECT_EQ(is_game_image(last_path_part(c.path)), c.game) << c.path;
  }
}

// `set_auto_save` through the command handler reaches the running cycle:
// the F12 switch-on presses VK_F12 in the next cycle, and a refused key
// changes nothing.
class AutosaveTestApp final : public shell::AppHandle {
 public:
  void emit_event(std::string_view, std::string) override {}
  trovine::Result<std::optional<std::filesystem::path>, std::string> pick_save_path(std::string) override {
    return std::optional<std::filesystem::path>();
  }
};

// Writes the reply into the caller's string, marked "ok" or "error", so one string comparison
// checks both outcome and text. The string must outlive the channel.
class AutosaveAnswer final : public shell::ReplyChannel {
 public:
  explicit AutosaveAnswer(std::string& out) : out_(out) {}
  void resolve(std::string json_text) override { out_ = "ok " + json_text; }
  void reject(CommandError error) override { out_ = "error " + error.message; }

 private:
  std::string& out_;
};

// Works only for commands that reply before dispatch_command returns: the channel writes into the
// local string, which is read straight afterwards.
std::string autosave_command(const std::shared_ptr<shell::AppHandle>& app, std::string args) {
  std::string answer;
  EXPECT_TRUE(shell::dispatch_command(
      shell::CommandRequest{"set_auto_save", std::move(args), app, std::make_unique<AutosaveAnswer>(answer)}));
  return answer;
}

TEST(AutosaveCommand, SetAutoSaveTakesEffectAtTheNextCycle) {
  auto app = std::make_shared<AutosaveTestApp>();
  auto state = std::make_shared<AutoSaveState>();
  // The command finds the state through the app while the cycle below refers to the same object,
  // which is how a command reaches the cycle.
  app->state().manage(state);
  AutosaveFakeClock clock;
  AutosaveFakeProbe probe;
  probe.image = kAutosaveGamePath;
  AutosaveFakeKeys keys(clock);
  AutoSaveCycle cycle(*state, probe, keys, clock);

  // This cycle wakes at 2 s with the state as constructed and presses nothing; the next wakes at 4
  // s, hence the press from 4 to 6 s.
  cycle.run_once();
  EXPECT_TRUE(keys.events.empty());
  EXPECT_EQ(autosave_command(app, R"({"enabled":true,"key":"F12"})"), "ok null");
  cycle.run_once();
  EXPECT_EQ(keys.events, autosave_events_of({{4, 6, 123}}));
  // The request also asks for off, so this checks that a refused key leaves the switch alone as
  // well.
  EXPECT_EQ(autosave_command(app, R"({"enabled":false,"key":"F13"})"), "error unsupported auto-save key \"F13\"");
  // The n-th of these cycles wakes at 6 + 2n s, so the 30th wakes at 66 s, exactly 60 s after the
  // key-up at 6 s.
  for (int n = 0; n < 30; ++n) cycle.run_once();  // still on, with F12, 60 s on
  EXPECT_EQ(keys.events, autosave_events_of({{4, 6, 123}, {66, 68, 123}}));
}

// The real clock's sleep lasts its whole duration even when a signal
// interrupts it.
void autosave_ignore_signal(int) {}

TEST(AutosaveMonotonicClock, SleepOutlastsASignal) {
  struct sigaction action {};
  struct sigaction previous {};
  // A handler that does nothing is needed: an ignored signal would not interrupt the wait, and the
  // default action of SIGUSR1 ends the process.
  action.sa_handler = autosave_ignore_signal;  // no SA_RESTART: the wait is interrupted
  sigemptyset(&action.sa_mask);
  ASSERT_EQ(::sigaction(SIGUSR1, &action, &previous), 0);
  MonotonicClock clock;
  // Taken here, outside the lambda, so that the signal goes to the thread that sleeps and not to
  // the interrupter itself.
  const pthread_t sleeper = ::pthread_self();
  std::thread interrupter([sleeper] {
    // Lands well within the 150 ms sleep; one that gave up at the signal would measure about 20
    // ms.
    std::this_thread::sleep_for(20ms);
    ::pthread_kill(sleeper, SIGUSR1);
  });
  const auto start = clock.now();
  clock.sleep_for(150ms);
  const auto slept = clock.now() - start;
  // Joined before the old handler returns, so that the signal can't be sent once the default
  // action is back.
  interrupter.join();
  ::sigaction(SIGUSR1, &previous, nullptr);
  EXPECT_GE(slept, 150ms);
}

}  // namespace
}  // namespace corvane::autosave
