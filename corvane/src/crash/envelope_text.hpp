#pragma once
// One line of a crash envelope as compact JSON text. Text from replays or
// exceptions may not be UTF-8: such bytes are replaced, not refused.

#include <string>

#include <nlohmann/json.hpp>

namespace corvane::crash {

inline std::string envelope_text(const nlohmann::json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace corvane::crash
