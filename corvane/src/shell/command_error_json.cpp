/*
 * Writes an error as compact JSON with its kind's id and message, replacing bytes that aren't
 * UTF-8.
 */
#include <nlohmann/json.hpp>

#include "corvane/shell/command_request.hpp"

namespace corvane::shell {

std::string command_error_json(const CommandError& error) {
  const nlohmann::json value{{"kind", error_kind_id(error.kind)}, {"message", error.message}};
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace corvane::shell
