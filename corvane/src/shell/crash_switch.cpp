#include "shell/crash_switch.hpp"

#include <cstdlib>
#include <string>

#include "shell/text_utf8.hpp"

namespace corvane::shell {
namespace {

bool equals_ascii_nocase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (x != b[i]) return false;
  }
  return true;
}

}  // namespace

bool decide_crash_reporting_from(std::optional<std::string_view> variable, const SettingsRead& settings) {
  if (variable) {
    const std::string_view value = trim_unicode_space(*variable);
    return !(value == "0" || equals_ascii_nocase(value, "false") || equals_ascii_nocase(value, "off"));
  }
  switch (settings.status) {
    case SettingsRead::Status::Missing:
      return true;
    case SettingsRead::Status::Unusable:
      return false;
    case SettingsRead::Status::Read:
      break;
  }
  if (!settings.value.is_object()) return true;
  const auto found = settings.value.find("crashReporting");
  if (found == settings.value.end() || !found->is_boolean()) return true;
  return found->get<bool>();
}

bool decide_crash_reporting() {
  std::optional<std::string_view> variable;
  const char* raw = std::getenv("CORVANE_CRASH_REPORTING");
  if (raw != nullptr && is_valid_utf8(raw)) variable = raw;
  if (variable) return decide_crash_reporting_from(variable, SettingsRead{});
  const auto path = settings_file_path();
  return decide_crash_reporting_from(std::nullopt, path ? read_settings_file_at(*path) : SettingsRead{});
}

}  // namespace corvane::shell
