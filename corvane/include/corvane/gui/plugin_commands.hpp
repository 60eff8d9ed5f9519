#pragma once
// The plugin commands the page calls ("plugin:<plugin>|<command>"): checked
// against the access table, their arguments read, and carried out through
// the window (dialogs, the system browser, the window state, events) or the
// store. Only the commands the interface uses have handlers; every other
// permitted command fails with the table's refusal text.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "corvane/shell/command_request.hpp"

namespace corvane::updater {
class Updater;
}

namespace corvane::shell {

struct ShellContext;
class StorePlugin;

struct FileFilter {
  std::string name;
  std::vector<std::string> extensions;
};

struct FileDialogOptions {
  bool save = false;
  bool directory = false;
  bool multiple = false;
  std::string title;
  std::string default_path;
  std::vector<FileFilter> filters;
};

enum class MessageKind { info, warning, error };
enum class MessageButtons { ok, ok_cancel, yes_no };

struct MessageDialogOptions {
  std::string message;
  std::string title;
  MessageKind kind = MessageKind::info;
  MessageButtons buttons = MessageButtons::ok;
  std::string ok_label;      // empty: the toolkit's
  std::string cancel_label;  // empty: the toolkit's
};

// What the window does for the plugin commands. Called on the main thread;
// each call answers its reply once (now or later).
class PluginHost {
 public:
  virtual ~PluginHost() = default;
  // Answers the chosen path (or array of paths for `multiple`), or null.
  virtual void file_dialog(FileDialogOptions options, std::unique_ptr<ReplyChannel> reply) = 0;
  // Answers true for OK/Yes, false otherwise.
  virtual void message_dialog(MessageDialogOptions options, std::unique_ptr<ReplyChannel> reply) = 0;
  // Opens a checked https URL with the system's handler.
  virtual void open_url(std::string url, std::unique_ptr<ReplyChannel> reply) = 0;
  virtual void restart(std::unique_ptr<ReplyChannel> reply) = 0;
  virtual void save_window_state(std::unique_ptr<ReplyChannel> reply) = 0;
  virtual void restore_window_state(std::string label, std::unique_ptr<ReplyChannel> reply) = 0;
  // Delivers an event into the page; may be called from any thread.
  virtual void emit(std::string event, std::string payload_json) = 0;
};

struct PluginCall {
  std::string name;       // "plugin:<plugin>|<command>"
  std::string args_json;  // empty: no arguments
  std::string window_label;
  std::unique_ptr<ReplyChannel> reply;
};

// The updater's commands run on threads of their own and answer from there:
// `plugin:updater|check` answers null or the update handle;
// `plugin:updater|download_and_install` takes {rid, onEvent} (onEvent: the
// name of the event its progress goes to, "updater-progress" when absent),
// emits Started, Progress and Finished on it, and answers null once the new
// file is in place.
inline constexpr const char* kUpdaterProgressEvent = "updater-progress";

class PluginCommands {
 public:
  // `updater`: the one to use; none builds it from the context's settings
  // (and without an update source there is none).
  PluginCommands(std::shared_ptr<const ShellContext> context, PluginHost& host,
                 std::shared_ptr<StorePlugin> store, bool crash_reporting,
                 std::shared_ptr<updater::Updater> updater = nullptr);
  ~PluginCommands();
  PluginCommands(const PluginCommands&) = delete;
  PluginCommands& operator=(const PluginCommands&) = delete;
  // Carries out one call, or answers its refusal.
  void call(PluginCall call);
  // The program file a restart should run: the one an update replaced, else
  // none (the running executable).
  std::optional<std::filesystem::path> relaunch_file() const;

 private:
  struct HostLink;
  void updater_call(std::string_view command, PluginCall& call);

  std::shared_ptr<const ShellContext> context_;
  PluginHost& host_;
  std::shared_ptr<StorePlugin> store_;
  bool crash_reporting_;
  std::shared_ptr<updater::Updater> updater_;
  // The host as the updater's threads reach it, cut when this is dropped.
  std::shared_ptr<HostLink> link_;
  std::uint64_t next_event_id_ = 1;
};

// The argument readers, for the tests: none and the error text when the
// arguments don't fit.
trovine::Result<FileDialogOptions, std::string> read_file_dialog_options(const std::string& args_json, bool save);
trovine::Result<MessageDialogOptions, std::string> read_message_dialog_options(const std::string& args_json);
// An event name: non-empty, letters, digits, "-", "/", ":" and "_" only.
bool valid_event_name(std::string_view name);

}  // namespace corvane::shell
