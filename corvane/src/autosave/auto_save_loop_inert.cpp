// Until the game's window can be watched, the auto-save loop has nothing to do.
#include "corvane/shell/auto_save_loop.hpp"

namespace corvane::shell {

void auto_save_loop(std::shared_ptr<AutoSaveState>) {}

}  // namespace corvane::shell
