/*
 * Reads the settings file afresh on each call, keeping no copy between calls, and writes store
 * entries as compact JSON. A read passes size, byte-order-mark, nesting and syntax checks before
 * its value is handed on; the simpler readers built on it reduce every failure to none.
 */
#include "shell/settings_file.hpp"

#include <system_error>

#include "corvane/platform/files.hpp"

namespace corvane::shell {
namespace {

// The interface's 24 settings fit in a few kilobytes; this is ample.
constexpr std::uint64_t kMaxSettingsBytes = 8u << 20;
constexpr int kMaxNesting = 128;

// True when no array or object of the text nests deeper than the limit. Only
// brackets outside strings count; a malformed text fails the parse anyway.
bool nesting_within_limit(const std::vector<std::uint8_t>& bytes) {
  int depth = 0;
  bool in_string = false;
  bool escaped = false;
  for (const std::uint8_t c : bytes) {
    if (in_string) {
      // The character after a backslash is passed over, so in "a\"[" the escaped quote doesn't end
      // the string and the bracket isn't counted.
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      // The 128th open level still passes; the 129th ends the scan.
      if (++depth > kMaxNesting) return false;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return true;
}

}  // namespace

std::optional<std::filesystem::path> settings_file_path() {
  auto folder = platform::app_config_dir();
  if (!folder) return std::nullopt;
  return *folder / "settings.json";
}

SettingsRead read_settings_file_at(const std::filesystem::path& path) {
  SettingsRead read;
  std::error_code error;
  const auto status = std::filesystem::status(path, error);
  if (status.type() == std::filesystem::file_type::not_found) return read;
  // Unusable from here until the parse succeeds, so each early return below reports it. A status
  // query that fails for a reason other than absence, such as a denied folder, goes on to the read
  // as well.
  read.status = SettingsRead::Status::Unusable;
  auto bytes = platform::read_whole_file(path, kMaxSettingsBytes);
  if (!bytes) return read;
  // The JSON reader would pass over a byte-order mark; the file format has none.
  if (bytes->size() >= 3 && (*bytes)[0] == 0xEF && (*bytes)[1] == 0xBB && (*bytes)[2] == 0xBF) return read;
  if (!nesting_within_limit(*bytes)) return read;
  // With exceptions turned off, a syntax error gives a discarded value instead of a throw.
  nlohmann::json value = nlohmann::json::parse(bytes->begin(), bytes->end(), nullptr, false);
  if (value.is_discarded()) return read;
  read.status = SettingsRead::Status::Read;
  read.value = std::move(value);
  return read;
}

std::optional<nlohmann::json> read_settings_file() {
  const auto path = settings_file_path();
  if (!path) return std::nullopt;
  SettingsRead read = read_settings_file_at(*path);
  if (read.status != SettingsRead::Status::Read) return std::nullopt;
  return std::move(read.value);
}

std::optional<std::string> read_setting_text(const std::string& key) {
  const auto settings = read_settings_file();
  if (!settings || !settings->is_object()) return std::nullopt;
  const auto found = settings->find(key);
  if (found == settings->end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

trovine::Result<std::vector<std::uint8_t>, std::string> compact_json_serializer(
    const nlohmann::json::object_t& store) {
  std::string out;
  out.reserve(128);
  out += '{';
  try {
    bool first = true;
    for (const auto& [key, value] : store) {
      if (!first) out += ',';
      first = false;
      // Dumping the key as a JSON value adds its quotes and escapes: entries a = 1 and b = [2]
      // come out as {"a":1,"b":[2]}.
      out += nlohmann::json(key).dump();
      out += ':';
      out += value.dump();
    }
  } catch (const nlohmann::json::exception& e) {
    return trovine::unexpected(std::string(e.what()));
  }
  out += '}';
  return std::vector<std::uint8_t>(out.begin(), out.end());
}

}  // namespace corvane::shell
