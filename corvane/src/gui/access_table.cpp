// The access table: the commands of the plugins' default permission sets,
// granted to the window "main" for the app's own pages, and the opener's URL
// scope. Kept as data; `refusal` consults it for every plugin command.
#include "corvane/gui/access_table.hpp"

#include <algorithm>
#include <array>

namespace corvane::shell {
namespace {

// One row of the tables below, with bare command names; full_name joins each with its plugin when
// the access table is built. The lists refer to string literals, so the views stay valid for the
// whole run.
struct PluginCommands {
  std::string_view plugin;
  std::initializer_list<std::string_view> commands;
};

// The granted default sets, resolved: every command they allow, by plugin.
const std::array<PluginCommands, 16> kGranted{{
    {"app",
     {"bundle_type", "identifier", "name", "register_listener", "remove_listener", "shell_version",
      "supports_multiple_windows", "version"}},
    {"dialog", {"message", "open", "save"}},
    {"event", {"emit", "emit_to", "listen", "unlisten"}},
    {"image", {"from_bytes", "from_path", "new", "rgba", "size"}},
    {"menu",
     {"append", "create_default", "get", "insert", "is_checked", "is_enabled", "items", "new", "popup",
      "prepend", "remove", "remove_at", "set_accelerator", "set_as_app_menu", "set_as_help_menu_for_nsapp",
      "set_as_window_menu", "set_as_windows_menu_for_nsapp", "set_checked", "set_enabled", "set_icon",
      "set_text", "text"}},
    {"opener", {"open_url", "reveal_item_in_dir"}},
    {"path",
     {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve", "resolve_directory"}},
    {"process", {"exit", "restart"}},
    {"resources", {"close"}},
    {"sentry", {"breadcrumb", "envelope"}},
    {"store",
     {"clear", "delete", "entries", "get", "get_store", "has", "keys", "length", "load", "reload", "reset",
      "save", "set", "values"}},
    {"tray",
     {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_icon_with_as_template",
      "set_menu", "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip",
      "set_visible"}},
    {"updater", {"check", "download", "download_and_install", "install"}},
    {"webview", {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"}},
    {"window",
     {"activity_name", "available_monitors", "current_monitor", "cursor_position", "get_all_windows",
      "inner_position", "inner_size", "internal_toggle_maximize", "is_always_on_top", "is_closable",
      "is_decorated", "is_enabled", "is_focused", "is_fullscreen", "is_maximizable", "is_maximized",
      "is_minimizable", "is_minimized", "is_resizable", "is_visible", "monitor_from_point", "outer_position",
      "outer_size", "primary_monitor", "scale_factor", "scene_identifier", "theme", "title"}},
    {"window-state", {"filename", "restore_state", "save_window_state"}},
}};

// Commands the manifests know but the grant leaves out; refused like any
// unknown name, listed so the tests can hold them to it.
const std::array<PluginCommands, 4> kLeftOut{{
    {"app",
     {"app_hide", "app_show", "default_window_icon", "exit", "fetch_data_store_identifiers",
      "remove_data_store", "set_app_theme", "set_dock_visibility"}},
    {"window",
     {"create", "close", "destroy", "show", "hide", "center", "maximize", "minimize", "unmaximize",
      "unminimize", "toggle_maximize", "start_dragging", "request_user_attention", "set_title", "set_size",
      "set_theme", "set_position", "set_fullscreen", "set_decorations", "set_always_on_top", "set_icon",
      "set_min_size", "set_max_size", "set_resizable", "set_focus"}},
    {"webview",
     {"create_webview", "create_webview_window", "webview_close", "webview_show", "webview_hide",
      "webview_print", "reparent", "clear_all_browsing_data", "set_webview_size", "set_webview_position",
      "set_webview_focus", "set_webview_zoom"}},
    {"opener", {"open_path"}},
}};

// Builds the form in which commands arrive: "opener" and "open_url" give "plugin:opener|open_url".
// Lookup compares whole names, so any change here must match what callers send.
std::string full_name(std::string_view plugin, std::string_view command) {
  std::string name = "plugin:";
  name.append(plugin).append("|").append(command);
  return name;
}

}  // namespace

// The same text serves a name left out on purpose, an unknown name and a granted one called from
// the wrong window or page, so the caller can't tell these apart.
std::string acl_refusal_text(std::string_view command) {
  std::string text = "Command ";
  text.append(command).append(" not allowed by ACL");
  return text;
}

// The whole text must match, and case counts. For "a*c" on "abcc" the star first takes "b", the
// "c" then matches too early with one character left, and the backtrack lets the star take "bc" so
// that the last "c" ends both.
bool glob_matches(std::string_view pattern, std::string_view text) {
  // Iterative matcher with one backtrack point for the last "*".
  std::size_t p = 0, t = 0, star = std::string_view::npos, mark = 0;
  while (t < text.size()) {
    // A "*" in the pattern is kept out of this literal comparison, so it acts as a wildcard even
    // where the text has a "*" too.
    if (p < pattern.size() && (pattern[p] == '?' || (pattern[p] != '*' && pattern[p] == text[t]))) {
      ++p;
      ++t;
    } else if (p < pattern.size() && pattern[p] == '*') {
      // Starts with the star matching nothing. A later star overwrites the earlier one, which is
      // enough: whatever the earlier star could still give up, the later one can take.
      star = p++;
      mark = t;
    } else if (star != std::string_view::npos) {
      // Retries from just behind the star with one more character given to it. `mark` grows each
      // time, so the loop ends.
      p = star + 1;
      t = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // The text is used up here; stars left over match nothing, while any other leftover means the
  // text was too short.
  return p == pattern.size();
}

// Turns the two tables into full names and sets the one URL scope. The granted list is sorted
// before anyone can query it, which the binary search in refusal needs.
AccessTable::AccessTable() {
  for (const auto& plugin : kGranted) {
    for (auto command : plugin.commands) {
      // Each granted command gets one grant, for local pages in a window labelled exactly "main",
      // as the pattern has no wildcard.
      allowed_.push_back({full_name(plugin.plugin, command), {CommandGrant{true, {"main"}, {}, std::nullopt}}});
    }
  }
  // The table's own order isn't enough: "-" sorts before "|", so the "plugin:window-state|" names
  // come before the "plugin:window|" names, though their row is later.
  std::sort(allowed_.begin(), allowed_.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
  for (const auto& plugin : kLeftOut) {
    // Kept apart from the granted list; refusal doesn't read it, so adding a name here changes no
    // decision.
    for (auto command : plugin.commands) known_refused_.push_back(full_name(plugin.plugin, command));
  }
  // Other schemes match none of these patterns and so are refused by scope_allows. The deny list
  // is empty.
  scopes_.push_back({"opener", {"mailto:*", "tel:*", "http://*", "https://*"}, {}});
}

// Built at the first call, once even when threads race, and constant from then on. Callers may
// keep its address, as the shell context does.
const AccessTable& AccessTable::compiled() {
  static const AccessTable table;
  return table;
}

// An empty result means that this table has no objection; otherwise the result is the text to
// answer with.
std::optional<std::string> AccessTable::refusal(std::string_view command, std::string_view window_label,
                                                bool local_page) const {
  // A name without the prefix isn't a plugin command, and this table doesn't judge it.
  if (!command.starts_with("plugin:")) return std::nullopt;
  auto it = std::lower_bound(allowed_.begin(), allowed_.end(), command,
                             [](const PermittedCommand& entry, std::string_view name) { return entry.name < name; });
  // lower_bound gives the first name not less than the command, which may be a different one, so
  // equality has to be tested.
  if (it != allowed_.end() && it->name == command) {
    for (const auto& grant : it->grants) {
      // The two flags must be equal: a grant for local pages doesn't serve a remote page, nor the
      // other way round.
      if (grant.local != local_page) continue;
      for (const auto& pattern : grant.window_patterns) {
        if (glob_matches(pattern, window_label)) return std::nullopt;
      }
    }
  }
  return acl_refusal_text(command);
}

// Within a scope the deny patterns are tried first, so a URL matching both lists is refused.
// Scopes are read in order and the first match decides.
bool AccessTable::scope_allows(std::string_view plugin, std::string_view url) const {
  for (const auto& scope : scopes_) {
    if (scope.plugin != plugin) continue;
    for (const auto& deny : scope.deny_urls) {
      if (glob_matches(deny, url)) return false;
    }
    for (const auto& allow : scope.allow_urls) {
      if (glob_matches(allow, url)) return true;
    }
  }
  // A plugin without a scope, or a URL that no pattern matches, ends here: what isn't listed is
  // refused.
  return false;
}

}  // namespace corvane::shell
