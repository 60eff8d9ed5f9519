// Placeholder shell until the window exists.
#include <cstdio>

#include "corvane/shell/desktop_shell.hpp"

namespace corvane::shell {

// Stands in for the shell when there is no window: the context is an empty object, and running
// reports that on stderr and returns 1.
struct ShellContext {};

trovine::Result<std::shared_ptr<const ShellContext>, std::string> build_app_context() {
  return std::shared_ptr<const ShellContext>(std::make_shared<ShellContext>());
}

int run_desktop_shell(DesktopShellConfig, int, char**) {
  std::fputs("corvane: the desktop window is not available in this build\n", stderr);
  return 1;
}

}  // namespace corvane::shell
