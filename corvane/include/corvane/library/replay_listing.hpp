#pragma once
// The replay list: every name with the replay extension in the folder, in
// byte order of the names, each with its size and either its header summary
// (from the summary cache while the file is unchanged) or the error that kept
// it from being read.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "corvane/jobs/replay_failure_report.hpp"
#include "corvane/library/header_summary_cache.hpp"
#include "corvane/library/replay_summary.hpp"
#include "corvane/errors/command_error.hpp"
#include "trovine/result.hpp"

namespace corvane::library {

struct ReplayListEntry {
  std::string path;
  std::string file_name;
  std::uint64_t size_bytes = 0;
  SharedSummary meta;  // exactly one of meta and error is set
  std::optional<std::string> error;
};

struct ListingTools {
  HeaderSummaryCache* cache = nullptr;        // null: the process's cache
  ReplayFailureReporter* reporter = nullptr;  // null: the silent reporter
  // The threads of both passes; 0: one per usable core (at most 8) for the
  // cache pass, and four per usable core (at most 16) for the header reads
  // the cache could not answer, which mostly wait on the disk.
  unsigned threads = 0;
};

// One listed path: metadata, cache look-up, else the header read.
ReplayListEntry scan_replay_headers(const std::filesystem::path& path, HeaderSummaryCache& cache,
                                    ReplayFailureReporter& reporter);

// Lists `folder`; fails with "couldn't read replays dir: {}".
trovine::Result<std::vector<ReplayListEntry>, CommandError> list_replays_in(const std::filesystem::path& folder,
                                                                          const ListingTools& tools = {});

// The compact JSON array of the entries.
std::string serialize_replay_list(const std::vector<ReplayListEntry>& entries);

}  // namespace corvane::library
