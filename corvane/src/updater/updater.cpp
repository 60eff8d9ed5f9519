// The update check, the pending updates and their install.
#include "corvane/updater/updater.hpp"

#include <sys/utsname.h>

#include <nlohmann/json.hpp>

#include "corvane/updater/install.hpp"
#include "corvane/updater/minisign.hpp"
#include "net/https_client.hpp"

namespace corvane::updater {
namespace {

using Json = nlohmann::json;

constexpr std::uint64_t kMaxAnswerBytes = 1 << 20;
constexpr std::uint64_t kProgressStep = 64 * 1024;
// Offers the page never installed are forgotten past this many.
constexpr std::size_t kMaxPending = 8;

// Letters, digits and - . _ ~ stay; other bytes become %XX, so version 1.2.0+5 becomes 1.2.0%2B5
// and a slash in a value can't start a new path segment.
std::string percent_encoded(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || c == '-' || c == '.' ||
        c == '_' || c == '~') {
      out.push_back(c);
    } else {
      out.push_back('%');
      out.push_back(kHex[u >> 4]);
      out.push_back(kHex[u & 15]);
    }
  }
  return out;
}

void replace_all(std::string& text, std::string_view from, const std::string& to) {
  // The search goes on after the inserted text, so a replacement that contains `from` can't loop
  // forever. `from` must not be empty.
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

std::string size_text(std::uint64_t bytes) { return std::to_string(bytes) + " bytes"; }

}  // namespace

// Asks the running kernel first; the name fixed at compile time is only the fallback. The spelling
// matters, because check puts it in the endpoint and in the platform key looked up in the
// manifest.
std::string machine_arch() {
  struct utsname name {};
  if (::uname(&name) == 0 && name.machine[0] != '\0') return name.machine;
#if defined(__x86_64__)
  return "x86_64";
#elif defined(__aarch64__)
  return "aarch64";
#else
  return "unknown";
#endif
}

// Encoding also turns braces into %7B and %7D, so a value filled in early can't form a placeholder
// that a later step would replace.
std::string fill_endpoint(std::string endpoint, std::string_view version, std::string_view target,
                          std::string_view arch) {
  replace_all(endpoint, "{{current_version}}", percent_encoded(version));
  replace_all(endpoint, "{{target}}", percent_encoded(target));
  replace_all(endpoint, "{{arch}}", percent_encoded(arch));
  return endpoint;
}

