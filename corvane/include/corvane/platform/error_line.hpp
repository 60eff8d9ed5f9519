#pragma once
// The program's own lines on standard error: "corvane: ", the text and a line
// break, written in one piece so that lines of two threads never interleave.

#include <cstdio>
#include <string>
#include <string_view>

namespace corvane::platform {

inline constexpr std::string_view kErrorLinePrefix = "corvane: ";

inline void print_error_line(std::string_view text) {
  std::string line(kErrorLinePrefix);
  line.append(text);
  line.push_back('\n');
  std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace corvane::platform
