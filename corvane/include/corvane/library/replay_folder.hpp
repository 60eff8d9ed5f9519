#pragma once
// The replay folder: the configured folder (stored as given), and the
// resolution of the folder in use, anew on every call: the configured folder,
// else $CORVANE_REPLAYS_DIR, else the game's replay folder inside the first
// Windows-compatibility prefix under $HOME that holds one.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "corvane/errors/command_error.hpp"
#include "trovine/result.hpp"

namespace corvane::library {

// A folder that doesn't resolve fails as NotFound.
using FolderResult = trovine::Result<std::filesystem::path, CommandError>;

// The game's replay folder inside a user's documents.
inline constexpr const char* kGameReplaySubfolder = "Documents/My Games/Rocket League/TAGame/Demos";

// A copy of the configured folder, taken under its lock.
std::optional<std::string> configured_replay_folder();

// The directory test: the path, links followed, names an existing directory.
bool is_folder(const std::filesystem::path& path);

// The environment the resolution reads (null: unset).
struct ReplayFolderEnv {
  const char* replays_dir = nullptr;  // CORVANE_REPLAYS_DIR
  const char* home = nullptr;         // HOME
  const char* user = nullptr;         // USER
  static ReplayFolderEnv from_process();
};

// The folders where the game keeps its replays under a compatibility layer,
// in the order they are tried: Steam's compatibility data of the game (native,
// ~/.steam and the Flatpak install), then the Heroic and Lutris prefixes.
std::vector<std::filesystem::path> default_replay_folder_candidates(const std::string& home, const char* user);

FolderResult resolve_replays_dir_from(const std::optional<std::string>& configured, const ReplayFolderEnv& env);
FolderResult resolve_replays_dir();

}  // namespace corvane::library
