// Until the crash-report client exists, crash reporting is never started.
#include "corvane/shell/crash_reporting.hpp"

namespace corvane::shell {

bool crash_reporting_enabled() { return false; }

}  // namespace corvane::shell
