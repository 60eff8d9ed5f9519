#include "shell/setup_app.hpp"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <system_error>
#include <thread>

#include "corvane/cache/cache_maintenance.hpp"
#include "corvane/crash/crash_client.hpp"
#include "corvane/library/library_commands.hpp"
#include "corvane/platform/error_line.hpp"
#include "corvane/shell/auto_save_loop.hpp"
#include "corvane/shell/managed_state.hpp"
#include "shell/auto_save_key.hpp"
#include "shell/settings_file.hpp"

namespace corvane::shell {
namespace {

using platform::print_error_line;

[[noreturn]] void thread_spawn_failed(const std::system_error& error) {
  print_error_line(std::string("failed to spawn thread: ") + error.what());
  std::fflush(stderr);
  std::_Exit(101);
}

bool auto_save_from_settings() {
  // Two reads, as the settings are never kept between reads; `hackerMode`
  // is looked at only when `autoSaveReplay` is true.
  const auto first = read_settings_file();
  if (!first || !first->is_object()) return false;
  const auto save = first->find("autoSaveReplay");
  if (save == first->end() || !save->is_boolean() || !save->get<bool>()) return false;
  const auto second = read_settings_file();
  if (!second || !second->is_object()) return false;
  const auto hacker = second->find("hackerMode");
  return hacker != second->end() && hacker->is_boolean() && hacker->get<bool>();
}

// The auto-save thread, detached for the life of the process.
void start_auto_save_thread(std::shared_ptr<AutoSaveState> auto_save) {
  try {
    std::thread([state = auto_save]() mutable {
      // An exception ends this thread only, never the process.
      try {
        auto_save_loop(std::move(state));
      } catch (const std::exception& e) {
        crash::capture_current_exception("auto-save");
        print_error_line(std::string("auto-save stopped: ") + e.what());
      } catch (...) {
        crash::capture_current_exception("auto-save");
        print_error_line("auto-save stopped");
      }
    }).detach();
  } catch (const std::system_error& error) {
    thread_spawn_failed(error);
  }
}

}  // namespace

SetupSettings read_setup_settings() {
  SetupSettings settings;
  settings.replay_folder = read_setting_text("replayFolder");
  settings.auto_save = auto_save_from_settings();
  if (auto key = read_setting_text("autoSaveReplayKey"); key && parse_auto_save_key(*key)) {
    settings.auto_save_key = std::move(*key);
  }
  return settings;
}

void setup_app(std::shared_ptr<AppHandle> app) {
  SetupSettings settings = read_setup_settings();

  if (settings.replay_folder) library::set_configured_replay_folder(settings.replay_folder);

  // The watcher state is placed even when no watcher runs: set_replay_folder
  // looks it up.
  auto watcher = std::make_shared<WatcherState>();
  if (!app->one_shot()) {
    if (auto started = library::start_replay_watcher(app, *watcher); !started) {
      print_error_line("replay folder watcher disabled: " + started.error().message);
    }
  }
  app->state().manage(std::move(watcher));

  auto auto_save = std::make_shared<AutoSaveState>();
  auto_save->enabled = settings.auto_save;
  auto_save->key = settings.auto_save_key;
  if (!app->one_shot()) start_auto_save_thread(auto_save);
  app->state().manage(std::move(auto_save));

  // The process-wide cache folders and the one-shot pruning thread; on an
  // unresolvable local data folder this writes "metrics cache disabled: ..."
  // and caching stays off.
  try {
    start_metrics_cache();
  } catch (const std::system_error& error) {
    thread_spawn_failed(error);
  }
}

}  // namespace corvane::shell
