#pragma once
// The saved state of the app's windows (".window-state.json" in the per-user
// config folder): size, position, maximized, fullscreen, visible, decorated,
// by window label. Written atomically when the window closes, read at start.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "trovine/result.hpp"

namespace corvane::shell {

inline constexpr std::string_view kWindowStateFileName = ".window-state.json";

struct WindowGeometry {
  int width = 0;
  int height = 0;
  std::optional<int> x;  // position: only where the window system reports one
  std::optional<int> y;
  bool maximized = false;
  bool fullscreen = false;
  bool visible = true;
  bool decorated = true;
};

using WindowStates = std::map<std::string, WindowGeometry, std::less<>>;

// The smallest and largest size a saved window may have; other sizes are not
// restored.
inline constexpr int kMinWindowSide = 200;
inline constexpr int kMaxWindowSide = 16384;

std::string window_states_to_json(const WindowStates& states);
// Entries that are not objects, or whose size is missing or out of range, are
// left out; an unreadable text gives no entries.
WindowStates window_states_from_json(std::string_view text);

// The states in `folder`; none when the file is missing, unreadable or bad.
WindowStates load_window_states(const std::filesystem::path& folder);

// Writes the states to `folder` (created when missing): a new file beside the
// old one, flushed, then renamed over it, so a reader sees the old file or the
// new one and never a part.
trovine::Result<void, std::string> save_window_states(const std::filesystem::path& folder,
                                                      const WindowStates& states);

}  // namespace corvane::shell
