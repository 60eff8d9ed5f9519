// The desktop shell on GTK 3 and WebKitGTK: one window with one web view that
// shows the app's own origin, served from the page files; the bridge between
// the page and the command handler; the plugin commands' window side; the
// window state; file drops as events; and the WebDriver automation mode.
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <nlohmann/json.hpp>

#include "bridge_script.hpp"
#include "corvane/gui/asset_serving.hpp"
#include "corvane/gui/bridge_request.hpp"
#include "corvane/gui/plugin_commands.hpp"
#include "corvane/gui/shell_context.hpp"
#include "corvane/gui/window_state.hpp"
#include "corvane/platform/files.hpp"
#include "corvane/shell/desktop_shell.hpp"
#include "corvane/shell/store_plugin.hpp"

namespace corvane::shell {
namespace {

using Json = nlohmann::json;

// Runs `work` on the GTK main thread: at once when called there, else from
// the main loop.
void on_main_thread(std::function<void()> work) {
  // GLib's callback carries a single pointer, so the closure moves to the heap and the destroy
  // notify deletes it after the run, whether that happens at once or later from the loop.
  auto* heap = new std::function<void()>(std::move(work));
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        // The work runs once; any other return value would make GLib call it again.
        return G_SOURCE_REMOVE;
      },
      heap, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

// The answer to one bridge message, sent back on the main thread however the
// command answers. A channel dropped unanswered rejects, so the page's
// promise never hangs.
class WebReplyChannel final : public ReplyChannel {
 public:
  // Takes its own references on the reply and the script context, because the answer may come long
  // after the signal handler has returned. The closure in send() gives them back.
  WebReplyChannel(WebKitScriptMessageReply* reply, JSCContext* js, std::string command)
      : reply_(webkit_script_message_reply_ref(reply)),
        js_(JSC_CONTEXT(g_object_ref(js))),
        command_(std::move(command)) {}
  ~WebReplyChannel() override {
    // exchange() lets exactly one of resolve, reject and the destructor send, even when they are
    // called from different threads. Later answers are dropped silently.
    if (!answered_.exchange(true)) {
      send(tagged('e', command_error_json({ErrorKind::Internal, "command " + command_ + " ended without an answer"})));
    }
  }
  // Has to be called before the channel is handed on, since command_ has no lock and the
  // destructor puts it into its error text.
  void name_command(std::string command) { command_ = std::move(command); }
  void resolve(std::string json_text) override {
    // The page's script parses whatever follows the "r" as JSON, so an empty result is sent as
    // "null" to keep the promise from being rejected as malformed.
    if (!answered_.exchange(true)) send(tagged('r', json_text.empty() ? std::string("null") : json_text));
  }
  void reject(CommandError error) override {
    if (!answered_.exchange(true)) send(tagged('e', command_error_json(error)));
  }

 private:
  // The answer's kind letter, then its text (built by appending: GCC 12 at
  // -O3 misjudges "literal" + std::string).
  static std::string tagged(char kind, const std::string& text) {
    std::string answer(1, kind);
    answer.append(text);
    return answer;
  }
  void send(std::string answer) {
    // The two references pass into the closure, so the channel itself may be destroyed before the
    // main loop gets to the answer. They are used and released on the main thread only.
    WebKitScriptMessageReply* reply = reply_;
    JSCContext* js = js_;
    reply_ = nullptr;
    js_ = nullptr;
    on_main_thread([reply, js, answer = std::move(answer)] {
      // Error texts may carry file names that are not UTF-8.
      gchar* text = g_utf8_make_valid(answer.data(), static_cast<gssize>(answer.size()));
      JSCValue* value = jsc_value_new_string(js, text);
      g_free(text);
      webkit_script_message_reply_return_value(reply, value);
      g_object_unref(value);
      webkit_script_message_reply_unref(reply);
      g_object_unref(js);
    });
  }

  WebKitScriptMessageReply* reply_;
  JSCContext* js_;
  std::string command_;
  std::atomic<bool> answered_{false};
};

struct Shell;
// The GTK and WebKit callbacks reach the shell through this pointer, as they are connected without
// user data. run_desktop_shell sets it before the main loop starts and does not clear it.
Shell* g_shell = nullptr;

// Holds no state of its own and works through g_shell. emit_event may be called from any thread,
// while pick_save_path blocks its caller and refuses the window's own thread.
class WindowAppHandle final : public AppHandle {
 public:
  void emit_event(std::string_view event, std::string payload_json) override;
  trovine::Result<std::optional<std::filesystem::path>, std::string> pick_save_path(
      std::string suggested_name) override;
};

// One file drag over the view. It turns active at the first motion and ends with a leave or a
// drop. leave_source is the id of the scheduled leave check, with 0 for none, and drop_pending
// marks that the next data to arrive belongs to a drop.
struct DragState {
  bool active = false;
  bool drop_pending = false;
  guint leave_source = 0;
  std::vector<std::string> paths;
  int x = 0;
  int y = 0;
};

// The window side of the plugin commands. The two dialog methods return while the dialog is still
// open and keep the reply channel until the user responds; the others answer before they return.
class GtkPluginHost final : public PluginHost {
 public:
  void file_dialog(FileDialogOptions options, std::unique_ptr<ReplyChannel> reply) override;
  void message_dialog(MessageDialogOptions options, std::unique_ptr<ReplyChannel> reply) override;
  void open_url(std::string url, std::unique_ptr<ReplyChannel> reply) override;
  void restart(std::unique_ptr<ReplyChannel> reply) override;
  void save_window_state(std::unique_ptr<ReplyChannel> reply) override;
  void restore_window_state(std::string label, std::unique_ptr<ReplyChannel> reply) override;
  void emit(std::string event, std::string payload_json) override;
};

struct Shell {
  DesktopShellConfig config;
  std::vector<std::string> argv;
  bool automation = false;
  // Made once for each run. make_web_view writes it into the channel script and on_bridge_message
  // demands it back at the head of each message.
  std::string token = new_bridge_token();
  // Empty when the folder can't be determined. Without config_dir no window state is loaded or
  // saved and no store is made; without data_dir the web view's storage is kept in memory only.
  std::optional<std::filesystem::path> config_dir;
  std::optional<std::filesystem::path> data_dir;

