// The scrub of user paths, the login name and player names from report text.
#include "corvane/crash/user_text_scrub.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <set>
#include <vector>

namespace corvane::crash {
namespace {

// Once this many names are held, further ones are dropped and the old ones stay.
constexpr std::size_t kMaxPlayerNames = 4096;
constexpr std::size_t kMaxPlayerNameBytes = 96;
// Player names are replaced inside words too, so very short ones would hit ordinary text.
constexpr std::size_t kMinNameBytes = 3;

// The mutex guards the set; take it for each read or write of `names`.
struct PlayerNames {
  std::mutex mutex;
  std::set<std::string> names;
};

PlayerNames& player_names() {
  static auto* names = new PlayerNames();  // never destroyed: reports may be built while the process ends
  return *names;
}

// Works on a copy so that the lock isn't held during the replacements.
std::vector<std::string> player_names_copy() {
  auto& names = player_names();
  std::lock_guard lock(names.mutex);
  return {names.names.begin(), names.names.end()};
}

// A space isn't an end, so a user name of two words is taken whole.
bool ends_user_name(char c) { return c == '\\' || c == '/' || c == '\'' || c == '"' || c == '\n' || c == '\r'; }
bool ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool word_char(char c) { return ascii_letter(c) || (c >= '0' && c <= '9') || c == '_'; }

// The length of a user-home prefix starting at `at` (with the user name
// after it), or 0.
std::size_t home_prefix_at(std::string_view text, std::size_t at) {
  std::size_t i = at;
  // One or more backslashes, or one forward slash.
  auto separator = [&] {
    // Takes a whole run, since paths quoted in JSON or source text have their backslashes doubled.
    if (i < text.size() && text[i] == '\\') {
      while (i < text.size() && text[i] == '\\') ++i;
      return true;
    }
    if (i < text.size() && text[i] == '/') {
      ++i;
      return true;
    }
    return false;
  };
  auto word = [&](std::string_view expected) {
    // `i` moves on a match alone, so a failed "/Users" leaves it in place for the "/home" try.
    if (!text.substr(i).starts_with(expected)) return false;
    i += expected.size();
    return true;
  };
  if (i + 1 < text.size() && ascii_letter(text[i]) && text[i + 1] == ':') {
    i += 2;
    if (!separator() || !word("Users")) return 0;
  } else if (!word("/Users") && !word("/home")) {
    return 0;
  }
  // Without a separator here "/homework" would pass as a home path.
  if (!separator()) return 0;
  const std::size_t name_start = i;
  while (i < text.size() && !ends_user_name(text[i])) ++i;
  // The separator after the name isn't counted: "/home/bob/x" gives 9 and becomes "~/x". An empty
  // name, as in "/home/", gives 0.
  return i > name_start ? i - at : 0;
}

std::string replace_all(std::string_view text, std::string_view needle, std::string_view by, bool whole_word) {
  // An empty needle would match at the same place forever.
  if (needle.empty()) return std::string(text);
  std::string out;
  std::size_t from = 0;
  for (;;) {
    const auto at = text.find(needle, from);
    if (at == std::string_view::npos) break;
    const std::size_t end = at + needle.size();
    // For the needle "bob", "bob-pc" is a hit and "bob_2" is not. A hit inside a longer word is
    // copied unchanged.
    const bool bounded = !whole_word || ((at == 0 || !word_char(text[at - 1])) && (end == text.size() || !word_char(text[end])));
    out.append(text.substr(from, at - from));
    out.append(bounded ? by : needle);
    // The search goes on behind the hit in the source text, so inserted text isn't searched again.
    from = end;
  }
  out.append(text.substr(from));
  return out;
}

struct UserIdentity {
  std::string home;
  std::string name;
};

// Looked up once and kept; a later change of HOME isn't seen. The strings are copied because
// getpwuid returns storage that a later call may overwrite.
const UserIdentity& this_user() {
  static const UserIdentity identity = [] {
    UserIdentity id;
    if (const char* home = std::getenv("HOME")) id.home = home;
    if (const passwd* entry = getpwuid(getuid())) {
      if (id.home.empty() && entry->pw_dir != nullptr) id.home = entry->pw_dir;
      if (entry->pw_name != nullptr) id.name = entry->pw_name;
    }
    while (id.home.size() > 1 && id.home.back() == '/') id.home.pop_back();
    return id;
  }();
  return identity;
}

std::string scrub_paths(std::string_view text, std::string_view home) {
  // Handles homes outside the usual places, such as "/srv/bob". A home of "/" is skipped, or each
  // slash would become "~".
  std::string first = home.size() > 1 ? replace_all(text, home, "~", false) : std::string(text);
  std::string out;
  out.reserve(first.size());
  for (std::size_t i = 0; i < first.size();) {
    if (const std::size_t length = home_prefix_at(first, i)) {
      out.push_back('~');
      i += length;
    } else {
      out.push_back(first[i++]);
    }
  }
  return out;
}

// Paths go first: with the login name already replaced, a home such as "/srv/bob" would no longer
// be found. Logins under two bytes are skipped.
std::string scrub_all(std::string_view text, std::string_view home, std::string_view user) {
  std::string out = scrub_paths(text, home);
  if (user.size() >= 2) out = replace_all(out, user, "[user]", true);
  for (const auto& name : player_names_copy()) {
    if (out.find(name) != std::string::npos) out = replace_all(out, name, "[player]", false);
  }
  return out;
}

}  // namespace

std::string scrub_user_text(std::string_view text) {
  const auto& user = this_user();
  return scrub_all(text, user.home, user.name);
}

// Takes the identity from the caller, but the remembered player names still apply.
std::string scrub_user_text_for(std::string_view text, std::string_view home, std::string_view user) {
  return scrub_all(text, home, user);
}

void remember_player_name(std::string_view name) {
  // The limits count bytes, not characters, so one three-byte UTF-8 character is long enough.
  if (name.size() < kMinNameBytes || name.size() > kMaxPlayerNameBytes) return;
  auto& names = player_names();
  std::lock_guard lock(names.mutex);
  if (names.names.size() >= kMaxPlayerNames) return;
  names.names.emplace(name);
}

}  // namespace corvane::crash
