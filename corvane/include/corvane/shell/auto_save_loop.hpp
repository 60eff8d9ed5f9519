#pragma once
// The auto-save thread's body: watches for the end of a match in the game and
// presses the configured key while auto-save is on. Runs for the life of the
// process.

#include <memory>

#include "corvane/shell/managed_state.hpp"

namespace corvane::shell {

void auto_save_loop(std::shared_ptr<AutoSaveState> state);

}  // namespace corvane::shell
