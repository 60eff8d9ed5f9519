// A stand-in for the program in the crash-dump tests. Like start-up, it
// checks the server marker before anything else and then serves, with a sink
// that copies each dump into $CRASHDUMP_HELPER_OUT. Otherwise it is the
// parent, doing what its first argument says:
//   idle    prints "children=N" without starting the parent side
//   start   starts the parent side, prints "started=B children=N"
//   crash   starts the parent side, sends a scope, runs two idle threads and
//           writes through a null pointer in crashdump_helper_fault
// Options for the server, from the environment: CRASHDUMP_HELPER_NO_PTRACE
// (answer every request as if ptrace were refused), CRASHDUMP_HELPER_PING_MS.
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

#include "corvane/crash/crash_dumps.hpp"
#include "crash/crash_dump_internal.hpp"

namespace {

// The write faults on purpose; the undefined-behaviour checker would stop it
// before the signal.
extern "C" __attribute__((noinline, no_sanitize("undefined"))) void crashdump_helper_fault(volatile int* target) {
  *target = 42;
}

int child_count() {
  int count = 0;
  std::error_code ec;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ec)) {
    std::ifstream in(task.path() / "children");
    long pid;
    while (in >> pid) ++count;
  }
  return count;
}

int serve(const std::string& socket) {
  const char* out = std::getenv("CRASHDUMP_HELPER_OUT");
  corvane::crash::ServerOptions options;
  options.use_ptrace = std::getenv("CRASHDUMP_HELPER_NO_PTRACE") == nullptr;
  if (const char* ms = std::getenv("CRASHDUMP_HELPER_PING_MS")) options.ping_timeout = std::chrono::milliseconds(std::atol(ms));
  auto sink = [out](const std::filesystem::path& file, const corvane::crash::ScopeSnapshot& scope) {
    if (out == nullptr) return false;
    std::filesystem::path dir(out);
    struct stat st;
    if (::stat(file.c_str(), &st) != 0) return false;
    {
      std::ofstream note(dir / "sink.txt");
      note << "mode=" << std::oct << (st.st_mode & 0777) << std::dec << "\n";
      note << "folder=" << file.parent_path().string() << "\n";
      for (const auto& [k, v] : scope.tags) note << "tag:" << k << "=" << v << "\n";
    }
    std::error_code ec;
    std::filesystem::copy_file(file, dir / "dump.part", ec);
    if (ec) return false;
    std::filesystem::rename(dir / "dump.part", dir / "dump.dmp", ec);
    return !ec;
  };
  std::string error;
  int rc = corvane::crash::run_crash_server(socket, sink, error, options);
  if (rc != 0) std::fprintf(stderr, "%s\n", error.c_str());
  return rc;
}

int crash() {
  if (!corvane::crash::start_crash_dump_parent()) return 3;
  corvane::crash::send_scope_change({{{"replay", "kickoff.replay"}}, {}});
  static std::mutex m;
  static std::condition_variable cv;
  std::thread a([] {
    std::unique_lock lock(m);
    cv.wait(lock, [] { return false; });
  });
  std::thread b([] { std::this_thread::sleep_for(std::chrono::hours(1)); });
  a.detach();
  b.detach();
  const char* out = std::getenv("CRASHDUMP_HELPER_OUT");
  if (out != nullptr) {
    std::ofstream info(std::filesystem::path(out) / "info.txt");
    info << reinterpret_cast<std::uintptr_t>(&crashdump_helper_fault) << " " << ::syscall(SYS_gettid) << "\n";
  }
  // The scope message reaches the server before the crash's request.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  struct rlimit no_core = {0, 0};
  ::setrlimit(RLIMIT_CORE, &no_core);
  volatile int* nowhere = nullptr;
  crashdump_helper_fault(nowhere);
  return 4;
}

}  // namespace

int main(int argc, char** argv) {
  if (auto socket = corvane::crash::crash_server_socket_from_environment()) return serve(*socket);
  std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "idle") {
    std::printf("children=%d\n", child_count());
    return 0;
  }
  if (mode == "start") {
    bool started = corvane::crash::start_crash_dump_parent();
    std::printf("started=%d children=%d\n", started ? 1 : 0, child_count());
    return 0;
  }
  if (mode == "crash") return crash();
  return 2;
}
