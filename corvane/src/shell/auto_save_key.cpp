/*
 * Checks a key name's shape, digits and range in turn, then derives its code.
 */
#include "shell/auto_save_key.hpp"

namespace corvane::shell {

std::optional<std::uint16_t> parse_auto_save_key(std::string_view key) noexcept {
  if (key.size() < 2 || key.size() > 3 || key[0] != 'F' || key[1] == '0') return std::nullopt;
  unsigned number = 0;
  for (const char c : key.substr(1)) {
    if (c < '0' || c > '9') return std::nullopt;
    number = number * 10 + static_cast<unsigned>(c - '0');
  }
  if (number < 1 || number > 12) return std::nullopt;
  // F1 gives 112, F12 gives 123; two digits at most can't overflow.
  return static_cast<std::uint16_t>(111 + number);
}

}  // namespace corvane::shell
