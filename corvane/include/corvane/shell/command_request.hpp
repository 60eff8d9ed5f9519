#pragma once
// What the desktop shell hands the application's command handler: one request
// of the interface (a name, its JSON arguments, the application it came
// through and the channel its single answer goes back on).
//
// The same types serve the window's bridge and the headless
// `corvane --command` driver; neither side needs the other's toolkit.

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "corvane/errors/command_error.hpp"
#include "trovine/result.hpp"

namespace corvane::shell {

// The answer channel of one request. Exactly one of the two is called, once,
// from any thread.
class ReplyChannel {
 public:
  virtual ~ReplyChannel() = default;
  // Success: the result as JSON text ("null" for commands without a result).
  virtual void resolve(std::string json_text) = 0;
  // Failure: its kind and message (the page receives them as one JSON
  // object, command_error_json).
  virtual void reject(CommandError error) = 0;
};

// The form in which the window's bridge sends a failure:
// {"kind":"io","message":"..."}; bytes of the message that aren't UTF-8 (a
// path's) are replaced, as in the command results.
std::string command_error_json(const CommandError& error);

struct WatcherState;
struct AutoSaveState;

// The application's managed state: each value is placed at most once (by the
// setup step) and then looked up by the commands that use it.
class ManagedState {
 public:
  // Places a value; false (and the value dropped) when one was placed already.
  bool manage(std::shared_ptr<WatcherState> state);
  bool manage(std::shared_ptr<AutoSaveState> state);
  // The placed value, or null before the setup step placed it.
  std::shared_ptr<WatcherState> watcher_state() const;
  std::shared_ptr<AutoSaveState> auto_save_state() const;

 private:
  mutable std::mutex mutex_;
  std::shared_ptr<WatcherState> watcher_;
  std::shared_ptr<AutoSaveState> auto_save_;
};

// The application as the commands see it: its managed state, its events to
// the page and the dialogs it can show. Implemented by the window shell and by
// the headless driver. Every member may be called from any thread.
class AppHandle {
 public:
  virtual ~AppHandle() = default;

  ManagedState& state() { return state_; }

  // Sends an event to the page (`payload_json` is JSON text, "null" for none).
  virtual void emit_event(std::string_view event, std::string payload_json) = 0;

  // Asks the user where to save a file, offering `suggested_name`; blocks the
  // calling (background) thread until the user answers. Nothing: cancelled.
  virtual trovine::Result<std::optional<std::filesystem::path>, std::string> pick_save_path(
      std::string suggested_name) = 0;

  // True for an application that answers one command and ends (the headless
  // driver): it starts no replay-folder watcher, as nobody would hear its
  // events, and no auto-save thread, as it runs beside no game session.
  virtual bool one_shot() const { return false; }

 private:
  ManagedState state_;
};

// One request of the interface. `args_json` is the arguments as the page sent
// them (JSON text; empty: no arguments).
struct CommandRequest {
  std::string name;
  std::string args_json;
  std::shared_ptr<AppHandle> app;
  std::unique_ptr<ReplyChannel> reply;
};

}  // namespace corvane::shell
