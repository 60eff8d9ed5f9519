// Builds without crash dumps: no server instance is ever started.
#include "corvane/crash/crash_dumps.hpp"

namespace corvane::crash {

std::optional<std::string> crash_server_socket_from_environment() { return std::nullopt; }

bool start_crash_dump_parent() { return false; }

void send_scope_change(const ScopeSnapshot&) {}

int run_crash_server(const std::string&, const DumpSink&, std::string& error) {
  error = "crash dumps are not part of this build";
  return 1;
}

}  // namespace corvane::crash
