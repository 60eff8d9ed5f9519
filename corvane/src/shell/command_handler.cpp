/*
 * Finds the command a request names and gets it answered. dispatch_command matches the name; then
 * run_immediate answers on the calling thread, or background_start builds a TaskStart that
 * run_background receives with the reply. A TaskStart checks the arguments and yields the
 * BlockingWork, which runs the job and returns an error or a Serializer that makes the JSON text.
 * CommandArgs reads the arguments on both routes and words their errors alike. The name tables,
 * is_immediate and the two switches have to agree on each command.
 */
#include "shell/command_handler.hpp"

#include <array>
#include <exception>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "corvane/jobs/metrics_jobs.hpp"
#include "corvane/library/library_commands.hpp"
#include "corvane/library/replay_folder.hpp"
#include "corvane/shell/crash_reporting.hpp"
#include "corvane/shell/managed_state.hpp"
#include "corvane/text/message_text.hpp"
#include "autosave/auto_save_support.hpp"
#include "shell/async_runtime.hpp"
#include "shell/auto_save_key.hpp"

namespace corvane::shell {
namespace {

using trovine::unexpected;
using json = nlohmann::json;

// One row of the tables below. The names view string literals, so they stay valid for the whole
// run.
struct NamedCommand {
  std::string_view name;
  Command command;
};

// Candidates by name length, in the order they are compared.
constexpr std::array<NamedCommand, 2> kLength12{{{"parse_replay", Command::ParseReplay},
                                                  {"list_replays", Command::ListReplays}}};
// A row belongs in the table of its exact length: match_command looks only in the table for the
// size of the name, so a misplaced row would never match.
constexpr std::array<NamedCommand, 4> kLength13{{{"import_replay", Command::ImportReplay},
                                                  {"delete_replay", Command::DeleteReplay},
                                                  {"replay_folder", Command::ReplayFolder},
                                                  {"set_auto_save", Command::SetAutoSave}}};
constexpr std::array<NamedCommand, 2> kLength14{{{"cached_metrics", Command::CachedMetrics},
                                                  {"save_json_file", Command::SaveJsonFile}}};
constexpr std::array<NamedCommand, 1> kLength15{{{"compute_metrics", Command::ComputeMetrics}}};
constexpr std::array<NamedCommand, 1> kLength17{{{"set_replay_folder", Command::SetReplayFolder}}};
constexpr std::array<NamedCommand, 3> kLength18{{{"cached_metrics_ids", Command::CachedMetricsIds},
                                                  {"metrics_cache_info", Command::MetricsCacheInfo},
                                                  {"dump_replay_header", Command::DumpReplayHeader}}};
constexpr std::array<NamedCommand, 2> kLength19{{{"clear_metrics_cache", Command::ClearMetricsCache},
                                                  {"auto_save_supported", Command::AutoSaveSupported}}};
constexpr std::array<NamedCommand, 1> kLength23{{{"crash_reporting_enabled", Command::CrashReportingEnabled}}};

template <std::size_t N>
std::optional<Command> first_equal(const std::array<NamedCommand, N>& candidates, std::string_view name) {
  for (const auto& candidate : candidates) {
    if (candidate.name == name) return candidate.command;
  }
  return std::nullopt;
}

// JSON text of a text that may hold bytes that aren't UTF-8 (a path).
std::string json_string(const std::string& text) {
  // The replace handler turns a byte that isn't UTF-8 into U+FFFD, where a plain dump() would
  // throw. The answer can then differ from the real path.
  return json(text).dump(-1, ' ', false, json::error_handler_t::replace);
}

// The arguments of one request, read key by key with the shell's argument
// errors, which name the key and the command.
class CommandArgs {
 public:
  // Keeps only a view of the command's name, so the name must outlive the object. Broken JSON
  // doesn't throw here: it is remembered and reported by the first read, when there is a key to
  // name in the error.
  CommandArgs(std::string_view command, const std::string& args_json) : command_(command) {
    if (args_json.empty()) return;  // no arguments
    value_ = json::parse(args_json, nullptr, false);
    if (value_.is_discarded()) {
      parse_error_ = true;
      // Null replaces the discarded value; parse_error_ tells it apart from the null of absent
      // arguments.
      value_ = nullptr;
    }
  }

