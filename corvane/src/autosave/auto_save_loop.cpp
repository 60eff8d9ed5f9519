// The auto-save thread: every cycle it reads the shared switch; while it is
// on and the game is in front of an X server it presses the key. Without an
// X server (no DISPLAY, a Wayland session without XWayland, a server
// without XTest) it still wakes and reads the switch, and presses nothing.
#include "corvane/shell/auto_save_loop.hpp"

#include <pthread.h>
#include <signal.h>

#include <exception>

#include "autosave/auto_save_cycle.hpp"
#include "autosave/x11_backend.hpp"

namespace corvane::shell {

void auto_save_loop(std::shared_ptr<AutoSaveState> state) {
  // A write to an X server that went away fails with EPIPE on this thread
  // instead of ending the process.
  sigset_t pipe_signal;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);

  autosave::MonotonicClock clock;
  autosave::ReconnectingX11 x11;
  autosave::AutoSaveCycle cycle(*state, x11, x11, clock);
  for (;;) {
    // No failure is reported; the next cycle tries again.
    try {
      cycle.run_once();
    } catch (const std::exception&) {
    }
  }
}

}  // namespace corvane::shell
