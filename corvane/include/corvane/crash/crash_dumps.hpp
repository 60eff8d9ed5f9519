#pragma once
// Crash dumps of the window process, written by a second instance of the
// program's own executable (the crash-report server) that the window process
// starts with a marker variable in its environment.
//
// The parent side spawns the server, connects to it and installs the crash
// handler; the server side serves the socket, writes each dump and hands it to
// a sink that sends it to the crash service.

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace corvane::crash {

// The environment variable that marks the server instance; its value is
// "path:" followed by the socket path.
inline constexpr std::string_view kCrashServerMarker = "CORVANE_CRASH_SERVER";

// The parts of the parent's scope that a dump's event carries.
struct ScopeSnapshot {
  std::map<std::string, std::string> tags;
  std::map<std::string, std::string> extra;
  friend bool operator==(const ScopeSnapshot&, const ScopeSnapshot&) = default;
};

// Sends one dump with the parent's scope; true once the crash service took it
// (the server then deletes the file). Called on the server's thread.
using DumpSink =
    std::function<bool(const std::filesystem::path& dump_file, const ScopeSnapshot& parent_scope)>;

// The socket path from the marker variable, when this process is the server
// instance; nothing when the marker is absent or malformed.
std::optional<std::string> crash_server_socket_from_environment();

// Parent side, once per process on the main thread: start the server
// instance, connect, start the ping and install the crash handler. False when
// the program goes on without crash dumps (no message is written).
bool start_crash_dump_parent();

// Parent side: passes the current scope to the server; nothing happens
// without a connected server.
void send_scope_change(const ScopeSnapshot& scope);

// Server side: serves the parent over `socket_path` until it goes away.
// Returns the process exit code: 0 when the parent disconnected or stopped
// pinging, 1 when the socket could not be served (`error` then says why).
int run_crash_server(const std::string& socket_path, const DumpSink& sink, std::string& error);

}  // namespace corvane::crash