  trovine::Result<std::string, CommandError> text(std::string_view key) const {
    const json* found = nullptr;
    if (auto error = lookup(key, found)) return unexpected(std::move(*error));
    if (!found->is_string()) return unexpected(wrong_type(key, "a string", *found));
    return found->get<std::string>();
  }

  // A text that names a file or folder: one holding a NUL character is
  // refused, as the system would take only the part before it ("/etc/passwd"
  // for "/etc/passwd\u0000.replay").
  trovine::Result<std::string, CommandError> path(std::string_view key) const {
    // text() runs first, so a missing key or a wrong type is reported before the NUL test.
    auto value = text(key);
    if (value && has_nul(*value)) return unexpected(invalid(key, "a path can't hold a NUL character"));
    return value;
  }

  // Only JSON true and false pass; 1, "true" and null are reported as the wrong type.
  trovine::Result<bool, CommandError> flag(std::string_view key) const {
    const json* found = nullptr;
    if (auto error = lookup(key, found)) return unexpected(std::move(*error));
    if (!found->is_boolean()) return unexpected(wrong_type(key, "a boolean", *found));
    return found->get<bool>();
  }

  // A path, or none for null, an absent key or arguments that aren't an
  // object; another type is an argument error, and so is a NUL in the path.
  trovine::Result<std::optional<std::string>, CommandError> optional_path(std::string_view key) const {
    if (parse_error_) return unexpected(invalid(key, "the arguments are not valid JSON"));
    // Absent arguments, {} and {"path": null} all give no path, while {"path": 5} fails below with
    // "expected a string or null, found number".
    if (!value_.is_object()) return std::optional<std::string>();
    const auto found = value_.find(key);
    if (found == value_.end() || found->is_null()) return std::optional<std::string>();
    if (!found->is_string()) return unexpected(wrong_type(key, "a string or null", *found));
    std::string value = found->get<std::string>();
    if (has_nul(value)) return unexpected(invalid(key, "a path can't hold a NUL character"));
    return std::optional<std::string>(std::move(value));
  }

 private:
  // Points `found` into value_, so the pointer is good only while this object lives; on an error
  // it is left as it was. A key whose value is null counts as present, so text() and flag() report
  // a wrong type for it, not a missing key.
  std::optional<CommandError> lookup(std::string_view key, const json*& found) const {
    if (parse_error_) return invalid(key, "the arguments are not valid JSON");
    if (!value_.is_object()) return invalid(key, "missing (the arguments are not an object)");
    const auto it = value_.find(key);
    if (it == value_.end()) return invalid(key, "missing");
    found = &*it;
    return std::nullopt;
  }

  // For the key "path" of parse_replay and the reason "missing", the message ends in "of command
  // `parse_replay`: missing".
  CommandError invalid(std::string_view key, std::string_view reason) const {
    return {ErrorKind::InvalidArgument, "invalid argument `" + std::string(key) + "` of command `" +
                                            std::string(command_) + "`: " + std::string(reason)};
  }

  CommandError wrong_type(std::string_view key, std::string_view expected, const json& found) const {
    return invalid(key, "expected " + std::string(expected) + ", found " + found.type_name());
  }

  static bool has_nul(const std::string& text) { return text.find('\0') != std::string::npos; }

