/*
 * Decides whether crash reporting starts: the environment variable wins, and the settings file is
 * read only without it.
 */
#include "shell/crash_switch.hpp"

#include <cstdlib>
#include <string>

#include "corvane/text/ascii.hpp"
#include "shell/text_utf8.hpp"

namespace corvane::shell {

bool decide_crash_reporting_from(std::optional<std::string_view> variable, const SettingsRead& settings) {
  if (variable) {
    // After trimming, " OFF " means off, while "no" or "1" means on.
    const std::string_view value = trim_unicode_space(*variable);
    return !(value == "0" || text::ascii_iequals(value, "false") || text::ascii_iequals(value, "off"));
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
  // A value that isn't UTF-8 counts as absent and leaves the decision to the settings file.
  if (raw != nullptr && is_valid_utf8(raw)) variable = raw;
  // Returns before the file is touched; the rule doesn't look at its second input here.
  if (variable) return decide_crash_reporting_from(variable, SettingsRead{});
  const auto path = settings_file_path();
  return decide_crash_reporting_from(std::nullopt, path ? read_settings_file_at(*path) : SettingsRead{});
}

}  // namespace corvane::shell
