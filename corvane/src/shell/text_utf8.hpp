#pragma once
// Small text checks shared by the start-up steps.

#include <string_view>

namespace corvane::shell {

// True when `text` is valid UTF-8.
bool is_valid_utf8(std::string_view text) noexcept;

// `text` without the characters at both ends that Unicode classes as white
// space (not only the ASCII blanks). `text` must be valid UTF-8.
std::string_view trim_unicode_space(std::string_view text) noexcept;

}  // namespace corvane::shell
