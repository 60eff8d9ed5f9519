// libFuzzer target: the whole metrics road on arbitrary bytes, as
// compute_metrics runs it for a file: header pass, full parse, frame
// processor, analysis graph with every default module, the collected
// document, the cache record, the payload conversion and its JSON text. The
// answer is a payload or one error text, never a crash.
//
// The cache lives in a folder of this process (see fuzz_folder).
// When an input's record is written there, it is read back through
// cached_metrics and must give the same payload text as the fresh answer;
// the folder is then removed, so the next input with the same header id is
// computed again.
//
// Seeds: with CORVANE_FUZZ_WRITE_SEEDS set to a folder, the target writes its
// seeds there and exits instead of fuzzing. A seed is a replay of the replay
// folder's small replays cut to its first frames (first_frames.hpp), so that
// an input is analysed in a fraction of the time of a whole replay.

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <vector>

#include "corvane/jobs/metrics_jobs.hpp"
#include "first_frames.hpp"
#include "trovine/header_property.hpp"
#include "trovine/replay.hpp"

namespace {

namespace fs = std::filesystem;

// The folder of this process under the memory file system where there is one,
// else under the temporary folder; the cache folders lie inside it. The cache
// writes its records durably: on a disk the flush of every input's record
// costs more time than the analysis of a small input.
const fs::path& fuzz_folder() {
  static const fs::path folder = [] {
    std::error_code ec;
    fs::path root = "/dev/shm";
    if (!fs::is_directory(root, ec)) root = fs::temp_directory_path(ec);
    if (ec) root = "/tmp";
    return root / ("corvane-fuzz-metrics-" + std::to_string(::getpid()));
  }();
  return folder;
}

const corvane::MetricsJobEnv& fuzz_env() {
  static const corvane::MetricsJobEnv env = [] {
    corvane::MetricsJobEnv e;
    e.dirs = corvane::metrics_cache_dirs_for(fuzz_folder());
    return e;
  }();
  return env;
}

// The folder is removed after every input (the fuzzer's exit runs no
// handlers), so nothing is left behind but for an input that crashed.
struct RemoveCacheFolder {
  ~RemoveCacheFolder() {
    std::error_code ignored;
    fs::remove_all(fuzz_folder(), ignored);
  }
};

[[noreturn]] void fuzz_fault(const char* what, const std::string& detail) {
  std::fprintf(stderr, "fuzz_compute_metrics: %s: %s\n", what, detail.c_str());
  std::abort();
}

// The frame counts a seed is cut to: the first second or so of play, and the
// kickoff with its first touches.
constexpr std::array<std::uint32_t, 2> kSeedFrames = {40, 160};

// Writes the seeds of the replay folder's small replays and says how many on
// standard error; without replays there are none, and the fuzzer starts from
// nothing.
int write_seeds(const fs::path& out_dir) {
  std::error_code ec;
  fs::create_directories(out_dir, ec);
  const auto replays = corvane::fuzz::replay_files();
  std::size_t written = 0, bytes = 0;
  for (const auto& path : replays) {
    auto file = trovine::read_file_bytes(path.string());
    if (!file) continue;
    for (const std::uint32_t frames : kSeedFrames) {
      const auto seed = corvane::fuzz::first_frames_replay(*file, frames);
      if (!seed) continue;
      const fs::path name = out_dir / (path.stem().string() + "-" + std::to_string(frames) + ".replay");
      std::ofstream(name, std::ios::binary).write(reinterpret_cast<const char*>(seed->data()),
                                                  static_cast<std::streamsize>(seed->size()));
      ++written;
      bytes += seed->size();
    }
  }
  std::fprintf(stderr, "fuzz_compute_metrics: %zu seeds of %zu bytes in all from %zu replays in %s\n", written, bytes,
               replays.size(), out_dir.c_str());
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (const char* dir = std::getenv("CORVANE_FUZZ_WRITE_SEEDS")) std::exit(write_seeds(dir));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto& env = fuzz_env();
  const RemoveCacheFolder remove_folder;
  const std::span<const std::uint8_t> bytes(data, size);
  auto outcome = corvane::compute_metrics_bytes(bytes, env);
  if (!outcome.result) {
    if (outcome.result.error().message.empty()) fuzz_fault("error without text", "");
    return 0;
  }
  const std::string fresh = corvane::serialize_metrics_payload(*outcome.result);
  if (outcome.source != corvane::MetricsSource::Fresh) return 0;

  // The header pass succeeded above; its id names the record just written.
  auto header = trovine::parse_replay_bytes(trovine::ParseOptions::from_policy_word(bytes, trovine::kHeaderOnlyPolicyWord));
  if (!header) fuzz_fault("header parses once, not twice", header.error().to_string());
  const auto id = trovine::property_text(header->properties, "Id");
  if (!id) return 0;
  const auto path = corvane::metrics_cache_path(env.dirs->current_dir, *id);
  // An invalid id or an unwritable folder writes nothing (the
  // write itself says so); a record that was written must read back.
  std::error_code ec;
  if (!path || !fs::exists(*path, ec)) return 0;
  const auto cached = corvane::cached_metrics_job(*id, env);
  if (!cached) fuzz_fault("written record does not read back", std::string(*id));
  if (corvane::serialize_metrics_payload(*cached) != fresh) fuzz_fault("cached payload differs from the fresh one", std::string(*id));
  return 0;
}
