// The window-state file: JSON by window label, replaced by rename.
#include "corvane/gui/window_state.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "corvane/platform/files.hpp"

namespace corvane::shell {
namespace {

// At 1 << 20 this is 1,048,576 bytes, the limit load_window_states hands to the file reader.
constexpr std::uint64_t kMaxStateFileBytes = 1 << 20;

// Both bounds are inclusive. A missing member, a string or a float such as 800.0 gives nullopt,
// just as an out-of-range value does. The range is checked in 64 bits before the cast, so
// 4294967297 is refused instead of wrapping to 1.
std::optional<int> int_member(const nlohmann::json& object, const char* name, int low, int high) {
  auto it = object.find(name);
  if (it == object.end() || !it->is_number_integer()) return std::nullopt;
  auto value = it->get<std::int64_t>();
  if (value < low || value > high) return std::nullopt;
  return static_cast<int>(value);
}

bool bool_member(const nlohmann::json& object, const char* name, bool fallback) {
  auto it = object.find(name);
  return (it != object.end() && it->is_boolean()) ? it->get<bool>() : fallback;
}

}  // namespace

std::string window_states_to_json(const WindowStates& states) {
  nlohmann::json root = nlohmann::json::object();
  for (const auto& [label, g] : states) {
    nlohmann::json entry{{"width", g.width},         {"height", g.height},   {"maximized", g.maximized},
                         {"fullscreen", g.fullscreen}, {"visible", g.visible}, {"decorated", g.decorated}};
    // The position is written as a pair or left out, matching the reader, which ignores a lone
    // coordinate.
    if (g.x && g.y) {
      entry["x"] = *g.x;
      entry["y"] = *g.y;
    }
    root[label] = std::move(entry);
  }
  return root.dump(2);
}

WindowStates window_states_from_json(std::string_view text) {
  WindowStates states;
  // With exceptions turned off, malformed text gives a discarded value, which isn't an object, so
  // damaged JSON and a top-level array both end in an empty map.
  auto root = nlohmann::json::parse(text, nullptr, false);
  if (!root.is_object()) return states;
  constexpr int kPositionLimit = 1 << 20;
  for (const auto& [label, entry] : root.items()) {
    if (!entry.is_object()) continue;
    auto width = int_member(entry, "width", kMinWindowSide, kMaxWindowSide);
    auto height = int_member(entry, "height", kMinWindowSide, kMaxWindowSide);
    // Without a usable size the whole entry is dropped, while the other labels still load.
    if (!width || !height) continue;
    WindowGeometry g;
    g.width = *width;
    g.height = *height;
    auto x = int_member(entry, "x", -kPositionLimit, kPositionLimit);
    auto y = int_member(entry, "y", -kPositionLimit, kPositionLimit);
    if (x && y) {
      g.x = x;
      g.y = y;
    }
    g.maximized = bool_member(entry, "maximized", false);
    g.fullscreen = bool_member(entry, "fullscreen", false);
    // Visible and decorated fall back to true, so an entry lacking them still gives a window that
    // shows and has its frame.
    g.visible = bool_member(entry, "visible", true);
    g.decorated = bool_member(entry, "decorated", true);
    states.emplace(label, g);
  }
  return states;
}

WindowStates load_window_states(const std::filesystem::path& folder) {
  auto bytes = platform::read_whole_file(folder / kWindowStateFileName, kMaxStateFileBytes);
  // A failed read counts as having no saved state; the caller can't tell the two apart.
  if (!bytes) return {};
  return window_states_from_json(
      std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
}

trovine::Result<void, std::string> save_window_states(const std::filesystem::path& folder,
                                                      const WindowStates& states) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return trovine::unexpected("couldn't create " + folder.string() + ": " + ec.message());
  const std::string text = window_states_to_json(states);
  const auto target = folder / kWindowStateFileName;
  // The temporary sits beside the target so that the rename stays within one file system, and the
  // process id keeps two processes from sharing a name.
  auto temporary = folder / (std::string(kWindowStateFileName) + ".new-" + std::to_string(::getpid()));
  auto written = platform::write_new_file_durably(
      temporary, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  if (!written) return trovine::unexpected("couldn't write " + temporary.string() + ": " + written.error());
  if (std::rename(temporary.c_str(), target.c_str()) != 0) {
    // Saved first because the removal below may overwrite errno.
    const int error = errno;
    std::filesystem::remove(temporary, ec);
    return trovine::unexpected("couldn't replace " + target.string() + ": " + platform::errno_text(error));
  }
  // The rename has already happened here, so an error from this step is returned although the new
  // file is in place.
  return platform::sync_folder(folder);
}

}  // namespace corvane::shell
