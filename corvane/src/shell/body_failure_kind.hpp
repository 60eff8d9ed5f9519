#pragma once
// The kind of a failure of the replay-library and metrics command bodies,
// which report their failures as texts built from fixed templates: read from
// the template's fixed part. A text of no known template is Io when it says
// "couldn't ...", else Internal.

#include <string_view>

#include "corvane/shell/command_error.hpp"

namespace corvane::shell {

ErrorKind body_failure_kind(std::string_view text) noexcept;

}  // namespace corvane::shell
