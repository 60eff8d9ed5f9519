#pragma once
// The window lives in a module of its own, corvane-window.so beside the
// program, with the GTK and WebKit libraries it needs. Start-up loads it only
// when it opens the window, so that --version and a one-shot --command start
// without loading that stack. The module's references to the application
// bind to the program's own exported symbols.

#include <memory>
#include <string>

#include "corvane/shell/desktop_shell.hpp"
#include "trovine/result.hpp"

namespace corvane::shell {

// What the module offers start-up.
struct WindowModule {
  trovine::Result<std::shared_ptr<const ShellContext>, std::string> (*build_app_context)();
  int (*run_desktop_shell)(DesktopShellConfig config, int argc, char** argv);
};

inline constexpr const char* kWindowModuleFile = "corvane-window.so";

// Loads the module beside the running program, once; later calls answer
// the same. The error names the file and the loader's reason.
trovine::Result<const WindowModule*, std::string> load_window_module();

}  // namespace corvane::shell

// The module's entry, looked up by this name.
extern "C" const corvane::shell::WindowModule* corvane_window_module();
