#pragma once
// The replay a benchmark runs over: the one named on the command line, else
// the largest of the shared corpus, decoded with its network frames.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>

#include "trovine/replay.hpp"

namespace bench {

inline std::optional<std::filesystem::path> largest_replay() {
  std::error_code ec;
  std::optional<std::filesystem::path> best;
  std::uintmax_t best_size = 0;
  for (const auto& entry : std::filesystem::directory_iterator(CORVANE_REPLAY_DIR, ec)) {
    if (entry.path().extension() != ".replay") continue;
    const std::uintmax_t size = entry.file_size(ec);
    if (!best || size > best_size) {
      best = entry.path();
      best_size = size;
    }
  }
  return best;
}

// The replay of argv[1], else the largest of the corpus; the reason on stderr
// when there is none or it does not decode.
inline std::optional<trovine::ParsedReplay> load_replay(int argc, char** argv, std::filesystem::path& path) {
  std::optional<std::filesystem::path> chosen = argc > 1 ? std::filesystem::path(argv[1]) : largest_replay();
  if (!chosen) {
    std::fprintf(stderr, "no replay given and none found in %s\n", CORVANE_REPLAY_DIR);
    return std::nullopt;
  }
  path = *chosen;
  auto bytes = trovine::read_file_bytes(path.string());
  if (!bytes) {
    std::fprintf(stderr, "%s\n", bytes.error().c_str());
    return std::nullopt;
  }
  auto parsed = trovine::parse_replay_bytes(
      trovine::ParseOptions{*bytes, trovine::CrcPolicy::Unset, trovine::FramePolicy::DecodeRequired});
  if (!parsed || !parsed->network_frames) {
    std::fprintf(stderr, "couldn't decode %s\n", path.string().c_str());
    return std::nullopt;
  }
  return std::move(*parsed);
}

}  // namespace bench
