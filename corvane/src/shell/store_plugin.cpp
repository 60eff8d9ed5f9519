// The page's key-value stores: JSON files in one folder (the per-user config
// folder), each held in memory while the page runs and written back after
// changes, 100 ms after the last one unless the page chose otherwise.
//
// Commands and their JSON arguments ("rid" is the handle `load` answers):
//   load {path, options?: {serializer?: "json" | "compact-json",
//                          autoSave?: bool | milliseconds}}        -> rid
//   get_store {path}                        -> rid, or null when not loaded
//   get {rid, key}                          -> [value, exists]
//   set {rid, key, value}                   -> null
//   has {rid, key}                          -> bool
//   delete {rid, key}                       -> bool (whether it existed)
//   clear {rid} / reset {rid}               -> null (every key removed)
//   keys / values / entries / length {rid}  -> [key...] / [value...] /
//                                              [[key, value]...] / number
//   reload {rid}                            -> null (read the file again)
//   save {rid}                              -> null (written now)
// A store path is a bare file name (no folder part, not hidden). A missing
// file gives an empty store; a file that is there but isn't a JSON object is
// refused rather than overwritten. Every write goes to a temporary file in
// the same folder, is flushed to the disk and then renamed over the old file,
// so a reader never sees a partial file.

#include "corvane/shell/store_plugin.hpp"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>

#include <nlohmann/json.hpp>

#include "corvane/crash/crash_client.hpp"
#include "corvane/platform/error_line.hpp"
#include "corvane/platform/files.hpp"
#include "shell/settings_file.hpp"

namespace corvane::shell {
namespace {

using json = nlohmann::json;
using trovine::unexpected;
using Clock = std::chrono::steady_clock;

constexpr std::uint64_t kMaxStoreBytes = 64u << 20;
constexpr std::chrono::milliseconds kDefaultAutoSave{100};

}  // namespace

// Not file-local: StorePlugin::Impl, which has external linkage, holds them.
namespace store_plugin_detail {

enum class StoreFormat { Pretty, Compact };

struct Store {
  std::string file_name;
  StoreFormat format = StoreFormat::Pretty;
  std::optional<std::chrono::milliseconds> auto_save = kDefaultAutoSave;  // none: only explicit saves
  json::object_t entries;
  bool dirty = false;
  std::optional<Clock::time_point> save_at;
};

}  // namespace store_plugin_detail

namespace {

using store_plugin_detail::Store;
using store_plugin_detail::StoreFormat;

bool valid_store_name(const std::string& name) {
  if (name.empty() || name.size() > 255 || name[0] == '.') return false;
  for (const char c : name) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                    c == '-' || c == '_';
    if (!ok) return false;
  }
  return true;
}

trovine::Result<std::vector<std::uint8_t>, std::string> serialize(const Store& store) {
  if (store.format == StoreFormat::Compact) return compact_json_serializer(store.entries);
  try {
    std::string text = json(store.entries).dump(2);
    return std::vector<std::uint8_t>(text.begin(), text.end());
  } catch (const json::exception& e) {
    return unexpected(std::string(e.what()));
  }
}

}  // namespace

struct StorePlugin::Impl {
  std::filesystem::path folder;
  std::mutex mutex;
  std::condition_variable wake;
  std::map<std::uint32_t, Store> stores;
  std::uint32_t next_rid = 1;
  bool stopping = false;
  std::thread saver;  // started with the first auto-saving change
  std::atomic<std::uint64_t> temp_counter{0};

  ~Impl() {
    {
      std::lock_guard lock(mutex);
      stopping = true;
    }
    wake.notify_all();
    if (saver.joinable()) saver.join();
    // Pending changes are written before the stores go.
    std::lock_guard lock(mutex);
    for (auto& [rid, store] : stores) {
      if (store.dirty && store.auto_save) (void)write(store);
    }
  }

  trovine::Result<void, CommandError> read_file(const std::string& name, json::object_t& entries) {
    const std::filesystem::path path = folder / name;
    std::error_code error;
    if (std::filesystem::symlink_status(path, error).type() == std::filesystem::file_type::not_found) {
      entries.clear();
      return {};
    }
    auto bytes = platform::read_whole_file(path, kMaxStoreBytes);
    if (!bytes) return failure(ErrorKind::Io, "couldn't read store " + name + ": " + bytes.error());
    json value = json::parse(bytes->begin(), bytes->end(), nullptr, false);
    if (value.is_discarded()) return failure(ErrorKind::Io, "couldn't read store " + name + ": not valid JSON");
    if (!value.is_object()) return failure(ErrorKind::Io, "couldn't read store " + name + ": not a JSON object");
    entries = std::move(value.get_ref<json::object_t&>());
    return {};
  }

