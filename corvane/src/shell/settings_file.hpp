#pragma once
// The settings file as the native side reads it before the interface runs,
// and the compact serializer of the store plugin.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "trovine/result.hpp"

namespace corvane::shell {

// "settings.json" in the per-user config folder.
std::optional<std::filesystem::path> settings_file_path();

// One read of the settings file, telling a missing file from one that is
// there but can't be used (unreadable, not JSON, a byte-order mark, trailing
// content, nesting deeper than 128 levels).
struct SettingsRead {
  enum class Status { Missing, Unusable, Read };
  Status status = Status::Missing;
  nlohmann::json value;  // when Read: any JSON value, not only an object
};
SettingsRead read_settings_file_at(const std::filesystem::path& path);

// The value of the settings file; none when it is missing or can't be used.
std::optional<nlohmann::json> read_settings_file();

// A top-level text setting: the value when the file holds an object whose
// `key` is a JSON string (an empty one included).
std::optional<std::string> read_setting_text(const std::string& key);

// A store's entries as compact JSON: "{" key ":" value joined by "," "}",
// no white space anywhere, nested objects with their keys in ascending byte
// order. The error is the JSON writer's (a text that isn't UTF-8).
trovine::Result<std::vector<std::uint8_t>, std::string> compact_json_serializer(
    const nlohmann::json::object_t& store);

}  // namespace corvane::shell
