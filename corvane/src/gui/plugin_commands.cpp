// The plugin commands: the access check, the arguments, and the handler of
// each command the interface uses.
#include "corvane/gui/plugin_commands.hpp"

#include <cstdio>
#include <mutex>
#include <nlohmann/json.hpp>
#include <system_error>
#include <thread>

#include "corvane/crash/page_envelope.hpp"
#include "corvane/gui/shell_context.hpp"
#include "corvane/gui/window_state.hpp"
#include "corvane/shell/store_plugin.hpp"
#include "corvane/updater/updater.hpp"

namespace corvane::shell {
namespace {

using Json = nlohmann::json;

// Answers the commands a page sends to the shell. A call first passes the access check, then its
// name is split into plugin and command, its JSON arguments are checked, and it is served here, by
// the store, by the host window or by the updater. The reply object travels with the call and is
// moved to whoever will finish it, so argument errors have to be reported before that move.
// Updater work runs on detached threads that share the updater and a locked link to the host,
// which lets them outlive the command object.
constexpr std::size_t kMaxTextArgument = 64 * 1024;

// Empty input counts as an empty object, so commands without arguments need no special case. A
// JSON array, number or bare null is refused.
trovine::Result<Json, std::string> read_args(const std::string& args_json) {
  if (args_json.empty()) return Json::object();
  // With exceptions turned off, malformed JSON comes back as a discarded value, which is not an
  // object, so the single check below covers both bad syntax and a wrong type.
  auto args = Json::parse(args_json, nullptr, false);
  if (!args.is_object()) return trovine::unexpected(std::string("the arguments are not a JSON object"));
  return args;
}

// A text member: absent or null gives the fallback; anything else but a
// bounded text is an error.
trovine::Result<std::string, std::string> text_member(const Json& object, const char* name,
                                                      std::string fallback = {}) {
  auto it = object.find(name);
  if (it == object.end() || it->is_null()) return fallback;
  if (!it->is_string()) return trovine::unexpected(std::string("`") + name + "` must be a text");
  const auto& text = it->get_ref<const std::string&>();
  // The size is counted in bytes, not characters: 65536 bytes pass and 65537 are refused.
  if (text.size() > kMaxTextArgument) return trovine::unexpected(std::string("`") + name + "` is too long");
  return text;
}

// Absent and null both read as false, but there is no conversion: 1 or "true" is an error.
trovine::Result<bool, std::string> bool_member(const Json& object, const char* name) {
  auto it = object.find(name);
  if (it == object.end() || it->is_null()) return false;
  if (!it->is_boolean()) return trovine::unexpected(std::string("`") + name + "` must be a boolean");
  return it->get<bool>();
}

// Replies carry JSON text, so a plain string has to be quoted and escaped first: 1.2.3 goes out as
// "1.2.3" with its quotes.
std::string json_text(std::string_view text) { return Json(text).dump(); }

}  // namespace

// Accepts 1 to 256 bytes of ASCII letters, digits and - / : _ only. A dot, a space or any byte of
// a non-ASCII character fails, so update/progress-1 passes and update.progress does not.
bool valid_event_name(std::string_view name) {
  if (name.empty() || name.size() > 256) return false;
  for (char c : name) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
              c == '/' || c == ':' || c == '_';
    if (!ok) return false;
  }
  return true;
}