  // Temporary file, flush, rename over the store file, flush the folder.
  trovine::Result<void, CommandError> write(Store& store) {
    auto bytes = serialize(store);
    if (!bytes) return failure(ErrorKind::Io, "couldn't save store " + store.file_name + ": " + bytes.error());
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) return failure(ErrorKind::Io, "couldn't save store " + store.file_name + ": " + error.message());
    const std::filesystem::path target = folder / store.file_name;
    const std::filesystem::path temp =
        folder / ("." + store.file_name + "." + std::to_string(::getpid()) + "." +
                  std::to_string(temp_counter.fetch_add(1)) + ".tmp");
    if (auto written = platform::write_new_file_durably(temp, *bytes); !written) {
      return failure(ErrorKind::Io, "couldn't save store " + store.file_name + ": " + written.error());
    }
    std::filesystem::rename(temp, target, error);
    if (error) {
      std::filesystem::remove(temp, error);
      return failure(ErrorKind::Io, "couldn't save store " + store.file_name + ": " + error.message());
    }
    if (auto synced = platform::sync_folder(folder); !synced) {
      return failure(ErrorKind::Io, "couldn't save store " + store.file_name + ": " + synced.error());
    }
    store.dirty = false;
    store.save_at.reset();
    return {};
  }

  void changed(Store& store) {
    store.dirty = true;
    if (!store.auto_save) return;
    store.save_at = Clock::now() + *store.auto_save;
    if (!saver.joinable()) {
      try {
        saver = std::thread([this] { crash::run_reporting_exceptions("store saver", [this] { save_loop(); }); });
      } catch (const std::system_error&) {
        // No saver thread: the change is written by the next explicit save.
        store.save_at.reset();
        return;
      }
    }
    wake.notify_all();
  }

  void save_loop() {
    std::unique_lock lock(mutex);
    while (!stopping) {
      std::optional<Clock::time_point> next;
      const auto now = Clock::now();
      for (auto& [rid, store] : stores) {
        if (!store.save_at) continue;
        if (*store.save_at <= now) {
          if (auto written = write(store); !written) {
            platform::print_error_line("store: " + written.error().message);
            store.save_at.reset();  // tried once; the next change tries again
          }
        } else if (!next || *store.save_at < *next) {
          next = store.save_at;
        }
      }
      if (next) {
        wake.wait_until(lock, *next);
      } else {
        wake.wait(lock);
      }
    }
  }

  Store* find(const json& args, std::string& error) {
    const auto rid = args.find("rid");
    if (rid == args.end() || !rid->is_number_unsigned()) {
      error = "invalid argument `rid`: expected a store handle";
      return nullptr;
    }
    const auto found = stores.find(rid->get<std::uint32_t>());
    if (found == stores.end()) {
      error = "no store with handle " + rid->dump();
      return nullptr;
    }
    return &found->second;
  }

  trovine::Result<std::string, CommandError> load(const json& args) {
    const auto path = args.find("path");
    if (path == args.end() || !path->is_string()) return failure(ErrorKind::InvalidArgument, "invalid argument `path`: expected a string");
    const std::string name = path->get<std::string>();
    if (!valid_store_name(name)) return failure(ErrorKind::InvalidArgument, "invalid store path " + json(name).dump(-1, ' ', false, json::error_handler_t::replace) + ": a bare file name is expected");
    for (const auto& [rid, store] : stores) {
      if (store.file_name == name) return std::to_string(rid);
    }
    Store store;
    store.file_name = name;
    if (const auto options = args.find("options"); options != args.end() && options->is_object()) {
      if (const auto serializer = options->find("serializer"); serializer != options->end() && !serializer->is_null()) {
        if (*serializer == "compact-json") {
          store.format = StoreFormat::Compact;
        } else if (*serializer != "json") {
          return failure(ErrorKind::InvalidArgument, "unknown serializer " + serializer->dump());
        }
      }
      if (const auto auto_save = options->find("autoSave"); auto_save != options->end()) {
        if (auto_save->is_boolean()) {
          store.auto_save = auto_save->get<bool>() ? std::optional(kDefaultAutoSave) : std::nullopt;
        } else if (auto_save->is_number_unsigned() && auto_save->get<std::uint64_t>() <= 3'600'000) {
          store.auto_save = std::chrono::milliseconds(auto_save->get<std::uint64_t>());
        } else {
          return failure(ErrorKind::InvalidArgument, "invalid option `autoSave`: expected a boolean or milliseconds");
        }
      }
    }
    if (auto read = read_file(name, store.entries); !read) return unexpected(std::move(read).error());
    const std::uint32_t rid = next_rid++;
    stores.emplace(rid, std::move(store));
    return std::to_string(rid);
  }

  trovine::Result<std::string, CommandError> call(std::string_view command, const json& args) {
    if (!args.is_object()) return failure(ErrorKind::InvalidArgument, "the arguments are not an object");
    if (command == "load") return load(args);
    if (command == "get_store") {
      const auto path = args.find("path");
      if (path == args.end() || !path->is_string()) return failure(ErrorKind::InvalidArgument, "invalid argument `path`: expected a string");
      for (const auto& [rid, store] : stores) {
        if (store.file_name == *path) return std::to_string(rid);
      }
      return std::string("null");
    }
    std::string error;
    Store* store = find(args, error);
    if (store == nullptr) return failure(ErrorKind::InvalidArgument, std::move(error));
    const auto key_arg = [&](std::string& key) -> bool {
      const auto found = args.find("key");
      if (found == args.end() || !found->is_string()) return false;
      key = found->get<std::string>();
      return true;
    };
    std::string key;
    const std::string key_error = "invalid argument `key`: expected a string";
    if (command == "get") {
      if (!key_arg(key)) return failure(ErrorKind::InvalidArgument, key_error);
      const auto found = store->entries.find(key);
      return found == store->entries.end() ? std::string("[null,false]") : json::array({found->second, true}).dump();
    }
    if (command == "has") {
      if (!key_arg(key)) return failure(ErrorKind::InvalidArgument, key_error);
      return std::string(store->entries.count(key) ? "true" : "false");
    }
    if (command == "set") {
      if (!key_arg(key)) return failure(ErrorKind::InvalidArgument, key_error);
      const auto value = args.find("value");
      store->entries[key] = value == args.end() ? json(nullptr) : *value;
      changed(*store);
      return std::string("null");
    }
    if (command == "delete") {
      if (!key_arg(key)) return failure(ErrorKind::InvalidArgument, key_error);
      const bool existed = store->entries.erase(key) > 0;
      if (existed) changed(*store);
      return std::string(existed ? "true" : "false");
    }
    if (command == "clear" || command == "reset") {
      store->entries.clear();
      changed(*store);
      return std::string("null");
    }
    if (command == "keys" || command == "values" || command == "entries") {
      json out = json::array();
      for (const auto& [k, v] : store->entries) {
        if (command == "keys") out.push_back(k);
        else if (command == "values") out.push_back(v);
        else out.push_back(json::array({k, v}));
      }
      return out.dump();
    }
    if (command == "length") return std::to_string(store->entries.size());
    if (command == "reload") {
      json::object_t entries;
      if (auto read = read_file(store->file_name, entries); !read) return unexpected(std::move(read).error());
      store->entries = std::move(entries);
      store->dirty = false;
      store->save_at.reset();
      return std::string("null");
    }
    if (command == "save") {
      if (auto written = write(*store); !written) return unexpected(std::move(written).error());
      return std::string("null");
    }
    return failure(ErrorKind::InvalidArgument, "unknown store command " + json(std::string(command)).dump(-1, ' ', false, json::error_handler_t::replace));
  }
};

StorePlugin::StorePlugin(std::filesystem::path folder) : impl_(std::make_unique<Impl>()) {
  impl_->folder = std::move(folder);
}

StorePlugin::~StorePlugin() = default;

trovine::Result<std::string, CommandError> StorePlugin::call(std::string_view command, std::string_view args_json) {
  json args = args_json.empty() ? json::object() : json::parse(args_json, nullptr, false);
  if (args.is_discarded()) return failure(ErrorKind::InvalidArgument, "the arguments are not valid JSON");
  std::lock_guard lock(impl_->mutex);
  try {
    return impl_->call(command, args);
  } catch (const json::exception& e) {
    // A text in the store that isn't UTF-8 can't be written as JSON.
    return failure(ErrorKind::InvalidArgument, std::string("store: ") + e.what());
  }
}

}  // namespace corvane::shell