  GtkApplication* app = nullptr;
  GtkWindow* window = nullptr;
  WebKitWebView* view = nullptr;
  WebKitWebContext* web_context = nullptr;
  bool set_up = false;
  // Atomic because pick_save_path polls it from another thread while the main thread sets it.
  std::atomic<bool> closing{false};

  // Shared, so a command handler may hold on to it and send events after its command has ended.
  std::shared_ptr<WindowAppHandle> handle = std::make_shared<WindowAppHandle>();
  GtkPluginHost host;
  std::unique_ptr<PluginCommands> plugins;

  WindowGeometry geometry;  // tracked while the window lives
  DragState drag;

  const ShellContext& context() const { return *config.context; }
  const MainWindowConfig& window_config() const { return context().config.window; }

  // Runs the page's __emit with the event. Must be called on the main thread, as it touches the
  // web view; emit_event and GtkPluginHost::emit take care of that for other threads.
  void deliver_event(const std::string& event, const std::string& payload_json) {
    if (view == nullptr) return;
    auto payload = Json::parse(payload_json, nullptr, false);
    // A payload that isn't valid JSON reaches the listeners as null instead of breaking the
    // script.
    if (payload.is_discarded()) payload = nullptr;
    // The payload is dumped twice: once to JSON and once more to a quoted string for JSON.parse.
    // {"x":1} arrives as JSON.parse("{\"x\":1}"), so payload text is never read as script. The &&
    // test skips pages that lack the bridge object.
    const std::string script = "window.__CORVANE_IPC__&&window.__CORVANE_IPC__.__emit(" + Json(event).dump() +
                               ",JSON.parse(" + Json(payload.dump()).dump() + "))";
    webkit_web_view_evaluate_javascript(view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
  }

  // Reads the stored states again and replaces only this window's entry, so entries under other
  // labels stay in the file.
  trovine::Result<void, std::string> save_state() {
    if (!config_dir) return trovine::unexpected(std::string("no config folder for the window state"));
    auto states = load_window_states(*config_dir);
    states[window_config().label] = geometry;
    return save_window_states(*config_dir, states);
  }

  // The size is set before maximizing, so that it becomes the size the window returns to
  // afterwards. The position is applied on X11 only, since Wayland gives a client no say in where
  // its window stands.
  void apply_geometry(const WindowGeometry& g) {
    if (window == nullptr) return;
    gtk_window_resize(window, g.width, g.height);
    if (g.x && g.y && GDK_IS_X11_DISPLAY(gdk_display_get_default())) gtk_window_move(window, *g.x, *g.y);
    gtk_window_set_decorated(window, g.decorated);
    if (g.maximized) gtk_window_maximize(window);
    if (g.fullscreen) gtk_window_fullscreen(window);
  }
};

// The name is copied into the closure because the caller's view may be gone by the time the main
// loop runs it.
void WindowAppHandle::emit_event(std::string_view event, std::string payload_json) {
  on_main_thread([event = std::string(event), payload = std::move(payload_json)] {
    if (g_shell != nullptr) g_shell->deliver_event(event, payload);
  });
}

// ---- dialogs ---------------------------------------------------------------

struct FileDialogRun {
  GtkFileChooserNative* dialog = nullptr;
  bool multiple = false;
  std::function<void(trovine::Result<Json, std::string>)> done;
};

// Turns each extension into a glob that matches either case: "json" becomes "*.[jJ][sS][oO][nN]",
// and digits stay as they are.
void add_filters(GtkFileChooser* chooser, const std::vector<FileFilter>& filters) {
  for (const auto& f : filters) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, f.name.c_str());
    for (const auto& extension : f.extensions) {
      // Any letter case of the extension.
      std::string pattern = "*.";
      for (char c : extension) {
        if (g_ascii_isalpha(c)) {
          pattern.append("[").push_back(g_ascii_tolower(c));
          pattern.push_back(g_ascii_toupper(c));
          pattern.append("]");
        } else if (c == '*' || c == '?' || c == '[' || c == ']') {
          // A glob sign inside brackets stands for itself, so an extension containing "*" matches
          // only a real star.
          pattern.append("[").append(1, c).append("]");
        } else {
          pattern.push_back(c);
        }
      }
      gtk_file_filter_add_pattern(filter, pattern.c_str());
    }
    gtk_file_chooser_add_filter(chooser, filter);
  }
}

// A GFile with no local path, such as one on a remote mount, gives an error that names its URI.
// Both strings from GIO are the caller's to free.
trovine::Result<std::string, std::string> file_path(GFile* file) {
  char* path = g_file_get_path(file);
  if (path == nullptr) {
    char* uri = g_file_get_uri(file);
    std::string text = uri ? uri : "";
    g_free(uri);
    return trovine::unexpected("invalid path: " + text);
  }
  std::string out = path;
  g_free(path);
  return out;
}

void on_file_dialog_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  auto* run = static_cast<FileDialogRun*>(data);
  // Stays null unless files were accepted, so cancelling or closing the dialog counts as a
  // successful answer with nothing chosen.
  trovine::Result<Json, std::string> answer = Json(nullptr);
  if (response == GTK_RESPONSE_ACCEPT) {
    GSList* files = gtk_file_chooser_get_files(GTK_FILE_CHOOSER(dialog));
    Json paths = Json::array();
    for (GSList* f = files; f != nullptr; f = f->next) {
      auto path = file_path(G_FILE(f->data));
      if (!path) {
        // One file without a local path fails the whole choice; the paths gathered so far are not
        // returned.
        answer = trovine::unexpected(path.error());
        break;
      }
      paths.push_back(*path);
    }
    g_slist_free_full(files, g_object_unref);
    // With multiple set the answer is an array even for a single file; otherwise it is the bare
    // path string.
    if (answer && !paths.empty()) answer = run->multiple ? paths : paths.front();
  }
  // The callback runs first, while the run still exists. The dialog is released through
  // run->dialog, so deleting the run has to come last.
  run->done(std::move(answer));
  g_object_unref(run->dialog);
  delete run;
}