trovine::Result<FileDialogOptions, std::string> read_file_dialog_options(const std::string& args_json, bool save) {
  auto args = read_args(args_json);
  if (!args) return trovine::unexpected(args.error());
  FileDialogOptions options;
  options.save = save;
  auto it = args->find("options");
  if (it == args->end() || it->is_null()) return options;
  if (!it->is_object()) return trovine::unexpected(std::string("`options` must be an object"));
  const Json& o = *it;
  auto directory = bool_member(o, "directory");
  auto multiple = bool_member(o, "multiple");
  auto title = text_member(o, "title");
  auto default_path = text_member(o, "defaultPath");
  // All four members are read before any is tested, so when several are bad the page hears about
  // the first in this order.
  if (!directory) return trovine::unexpected(directory.error());
  if (!multiple) return trovine::unexpected(multiple.error());
  if (!title) return trovine::unexpected(title.error());
  if (!default_path) return trovine::unexpected(default_path.error());
  // A save dialog picks one file name, so both flags are forced off for it. They are still
  // type-checked above, so a save call with a non-boolean `multiple` fails.
  options.directory = !save && *directory;
  options.multiple = !save && *multiple;
  options.title = *title;
  options.default_path = *default_path;
  if (auto filters = o.find("filters"); filters != o.end() && !filters->is_null()) {
    if (!filters->is_array() || filters->size() > 64) return trovine::unexpected(std::string("bad `filters`"));
    for (const auto& f : *filters) {
      if (!f.is_object()) return trovine::unexpected(std::string("bad `filters`"));
      auto name = text_member(f, "name");
      auto extensions = f.find("extensions");
      // A filter without a name is accepted with an empty one, while a missing or null extension
      // list is refused. A faulty name gets the general message rather than the one from
      // text_member.
      if (!name || extensions == f.end() || !extensions->is_array() || extensions->size() > 64) {
        return trovine::unexpected(std::string("bad `filters`"));
      }
      FileFilter filter{*name, {}};
      for (const auto& e : *extensions) {
        // The type test has to come first, because get_ref throws on a value that isn't a string.
        if (!e.is_string() || e.get_ref<const std::string&>().size() > 64) {
          return trovine::unexpected(std::string("bad `filters`"));
        }
        filter.extensions.push_back(e.get<std::string>());
      }
      options.filters.push_back(std::move(filter));
    }
  }
  return options;
}

trovine::Result<MessageDialogOptions, std::string> read_message_dialog_options(const std::string& args_json) {
  auto args = read_args(args_json);
  if (!args) return trovine::unexpected(args.error());
  MessageDialogOptions options;
  auto message = text_member(*args, "message");
  auto title = text_member(*args, "title");
  auto kind = text_member(*args, "kind", "info");
  auto ok_label = text_member(*args, "okLabel");
  auto cancel_label = text_member(*args, "cancelLabel");
  // The loop goes over pointers so that the results are not copied into the list; the first failed
  // one in this order decides the error.
  for (const auto* r : {&message, &title, &kind, &ok_label, &cancel_label}) {
    if (!*r) return trovine::unexpected(r->error());
  }
  options.message = *message;
  options.title = *title;
  options.ok_label = *ok_label;
  options.cancel_label = *cancel_label;
  if (*kind == "info") {
    options.kind = MessageKind::info;
  } else if (*kind == "warning") {
    options.kind = MessageKind::warning;
  } else if (*kind == "error") {
    options.kind = MessageKind::error;
  } else {
    return trovine::unexpected("unknown message kind: " + *kind);
  }
  auto buttons = args->find("buttons");
  if (buttons != args->end() && !buttons->is_null()) {
    // Anything but a string becomes empty text, which matches no choice and ends in the same
    // refusal as an unknown word. Calling get on a number would throw instead.
    const std::string b = buttons->is_string() ? buttons->get<std::string>() : std::string();
    if (b == "Ok") {
      options.buttons = MessageButtons::ok;
    } else if (b == "OkCancel") {
      options.buttons = MessageButtons::ok_cancel;
    } else if (b == "YesNo") {
      options.buttons = MessageButtons::yes_no;
    } else {
      return trovine::unexpected(std::string("unknown `buttons`"));
    }
  }
  return options;
}

struct PluginCommands::HostLink {
  std::mutex lock;
  PluginHost* host;  // null once the commands are gone; guarded by `lock`

  void emit(const std::string& event, std::string payload_json) {
    // The lock is held through the host's emit, so the host can't be detached halfway through an
    // event. The mutex is not recursive: the emit must not destroy the command object on this same
    // thread.
    std::lock_guard guard(lock);
    if (host != nullptr) host->emit(event, std::move(payload_json));
  }
};

namespace {

// Gives null when the configuration names no update source; updater_call and relaunch_file both
// handle that case.
std::shared_ptr<updater::Updater> configured_updater(const ShellContext& context) {
  const auto& config = context.config.updater;
  if (!config.configured()) return nullptr;
  updater::UpdaterSettings settings;
  settings.endpoint = config.endpoint;
  settings.public_key = config.pubkey;
  settings.current_version = context.config.version;
  return std::make_shared<updater::Updater>(std::move(settings));
}

// Runs `work` on a thread of its own. When no thread can be had, the work
// (and the reply it holds) is dropped, and a dropped reply answers the page
// with a failure.
template <class Work>
void run_detached(Work work) {
  try {
    // Nobody joins this thread, so the work must own everything it uses. It must also let no
    // exception escape, as that would end the process; the catch below sees only a failure to
    // start.
    std::thread(std::move(work)).detach();
  } catch (const std::system_error& error) {
    std::fprintf(stderr, "corvane: couldn't start the updater's thread: %s\n", error.what());
  }
}

// A rid as the page sends it: a whole number.
trovine::Result<std::uint64_t, std::string> rid_member(const Json& args) {
  auto it = args.find("rid");
  // Unlike the optional members, a rid has no fallback. 7 is accepted, while -1, 7.0, "7" and null
  // are refused.
  if (it == args.end() || !it->is_number_unsigned()) {
    return trovine::unexpected(std::string("`rid` must be the number of a pending update"));
  }
  return it->get<std::uint64_t>();
}

}  // namespace