  std::string_view command_;
  json value_;
  bool parse_error_ = false;
};

// Internal, not InvalidArgument, because no change to the arguments would help.
CommandError state_missing(std::string_view command, std::string_view state) {
  return {ErrorKind::Internal, "state not managed for command `" + std::string(command) + "`: " + std::string(state)};
}

// ---- immediate commands -------------------------------------------------

void set_auto_save(CommandRequest& request, Answer& answer) {
  // The checks all come before the lock, so a refused request leaves the state as it was.
  const CommandArgs args("set_auto_save", request.args_json);
  auto enabled = args.flag("enabled");
  if (!enabled) return answer.reject(std::move(enabled).error());
  auto key = args.text("key");
  if (!key) return answer.reject(std::move(key).error());
  // A request without an application gives a null state too, and so the same error as a state that
  // isn't managed.
  const auto state = request.app ? request.app->state().auto_save_state() : nullptr;
  if (!state) return answer.reject(state_missing("set_auto_save", "auto-save state"));
  // The parsed key serves only as a test; the state keeps the text as it came.
  if (!parse_auto_save_key(*key)) {
    return answer.reject({ErrorKind::InvalidArgument, "unsupported auto-save key " + text::in_quotes(*key)});
  }
  {
    // Key and switch change under one lock, so a reader holding the same mutex can't see the new
    // switch with the old key. The block releases the lock before the answer goes out.
    std::lock_guard lock(state->mutex);
    state->key = *key;
    state->enabled = *enabled;
  }
  answer.resolve("null");
}

// The watcher restarted on the folder now chosen. A one-shot application
// watches nothing, but answers what the start would have: whether the folder
// resolves.
library::Outcome<void> follow_replay_folder(const std::shared_ptr<AppHandle>& app, WatcherState& state) {
  if (!app->one_shot()) return library::start_replay_watcher(app, state);
  auto folder = library::resolve_replays_dir();
  if (!folder) return unexpected(std::move(folder).error());
  return {};
}

// The order makes the change reversible: read the argument, find the state, remember the old
// setting, apply the new one, then restart the watcher. An error before the last step is answered
// without a restart.
void set_replay_folder(CommandRequest& request, Answer& answer) {
  std::shared_ptr<AppHandle> app = request.app;
  const CommandArgs args("set_replay_folder", request.args_json);
  auto path = args.optional_path("path");
  if (!path) return answer.reject(std::move(path).error());
  const auto state = app ? app->state().watcher_state() : nullptr;
  if (!state) return answer.reject(state_missing("set_replay_folder", "watcher state"));
  // True when the request names a folder, false when null or an absent key asks for the automatic
  // one; only the first case is rolled back.
  const bool chosen = path->has_value();
  // Read before the new folder is applied, since the rollback below needs the old setting.
  auto previous = library::configured_replay_folder();
  if (auto applied = library::apply_replay_folder(std::move(*path)); !applied) {
    return answer.reject(std::move(applied).error());
  }
  if (auto started = follow_replay_folder(app, *state); !started) {
    // A chosen folder that can't be watched isn't kept: the old watcher still
    // runs on the old folder, and the page keeps its setting on an error, so
    // the program, the page and the next start agree on the old folder. The
    // automatic folder stays chosen even when it can't be watched (or doesn't
    // exist): the page then forgets its own folder too.
    if (chosen) library::set_configured_replay_folder(std::move(previous));
    return answer.reject(std::move(started).error());
  }
  answer.resolve("null");
}

// The reply moves into one Answer on entry, outside the try block, so the handlers below can still
// use it. An exception from a command becomes an Internal error.
void run_immediate(Command command, CommandRequest& request) {
  Answer answer(std::move(request.reply));
  try {
    switch (command) {
      case Command::ReplayFolder:
        return answer.resolve(library::replay_folder_info_json());
      case Command::CrashReportingEnabled:
        return answer.resolve(crash_reporting_enabled() ? "true" : "false");
      case Command::SetAutoSave:
        return set_auto_save(request, answer);
      case Command::SetReplayFolder:
        return set_replay_folder(request, answer);
      // Whether the interface may offer auto-save: an X server with XTest.
      case Command::AutoSaveSupported:
        return answer.resolve(autosave::auto_save_supported() ? "true" : "false");
      // Reached when is_immediate accepts a command that has no case above.
      default:
        return answer.reject({ErrorKind::Internal, "not an immediate command"});
    }
  } catch (const std::exception& e) {
    answer.reject({ErrorKind::Internal, std::string("command failed: ") + e.what()});
  } catch (...) {
    answer.reject({ErrorKind::Internal, "command failed"});
  }
}

// ---- background commands ------------------------------------------------

// Work whose result is already JSON text.
WorkResult json_text(library::Outcome<std::string> outcome) {
  if (!outcome) return unexpected(std::move(outcome).error());
  // The Serializer owns the text and returns a copy, so it can be called more than once.
  return Serializer([text = std::move(*outcome)] { return text; });
}

// For jobs without a result: success is answered with JSON null.
WorkResult null_result(trovine::Result<void, CommandError> outcome) {
  if (!outcome) return unexpected(std::move(outcome).error());
  return Serializer([] { return std::string("null"); });
}

// A command with one string argument, a path when `key` is "path": the work
// made of `body` over it.
template <class Body>
TaskStart with_text_arg(std::string_view command, std::string args_json, std::string_view key, Body body) {
  // Nothing is parsed yet: the returned function checks the argument when it is called, and a bad
  // one comes back as an error instead of work. The command and key are captured as views, so
  // callers must pass literals or text that lives as long.
  return [command, args_json = std::move(args_json), key, body]() -> trovine::Result<BlockingWork, CommandError> {
    const CommandArgs args(command, args_json);
    // Only the key "path" gets the NUL check; the "id" of cached_metrics is read as plain text.
    auto value = key == "path" ? args.path(key) : args.text(key);
    if (!value) return unexpected(std::move(value).error());
    return BlockingWork([body, value = std::move(*value)] { return body(value); });
  };
}

// The request's arguments aren't looked at, so these commands run even when the arguments are
// broken JSON.
TaskStart without_args(BlockingWork work) {
  return [work = std::move(work)]() -> trovine::Result<BlockingWork, CommandError> { return work; };
}

TaskStart background_start(Command command, CommandRequest& request) {
  // Moved out of the request, so request.args_json must not be read after this call.
  std::string args = std::move(request.args_json);
  switch (command) {
    case Command::ListReplays:
      return without_args([] { return json_text(library::list_replays_job()); });
    case Command::ParseReplay:
      return with_text_arg("parse_replay", std::move(args), "path",
                           [](const std::string& path) { return json_text(library::parse_replay_job(path)); });
    case Command::ImportReplay:
      return with_text_arg("import_replay", std::move(args), "path", [](const std::string& path) -> WorkResult {
        auto copied = library::import_replay_job(path);
        if (!copied) return unexpected(std::move(copied).error());
        // The job returns a plain path, not JSON text, so it still has to be quoted and escaped.
        return Serializer([copy = std::move(*copied)] { return json_string(copy); });
      });
    case Command::DeleteReplay:
      return with_text_arg("delete_replay", std::move(args), "path",
                           [](const std::string& path) { return null_result(library::delete_replay_job(path)); });
    case Command::DumpReplayHeader:
      return with_text_arg("dump_replay_header", std::move(args), "path", [](const std::string& path) {
        return json_text(library::dump_replay_header_job(path));
      });
    case Command::ComputeMetrics:
      return with_text_arg("compute_metrics", std::move(args), "path", [](const std::string& path) -> WorkResult {
        auto payload = compute_metrics_job(path);
        if (!payload) return unexpected(std::move(payload).error());
        // The Serializer owns the payload, which becomes text only when the Serializer is called.
        return Serializer([payload = std::move(*payload)] { return serialize_metrics_payload(payload); });
      });
    case Command::CachedMetrics:
      return with_text_arg("cached_metrics", std::move(args), "id", [](const std::string& id) -> WorkResult {
        auto payload = cached_metrics_job(id);
        return Serializer([payload = std::move(payload)] {
          // A missing payload isn't an error: it is answered with null.
          return payload ? serialize_metrics_payload(*payload) : std::string("null");
        });
      });
    case Command::CachedMetricsIds:
      return without_args([]() -> WorkResult {
        // The capture runs the job as part of the work; only the dump is left to the Serializer.
        return Serializer([ids = cached_metrics_ids_job()] { return json(ids).dump(); });
      });
    case Command::MetricsCacheInfo:
      return without_args([]() -> WorkResult {
        return Serializer([info = metrics_cache_info_job()] {
          return json{{"entries", info.entries}, {"bytes", info.bytes}}.dump();
        });
      });
    case Command::ClearMetricsCache:
      return without_args([] { return null_result(clear_metrics_cache_job()); });
    case Command::SaveJsonFile:
      // Spelled out because with_text_arg reads one argument and this command needs two, and the
      // application as well. The captured shared_ptr keeps the application alive as long as the
      // work exists.
      return [args = std::move(args), app = request.app]() -> trovine::Result<BlockingWork, CommandError> {
        const CommandArgs reader("save_json_file", args);
        // The suggested name goes through path(), which refuses a NUL; the contents go through
        // text() and may hold one.
        auto name = reader.path("suggestedName");
        if (!name) return unexpected(std::move(name).error());
        auto contents = reader.text("contents");
        if (!contents) return unexpected(std::move(contents).error());
        if (!app) return unexpected(state_missing("save_json_file", "application"));
        return BlockingWork([app, name = std::move(*name), contents = std::move(*contents)]() -> WorkResult {
          auto saved = library::save_json_file_job(*app, name, contents);
          if (!saved) return unexpected(std::move(saved).error());
          // The job's false is a successful answer with the text "false", not an error.
          return Serializer([written = *saved] { return std::string(written ? "true" : "false"); });
        });
      };
    default:
      // The error is wrapped in a TaskStart, so it takes the same route as a bad argument.
      return []() -> trovine::Result<BlockingWork, CommandError> {
        return unexpected(CommandError{ErrorKind::Internal, "not a background command"});
      };
  }
}

// Decides which of the two switches gets a command. A command answered at once must be listed here
// and have a case in run_immediate; left out here, it goes to background_start and is answered
// "not a background command".
bool is_immediate(Command command) {
  return command == Command::ReplayFolder || command == Command::SetAutoSave ||
         command == Command::CrashReportingEnabled || command == Command::SetReplayFolder ||
         command == Command::AutoSaveSupported;
}

}  // namespace

// The length leaves at most four candidates to compare: "save_json_file" has 14 bytes and is
// compared with two names at most. The match is exact, so another case or a trailing space gives
// nothing.
std::optional<Command> match_command(std::string_view name) noexcept {
  switch (name.size()) {
    case 12: return first_equal(kLength12, name);
    case 13: return first_equal(kLength13, name);
    case 14: return first_equal(kLength14, name);
    case 15: return first_equal(kLength15, name);
    case 17: return first_equal(kLength17, name);
    case 18: return first_equal(kLength18, name);
    case 19: return first_equal(kLength19, name);
    case 23: return first_equal(kLength23, name);
    default: return std::nullopt;  // below 12, above 23, and 16, 20, 21, 22
  }
}

// Walks the tables from the shortest names to the longest. A new table must be added here as well
// as in match_command, or its commands would work but be absent from the help and the suggestions.
std::vector<std::string_view> command_names() {
  std::vector<std::string_view> names;
  const auto add = [&](const auto& candidates) {
    for (const auto& candidate : candidates) names.push_back(candidate.name);
  };
  add(kLength12);
  add(kLength13);
  add(kLength14);
  add(kLength15);
  add(kLength17);
  add(kLength18);
  add(kLength19);
  add(kLength23);
  return names;
}

// Takes the request by value so that it can give its parts away. An unknown name returns before
// anything is moved. True says only that the name was recognised: a command's failure goes out
// through the reply.
bool dispatch_command(CommandRequest request) {
  const auto command = match_command(request.name);
  if (!command) return false;
  if (is_immediate(*command)) {
    run_immediate(*command, request);
  } else {
    // Both arguments use the request, and C++ leaves their order open. That works because
    // background_start touches args_json and app, but not reply.
    run_background(std::move(request.reply), background_start(*command, request));
  }
  return true;
}

}  // namespace corvane::shell
