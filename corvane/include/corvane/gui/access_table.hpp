#pragma once
// Which plugin commands the page may call: the permitted commands of the
// plugins' default permission sets granted to the window "main", and the
// opener's URL scope. The application's own commands are never looked up.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::shell {

struct CommandGrant {
  bool local = true;                          // the app's own pages only
  std::vector<std::string> window_patterns;   // globs over the window label
  std::vector<std::string> webview_patterns;  // none granted
  std::optional<std::string> scope_id;        // none granted
};

struct PermittedCommand {
  std::string name;  // "plugin:<plugin>|<command>"
  std::vector<CommandGrant> grants;
};

struct PluginScope {
  std::string plugin;
  std::vector<std::string> allow_urls;  // globs, "*" any text
  std::vector<std::string> deny_urls;
};

class AccessTable {
 public:
  // Permitted commands, ascending by name.
  const std::vector<PermittedCommand>& allowed() const { return allowed_; }
  // Commands the plugins know that the grant leaves out (refused).
  const std::vector<std::string>& known_refused() const { return known_refused_; }
  const std::vector<PluginScope>& plugin_scopes() const { return scopes_; }

  // None when the command may run from the window with this label; else the
  // refusal text. Only names beginning with "plugin:" are checked: the
  // application's commands always pass.
  std::optional<std::string> refusal(std::string_view command, std::string_view window_label,
                                     bool local_page = true) const;

  // Whether the plugin's scope admits the URL (deny first, then allow).
  bool scope_allows(std::string_view plugin, std::string_view url) const;

  static const AccessTable& compiled();

 private:
  AccessTable();
  std::vector<PermittedCommand> allowed_;
  std::vector<std::string> known_refused_;
  std::vector<PluginScope> scopes_;
};

// The refusal text for a command the table doesn't allow.
std::string acl_refusal_text(std::string_view command);

// "*" matches any run of characters, "?" one; everything else itself.
bool glob_matches(std::string_view pattern, std::string_view text);

}  // namespace corvane::shell