// Shows the dialog and returns at once; done is called later from on_file_dialog_response. Must
// run on the main thread. If both save and directory are set, save wins for the action and the
// title.
void run_file_dialog(const FileDialogOptions& options,
                     std::function<void(trovine::Result<Json, std::string>)> done) {
  GtkFileChooserAction action = options.save        ? GTK_FILE_CHOOSER_ACTION_SAVE
                                : options.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                                    : GTK_FILE_CHOOSER_ACTION_OPEN;
  const char* title = !options.title.empty() ? options.title.c_str()
                      : options.save         ? "Save"
                      : options.directory    ? "Choose a folder"
                                             : "Open";
  auto* run = new FileDialogRun{};
  run->multiple = options.multiple;
  run->done = std::move(done);
  run->dialog = gtk_file_chooser_native_new(title, g_shell ? g_shell->window : nullptr, action, nullptr, nullptr);
  auto* chooser = GTK_FILE_CHOOSER(run->dialog);
  gtk_file_chooser_set_select_multiple(chooser, options.multiple);
  add_filters(chooser, options.filters);
  if (options.save) {
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    if (!options.default_path.empty()) {
      // Only the name: the page chooses no folder.
      gchar* base = g_path_get_basename(options.default_path.c_str());
      gtk_file_chooser_set_current_name(chooser, base);
      g_free(base);
    }
  } else if (!options.default_path.empty() && g_path_is_absolute(options.default_path.c_str())) {
    // A relative path is ignored here, since it would depend on the process's working folder.
    gtk_file_chooser_set_current_folder(chooser, options.default_path.c_str());
  }
  g_signal_connect(run->dialog, "response", G_CALLBACK(on_file_dialog_response), run);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(run->dialog), TRUE);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(run->dialog));
}

void GtkPluginHost::file_dialog(FileDialogOptions options, std::unique_ptr<ReplyChannel> reply) {
  // std::function must be copyable and a unique_ptr is not, so the channel becomes shared. It goes
  // away with the dialog's run.
  std::shared_ptr<ReplyChannel> channel(std::move(reply));
  run_file_dialog(options, [channel](trovine::Result<Json, std::string> answer) {
    if (answer) {
      // The JSON text is "null" for a cancelled dialog, a quoted path for one file, or an array of
      // paths.
      channel->resolve(answer->dump());
    } else {
      channel->reject({ErrorKind::Io, answer.error()});
    }
  });
}

void GtkPluginHost::message_dialog(MessageDialogOptions options, std::unique_ptr<ReplyChannel> reply) {
  // An error or warning kind decides the icon alone. Otherwise a lone OK button makes the message
  // information, and a choice between two buttons makes it a question.
  GtkMessageType type = options.kind == MessageKind::error     ? GTK_MESSAGE_ERROR
                        : options.kind == MessageKind::warning ? GTK_MESSAGE_WARNING
                        : options.buttons == MessageButtons::ok ? GTK_MESSAGE_INFO
                                                                : GTK_MESSAGE_QUESTION;
  // The message goes in through "%s", so percent signs in the page's text are shown as they are
  // and not read as a format.
  GtkWidget* dialog = gtk_message_dialog_new(g_shell ? g_shell->window : nullptr,
                                             static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT), type,
                                             GTK_BUTTONS_NONE, "%s", options.message.c_str());
  if (!options.title.empty()) gtk_window_set_title(GTK_WINDOW(dialog), options.title.c_str());
  // Returns a pointer into options or to a literal; both outlast the calls below.
  auto label = [](const std::string& chosen, const char* fallback) {
    return chosen.empty() ? fallback : chosen.c_str();
  };
  if (options.buttons != MessageButtons::ok) {
    gtk_dialog_add_button(GTK_DIALOG(dialog),
                          label(options.cancel_label, options.buttons == MessageButtons::yes_no ? "_No" : "_Cancel"),
                          GTK_RESPONSE_CANCEL);
  }
  gtk_dialog_add_button(GTK_DIALOG(dialog),
                        label(options.ok_label, options.buttons == MessageButtons::yes_no ? "_Yes" : "_OK"),
                        GTK_RESPONSE_OK);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
  // A C signal can carry only a raw pointer, so ownership leaves the unique_ptr here and is taken
  // up again at the top of the response handler.
  auto* channel = reply.release();
  g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkDialog* d, gint response, gpointer data) {
                     std::unique_ptr<ReplyChannel> channel(static_cast<ReplyChannel*>(data));
                     // Any response but OK answers false, including the one GTK sends when the
                     // dialog is closed by its title bar or Escape.
                     channel->resolve(response == GTK_RESPONSE_OK ? "true" : "false");
                     gtk_widget_destroy(GTK_WIDGET(d));
                   }),
                   channel);
  gtk_widget_show_all(dialog);
}

// Blocks the calling thread while the dialog runs on the main thread. An empty optional means that
// the user cancelled or the window closed; an error means that the chosen file has no local path
// or that the call came from the wrong thread.
trovine::Result<std::optional<std::filesystem::path>, std::string> WindowAppHandle::pick_save_path(
    std::string suggested_name) {
  // Shared between the waiting thread and the dialog's callback, because the waiter may leave
  // first when the window closes and the callback would then write into a dead stack frame.
  struct Wait {
    std::mutex mutex;
    std::condition_variable cv;
    bool done = false;
    trovine::Result<std::optional<std::filesystem::path>, std::string> answer{std::nullopt};
  };
  if (g_main_context_is_owner(g_main_context_default())) {
    // The dialog answers through the main loop, which this call would hold.
    return trovine::unexpected(std::string("the save dialog can't be awaited on the window's own thread"));
  }
  auto wait = std::make_shared<Wait>();
  FileDialogOptions options;
  options.save = true;
  // May be a full path: run_file_dialog keeps only its last part in save mode.
  options.default_path = std::move(suggested_name);
  options.filters.push_back({"JSON", {"json"}});
  on_main_thread([wait, options] {
    run_file_dialog(options, [wait](trovine::Result<Json, std::string> answer) {
      std::lock_guard lock(wait->mutex);
      if (!answer) {
        wait->answer = trovine::unexpected(answer.error());
      } else if (answer->is_string()) {
        // A cancelled dialog answers JSON null, which is no string, so the answer keeps its
        // initial empty optional.
        wait->answer = std::optional<std::filesystem::path>(answer->get<std::string>());
      }
      wait->done = true;
      wait->cv.notify_all();
    });
  });
  std::unique_lock lock(wait->mutex);
  // The window may close while the dialog is open: then nothing was chosen.
  while (!wait->done) {
    // Closing the window does not notify the condition variable, so the wait wakes every 200 ms to
    // look at the closing flag.
    if (wait->cv.wait_for(lock, std::chrono::milliseconds(200)) == std::cv_status::timeout && g_shell &&
        g_shell->closing.load()) {
      return std::optional<std::filesystem::path>{};
    }
  }
  return wait->answer;
}

