#pragma once
// The one entry through which the interface reaches the native side: the 15
// application commands, four answered at once on the calling thread, eleven
// run in the background; and `auto_save_supported`, answered at once, which
// tells the interface whether to offer auto-save.

#include <optional>
#include <string_view>
#include <vector>

#include "corvane/shell/command_request.hpp"

namespace corvane::shell {

// The command a request name stands for (byte for byte); none when the name
// is not one of the commands.
enum class Command {
  ParseReplay, ListReplays, ImportReplay, DeleteReplay, ReplayFolder, SetAutoSave, CachedMetrics,
  SaveJsonFile, ComputeMetrics, SetReplayFolder, CachedMetricsIds, MetricsCacheInfo, DumpReplayHeader,
  ClearMetricsCache, CrashReportingEnabled, AutoSaveSupported,
};
std::optional<Command> match_command(std::string_view name) noexcept;

// Every command name, in the order the names are matched.
std::vector<std::string_view> command_names();

// Handles one request: true when the name is a command (the request is then
// answered, at once or later), false otherwise (the request is released
// unanswered and the shell answers with its not-found error).
bool dispatch_command(CommandRequest request);

}  // namespace corvane::shell
