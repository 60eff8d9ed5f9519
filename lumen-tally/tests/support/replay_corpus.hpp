#pragma once
// The real replays of the shared corpus beside the project (CORVANE_REPLAY_DIR,
// defined for every test binary), for the tests that run over all of them.

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

namespace lumen_tally::testing {

// The ".replay" files of the corpus in name order; none when it is absent.
inline std::vector<std::filesystem::path> replay_corpus() {
  std::vector<std::filesystem::path> out;
  const std::filesystem::path dir = CORVANE_REPLAY_DIR;
  std::error_code ec;
  if (!std::filesystem::is_directory(dir, ec)) return out;
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
    if (entry.path().extension() == ".replay") out.push_back(entry.path());
  }
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace lumen_tally::testing
