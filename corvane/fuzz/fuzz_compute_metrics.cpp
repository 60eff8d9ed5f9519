// libFuzzer target: the whole metrics road on arbitrary bytes, as
// compute_metrics runs it for a file: header pass, full parse, frame
// processor, analysis graph with every default module, the collected
// document, the cache record, the payload conversion and its JSON text. The
// answer is a payload or one error text, never a crash.
//
// The cache lives in a folder of this process under the temporary folder.
// When an input's record is written there, it is read back through
// cached_metrics and must give the same payload text as the fresh answer;
// the folder is then removed, so the next input with the same header id is
// computed again.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <string>

#include "corvane/jobs/metrics_jobs.hpp"
#include "trovine/header_property.hpp"
#include "trovine/replay.hpp"

namespace {

// The folder of this process under the temporary folder; the cache folders
// lie inside it.
const std::filesystem::path& fuzz_folder() {
  static const std::filesystem::path folder = [] {
    std::error_code ec;
    auto root = std::filesystem::temp_directory_path(ec);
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
    std::filesystem::remove_all(fuzz_folder(), ignored);
  }
};

[[noreturn]] void fuzz_fault(const char* what, const std::string& detail) {
  std::fprintf(stderr, "fuzz_compute_metrics: %s: %s\n", what, detail.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto& env = fuzz_env();
  const RemoveCacheFolder remove_folder;
  const std::span<const std::uint8_t> bytes(data, size);
  auto outcome = corvane::compute_metrics_bytes(bytes, env);
  if (!outcome.result) {
    if (outcome.result.error().empty()) fuzz_fault("error without text", "");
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
  // An invalid id or an unwritable temporary folder writes nothing (the
  // write itself says so); a record that was written must read back.
  std::error_code ec;
  if (!path || !std::filesystem::exists(*path, ec)) return 0;
  const auto cached = corvane::cached_metrics_job(*id, env);
  if (!cached) fuzz_fault("written record does not read back", std::string(*id));
  if (corvane::serialize_metrics_payload(*cached) != fresh) fuzz_fault("cached payload differs from the fresh one", std::string(*id));
  return 0;
}
