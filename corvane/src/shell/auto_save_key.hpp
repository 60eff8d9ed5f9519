#pragma once
// The auto-save key: one of the function keys F1 to F12.

#include <cstdint>
#include <optional>
#include <string_view>

namespace corvane::shell {

// The virtual-key code (111 + n) of exactly "F1" to "F12"; none for anything
// else (a lower-case f, leading zeros, a sign, blanks, F0, F13 and above).
std::optional<std::uint16_t> parse_auto_save_key(std::string_view key) noexcept;

}  // namespace corvane::shell
