#pragma once
// The configuration the desktop shell is built from: the program's identity,
// its one window, the page's content-security policy, the updater settings,
// the default window icon, the access table and the page's files. Compiled
// into the program; nothing here is read from disk or the environment.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/gui/access_table.hpp"
#include "corvane/shell/asset_provider.hpp"
#include "corvane/shell/desktop_shell.hpp"

namespace corvane::shell {

struct MainWindowConfig {
  std::string label = "main";
  std::string url = "index.html";
  std::string title = "Corvane";
  int width = 1024;
  int height = 768;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool decorations = true;
  bool visible = true;
  bool focus = true;
  bool fullscreen = false;
  bool maximized = false;
  bool drag_drop_enabled = true;
  bool zoom_hotkeys_enabled = false;
  bool incognito = false;
};

// The updater's settings; the server origin and the public key are build-time
// settings of the maker's (empty: no update source).
struct UpdaterConfig {
  std::string endpoint;  // empty when no server origin was configured
  std::string pubkey;
  std::string install_mode = "passive";

  bool configured() const { return !endpoint.empty() && !pubkey.empty(); }
  // Why configured settings can't serve (an endpoint that isn't https, a key
  // that isn't a minisign public key); nothing when they can or when there
  // is no update source.
  std::optional<std::string> fault() const;
  // The settings as the JSON object the updater is handed.
  std::string to_json() const;
};

struct AppConfig {
  std::string product_name = "corvane";
  std::string main_binary_name = "corvane";
  std::string version;
  std::string identifier = "dev.jasko.corvane";
  MainWindowConfig window;
  // The page's policy; the shell adds each page's `script-src`.
  std::string csp;
  bool csp_completion = true;
  std::string frontend_dist = "../dist";
  std::vector<std::string> icons;
  UpdaterConfig updater;
};

struct SemanticVersion {
  unsigned major = 0;
  unsigned minor = 0;
  unsigned patch = 0;
};

struct PackageInfo {
  std::string name;
  SemanticVersion version;
  std::string description;
  std::string package_name;
};

// An RGBA image, 8 bits a channel, rows top to bottom.
struct WindowIcon {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;
};

// Where the shell reads the page's files: the embedded table's provider, or
// another table (the window tests serve one of their own).
class AssetSource {
 public:
  virtual ~AssetSource() = default;
  virtual std::optional<std::vector<std::uint8_t>> get(std::string_view key) const = 0;
  // The script-hash sources of a page: the global ones first.
  virtual std::vector<std::string> page_hashes(std::string_view page_key) const = 0;
};

// The embedded table through its `AssetProvider`, which the source owns.
std::shared_ptr<const AssetSource> provider_asset_source(AssetProvider provider);

struct ShellContext {
  AppConfig config;
  PackageInfo package;
  std::optional<WindowIcon> icon;
  const AccessTable* access = nullptr;
  std::shared_ptr<const AssetSource> assets;
};

// The configuration as compiled in (without the icon, the table and assets).
AppConfig default_app_config();

// The whole context over the given page files.
trovine::Result<std::shared_ptr<const ShellContext>, std::string> build_app_context_from(
    std::shared_ptr<const AssetSource> assets);

// Decodes a PNG into RGBA; none when it doesn't decode.
std::optional<WindowIcon> decode_png_icon(const std::uint8_t* data, std::size_t size);

}  // namespace corvane::shell
