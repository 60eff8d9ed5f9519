/*
 * Builds the callback error that names, in quotes, the builtin stats module whose analysis-node
 * state is missing.
 */
#include "stats/module_state.hpp"

#include <string>

namespace lumen_tally {

LumenTallyError missing_module_state_error(std::string_view module_name) {
  std::string text = "missing analysis-node state for builtin stats module '";
  text.append(module_name);
  text.push_back('\'');
  return make_lumen_tally_error(error_kind::CallbackError{std::move(text)});
}

}  // namespace lumen_tally
