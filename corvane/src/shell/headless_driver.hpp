#pragma once
// `corvane --command NAME [JSON-ARGS]`: one command without a window.

#include <string>

namespace corvane::shell {

// Runs the setup step for a one-shot application (no replay watcher, no
// auto-save thread; events dropped, every save dialog answered as cancelled),
// then the one command through the command handler; prints its JSON answer on
// standard output (exit code 0) or "corvane: " and the error text on standard
// error (exit code 1). A name that is no command is exit code 2; the command
// line's reader refuses one before anything starts.
int run_headless_command(const std::string& name, const std::string& args_json);

}  // namespace corvane::shell
