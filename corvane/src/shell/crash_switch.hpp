#pragma once
// Whether crash reporting is to be started in this run: decided once at
// start from the environment variable CORVANE_CRASH_REPORTING or, when it is
// absent, from the settings file.

#include <optional>
#include <string_view>

#include "shell/settings_file.hpp"

namespace corvane::shell {

// The rule over its two inputs: `variable` is the variable's value when it
// is set and valid UTF-8. When present it decides alone: trimmed of Unicode
// white space, "0", "false" or "off" (ASCII case ignored) is off, anything
// else on. Otherwise the settings decide: a boolean top-level `crashReporting`
// is the switch; a missing file, another top level, a missing key or a
// non-boolean means on; a file that is there but can't be used means off
// (consent fails closed).
bool decide_crash_reporting_from(std::optional<std::string_view> variable, const SettingsRead& settings);

// The start-up step over the process environment and the settings file.
bool decide_crash_reporting();

}  // namespace corvane::shell
