#pragma once
// Starting crash reporting for the whole process, and the crash-report
// server instance of the program.

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "corvane/crash/crash_client.hpp"

namespace corvane::crash {

// Creates the client from `options`, starts the crash-dump parent when
// `with_dumps`, binds the client to the hub, reports exceptions that reach
// std::terminate and installs the failed-replay reporter. The handle, or
// null when the client can't send (no address built in): nothing is then
// started and crash reporting stays off.
std::shared_ptr<Client> start_crash_reporting(ClientOptions options, bool with_dumps = true);
// The same with the program's own options.
std::shared_ptr<Client> start_crash_reporting();

// The server instance: serves the parent's dump requests over
// `socket_path`, sending each dump through a client of its own. Returns the
// exit code (0: the parent went away; 1: the socket could not be served, the
// error reported and given up to 5 s to go).
int run_crash_report_server(const std::string& socket_path, ClientOptions options);

// Sends one dump file as an event with the dump attached ("event.minidump")
// and the parent's scope; true once the service accepted it.
bool send_crash_dump(Client& client, const std::filesystem::path& dump_file, const ScopeSnapshot& parent_scope,
                     std::chrono::milliseconds timeout = std::chrono::seconds(30));

}  // namespace corvane::crash