// A saved window larger than the screen it comes back on is made to fit, and
// a position on no screen (a monitor since removed) is dropped.
void fit_to_screen(WindowGeometry& g) {
  GdkDisplay* display = gdk_display_get_default();
  GdkMonitor* monitor = nullptr;
  if (g.x && g.y) {
    // GDK may return a nearby monitor for a point that lies on none, so the bounds are tested
    // again below. With one monitor from 0 to 1919, x = 2000 loses the position, and x and y are
    // dropped together.
    monitor = gdk_display_get_monitor_at_point(display, *g.x, *g.y);
    GdkRectangle area{};
    if (monitor != nullptr) gdk_monitor_get_geometry(monitor, &area);
    if (monitor == nullptr || *g.x < area.x || *g.y < area.y || *g.x >= area.x + area.width ||
        *g.y >= area.y + area.height) {
      g.x.reset();
      g.y.reset();
      monitor = nullptr;
    }
  }
  // With no usable position the primary monitor sets the limits, then the first one, as some
  // displays name no primary. With no monitor at all the geometry stays unchanged.
  if (monitor == nullptr) monitor = gdk_display_get_primary_monitor(display);
  if (monitor == nullptr && gdk_display_get_n_monitors(display) > 0) monitor = gdk_display_get_monitor(display, 0);
  if (monitor == nullptr) return;
  GdkRectangle work{};
  gdk_monitor_get_workarea(monitor, &work);
  // A saved width of 2560 on a 1920 wide work area becomes 1920, and a smaller window is never
  // enlarged. A work area below the minimum side is ignored, so the window can't shrink under that
  // minimum here.
  if (work.width >= kMinWindowSide) g.width = std::min(g.width, work.width);
  if (work.height >= kMinWindowSide) g.height = std::min(g.height, work.height);
}

// ---- the rest of the window's plugin side ------------------------------------

void GtkPluginHost::open_url(std::string url, std::unique_ptr<ReplyChannel> reply) {
  GError* error = nullptr;
  // The address is handed over as one argument; no shell is involved.
  if (!g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error)) {
    // url and error are both read before g_clear_error frees the error.
    std::string text = "couldn't open " + url + ": " + (error ? error->message : "unknown error");
    g_clear_error(&error);
    reply->reject({ErrorKind::Io, text});
    return;
  }
  reply->resolve("null");
}

void GtkPluginHost::restart(std::unique_ptr<ReplyChannel> reply) {
  // Saved here because replacing the process skips on_delete, which does this on an ordinary
  // close. A failed save is only logged and doesn't stop the restart.
  if (auto saved = g_shell->save_state(); !saved) {
    std::fprintf(stderr, "corvane: couldn't save the window state: %s\n", saved.error().c_str());
  }
  // The pointers refer to the strings in g_shell->argv, which must stay untouched until execv.
  // execv expects the closing null pointer.
  std::vector<char*> args;
  for (auto& a : g_shell->argv) args.push_back(a.data());
  args.push_back(nullptr);
  // After an update the new file runs; the running one's is gone.
  const auto updated = g_shell->plugins ? g_shell->plugins->relaunch_file() : std::nullopt;
  ::execv(updated ? updated->c_str() : "/proc/self/exe", args.data());
  // execv returns only when it failed. On success this process image is gone, and with it the page
  // that waited for the answer.
  reply->reject({ErrorKind::Io, "couldn't restart: " + platform::errno_text(errno)});
}

void GtkPluginHost::save_window_state(std::unique_ptr<ReplyChannel> reply) {
  auto saved = g_shell->save_state();
  if (saved) {
    reply->resolve("null");
  } else {
    reply->reject({ErrorKind::Io, saved.error()});
  }
}

void GtkPluginHost::restore_window_state(std::string label, std::unique_ptr<ReplyChannel> reply) {
  // There is one window, so only its own label is accepted.
  if (label != g_shell->window_config().label) {
    return reply->reject({ErrorKind::InvalidArgument, "no window labelled " + label});
  }
  // Having no config folder or no saved entry is not an error: the window stays as it is and the
  // command still succeeds.
  if (g_shell->config_dir) {
    auto states = load_window_states(*g_shell->config_dir);
    if (auto it = states.find(label); it != states.end()) {
      fit_to_screen(it->second);
      g_shell->apply_geometry(it->second);
    }
  }
  reply->resolve("null");
}

// Events may come from the updater's threads: delivered from the main loop.
void GtkPluginHost::emit(std::string event, std::string payload_json) {
  on_main_thread([event = std::move(event), payload = std::move(payload_json)] {
    if (g_shell != nullptr) g_shell->deliver_event(event, payload);
  });
}

// ---- the web view ----------------------------------------------------------------

bool launchable_link(const char* uri) { return uri != nullptr && g_str_has_prefix(uri, "https://") && uri[8] != 0; }

// Called for links the user followed, with no command waiting for an answer, so a failure goes to
// stderr.
void open_in_browser(const char* uri) {
  GError* error = nullptr;
  if (!g_app_info_launch_default_for_uri(uri, nullptr, &error)) {
    std::fprintf(stderr, "corvane: couldn't open %s: %s\n", uri, error ? error->message : "unknown error");
    g_clear_error(&error);
  }
}

