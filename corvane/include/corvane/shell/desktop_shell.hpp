#pragma once
// The desktop shell: one window with a web view showing the embedded
// interface, its bridge to the command handler and the plugin commands the
// interface may call. Start-up builds the pieces and hands them over here.

#include <functional>
#include <memory>

#include "corvane/shell/command_request.hpp"
#include "trovine/result.hpp"

namespace corvane::shell {

// The compiled-in configuration, permissions and embedded assets the shell is
// built from (defined with the configuration).
struct ShellContext;

using CommandHandler = std::function<bool(CommandRequest)>;
using SetupHook = std::function<void(std::shared_ptr<AppHandle>)>;

// Builds the context once; an error text when it can't be built.
trovine::Result<std::shared_ptr<const ShellContext>, std::string> build_app_context();

struct DesktopShellConfig {
  bool crash_reporting = false;
  CommandHandler handler;  // the application's commands
  SetupHook setup;         // runs once before the event loop, before any request
  std::shared_ptr<const ShellContext> context;
};

// Creates the window and runs the event loop; returns the process's exit code.
// Without a display it says so on standard error and returns non-zero.
int run_desktop_shell(DesktopShellConfig config, int argc, char** argv);

}  // namespace corvane::shell
