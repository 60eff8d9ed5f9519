#pragma once
// What the two sides of the crash-dump socket share, and the knobs the tests
// turn: the message layout, the folder rules and the server's options.
//
// The connection is a SOCK_SEQPACKET local socket, so every message arrives
// whole and messages from the ping thread and the crash handler never mix.
// Each message starts with one byte naming its kind.

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "corvane/crash/crash_dumps.hpp"
#include "crash/minidump_writer.hpp"

namespace corvane::crash {

enum class MessageKind : std::uint8_t {
  ping = 'P',
  scope = 'S',       // followed by the scope as JSON text
  dump = 'D',        // followed by a CrashRequest
  dump_file = 'F',   // followed by the file name of a dump the parent wrote itself
};

// Server to parent, answering a dump request.
inline constexpr char kAckDone = 'A';      // the dump is written (or can't be): go on
inline constexpr char kAckWriteIt = 'W';   // no ptrace here: write the dump in-process

struct CrashRequest {
  MessageKind kind = MessageKind::dump;
  std::uint8_t reserved[3] = {};
  std::int32_t pid = 0;
  std::int32_t tid = 0;
  std::int32_t signal = 0;
  std::int32_t code = 0;
  std::uint32_t reserved2 = 0;
  std::uint64_t address = 0;
  minidump::Context context = {};
};

// The largest message either side sends (a scope's JSON text included).
inline constexpr std::size_t kMaxMessage = 64 * 1024;
// The largest slice of a thread's stack kept in a dump.
inline constexpr std::size_t kStackSlice = 32 * 1024;
// Bytes below the stack pointer kept too (the x86-64 red zone and more).
inline constexpr std::size_t kBelowStackPointer = 256;
// Dumps the folder keeps at most (older ones go when a new one is written).
inline constexpr std::size_t kMaxDumpFiles = 8;
// The longest socket path a local socket address holds.
inline constexpr std::size_t kMaxSocketPath = 107;

// The per-user folder that holds the dumps until they are sent: "Crashes" in
// the application's local data folder, or in the private temp folder when
// there is no home.
std::filesystem::path dump_folder();

// Creates the dump folder when missing (0700) and opens it; refuses a folder
// that is a link, not ours, or open to others (its mode is then not touched).
// Returns the descriptor or -1.
int open_dump_folder(const std::filesystem::path& folder, bool create);
// Opens (creating) the dump folder and makes room in it for one more dump.
int prepare_dump_folder(const std::filesystem::path& folder);
// The same check without creating, async-signal-safe.
int open_private_folder(const char* folder) noexcept;

// The socket path for a new server: "temp-socket-<uuid>" in
// `runtime_dir` when that is a private folder of this user, else in a new
// private folder of `temp_dir`. Nothing when the path would be too long
// (then no folder is left behind) or no folder could be made.
std::optional<std::string> choose_socket_path(const char* runtime_dir, const char* temp_dir);

// True when `name` has the form "<uuid>.dmp".
bool is_dump_file_name(std::string_view name);

struct ServerOptions {
  std::chrono::milliseconds ping_timeout{5000};
  // How long the server waits for its parent to connect.
  std::chrono::milliseconds connect_timeout{10000};
  // Off: the server answers every dump request as if ptrace were refused.
  bool use_ptrace = true;
};

int run_crash_server(const std::string& socket_path, const DumpSink& sink, std::string& error,
                     const ServerOptions& options);

// Writes a dump of `pid` by ptrace into the dump folder; the file's path, or
// nothing with `refused` set when ptrace was not allowed.
std::optional<std::filesystem::path> write_ptrace_dump(pid_t pid, const CrashRequest& request, bool& refused);

}  // namespace corvane::crash
