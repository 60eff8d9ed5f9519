#include "autosave/auto_save_cycle.hpp"

#include <time.h>

#include <cerrno>
#include <mutex>

#include "shell/auto_save_key.hpp"

namespace corvane::autosave {

std::string_view last_path_part(std::string_view path) noexcept {
  const auto cut = path.find_last_of("\\/");
  return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

bool is_game_image(std::string_view name) noexcept {
  if (name.size() != kGameImageName.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    char c = name[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != kGameImageName[i]) return false;
  }
  return true;
}

void AutoSaveCycle::run_once() {
  clock_.sleep_for(kCyclePeriod);

  // Copied under the lock; nothing below runs under it.
  bool enabled = false;
  std::string key;
  {
    std::lock_guard lock(state_.mutex);
    enabled = state_.enabled;
    key = state_.key;
  }
  const auto virtual_key = shell::parse_auto_save_key(key);
  if (!enabled || !virtual_key) return;

  const auto image = probe_.foreground_image();
  if (!image || !is_game_image(last_path_part(*image))) return;

  if (last_press_) {
    const auto now = clock_.now();
    if (now < *last_press_ || now - *last_press_ < kCoolDown) return;
  }

  // The key-up always follows, whatever happens to the switch meanwhile.
  keys_.key_down(*virtual_key);
  clock_.sleep_for(kKeyHold);
  keys_.key_up(*virtual_key);
  last_press_ = clock_.now();
}

Clock::time_point MonotonicClock::now() { return Clock::now(); }

void MonotonicClock::sleep_for(Clock::duration duration) {
  // An absolute deadline on the monotonic clock: a signal only resumes the
  // same wait, so the sleep never ends early.
  timespec deadline{};
  ::clock_gettime(CLOCK_MONOTONIC, &deadline);
  const auto total = std::chrono::duration_cast<std::chrono::nanoseconds>(duration).count();
  if (total <= 0) return;
  deadline.tv_sec += static_cast<time_t>(total / 1'000'000'000);
  deadline.tv_nsec += static_cast<long>(total % 1'000'000'000);
  if (deadline.tv_nsec >= 1'000'000'000) {
    deadline.tv_sec += 1;
    deadline.tv_nsec -= 1'000'000'000;
  }
  while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
  }
}

}  // namespace corvane::autosave
