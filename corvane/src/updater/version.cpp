// Parsing and ordering of release versions.
#include "corvane/updater/version.hpp"

#include <limits>

namespace corvane::updater {
namespace {

// Reads a release version from text, writes it back and orders two of them. parse_version cuts
// suffixes off the end, first the build after '+', then the pre-release after '-', and reads the
// rest as three numbers; a bad part gives no version at all, not a partial one. It also checks the
// numeric pre-release identifiers, and compare relies on that check. compare doesn't look at the
// build, so 1.0.0+a and 1.0.0+b rank as equal.
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_identifier_char(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}
bool all_digits(std::string_view text) {
  for (char c : text) {
    if (!is_digit(c)) return false;
  }
  return !text.empty();
}

// "0" is a number, "01" and empty text are not.
std::optional<std::uint64_t> number(std::string_view text) {
  if (!all_digits(text) || (text.size() > 1 && text[0] == '0')) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Tests before multiplying, so value never wraps: after 1844674407370955161 a digit 5 still
    // fits (the 64-bit maximum), while a 6 lowers the limit to ...160 and is refused.
    if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

// Dot-separated identifiers; none when one is empty or has a stray character.
std::optional<std::vector<std::string>> identifiers(std::string_view text) {
  std::vector<std::string> out;
  std::size_t at = 0;
  for (;;) {
    const std::size_t dot = text.find('.', at);
    const std::string_view part = text.substr(at, dot == std::string_view::npos ? text.npos : dot - at);
    if (part.empty()) return std::nullopt;
    for (char c : part) {
      if (!is_identifier_char(c)) return std::nullopt;
    }
    out.emplace_back(part);
    if (dot == std::string_view::npos) return out;
    at = dot + 1;
  }
}

}  // namespace

std::string ReleaseVersion::text() const {
  std::string out = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
  for (std::size_t i = 0; i < pre_release.size(); ++i) out.append(i == 0 ? "-" : ".").append(pre_release[i]);
  if (!build.empty()) out.append("+").append(build);
  return out;
}

std::optional<ReleaseVersion> parse_version(std::string_view text) {
  if (!text.empty() && (text[0] == 'v' || text[0] == 'V')) text.remove_prefix(1);
  ReleaseVersion version;
  // The build goes first because it may hold a '-': in 1.2.3+a-b the dash must not start a
  // pre-release.
  if (const auto plus = text.find('+'); plus != std::string_view::npos) {
    const auto build = identifiers(text.substr(plus + 1));
    if (!build) return std::nullopt;
    version.build = std::string(text.substr(plus + 1));
    text = text.substr(0, plus);
  }
  if (const auto dash = text.find('-'); dash != std::string_view::npos) {
    auto pre = identifiers(text.substr(dash + 1));
    if (!pre) return std::nullopt;
    for (const auto& id : *pre) {
      if (all_digits(id) && !number(id)) return std::nullopt;  // a leading zero, or too large
    }
    version.pre_release = std::move(*pre);
    text = text.substr(0, dash);
  }
  std::uint64_t* parts[3] = {&version.major, &version.minor, &version.patch};
  for (int i = 0; i < 3; ++i) {
    const std::size_t dot = text.find('.');
    if ((i < 2) == (dot == std::string_view::npos)) return std::nullopt;
    auto value = number(text.substr(0, dot));
    if (!value) return std::nullopt;
    *parts[i] = *value;
    text = i < 2 ? text.substr(dot + 1) : std::string_view();
  }
  return version;
}

std::strong_ordering compare(const ReleaseVersion& a, const ReleaseVersion& b) {
  if (auto c = a.major <=> b.major; c != 0) return c;
  if (auto c = a.minor <=> b.minor; c != 0) return c;
  if (auto c = a.patch <=> b.patch; c != 0) return c;
  if (a.pre_release.empty() || b.pre_release.empty()) {
    return a.pre_release.empty() <=> b.pre_release.empty();  // the release is the greater
  }
  const std::size_t n = std::min(a.pre_release.size(), b.pre_release.size());
  for (std::size_t i = 0; i < n; ++i) {
    const auto& x = a.pre_release[i];
    const auto& y = b.pre_release[i];
    const bool xn = all_digits(x);
    const bool yn = all_digits(y);
    if (xn && yn) {
      // Dereferencing relies on parse_version having refused identifiers such as "01"; a version
      // filled in by hand must keep to that rule.
      if (auto c = *number(x) <=> *number(y); c != 0) return c;
    } else if (xn != yn) {
      // A numeric identifier ranks below one with letters: rc.1 comes before rc.x.
      return xn ? std::strong_ordering::less : std::strong_ordering::greater;
    } else if (auto c = x.compare(y) <=> 0; c != 0) {
      return c;
    }
  }
  // With a common start the shorter list is less: rc before rc.1.
  return a.pre_release.size() <=> b.pre_release.size();
}

}  // namespace corvane::updater
