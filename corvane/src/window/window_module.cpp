// The window module's entry: what start-up calls once it has loaded the
// module.
#include "shell/window_module.hpp"

extern "C" const corvane::shell::WindowModule* corvane_window_module() {
  static constexpr corvane::shell::WindowModule module{&corvane::shell::build_app_context,
                                                      &corvane::shell::run_desktop_shell};
  return &module;
}
