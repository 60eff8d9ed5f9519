/*
 * Decides which folder holds the replays: the configured one, else the one CORVANE_REPLAYS_DIR
 * names, else the first existing default under HOME. A configured or environment folder that
 * doesn't exist is an error and never falls through to the next source. The setting is held once
 * for the process behind a mutex, and the folder is worked out anew at each call, so a folder that
 * appears later is found. Changing the setting also empties the header summary cache.
 */
#include "corvane/library/replay_folder.hpp"

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <span>

#include "corvane/library/header_summary_cache.hpp"
#include "corvane/library/library_commands.hpp"
#include "corvane/library/replay_names.hpp"
#include "corvane/payload/json_text.hpp"
#include "trovine/text_encoding.hpp"

namespace corvane::library {
namespace {

struct ConfiguredFolder {
  std::mutex mutex;
  // Null means no folder is configured, which leaves the choice to the environment and the
  // defaults.
  std::optional<std::string> value;
};

ConfiguredFolder& configured() {
  static ConfiguredFolder folder;
  return folder;
}

// An environment value that is set and valid UTF-8.
std::optional<std::string> unicode_env(const char* value) {
  // getenv gives null for an unset variable, and strlen must not see that. Text that isn't UTF-8
  // is treated as unset too, so such a CORVANE_REPLAYS_DIR is passed over rather than reported.
  if (value == nullptr) return std::nullopt;
  const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(value), std::strlen(value));
  trovine::Utf8Report report;
  if (!trovine::validate_utf8(bytes, report)) return std::nullopt;
  return std::string(value);
}

// The Steam application number of the game, which names its compatibility data.
constexpr const char* kGameSteamAppId = "252950";

}  // namespace

std::optional<std::string> configured_replay_folder() {
  auto& folder = configured();
  std::lock_guard lock(folder.mutex);
  // Returns a copy made under the lock, so the caller can use it while another thread changes the
  // setting.
  return folder.value;
}

void set_configured_replay_folder(std::optional<std::string> folder) {
  {
    auto& state = configured();
    std::lock_guard lock(state.mutex);
    state.value = std::move(folder);
  }
  // The two locks are never held together.
  HeaderSummaryCache::process().clear();
}

bool is_folder(const std::filesystem::path& path) {
  struct stat st {};
  // stat follows links, so a link to a folder counts as one. Any failure, a denied permission
  // included, reads as "not a folder".
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

ReplayFolderEnv ReplayFolderEnv::from_process() {
  // These pointers refer to the process environment and are not copies; a later change to the
  // environment can invalidate them.
  return ReplayFolderEnv{std::getenv("CORVANE_REPLAYS_DIR"), std::getenv("HOME"), std::getenv("USER")};
}

std::vector<std::filesystem::path> default_replay_folder_candidates(const std::string& home, const char* user) {
  const std::filesystem::path base(home);
  std::vector<std::string> wine_users;
  // Proton names the Windows user "steamuser"; plain Wine uses the login name.
  wine_users.emplace_back("steamuser");
  // The login name becomes a single path component, so one with a separator, "." or ".." is left
  // out, as it would lead to another folder. "steamuser" is skipped because it is in the list
  // already.
  if (auto name = unicode_env(user); name && !name->empty() && name->find('/') == std::string::npos &&
                                     *name != "." && *name != ".." && *name != "steamuser") {
    wine_users.push_back(std::move(*name));
  }
  std::vector<std::filesystem::path> candidates;
  auto add = [&](const std::filesystem::path& prefix, bool proton_only) {
    // A Proton prefix takes index 0 alone, so "steamuser" has to stay first. With the login name
    // "ann" the list has 3 + 3 * 2 = 9 candidates; with no usable name it has 6.
    for (std::size_t i = 0; i < (proton_only ? 1 : wine_users.size()); ++i) {
      candidates.push_back(prefix / "drive_c" / "users" / wine_users[i] / kGameReplaySubfolder);
    }
  };
  // Kept relative: joining an absolute path would discard the base before it.
  const std::filesystem::path compat = std::filesystem::path("steamapps") / "compatdata" / kGameSteamAppId / "pfx";
  add(base / ".local/share/Steam" / compat, true);
  add(base / ".steam/steam" / compat, true);
  add(base / ".var/app/com.valvesoftware.Steam/.local/share/Steam" / compat, true);
  add(base / "Games/Heroic/Prefixes/default/Rocket League", false);
  add(base / "Games/Heroic/Prefixes/Rocket League", false);
  add(base / "Games/rocket-league", false);
  return candidates;
}

FolderResult resolve_replays_dir_from(const std::optional<std::string>& configured_folder, const ReplayFolderEnv& env) {
  if (configured_folder) {
    if (is_folder(*configured_folder)) return std::filesystem::path(*configured_folder);
    return failure(ErrorKind::NotFound,
                          "configured replay folder " + in_quotes(*configured_folder) + " isn't a directory");
  }
  if (auto value = unicode_env(env.replays_dir)) {
    if (is_folder(*value)) return std::filesystem::path(*value);
    return failure(ErrorKind::NotFound,
                          "CORVANE_REPLAYS_DIR is set but " + in_quotes(*value) + " isn't a directory");
  }
  const auto home = unicode_env(env.home);
  if (!home || home->empty()) return failure(ErrorKind::NotFound, "couldn't resolve HOME");
  const auto candidates = default_replay_folder_candidates(*home, env.user);
  std::string looked;
  for (const auto& candidate : candidates) {
    // The order of the candidates is their priority, since the first existing folder wins.
    if (is_folder(candidate)) return candidate;
    if (!looked.empty()) looked.append(", ");
    looked.append(in_quotes(candidate.native()));
  }
  return failure(ErrorKind::NotFound, "Rocket League replays folder not found at " + looked);
}

FolderResult resolve_replays_dir() {
  return resolve_replays_dir_from(configured_replay_folder(), ReplayFolderEnv::from_process());
}

std::string replay_folder_info_json() {
  // Tells only whether a setting exists, so it is true for a configured folder that is missing and
  // false for one from the environment. Of path and error, exactly one is null.
  const bool custom = configured_replay_folder().has_value();
  const auto resolved = resolve_replays_dir();
  std::string out = "{\"path\":";
  if (resolved) append_json_string(out, path_text(*resolved));
  else out.append("null");
  out.append(",\"error\":");
  if (resolved) out.append("null");
  else append_json_string(out, resolved.error().message);
  out.append(",\"custom\":").append(custom ? "true" : "false").append("}");
  return out;
}

Outcome<void> apply_replay_folder(std::optional<std::string> path) {
  // Checked before anything is stored, so a refused path leaves the old setting and the cache as
  // they were. Null skips the check and removes the setting.
  if (path && !is_folder(*path)) {
    return failure(ErrorKind::InvalidArgument, in_quotes(*path) + " isn't a folder");
  }
  set_configured_replay_folder(std::move(path));
  return {};
}

}  // namespace corvane::library