// Decides what the view may load. It returns TRUE on each path, which tells WebKit that the
// decision has been made here and keeps its default from running.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  // Responses come first because the cast to a navigation decision below is valid only for the
  // other two types.
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    auto* response = webkit_response_policy_decision_get_response(WEBKIT_RESPONSE_POLICY_DECISION(decision));
    const char* uri = webkit_uri_response_get_uri(response);
    if (uri != nullptr && (is_app_uri(uri) || g_str_has_prefix(uri, "about:"))) {
      webkit_policy_decision_use(decision);
    } else {
      webkit_policy_decision_ignore(decision);
    }
    return TRUE;
  }
  auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  // Needs both a real gesture and a link click, so a redirect or a location change by script does
  // not count as the user's link.
  const bool user_link = webkit_navigation_action_is_user_gesture(action) &&
                         webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED;
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    // No second window: a user's link goes to the system browser.
    if ((user_link || webkit_navigation_action_is_user_gesture(action)) && launchable_link(uri)) open_in_browser(uri);
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (uri != nullptr && (is_app_uri(uri) || std::strcmp(uri, "about:blank") == 0 || std::strcmp(uri, "about:srcdoc") == 0)) {
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  // A click on an outside https link opens the system browser while the app's page stays where it
  // is. Other outside addresses are dropped without a message.
  if (user_link && launchable_link(uri)) open_in_browser(uri);
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

// Requests are decoded on a worker thread (the page's files are read-only and
// their decoding keeps its state on the calling thread) and answered on the
// main thread, where the web view lives.
struct SchemeJob {
  std::string uri;
  std::string path;
  // The job's own share keeps the page files alive for as long as the worker reads them.
  std::shared_ptr<const ShellContext> context;
  // Written by the worker before the task returns and read on the main thread afterwards, so no
  // lock is needed. Empty means that nothing can be served.
  std::optional<ServedAsset> served;
};

// GTask calls this on the main thread once the worker is done. The task holds the request and owns
// the job, so neither is freed here.
void finish_scheme_request(GObject*, GAsyncResult* result, gpointer) {
  GTask* task = G_TASK(result);
  auto* request = WEBKIT_URI_SCHEME_REQUEST(g_task_get_source_object(task));
  auto* job = static_cast<SchemeJob*>(g_task_get_task_data(task));
  if (!job->served) {
    GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no such file: %s", job->path.c_str());
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  auto& served = *job->served;
  // The body moves to the heap because GBytes only borrows its memory. The free function deletes
  // the vector when the last reference goes, which may be after this function, once WebKit has
  // read the stream.
  auto* body = new std::vector<std::uint8_t>(std::move(served.body));
  GBytes* bytes = g_bytes_new_with_free_func(body->data(), body->size(),
                                             [](gpointer data) { delete static_cast<std::vector<std::uint8_t>*>(data); },
                                             body);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  webkit_uri_scheme_response_set_content_type(response, served.content_type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", served.content_type.c_str());
  // Tells WebKit to keep to the type chosen by content_type_for and not guess another from the
  // bytes.
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  if (served.csp) soup_message_headers_append(headers, "Content-Security-Policy", served.csp->c_str());
  // The response takes over the headers, so they are not released with the other objects below.
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

// Copies what the worker needs out of the request and starts the task, so the worker never touches
// a WebKit object.
void on_app_scheme(WebKitURISchemeRequest* request, gpointer) {
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  const char* path = webkit_uri_scheme_request_get_path(request);
  auto* job = new SchemeJob{uri ? uri : "", path ? path : "", g_shell ? g_shell->config.context : nullptr, {}};
  GTask* task = g_task_new(request, nullptr, finish_scheme_request, nullptr);
  g_task_set_task_data(task, job, [](gpointer data) { delete static_cast<SchemeJob*>(data); });
  g_task_run_in_thread(task, [](GTask* t, gpointer, gpointer data, GCancellable*) {
    auto* job = static_cast<SchemeJob*>(data);
    // The scheme alone isn't enough: an address with the app's scheme but another host fails this
    // test and is answered as not found.
    if (job->context && is_app_uri(job->uri)) {
      job->served = serve_asset(*job->context->assets, job->path, job->context->config.csp);
    }
    // Has to come after served is set, because returning the value is what schedules
    // finish_scheme_request.
    g_task_return_boolean(t, TRUE);
  });
  // The running thread holds its own reference to the task, so the creator's can go now.
  g_object_unref(task);
}

// Takes one message from the channel script and passes it to the plugin commands or the
// application's handler. The result may come later through the channel; returning TRUE tells
// WebKit that the message is handled.
gboolean on_bridge_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer) {
  // Made before any check, so each way out of this function leads to an answer, if only the
  // destructor's. "(unnamed)" stands in until the command is known.
  auto channel = std::make_unique<WebReplyChannel>(reply, jsc_value_get_context(value), "(unnamed)");
  if (g_shell == nullptr || !jsc_value_is_string(value)) {
    channel->reject({ErrorKind::InvalidArgument, "malformed request"});
    return TRUE;
  }
  char* text = jsc_value_to_string(value);
  // This is the address of the page the view shows, taken from WebKit and not from the message, so
  // the page has no say in it.
  const char* page = g_shell->view ? webkit_web_view_get_uri(g_shell->view) : nullptr;
  auto request = read_bridge_request(text ? text : "", g_shell->token, page ? page : "");
  g_free(text);
  if (!request) {
    // A wrong page or secret is reported as denied and other faults as an invalid argument. The
    // comparison relies on read_bridge_request returning this very text.
    const bool foreign = request.error() == kForeignSenderText;
    channel->reject({foreign ? ErrorKind::Denied : ErrorKind::InvalidArgument, request.error()});
    return TRUE;
  }
  // Must precede the calls below, which move the name out of the request.
  channel->name_command(request->command);
  // The prefix is tested before the application's handler, so a command that begins with "plugin:"
  // never reaches that handler.
  if (request->command.starts_with("plugin:")) {
    g_shell->plugins->call(PluginCall{std::move(request->command), std::move(request->args_json),
                                      g_shell->window_config().label, std::move(channel)});
    return TRUE;
  }
  if (!g_shell->config.handler) {
    channel->reject({ErrorKind::UnknownCommand, "unknown command " + request->command});
    return TRUE;
  }
  // The application's commands bypass the access table.
  g_shell->config.handler(CommandRequest{std::move(request->command), std::move(request->args_json),
                                         g_shell->handle, std::move(channel)});
  return TRUE;
}

// ---- dropped files ---------------------------------------------------------------

constexpr const char* kUriListTarget = "text/uri-list";

bool carries_files(GdkDragContext* context) {
  // Interning gives the same atom for the same name, so comparing the pointers is enough. The
  // target list belongs to the drag context and isn't freed.
  GdkAtom target = gdk_atom_intern_static_string(kUriListTarget);
  for (GList* t = gdk_drag_context_list_targets(context); t != nullptr; t = t->next) {
    if (GDK_POINTER_TO_ATOM(t->data) == target) return true;
  }
  return false;
}

// A file dropped at 3, 4 gives {"paths":["/tmp/a.txt"],"position":{"x":3,"y":4}}; enter, over and
// drop events all use this shape.
std::string drag_payload(const DragState& drag) {
  return Json{{"paths", drag.paths}, {"position", {{"x", drag.x}, {"y", drag.y}}}}.dump();
}

// The first motion asks for the file list, and on_drag_data sends drag-enter once the list
// arrives. Later motions send drag-over. FALSE for a drag without files leaves it to the web
// view's own handling.
gboolean on_drag_motion(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time, gpointer) {
  if (!carries_files(context)) return FALSE;
  auto& drag = g_shell->drag;
  // Motion after a leave means that the pointer is still over the view, so the scheduled
  // drag-leave is cancelled.
  if (drag.leave_source != 0) {
    g_source_remove(drag.leave_source);
    drag.leave_source = 0;
  }
  drag.x = x;
  drag.y = y;
  if (!drag.active) {
    drag.active = true;
    drag.paths.clear();
    gtk_drag_get_data(widget, context, gdk_atom_intern_static_string(kUriListTarget), time);
  } else {
    g_shell->deliver_event("drag-over", drag_payload(drag));
  }
  // Tells the source that a copy would be accepted here; without a status it would take the view
  // for no target.
  gdk_drag_status(context, GDK_ACTION_COPY, time);
  return TRUE;
}

void on_drag_leave(GtkWidget*, GdkDragContext* context, guint, gpointer) {
  auto& drag = g_shell->drag;
  if (!drag.active || !carries_files(context) || drag.leave_source != 0) return;
  // GTK leaves before it drops: the leave counts only when no drop follows.
  drag.leave_source = g_idle_add(
      [](gpointer) -> gboolean {
        auto& d = g_shell->drag;
        // The source is removed by its return value, so its id is forgotten first. A stale id
        // would be passed to g_source_remove by the next motion.
        d.leave_source = 0;
        if (!d.drop_pending) {
          d.active = false;
          g_shell->deliver_event("drag-leave", "null");
        }
        return G_SOURCE_REMOVE;
      },
      nullptr);
}

// Only marks the drop and asks for the data. TRUE promises the source that the drop will be
// finished, which on_drag_data does with gtk_drag_finish.
gboolean on_drag_drop(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time, gpointer) {
  if (!carries_files(context)) return FALSE;
  auto& drag = g_shell->drag;
  drag.drop_pending = true;
  drag.x = x;
  drag.y = y;
  gtk_drag_get_data(widget, context, gdk_atom_intern_static_string(kUriListTarget), time);
  return TRUE;
}

// Receives the data for both requests: the one from the first motion and the one from the drop.
// drop_pending tells them apart.
void on_drag_data(GtkWidget* widget, GdkDragContext* context, gint, gint, GtkSelectionData* data, guint, guint time,
                  gpointer) {
  if (gtk_selection_data_get_target(data) != gdk_atom_intern_static_string(kUriListTarget)) return;
  // Keeps the web view's own handler from also acting on the dropped files.
  g_signal_stop_emission_by_name(widget, "drag-data-received");
  auto& drag = g_shell->drag;
  std::vector<std::string> paths;
  if (gchar** uris = gtk_selection_data_get_uris(data)) {
    for (gchar** u = uris; *u != nullptr; ++u) {
      // Gives null for an address that isn't a local file, such as a web link, and those entries
      // are skipped. The list may therefore end up empty.
      if (gchar* path = g_filename_from_uri(*u, nullptr, nullptr)) {
        paths.emplace_back(path);
        g_free(path);
      }
    }
    g_strfreev(uris);
  }
  drag.paths = std::move(paths);
  if (drag.drop_pending) {
    g_shell->deliver_event("drag-drop", drag_payload(drag));
    // Success is TRUE and delete is FALSE: the source must keep its files.
    gtk_drag_finish(context, TRUE, FALSE, time);
    // Back to the initial state, so that the next drag starts with a new drag-enter.
    drag = DragState{};
  } else {
    g_shell->deliver_event("drag-enter", drag_payload(drag));
  }
}

// ---- the window ------------------------------------------------------------------

gboolean on_configure(GtkWidget* widget, GdkEvent*, gpointer) {
  auto* window = GTK_WINDOW(widget);
  auto& g = g_shell->geometry;
  // The size to come back to is the one of the plain window.
  GdkWindow* surface = gtk_widget_get_window(widget);
  // Before the window is realized it has no surface, and it is then treated as plain. The state is
  // asked from GDK directly and not taken from the geometry's flags, which another signal updates.
  const GdkWindowState state = surface ? gdk_window_get_state(surface) : GdkWindowState{};
  if ((state & (GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN)) == 0) {
    gtk_window_get_size(window, &g.width, &g.height);
    // Outside X11 the position isn't recorded, because Wayland doesn't tell a client where its
    // window is.
    if (GDK_IS_X11_DISPLAY(gdk_display_get_default())) {
      int x = 0, y = 0;
      gtk_window_get_position(window, &x, &y);
      g.x = x;
      g.y = y;
    }
  }
  // FALSE lets GTK's own handler go on, which the window needs for its layout.
  return FALSE;
}

// Keeps the two flags while on_configure leaves the size alone, so a window closed while maximized
// is saved with both the flag and its plain size.
gboolean on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer) {
  auto& g = g_shell->geometry;
  g.maximized = (event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
  g.fullscreen = (event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
  return FALSE;
}

gboolean on_delete(GtkWidget* widget, GdkEvent*, gpointer) {
  // Set before anything else, as it releases a thread that waits in pick_save_path.
  g_shell->closing = true;
  // These two are read here because no signal handler tracks them, and the window still exists at
  // this point. The FALSE at the end lets GTK destroy it.
  g_shell->geometry.visible = gtk_widget_get_visible(widget);
  g_shell->geometry.decorated = gtk_window_get_decorated(GTK_WINDOW(widget));
  if (auto saved = g_shell->save_state(); !saved) {
    std::fprintf(stderr, "corvane: couldn't save the window state: %s\n", saved.error().c_str());
  }
  return FALSE;
}

WebKitWebContext* make_web_context(Shell& shell) {
  WebKitWebsiteDataManager* data = nullptr;
  if (shell.data_dir) {
    // The page's storage lives in the app's own data folder (created by the
    // web view when it first writes).
    const auto base = (*shell.data_dir / "webview").string();
    const auto cache = (*shell.data_dir / "webview-cache").string();
    data = webkit_website_data_manager_new("base-data-directory", base.c_str(), "base-cache-directory",
                                           cache.c_str(), nullptr);
  } else {
    // Without a data folder the page's storage lasts only for this run.
    data = webkit_website_data_manager_new_ephemeral();
  }
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  // Must be in place before the view loads its first address, which uses this scheme. The
  // temporary string lives until the call returns.
  webkit_web_context_register_uri_scheme(context, std::string(kAppScheme).c_str(), on_app_scheme, nullptr, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  // Lets the app's pages count as a secure context, which some web features demand of an origin
  // that isn't https.
  webkit_security_manager_register_uri_scheme_as_secure(security, std::string(kAppScheme).c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, std::string(kAppScheme).c_str());
  if (shell.automation) {
    webkit_web_context_set_automation_allowed(context, TRUE);
    // The session asks for a view when the driver opens one. It gets the window's existing view,
    // which make_web_view marks as controlled by automation.
    g_signal_connect(context, "automation-started",
                     G_CALLBACK(+[](WebKitWebContext*, WebKitAutomationSession* session, gpointer) {
                       WebKitApplicationInfo* info = webkit_application_info_new();
                       webkit_application_info_set_name(info, "corvane");
                       const auto& v = g_shell->context().package.version;
                       webkit_application_info_set_version(info, v.major, v.minor, v.patch);
                       webkit_automation_session_set_application_info(session, info);
                       webkit_application_info_unref(info);
                       g_signal_connect(session, "create-web-view",
                                        G_CALLBACK(+[](WebKitAutomationSession*, gpointer) -> WebKitWebView* {
                                          return g_shell->view;
                                        }),
                                        nullptr);
                     }),
                     nullptr);
  }
  return context;
}

WebKitWebView* make_web_view(Shell& shell) {
  // The bridge (bridge_script.hpp): the channel script and the message handler
  // live in a script world of their own, the page's API in the page's world;
  // WebKit injects both into the top frame alone, of the app's own pages.
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  std::string channel(kChannelScript);
  // 7 is the length of "@TOKEN@". The secret goes in before the script object is made and stays
  // within the channel's world.
  channel.replace(channel.find("@TOKEN@"), 7, shell.token);
  const std::string world(kBridgeWorld);
  const std::string pattern = std::string(kAppOrigin) + "/*";
  // WebKit reads the list up to the null pointer. Both scripts share it, so neither is injected
  // into a page of another origin.
  const char* allow[] = {pattern.c_str(), nullptr};
  WebKitUserScript* channel_script =
      webkit_user_script_new_for_world(channel.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                       WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world.c_str(), allow, nullptr);
  webkit_user_content_manager_add_script(content, channel_script);
  webkit_user_script_unref(channel_script);
  WebKitUserScript* page_script =
      webkit_user_script_new(std::string(kBridgeScript).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
  webkit_user_content_manager_add_script(content, page_script);
  webkit_user_script_unref(page_script);
  // The name and the world must match what kChannelScript posts to, and the signal's detail below
  // repeats the name. No view exists yet, so no message can arrive before the signal is connected.
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "corvane", world.c_str());
  g_signal_connect(content, "script-message-with-reply-received::corvane", G_CALLBACK(on_bridge_message), nullptr);

  // Built with g_object_new because these three properties can be set only at construction.
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", shell.web_context,
                                            "user-content-manager", content, "is-controlled-by-automation",
                                            shell.automation ? TRUE : FALSE, nullptr));
  g_object_unref(content);
  WebKitSettings* settings = webkit_web_view_get_settings(view);
#ifdef NDEBUG
  constexpr bool kDebugBuild = false;
#else
  constexpr bool kDebugBuild = true;
#endif
  webkit_settings_set_enable_developer_extras(settings, kDebugBuild);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_allow_file_access_from_file_urls(settings, FALSE);
  webkit_settings_set_allow_universal_access_from_file_urls(settings, FALSE);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
  // Returning null refuses the new view, so the shell stays with one even if a request passes the
  // policy handler.
  g_signal_connect(view, "create", G_CALLBACK(+[](WebKitWebView*, WebKitNavigationAction*, gpointer) -> GtkWidget* {
                     return nullptr;
                   }),
                   nullptr);
  if (!kDebugBuild) {
    // TRUE suppresses the menu in release builds.
    g_signal_connect(view, "context-menu",
                     G_CALLBACK(+[](WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*,
                                    gpointer) -> gboolean { return TRUE; }),
                     nullptr);
  }
  // A close asked by the page's side (the automation session's end) closes
  // the window the ordinary way, so its state is kept.
  g_signal_connect(view, "close", G_CALLBACK(+[](WebKitWebView*, gpointer) {
                     if (g_shell->window != nullptr) gtk_window_close(g_shell->window);
                   }),
                   nullptr);
  g_signal_connect(view, "web-process-terminated",
                   G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer) {
                     std::fprintf(stderr, "corvane: the page's process ended (%d)\n", static_cast<int>(reason));
                   }),
                   nullptr);
  // When disabled, none of the four handlers is connected and drags are left to the web view.
  if (shell.window_config().drag_drop_enabled) {
    g_signal_connect(view, "drag-motion", G_CALLBACK(on_drag_motion), nullptr);
    g_signal_connect(view, "drag-leave", G_CALLBACK(on_drag_leave), nullptr);
    g_signal_connect(view, "drag-drop", G_CALLBACK(on_drag_drop), nullptr);
    g_signal_connect(view, "drag-data-received", G_CALLBACK(on_drag_data), nullptr);
  }
  return view;
}

void set_window_icon(GtkWindow* window, const WindowIcon& icon) {
  // The pixbuf uses the pixels in place, so it gets a heap copy that its destroy function deletes.
  // The rows are four bytes a pixel without padding, 128 bytes for a width of 32, so rgba must
  // hold width * 4 * height bytes.
  auto* copy = new std::vector<std::uint8_t>(icon.rgba);
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_data(
      copy->data(), GDK_COLORSPACE_RGB, TRUE, 8, icon.width, icon.height, icon.width * 4,
      [](guchar*, gpointer data) { delete static_cast<std::vector<std::uint8_t>*>(data); }, copy);
  gtk_window_set_icon(window, pixbuf);
  g_object_unref(pixbuf);
}

void on_activate(GtkApplication* app, gpointer) {
  Shell& shell = *g_shell;
  // A repeated activation brings the existing window forward and builds nothing.
  if (shell.window != nullptr) {
    gtk_window_present(shell.window);
    return;
  }
  const auto& wc = shell.window_config();
  shell.web_context = make_web_context(shell);
  shell.window = GTK_WINDOW(gtk_application_window_new(app));
  gtk_window_set_title(shell.window, wc.title.c_str());
  gtk_window_set_resizable(shell.window, wc.resizable);
  gtk_window_set_decorated(shell.window, wc.decorations);
  if (shell.context().icon) set_window_icon(shell.window, *shell.context().icon);

  // The configured values are the starting point; a saved state replaces them as a whole further
  // down.
  shell.geometry = WindowGeometry{wc.width, wc.height, std::nullopt, std::nullopt,
                                  wc.maximized, wc.fullscreen, wc.visible, wc.decorations};
  std::optional<WindowGeometry> saved;
  if (shell.config_dir) {
    auto states = load_window_states(*shell.config_dir);
    if (auto it = states.find(wc.label); it != states.end()) saved = it->second;
  }
  // Fitted before start is read, so the default size is already within the screen.
  if (saved) fit_to_screen(*saved);
  const WindowGeometry& start = saved ? *saved : shell.geometry;
  gtk_window_set_default_size(shell.window, start.width, start.height);
  if (saved) {
    shell.geometry = *saved;
    if (saved->x && saved->y && GDK_IS_X11_DISPLAY(gdk_display_get_default())) {
      gtk_window_move(shell.window, *saved->x, *saved->y);
    }
    gtk_window_set_decorated(shell.window, saved->decorated);
    if (saved->maximized) gtk_window_maximize(shell.window);
    if (saved->fullscreen) gtk_window_fullscreen(shell.window);
  }
  // Connected after the starting geometry is stored, so the handlers update that state and aren't
  // overwritten by it.
  g_signal_connect(shell.window, "configure-event", G_CALLBACK(on_configure), nullptr);
  g_signal_connect(shell.window, "window-state-event", G_CALLBACK(on_window_state), nullptr);
  g_signal_connect(shell.window, "delete-event", G_CALLBACK(on_delete), nullptr);

  shell.view = make_web_view(shell);
  gtk_container_add(GTK_CONTAINER(shell.window), GTK_WIDGET(shell.view));

  // Setup runs once, after the view exists and before the page loads, so the application is ready
  // when the page sends its first command.
  if (!shell.set_up && shell.config.setup) {
    shell.set_up = true;
    shell.config.setup(shell.handle);
  }
  const std::string url = std::string(kAppOrigin) + "/" + wc.url;
  webkit_web_view_load_uri(shell.view, url.c_str());
  gtk_widget_show_all(GTK_WIDGET(shell.window));
  gtk_widget_grab_focus(GTK_WIDGET(shell.view));
}

}  // namespace

