#pragma once
// Crash reporting as the rest of the program sees it.

namespace corvane::shell {

// True exactly when crash reporting was started in this run.
bool crash_reporting_enabled();

}  // namespace corvane::shell
