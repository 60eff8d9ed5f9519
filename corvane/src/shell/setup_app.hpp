#pragma once
// The setup step: runs once before the first request and turns the settings
// the native side honours into process state.

#include <memory>
#include <optional>
#include <string>

#include "corvane/shell/command_request.hpp"

namespace corvane::shell {

// What the setup step takes from the settings file, each from a fresh read.
struct SetupSettings {
  std::optional<std::string> replay_folder;  // `replayFolder` when a string
  bool auto_save = false;                    // `autoSaveReplay` and `hackerMode` both true
  std::string auto_save_key = "F8";          // `autoSaveReplayKey` when F1..F12
};
SetupSettings read_setup_settings();

// The shell's setup hook: the configured replay folder, the watcher, the
// auto-save state and thread, the metrics cache folders and their pruning.
// Never fails; problems are written to standard error. Only a thread that
// can't be started ends the program.
void setup_app(std::shared_ptr<AppHandle> app);

}  // namespace corvane::shell