// Runs the window until it closes and returns the main loop's status. It returns 101 without a
// context, and 1 when no display is named or it can't be opened.
int run_desktop_shell(DesktopShellConfig config, int argc, char** argv) {
  if (!config.context) {
    std::fputs("corvane: the desktop shell was started without its context\n", stderr);
    return 101;
  }
  const char* display = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  // An empty variable counts as unset.
  if ((display == nullptr || *display == 0) && (wayland == nullptr || *wayland == 0)) {
    std::fputs("corvane: no display to open the window on (neither DISPLAY nor WAYLAND_DISPLAY is set)\n", stderr);
    return 1;
  }
  // Unlike gtk_init, this reports a failure and doesn't end the process, so the message below can
  // be printed.
  if (!gtk_init_check(nullptr, nullptr)) {
    std::fputs("corvane: couldn't open the display to show the window\n", stderr);
    return 1;
  }
  auto shell = std::make_unique<Shell>();
  shell->config = std::move(config);
  for (int i = 0; i < argc; ++i) {
    shell->argv.emplace_back(argv[i]);
    // The program's own name at index 0 is never taken for the switch.
    if (i > 0 && std::strcmp(argv[i], "--automation") == 0) shell->automation = true;
  }
  // Guarantees a first argument, which is used for run_argv below and passed to execv on a
  // restart.
  if (shell->argv.empty()) shell->argv.emplace_back("corvane");
  if (auto dir = platform::app_config_dir()) {
    shell->config_dir = *dir;
  } else {
    std::fprintf(stderr, "corvane: the window state and settings are not kept: %s\n", dir.error().c_str());
  }
  if (auto dir = platform::app_local_data_dir()) shell->data_dir = *dir;
  std::shared_ptr<StorePlugin> store;
  if (shell->config_dir) store = std::make_shared<StorePlugin>(*shell->config_dir);
  shell->plugins =
      std::make_unique<PluginCommands>(shell->config.context, shell->host, store, shell->config.crash_reporting);
  // Must be set before the application runs, since on_activate and the signal handlers use it
  // without passing anything else along.
  g_shell = shell.get();

  g_set_prgname("corvane");
  // Non-unique means that each start opens its own window and doesn't activate a process already
  // running under the same identifier.
  shell->app = gtk_application_new(shell->context().config.identifier.c_str(), G_APPLICATION_NON_UNIQUE);
  g_signal_connect(shell->app, "activate", G_CALLBACK(on_activate), nullptr);
  // Only the program name is passed on, so GApplication doesn't try to parse switches such as
  // --automation.
  char* run_argv[] = {shell->argv[0].data(), nullptr};
  const int status = g_application_run(G_APPLICATION(shell->app), 1, run_argv);
  // Covers a main loop that ended without on_delete, so a thread in pick_save_path stops waiting
  // in that case too.
  shell->closing = true;
  // Background work may still answer the page or ask for dialogs: the shell
  // stays in place until the process ends.
  (void)shell.release();
  return status;
}

}  // namespace corvane::shell
