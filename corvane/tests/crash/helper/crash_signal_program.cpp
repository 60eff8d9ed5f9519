// The program of the end-to-end crash test. Like start-up, it checks the
// server marker before anything else and then serves; otherwise it starts
// crash reporting with dumps, sets a scope tag and writes through a null
// pointer in crash_signal_program_fault.
//
// From the environment (both instances): CRASH_SIGNAL_DSN, the fake
// endpoint's address, and CRASH_SIGNAL_CA, the certificate it trusts. The
// parent writes "<server pid> <fault function> <thread id>" into the file
// named by CRASH_SIGNAL_INFO before it crashes. Exit codes: 3 crash
// reporting did not start, 4 the dump server is not connected.
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "corvane/crash/crash_dumps.hpp"
#include "corvane/crash/crash_start.hpp"

namespace {

// The write faults on purpose; the undefined-behaviour checker would stop it
// before the signal.
extern "C" __attribute__((noinline, no_sanitize("undefined"))) void crash_signal_program_fault(volatile int* target) {
  *target = 7;
}

corvane::crash::ClientOptions endpoint_options() {
  corvane::crash::ClientOptions options = corvane::crash::default_client_options();
  const char* dsn = std::getenv("CRASH_SIGNAL_DSN");
  const char* ca = std::getenv("CRASH_SIGNAL_CA");
  options.dsn = dsn != nullptr ? dsn : "";
  options.test_ca_file = ca != nullptr ? ca : "";
  return options;
}

[[noreturn]] void exit_with(int code) {
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(code);
}

// The one child of this process: the dump server.
long server_pid() {
  long pid = 0;
  std::error_code ec;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ec)) {
    std::ifstream in(task.path() / "children");
    if (in >> pid) break;
  }
  return pid;
}

}  // namespace

int main() {
  if (auto socket = corvane::crash::crash_server_socket_from_environment()) {
    exit_with(corvane::crash::run_crash_report_server(*socket, endpoint_options()));
  }
  auto client = corvane::crash::start_crash_reporting(endpoint_options(), true);
  if (!client) exit_with(3);
  // Started once: this answers whether that start connected to the server.
  if (!corvane::crash::start_crash_dump_parent()) exit_with(4);
  // Passed to the server on the connection the crash's request follows.
  client->set_tag("replay", "kickoff.replay");
  if (const char* info = std::getenv("CRASH_SIGNAL_INFO")) {
    std::ofstream out(info);
    out << server_pid() << " " << reinterpret_cast<std::uintptr_t>(&crash_signal_program_fault) << " "
        << ::syscall(SYS_gettid) << "\n";
  }
  struct rlimit no_core = {0, 0};
  ::setrlimit(RLIMIT_CORE, &no_core);
  volatile int* nowhere = nullptr;
  crash_signal_program_fault(nowhere);
  return 5;
}
