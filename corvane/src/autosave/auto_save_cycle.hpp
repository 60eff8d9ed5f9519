#pragma once
// One cycle of the auto-save thread, over three small seams: what runs in
// front, how a key is pressed, and the clock the thread sleeps on. The real
// loop plugs in the X11 backend and the monotonic clock; tests plug in fakes.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "corvane/shell/managed_state.hpp"

namespace corvane::autosave {

using Clock = std::chrono::steady_clock;

inline constexpr std::chrono::seconds kCyclePeriod{2};
inline constexpr std::chrono::seconds kKeyHold{2};
inline constexpr std::chrono::seconds kCoolDown{60};
inline constexpr std::string_view kGameImageName = "rocketleague.exe";

// The process behind the foreground window.
class ForegroundProbe {
 public:
  virtual ~ForegroundProbe() = default;
  // The image path of the foreground window's process (its argv[0]); none
  // when there is no foreground window or its process can't be inspected.
  virtual std::optional<std::string> foreground_image() = 0;
};

// Synthetic presses of the function keys, by virtual-key code (112 = F1 to
// 123 = F12, as `parse_auto_save_key` gives them).
class KeySender {
 public:
  virtual ~KeySender() = default;
  virtual void key_down(std::uint16_t virtual_key) = 0;
  virtual void key_up(std::uint16_t virtual_key) = 0;
};

// A monotonic clock and a sleep on it that never returns early.
class CycleClock {
 public:
  virtual ~CycleClock() = default;
  virtual Clock::time_point now() = 0;
  virtual void sleep_for(Clock::duration duration) = 0;
};

// The part after the last '\' or '/'; the whole text when it holds neither.
std::string_view last_path_part(std::string_view path) noexcept;

// Exactly the game's image name, ASCII letters compared without regard to
// case (only 'A' to 'Z' are folded).
bool is_game_image(std::string_view name) noexcept;

// The auto-save thread's cycle; it keeps the time of the last press between
// cycles and nothing else.
class AutoSaveCycle {
 public:
  AutoSaveCycle(shell::AutoSaveState& state, ForegroundProbe& probe, KeySender& keys, CycleClock& clock)
      : state_(state), probe_(probe), keys_(keys), clock_(clock) {}

  // Sleeps one period, then presses the configured key when auto-save is on,
  // the game is in front and the last press is a cool-down or more ago.
  void run_once();

 private:
  shell::AutoSaveState& state_;
  ForegroundProbe& probe_;
  KeySender& keys_;
  CycleClock& clock_;
  std::optional<Clock::time_point> last_press_;
};

// The monotonic clock; its sleep resumes after signals until the whole
// duration has passed.
class MonotonicClock final : public CycleClock {
 public:
  Clock::time_point now() override;
  void sleep_for(Clock::duration duration) override;
};

}  // namespace corvane::autosave