// An updater passed in wins over the configured one. The fallback reads context_ because the
// parameter has already been moved from, so context_ must be declared ahead of updater_ in the
// class.
PluginCommands::PluginCommands(std::shared_ptr<const ShellContext> context, PluginHost& host,
                               std::shared_ptr<StorePlugin> store, bool crash_reporting,
                               std::shared_ptr<updater::Updater> updater)
    : context_(std::move(context)),
      host_(host),
      store_(std::move(store)),
      crash_reporting_(crash_reporting),
      updater_(updater ? std::move(updater) : configured_updater(*context_)),
      link_(std::make_shared<HostLink>()) {
  link_->host = &host_;
}

// Taking the lock waits for an event being emitted right now; later ones find a null host and are
// dropped. A download still running keeps the link and the updater alive through its own shared
// pointers.
PluginCommands::~PluginCommands() {
  std::lock_guard guard(link_->lock);
  link_->host = nullptr;
}

std::optional<std::filesystem::path> PluginCommands::relaunch_file() const {
  return updater_ ? updater_->installed_file() : std::nullopt;
}

// Without an updater, a check resolves to null, the same answer as when no update is found, while
// an install is rejected. With one, both commands do their work on a detached thread.
void PluginCommands::updater_call(std::string_view command, PluginCall& call) {
  auto& reply = call.reply;
  if (!updater_) {
    if (command == "check") {
      std::fputs("corvane: no update source is configured; no update is offered\n", stderr);
      return reply->resolve("null");
    }
    return reply->reject({ErrorKind::InvalidArgument, "no update is pending"});
  }
  if (command == "check") {
    return run_detached([updater = updater_, reply = std::move(reply)] {
      auto found = updater->check();
      if (!found) return reply->reject({ErrorKind::Io, found.error()});
      // The result has two layers: the outer one tells whether the check failed, the inner one
      // whether there is an update. Finding none is a success and resolves to null.
      reply->resolve(*found ? (*found)->to_json() : std::string("null"));
    });
  }
  // The arguments are checked before the thread starts, while the reply is still held here. A bad
  // rid or event name is thus an InvalidArgument at once, and a failed download or install arrives
  // later as Io.
  auto args = read_args(call.args_json);
  if (!args) return reply->reject({ErrorKind::InvalidArgument, args.error()});
  auto rid = rid_member(*args);
  if (!rid) return reply->reject({ErrorKind::InvalidArgument, rid.error()});
  auto event = text_member(*args, "onEvent", kUpdaterProgressEvent);
  if (!event) return reply->reject({ErrorKind::InvalidArgument, event.error()});
  if (!valid_event_name(*event)) return reply->reject({ErrorKind::InvalidArgument, "invalid event name: " + *event});
  // The capture takes the link and not `this`, since the command object may be gone before the
  // download ends.
  run_detached([updater = updater_, link = link_, rid = *rid, event = std::move(*event), reply = std::move(reply)] {
    auto installed = updater->download_and_install(
        rid, [&](const updater::DownloadEvent& step) { link->emit(event, step.to_json()); });
    if (!installed) return reply->reject({ErrorKind::Io, installed.error()});
    reply->resolve("null");
  });
}

