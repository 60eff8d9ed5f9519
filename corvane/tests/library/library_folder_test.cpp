// The replay folder: resolution order and texts, the Linux default folders,
// the folder commands' effects on the configured folder and the summary cache.
#include <gtest/gtest.h>

#include "corvane/library/header_summary_cache.hpp"
#include "corvane/library/library_commands.hpp"
#include "corvane/library/replay_folder.hpp"
#include "library_test_support.hpp"

namespace corvane::library {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;

ReplaySummary folder_summary(std::string id) {
  ReplaySummary summary;
  summary.id = std::move(id);
  return summary;
}

// Every folder that doesn't resolve is a folder not found.
std::string folder_outcome(const FolderResult& result) {
  if (result) return "ok " + result->string();
  EXPECT_EQ(result.error().kind, ErrorKind::NotFound) << result.error().message;
  return result.error().message;
}

TEST(LibraryFolderResolution, OrderAndFailureTexts) {
  TempFolder temp;
  const fs::path dir = temp / "replays";
  fs::create_directories(dir);
  testing::write_file(temp / "file", "x");
  const fs::path home = temp / "home";
  const fs::path steam_default = home / ".local/share/Steam/steamapps/compatdata/252950/pfx/drive_c/users/steamuser" /
                                 kGameReplaySubfolder;
  fs::create_directories(home);
  const std::string d = dir.string(), f = (temp / "file").string(), h = home.string(), gone = (temp / "gone").string();
  const char invalid_utf8[] = "\xff\xfe";

  struct Case {
    const char* what;
    std::optional<std::string> configured;
    const char* env;
    const char* home;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"configured folder wins over the environment", d, f.c_str(), h.c_str(), "ok " + d},
      {"configured folder gone: no fall-back", gone, d.c_str(), h.c_str(),
       "configured replay folder \"" + gone + "\" isn't a directory"},
      {"configured empty text", std::string(), d.c_str(), h.c_str(), "configured replay folder \"\" isn't a directory"},
      {"environment folder", std::nullopt, d.c_str(), h.c_str(), "ok " + d},
      {"environment names a file", std::nullopt, f.c_str(), h.c_str(),
       "CORVANE_REPLAYS_DIR is set but \"" + f + "\" isn't a directory"},
      {"environment empty counts as set", std::nullopt, "", h.c_str(),
       "CORVANE_REPLAYS_DIR is set but \"\" isn't a directory"},
      {"environment not UTF-8 counts as unset", std::nullopt, invalid_utf8, nullptr, "couldn't resolve HOME"},
      {"no HOME", std::nullopt, nullptr, nullptr, "couldn't resolve HOME"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(folder_outcome(resolve_replays_dir_from(c.configured, ReplayFolderEnv{c.env, c.home, "pat"})), c.expected)
        << c.what;
  }

  // No prefix holds the folder: the error names every place looked at.
  const auto none = resolve_replays_dir_from(std::nullopt, ReplayFolderEnv{nullptr, h.c_str(), "pat"});
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().kind, ErrorKind::NotFound);
  EXPECT_EQ(none.error().message.rfind("Rocket League replays folder not found at \"" + steam_default.string() + "\", ", 0), 0u)
      << none.error().message;
  for (const auto& candidate : default_replay_folder_candidates(h, "pat")) {
    EXPECT_NE(none.error().message.find(candidate.string()), std::string::npos) << candidate;
  }
}

TEST(LibraryFolderResolution, DefaultIsTheFirstPrefixThatHoldsTheFolder) {
  TempFolder temp;
  const std::string home = temp.path().string();
  const auto candidates = default_replay_folder_candidates(home, "pat");
  // Steam (native, ~/.steam, Flatpak) with its one Windows user, then Heroic
  // and Lutris with the Proton user and the login name.
  ASSERT_EQ(candidates.size(), 9u);
  EXPECT_EQ(candidates[6], temp.path() / "Games/Heroic/Prefixes/Rocket League/drive_c/users/pat" / kGameReplaySubfolder);
  EXPECT_EQ(default_replay_folder_candidates(home, nullptr).size(), 6u);

  fs::create_directories(candidates[8]);  // Lutris, login name
  EXPECT_EQ(folder_outcome(resolve_replays_dir_from(std::nullopt, ReplayFolderEnv{nullptr, home.c_str(), "pat"})),
            "ok " + candidates[8].string());
  fs::create_directories(candidates[3]);  // Heroic, before Lutris
  EXPECT_EQ(folder_outcome(resolve_replays_dir_from(std::nullopt, ReplayFolderEnv{nullptr, home.c_str(), "pat"})),
            "ok " + candidates[3].string());
  // A file where a folder is looked for does not count.
  fs::create_directories(candidates[0].parent_path());
  testing::write_file(candidates[0], "");
  EXPECT_EQ(folder_outcome(resolve_replays_dir_from(std::nullopt, ReplayFolderEnv{nullptr, home.c_str(), "pat"})),
            "ok " + candidates[3].string());
}

TEST(LibraryFolderCommands, ApplyStoresValidFoldersOnlyAndClearsTheCache) {
  TempFolder temp;
  testing::write_file(temp / "file", "x");
  auto& cache = HeaderSummaryCache::process();
  set_configured_replay_folder(temp.path().string());
  cache.store(temp / "a.replay", folder_summary("A"), 1, 1);

  // A file is refused: nothing changes.
  const auto refused = apply_replay_folder((temp / "file").string());
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), (CommandError{ErrorKind::InvalidArgument,
                                                  "\"" + (temp / "file").string() + "\" isn't a folder"}));
  EXPECT_EQ(configured_replay_folder(), temp.path().string());
  EXPECT_EQ(cache.size(), 1u);

  // The same folder again is accepted and still empties the cache.
  ASSERT_TRUE(apply_replay_folder(temp.path().string()));
  EXPECT_EQ(cache.size(), 0u);
  EXPECT_EQ(replay_folder_info_json(),
            "{\"path\":\"" + temp.path().string() + "\",\"error\":null,\"custom\":true}");

  // A configured folder that went away is reported, still custom.
  const fs::path gone = temp / "gone";
  fs::create_directory(gone);
  ASSERT_TRUE(apply_replay_folder(gone.string()));
  fs::remove(gone);
  EXPECT_EQ(replay_folder_info_json(), "{\"path\":null,\"error\":\"configured replay folder \\\"" + gone.string() +
                                           "\\\" isn't a directory\",\"custom\":true}");

  // None: the automatic folder.
  cache.store(temp / "a.replay", folder_summary("A"), 1, 1);
  ASSERT_TRUE(apply_replay_folder(std::nullopt));
  EXPECT_EQ(configured_replay_folder(), std::nullopt);
  EXPECT_EQ(cache.size(), 0u);
  EXPECT_NE(replay_folder_info_json().find("\"custom\":false"), std::string::npos);
}

}  // namespace
}  // namespace corvane::library
