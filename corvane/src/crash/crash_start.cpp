// Crash reporting for the whole process: the client bound to the hub, the
// crash-dump parent, exceptions that reach std::terminate, the failed-replay
// reporter, and the crash-report server instance.
#include "corvane/crash/crash_start.hpp"

#include <atomic>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <system_error>

#include "corvane/jobs/replay_failure_report.hpp"
#include "corvane/shell/crash_reporting.hpp"

namespace corvane::crash {
namespace {

// A dump larger than this is not sent (a dump of this process is far smaller).
constexpr std::uintmax_t kMaxDumpBytes = 64u << 20;
constexpr auto kTerminateFlush = std::chrono::seconds(2);
constexpr auto kServerErrorFlush = std::chrono::seconds(5);

// Serves as the terminate handler of both the main program and the report server. The exchange
// lets one caller capture and flush; a later entry, such as a second thread terminating, goes
// straight to abort. The flush is needed because abort does not wait for queued envelopes.
[[noreturn]] void report_then_abort() {
  static std::atomic<bool> reported{false};
  if (!reported.exchange(true)) {
    capture_current_exception("terminate");
    if (auto client = bound_client()) client->flush(kTerminateFlush);
  }
  std::abort();
}

// Drops the failure when no client is bound; otherwise its parts are moved into the event, so
// failure is spent afterwards.
void send_replay_failure(ReplayFailureEvent failure) {
  auto client = bound_client();
  if (!client) return;
  Event event;
  event.level = "error";
  event.logger = "replay-parse";
  event.message = std::move(failure.message);
  event.fingerprint = std::move(failure.fingerprint);
  event.tags = std::move(failure.tags);
  event.extra["error"] = std::move(failure.error);
  client->capture_event(std::move(event));
}

// Never deleted, so the installed pointer stays valid while static objects are destroyed at exit.
ReplayFailureReporter& crash_replay_failure_reporter() {
  static auto* reporter = new CountingReplayFailureReporter(&shell::crash_reporting_enabled, &send_replay_failure);
  return *reporter;
}

}  // namespace

std::shared_ptr<Client> start_crash_reporting(ClientOptions options, bool with_dumps) {
  if (with_dumps) options.on_scope_change = [](const ScopeSnapshot& scope) { send_scope_change(scope); };
  auto client = Client::create(std::move(options));
  // With a disabled client the caller gets null and nothing is bound, no dump parent is started,
  // and no terminate handler or reporter is installed.
  if (!client->enabled()) return nullptr;
  if (with_dumps) start_crash_dump_parent();  // without a server the client goes on without dumps
  bind_client(client);
  std::set_terminate(report_then_abort);
  install_replay_failure_reporter(&crash_replay_failure_reporter());
  return client;
}

std::shared_ptr<Client> start_crash_reporting() { return start_crash_reporting(default_client_options()); }

// Returns false without using client if the file cannot be sized, opened or read in full, or is
// over the limit; otherwise passes on the answer of deliver_event. Tags and extra come from
// parent_scope, so the report describes the crashed process and not the one sending it.
bool send_crash_dump(Client& client, const std::filesystem::path& dump_file, const ScopeSnapshot& parent_scope,
                     std::chrono::milliseconds timeout) {
  std::error_code error;
  const auto size = std::filesystem::file_size(dump_file, error);
  if (error || size > kMaxDumpBytes) return false;
  std::ifstream in(dump_file, std::ios::binary);
  if (!in) return false;
  std::string bytes(static_cast<std::size_t>(size), '\0');
  // A file that has shrunk since its size was taken fails here, so a cut-off dump is not sent.
  if (!in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()))) return false;

  Event event;
  event.level = "fatal";
  event.message = "the program crashed";
  event.tags = parent_scope.tags;
  event.extra = parent_scope.extra;
  // The dump holds the crashed process's stacks; the server's own is noise.
  event.attach_stack = false;
  event.attachments.push_back({dump_file.filename().string(), "event.minidump", std::move(bytes)});
  return client.deliver_event(std::move(event), timeout);
}

int run_crash_report_server(const std::string& socket_path, ClientOptions options) {
  options.on_scope_change = nullptr;
  auto client = Client::create(std::move(options));
  bind_client(client);
  std::set_terminate(report_then_abort);
  const DumpSink sink = [client](const std::filesystem::path& dump_file, const ScopeSnapshot& scope) {
    return send_crash_dump(*client, dump_file, scope);
  };
  std::string error;
  const int code = run_crash_server(socket_path, sink, error);
  if (code == 0) return 0;
  capture_message("the crash-report server could not run: " + error);
  // Waits up to five seconds for the message before the error code is returned.
  client->flush(kServerErrorFlush);
  return 1;
}

}  // namespace corvane::crash

namespace corvane::shell {

// Also the gate handed to the replay reporter; false while no client is bound.
// crash_reporting_off.cpp defines the same function, so a program links one of the two.
bool crash_reporting_enabled() {
  auto client = crash::bound_client();
  return client != nullptr && client->enabled();
}

}  // namespace corvane::shell