void PluginCommands::call(PluginCall call) {
  auto& reply = call.reply;
  // This gate comes before any parsing, so a refused call has no effect beyond its rejection.
  if (auto refusal = context_->access->refusal(call.name, call.window_label)) {
    reply->reject({ErrorKind::Denied, *refusal});
    return;
  }
  const std::string_view name = call.name;
  const auto bar = name.find('|');
  // The name has the form plugin:dialog|open. The prefix is 7 characters and the bar is at index
  // 13, so 6 characters give dialog and the rest gives open. Names without that shape must not get
  // past the check above.
  const std::string_view plugin = name.substr(7, bar - 7);
  const std::string_view command = name.substr(bar + 1);
  // Both helpers use the reply by reference, so they can't be called once it has been moved to the
  // host. Each hand-off below is therefore a return.
  auto fail = [&](ErrorKind kind, const std::string& message) { reply->reject({kind, message}); };
  auto bad_argument = [&](const std::string& message) { fail(ErrorKind::InvalidArgument, message); };

  if (plugin == "store") {
    if (!store_) return fail(ErrorKind::Internal, "the store is not available");
    auto result = store_->call(command, call.args_json);
    if (result) return reply->resolve(std::move(*result));
    return reply->reject(std::move(result).error());
  }
  if (plugin == "app" && command == "version") return reply->resolve(json_text(context_->config.version));
  if (plugin == "dialog" && (command == "open" || command == "save")) {
    auto options = read_file_dialog_options(call.args_json, command == "save");
    if (!options) return bad_argument(options.error());
    return host_.file_dialog(std::move(*options), std::move(reply));
  }
  if (plugin == "dialog" && command == "message") {
    auto options = read_message_dialog_options(call.args_json);
    if (!options) return bad_argument(options.error());
    return host_.message_dialog(std::move(*options), std::move(reply));
  }
  if (plugin == "opener" && command == "open_url") {
    auto args = read_args(call.args_json);
    if (!args) return bad_argument(args.error());
    auto url = text_member(*args, "url");
    if (!url) return bad_argument(url.error());
    // Testing contains first keeps operator[] from inserting the key. An explicit null is treated
    // like an absent member.
    if (args->contains("with") && !(*args)["with"].is_null()) {
      return bad_argument("opening with a named program is not supported");
    }
    // The scope admits mail, phone and web addresses; the window opens only
    // https ones, and only with the system's handler.
    if (!context_->access->scope_allows("opener", *url) || !url->starts_with("https://") || url->size() <= 8) {
      return fail(ErrorKind::Denied, "Not allowed to open url " + *url);
    }
    return host_.open_url(std::move(*url), std::move(reply));
  }
  if (plugin == "event") {
    auto args = read_args(call.args_json);
    if (!args) return bad_argument(args.error());
    auto event = text_member(*args, "event");
    if (!event) return bad_argument(event.error());
    if (!valid_event_name(*event)) return bad_argument("invalid event name: " + *event);
    // Listening only hands out the next number; no listener is recorded here, which is why
    // unlisten has nothing to undo and just resolves. All event commands still need a valid event
    // name.
    if (command == "listen") return reply->resolve(std::to_string(next_event_id_++));
    if (command == "unlisten") return reply->resolve("null");
    if (command == "emit") {
      auto payload = args->find("payload");
      // An emit without a payload sends JSON null.
      host_.emit(*event, payload == args->end() ? "null" : payload->dump());
      return reply->resolve("null");
    }
  }
  if (plugin == "window-state") {
    if (command == "filename") return reply->resolve(json_text(kWindowStateFileName));
    if (command == "save_window_state") return host_.save_window_state(std::move(reply));
    if (command == "restore_state") {
      auto args = read_args(call.args_json);
      if (!args) return bad_argument(args.error());
      // Without a label, the configured window's own label is used.
      auto label = text_member(*args, "label", context_->config.window.label);
      if (!label) return bad_argument(label.error());
      return host_.restore_window_state(std::move(*label), std::move(reply));
    }
  }
  if (plugin == "process" && command == "restart") return host_.restart(std::move(reply));
  if (plugin == "updater" && (command == "check" || command == "download_and_install")) {
    return updater_call(command, call);
  }
  // The page's crash bridge, present only while crash reporting is on.
  if (plugin == "sentry" && crash_reporting_) {
    if (command == "envelope") {
      // The raw argument text is passed on without going through read_args, and the page gets its
      // answer only after this call returns.
      auto sent = crash::send_page_envelope(call.args_json);
      if (!sent) return fail(ErrorKind::Io, sent.error());
      return reply->resolve("null");
    }
    // The breadcrumb limit is 0: a breadcrumb is dropped at once.
    if (command == "breadcrumb") return reply->resolve("null");
  }
  // Permitted, but nothing of the interface calls it: no handler.
  fail(ErrorKind::Denied, acl_refusal_text(name));
}

}  // namespace corvane::shell