// The manifest is embedded as JSON rather than as a quoted string, and becomes null if it doesn't
// parse. Absent date and body are written as null, and the replace handler keeps invalid UTF-8 in
// a field from throwing.
std::string UpdateHandle::to_json() const {
  Json raw = Json::parse(raw_json, nullptr, false);
  if (raw.is_discarded()) raw = nullptr;
  return Json{{"rid", rid},
              {"currentVersion", current_version},
              {"version", version},
              {"date", date ? Json(*date) : Json(nullptr)},
              {"body", body ? Json(*body) : Json(nullptr)},
              {"rawJson", std::move(raw)}}
      .dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string DownloadEvent::to_json() const {
  switch (kind) {
    case Kind::started:
      return Json{{"event", "Started"},
                  {"data", {{"contentLength", content_length ? Json(*content_length) : Json(nullptr)}}}}
          .dump();
    case Kind::progress:
      return Json{{"event", "Progress"}, {"data", {{"chunkLength", chunk_length}}}}.dump();
    case Kind::finished:
      break;
  }
  return Json{{"event", "Finished"}}.dump();
}

// An empty arch is filled in before the settings are moved into the member, so the endpoint and
// the platform key use the same name.
Updater::Updater(UpdaterSettings settings) : settings_([&] {
  if (settings.arch.empty()) settings.arch = machine_arch();
  return std::move(settings);
}()) {}

// Has three outcomes: an empty optional when there is nothing newer, an error, or a handle for a
// newer version. The full offer stays in pending_, and the caller passes the handle's rid to
// download_and_install.
trovine::Result<std::optional<UpdateHandle>, std::string> Updater::check() {
  if (settings_.endpoint.empty() || settings_.public_key.empty()) {
    return trovine::unexpected(std::string("no update source is configured"));
  }
  // The key isn't used for the check itself, but a bad one is reported here, before any request,
  // rather than at install time.
  if (auto key = parse_public_key(settings_.public_key); !key) return trovine::unexpected(key.error());
  const auto current = parse_version(settings_.current_version);
  if (!current) return trovine::unexpected("this program's version " + settings_.current_version + " doesn't parse");
  const std::string url =
      fill_endpoint(settings_.endpoint, settings_.current_version, settings_.target, settings_.arch);
  if (!net::is_https_url(url)) return trovine::unexpected("the update server's address " + url + " is not https");

  std::string answer;
  long status = 0;
  net::BodySink sink;
  sink.stop_reason = "the update server's answer is larger than " + size_text(kMaxAnswerBytes);
  sink.started = [&](long code, std::optional<std::uint64_t> length) {
    status = code;
    // The announced length may be missing or wrong, so this only refuses early; the chunk callback
    // counts what really arrives.
    return !length || *length <= kMaxAnswerBytes;
  };
  sink.chunk = [&](std::string_view chunk) {
    if (answer.size() + chunk.size() > kMaxAnswerBytes) return false;
    answer.append(chunk);
    return true;
  };
  net::HttpsOptions options;
  options.test_ca_file = settings_.test_ca_file;
  options.follow_redirects = true;
  options.headers = {"Accept: application/json"};
  net::HttpsClient client;
  if (auto got = client.get(url, sink, options); !got) {
    return trovine::unexpected("couldn't check for updates: " + got.error());
  }
  // 204 is the server's way to say there is no update. It must be handled before parse_manifest,
  // which would refuse an empty answer.
  if (status == 204) return std::optional<UpdateHandle>();

  auto offer = parse_manifest(answer, settings_.target + "-" + settings_.arch);
  if (!offer) return trovine::unexpected(offer.error());
  const auto order = compare(offer->version, *current);
  if (order == 0) return std::optional<UpdateHandle>();
  // An older version is an error rather than "no update", so a server can't move the program back
  // to a previous release.
  if (order < 0) {
    return trovine::unexpected("the update server offers version " + offer->version_text + ", older than this " +
                               settings_.current_version);
  }
  UpdateHandle handle;
  handle.current_version = settings_.current_version;
  handle.version = offer->version_text;
  handle.date = offer->date;
  handle.body = offer->notes;
  handle.raw_json = offer->raw_json;
  {
    std::lock_guard lock(pending_lock_);
    handle.rid = next_rid_++;
    // Makes room before adding: with eight idle offers one is erased, and the new one brings the
    // count back to eight. Offers being installed are skipped, so the map can exceed the limit if
    // too few others remain.
    for (auto it = pending_.begin(); pending_.size() >= kMaxPending && it != pending_.end();) {
      it = it->second.installing ? std::next(it) : pending_.erase(it);
    }
    pending_.emplace(handle.rid, Pending{std::move(*offer), false});
  }
  return std::optional<UpdateHandle>(std::move(handle));
}

// Claims the offer under the lock, then installs without it, so that check and other calls aren't
// blocked for the length of a download. The `installing` flag keeps a second call from installing
// the same rid and check from erasing the entry.
trovine::Result<std::filesystem::path, std::string> Updater::download_and_install(std::uint64_t rid,
                                                                                  const DownloadEvents& events) {
  UpdateOffer offer;
  {
    std::lock_guard lock(pending_lock_);
    auto it = pending_.find(rid);
    if (it == pending_.end()) return trovine::unexpected("no pending update " + std::to_string(rid));
    if (it->second.installing) return trovine::unexpected("the update " + std::to_string(rid) + " is already being installed");
    it->second.installing = true;
    // A copy is needed because another install that finishes first clears pending_; for the same
    // reason the entry is looked up again afterwards.
    offer = it->second.offer;
  }
  auto installed = install(offer, events);
  {
    std::lock_guard lock(pending_lock_);
    if (installed) {
      pending_.clear();  // the program's file is the new version now
    } else if (auto it = pending_.find(rid); it != pending_.end()) {
      // After a failure the offer stays pending, so the same rid can be tried again.
      it->second.installing = false;
    }
  }
  if (installed) {
    std::lock_guard lock(installed_lock_);
    installed_ = *installed;
  }
  return installed;
}

trovine::Result<std::filesystem::path, std::string> Updater::install(const UpdateOffer& offer,
                                                                     const DownloadEvents& events) {
  // Everything that can be refused without the download is refused first.
  auto target = settings_.install_path ? trovine::Result<std::filesystem::path, std::string>(*settings_.install_path)
                                       : own_program_file();
  if (!target) return trovine::unexpected(target.error());
  auto path = replaceable_path(*target);
  if (!path) return trovine::unexpected(path.error());
  auto key = parse_public_key(settings_.public_key);
  if (!key) return trovine::unexpected(key.error());
  auto signature = parse_signature(offer.signature);
  if (!signature) return trovine::unexpected(signature.error());
  // verify compares the ids again; doing it here saves a download that could not pass.
  if (signature->key_id != key->key_id) {
    return trovine::unexpected("the update is signed with key " + signature->key_id_text() +
                               ", not with this program's key " + key->key_id_text());
  }
  if (!net::is_https_url(offer.url)) return trovine::unexpected("the update's download address " + offer.url + " is not https");

  const std::uint64_t limit = settings_.max_download_bytes;
  std::string bytes;
  std::uint64_t unreported = 0;
  net::BodySink sink;
  sink.stop_reason = "the update's download is larger than " + size_text(limit);
  sink.started = [&](long, std::optional<std::uint64_t> length) {
    if (length && *length > limit) return false;
    // Reserved only after the length passed the limit, so an announced size can't ask for more
    // memory than the limit.
    if (length) bytes.reserve(static_cast<std::size_t>(*length));
    if (events) events({DownloadEvent::Kind::started, length, 0});
    return true;
  };
  sink.chunk = [&](std::string_view chunk) {
    if (bytes.size() + chunk.size() > limit) return false;
    bytes.append(chunk);
    unreported += chunk.size();
    // Small chunks are gathered into one event that carries the real sum: two chunks of 40000
    // bytes give one event of 80000, since the first alone is below 65536.
    if (unreported >= kProgressStep) {
      if (events) events({DownloadEvent::Kind::progress, std::nullopt, unreported});
      unreported = 0;
    }
    return true;
  };
  net::HttpsOptions options;
  options.test_ca_file = settings_.test_ca_file;
  options.follow_redirects = true;
  options.timeout_ms = 0;
  net::HttpsClient client;
  if (auto got = client.get(offer.url, sink, options); !got) {
    return trovine::unexpected("couldn't download the update: " + got.error());
  }
  // Reports the remainder below one step, so that the progress lengths add up to the whole
  // download.
  if (unreported > 0 && events) events({DownloadEvent::Kind::progress, std::nullopt, unreported});
  // This marks the end of the download only; the checks and the replacement below can still fail,
  // which the return value tells.
  if (events) events({DownloadEvent::Kind::finished, std::nullopt, 0});

  // The order matters: the bytes are in memory only until the signature and the machine type have
  // been accepted, and replace_file is the first step that writes them to disk.
  if (auto verified = verify(*key, *signature, bytes); !verified) return trovine::unexpected(verified.error());
  if (!runs_here(bytes)) return trovine::unexpected(std::string("the update's download is not a program for this machine"));
  if (auto replaced = replace_file(*path, bytes); !replaced) return trovine::unexpected(replaced.error());
  return *path;
}

std::optional<std::filesystem::path> Updater::installed_file() const {
  // The path is copied under the lock because download_and_install may be assigning it on another
  // thread.
  std::lock_guard lock(installed_lock_);
  return installed_;
}

}  // namespace corvane::updater
