#pragma once
// Comparison of texts whose ASCII letters may differ in case.

#include <cstddef>
#include <string_view>

namespace corvane::text {

// True when `a` and `b` are equal once their ASCII letters are lower-cased;
// every other byte must match exactly.
inline bool ascii_iequals(std::string_view a, std::string_view b) noexcept {
  if (a.size() != b.size()) return false;
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

}  // namespace corvane::text
