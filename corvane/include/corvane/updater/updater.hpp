#pragma once
// The updater behind the page's `plugin:updater|check` and
// `plugin:updater|download_and_install`: asks the update server whether a
// newer version exists, keeps each offer as a pending update under a number
// (`rid`) for the page to install, downloads it with progress, checks its
// minisign signature over the exact bytes against the program's key, and
// only then replaces the program's own file.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "corvane/updater/manifest.hpp"
#include "trovine/result.hpp"

namespace corvane::updater {

struct UpdaterSettings {
  // The server's address with the placeholders {{current_version}},
  // {{target}} and {{arch}}; https only.
  std::string endpoint;
  // The minisign public key every download must be signed with.
  std::string public_key;
  std::string current_version;
  std::string target = "linux";
  std::string arch;  // empty: this machine's
  // Set only by tests: a CA file trusted instead of the system's bundle, and
  // the file an install replaces instead of the program's own.
  std::string test_ca_file;
  std::optional<std::filesystem::path> install_path;
  std::uint64_t max_download_bytes = std::uint64_t{512} << 20;
};

// This machine's processor as the update server names it ("x86_64",
// "aarch64", ...).
std::string machine_arch();

// `endpoint` with its placeholders filled (the values percent-encoded).
std::string fill_endpoint(std::string endpoint, std::string_view version, std::string_view target,
                          std::string_view arch);

// What the page gets for an available update.
struct UpdateHandle {
  std::uint64_t rid = 0;
  std::string current_version;
  std::string version;
  std::optional<std::string> date;
  std::optional<std::string> body;  // the release notes, plain text
  std::string raw_json;             // the server's whole answer

  // {"rid", "currentVersion", "version", "date", "body", "rawJson"}.
  std::string to_json() const;
};

// A step of a download as the page hears it.
struct DownloadEvent {
  enum class Kind { started, progress, finished };
  Kind kind = Kind::started;
  std::optional<std::uint64_t> content_length;  // started: the announced size, if any
  std::uint64_t chunk_length = 0;               // progress: bytes since the last event

  // {"event": "Started", "data": {"contentLength": n|null}},
  // {"event": "Progress", "data": {"chunkLength": n}} or {"event": "Finished"}.
  std::string to_json() const;
};
using DownloadEvents = std::function<void(const DownloadEvent&)>;

class Updater {
 public:
  explicit Updater(UpdaterSettings settings);
  Updater(const Updater&) = delete;
  Updater& operator=(const Updater&) = delete;

  // Asks the server (blocking). None when it offers nothing (204) or the
  // running version; an error when it offers an older one or its answer
  // doesn't hold up. An offer becomes a pending update under a new rid.
  trovine::Result<std::optional<UpdateHandle>, std::string> check();

  // Installs the pending update `rid` (blocking): the target is checked,
  // the download is read whole with its events (Started, Progress with at
  // least 64 KiB each but the last, Finished), its signature checked, and the
  // program's file replaced. Answers the replaced file. A failed install
  // leaves the update pending, to be tried again.
  trovine::Result<std::filesystem::path, std::string> download_and_install(std::uint64_t rid,
                                                                           const DownloadEvents& events);

  // The file the last install replaced: a restart runs that one.
  std::optional<std::filesystem::path> installed_file() const;

  const UpdaterSettings& settings() const { return settings_; }

 private:
  struct Pending {
    UpdateOffer offer;
    bool installing = false;
  };

  trovine::Result<std::filesystem::path, std::string> install(const UpdateOffer& offer, const DownloadEvents& events);

  const UpdaterSettings settings_;
  std::mutex pending_lock_;
  std::map<std::uint64_t, Pending> pending_;  // by rid; guarded by pending_lock_
  std::uint64_t next_rid_ = 1;                // guarded by pending_lock_
  mutable std::mutex installed_lock_;
  std::optional<std::filesystem::path> installed_;  // guarded by installed_lock_
};

}  // namespace corvane::updater
