#pragma once
// Release versions as the update server writes them: MAJOR.MINOR.PATCH with
// an optional pre-release ("-rc.1") and build metadata ("+abc"), and an
// optional leading "v". Ordered by semantic-versioning precedence.

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::updater {

struct ReleaseVersion {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> pre_release;  // dot-separated identifiers; empty: a release
  std::string build;                     // ignored by the ordering

  std::string text() const;
};

// None when `text` is not such a version (leading zeros in numbers, empty
// identifiers and characters outside [0-9A-Za-z-] are refused).
std::optional<ReleaseVersion> parse_version(std::string_view text);

// Precedence: numbers first, a pre-release below its release, pre-release
// identifiers compared one by one (numeric ones as numbers, below textual
// ones); build metadata plays no part.
std::strong_ordering compare(const ReleaseVersion& a, const ReleaseVersion& b);

}  // namespace corvane::updater
