#pragma once
// `corvane --command NAME [JSON-ARGS]`: one command without a window.

#include <string>

namespace corvane::shell {

// Runs the setup step with an application that drops its events and answers
// every save dialog as cancelled, then the one command through the command
// handler; prints its JSON answer on standard output (exit code 0) or the
// error text on standard error (exit code 1). Bad JSON arguments or an
// unknown command name are errors too.
int run_headless_command(const std::string& name, const std::string& args_json);

}  // namespace corvane::shell
