// The window process's side of the crash dumps: it starts the server
// instance, keeps the connection alive and, when it crashes, asks the server
// for a dump (or writes one itself where the server may not trace it).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>
#include <vector>

#include "crash/crash_dump_internal.hpp"

extern char** environ;

namespace corvane::crash {
namespace {

constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP};
constexpr auto kConnectWindow = std::chrono::milliseconds(3000);
constexpr auto kConnectRetry = std::chrono::milliseconds(50);
constexpr auto kPingInterval = std::chrono::milliseconds(2500);
constexpr int kAckWaitMs = 10000;
constexpr int kSendWaitMs = 100;
constexpr std::size_t kMaxModules = 1024;

// Everything the crash handler touches is set up before it is installed and
// lives in static storage: the handler allocates nothing.
struct HandlerState {
  std::atomic<int> connection{-1};
  std::atomic<int> busy{0};
  char dump_folder[4096] = {};
  minidump::SystemText system;
  CrashRequest request;
  char maps[1 << 20];
  minidump::Module modules[kMaxModules];
  std::uint8_t stack[kStackSlice];
};
HandlerState g_state;
alignas(16) std::uint8_t g_alt_stack[256 * 1024];

std::once_flag g_start_once;
bool g_started = false;

long monotonic_ms() noexcept {
  struct timespec ts;
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

void sleep_ms(long ms) noexcept {
  struct timespec ts = {ms / 1000, (ms % 1000) * 1000000};
  while (::nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

// The server's one-byte answer, or 0 when none came in time.
char wait_for_answer(int fd, int timeout_ms) noexcept {
  const long deadline = monotonic_ms() + timeout_ms;
  for (;;) {
    long left = deadline - monotonic_ms();
    if (left <= 0) return 0;
    struct pollfd p = {fd, POLLIN, 0};
    int r = ::poll(&p, 1, static_cast<int>(left));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return 0;
    char answer = 0;
    ssize_t n = ::recv(fd, &answer, 1, 0);
    if (n < 0 && errno == EINTR) continue;
    return n == 1 ? answer : 0;
  }
}

// Sends one whole message, waiting at most `timeout_ms` for room: a server
// that stopped reading never holds up the caller for long.
bool send_message(int fd, const void* data, std::size_t size, int timeout_ms) noexcept {
  const long deadline = monotonic_ms() + timeout_ms;
  for (;;) {
    ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n == static_cast<ssize_t>(size)) return true;
    if (n >= 0 || (errno != EINTR && errno != EAGAIN)) return false;
    long left = deadline - monotonic_ms();
    if (left <= 0) return false;
    struct pollfd p = {fd, POLLOUT, 0};
    ::poll(&p, 1, static_cast<int>(left));
  }
}

// The crashing thread alone, written from inside the crashing process: its
// context, a slice of its stack and the mapped images. Puts the file name
// ("<uuid>.dmp") in `name` (41 bytes).
bool write_in_process_dump(const CrashRequest& req, char (&name)[41]) noexcept {
  HandlerState& s = g_state;
  int folder = open_private_folder(s.dump_folder);
  if (folder < 0) return false;
  char uuid[37];
  bool ok = minidump::random_uuid(uuid);
  if (ok) {
    std::memcpy(name, uuid, 36);
    std::memcpy(name + 36, ".dmp", 5);
  }
  int fd = ok ? ::openat(folder, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600) : -1;
  if (fd >= 0) {
    std::size_t maps_size = minidump::read_small_file("/proc/self/maps", s.maps, sizeof s.maps);
    const pid_t self = ::getpid();
    std::uint32_t module_count = minidump::collect_modules(self, s.maps, maps_size, s.modules, kMaxModules);
    std::uint64_t sp = minidump::context_stack_pointer(req.context);
    std::uint64_t start = sp > kBelowStackPointer ? sp - kBelowStackPointer : 0;
    minidump::MapsEntry mapping;
    std::size_t want = sizeof s.stack;
    if (minidump::find_mapping(s.maps, maps_size, sp, mapping)) {
      if (start < mapping.start) start = mapping.start;
      if (mapping.end - start < want) want = static_cast<std::size_t>(mapping.end - start);
    }
    minidump::Thread thread;
    thread.tid = static_cast<std::uint32_t>(req.tid);
    thread.context = &req.context;
    thread.stack_start = start;
    thread.stack = s.stack;
    thread.stack_size = static_cast<std::uint32_t>(minidump::read_memory(self, start, s.stack, want));
    minidump::Dump dump;
    dump.threads = &thread;
    dump.thread_count = 1;
    dump.modules = s.modules;
    dump.module_count = module_count;
    dump.exception = {static_cast<std::uint32_t>(req.tid), static_cast<std::uint32_t>(req.signal), req.code,
                      req.address, &req.context};
    dump.maps = s.maps;
    dump.maps_size = static_cast<std::uint32_t>(maps_size);
    dump.system = &s.system;
    ok = minidump::write_minidump(fd, dump);
    ::close(fd);
    if (!ok) ::unlinkat(folder, name, 0);
  } else {
    ok = false;
  }
  ::close(folder);
  return ok;
}

void on_crash(int signal, siginfo_t* info, void* ucontext) {
  const int saved_errno = errno;
  HandlerState& s = g_state;
  if (s.busy.exchange(1) != 0) {
    // Another thread crashed first: give its dump the time it needs.
    sleep_ms(kAckWaitMs + 1000);
  } else {
    int fd = s.connection.load();
    if (fd >= 0) {
      CrashRequest& req = s.request;
      req.kind = MessageKind::dump;
      req.pid = ::getpid();
      req.tid = static_cast<std::int32_t>(::syscall(SYS_gettid));
      req.signal = signal;
      req.code = info != nullptr ? info->si_code : 0;
      req.address = info != nullptr ? reinterpret_cast<std::uint64_t>(info->si_addr) : 0;
      minidump::context_from_ucontext(ucontext, req.context);
      if (send_message(fd, &req, sizeof req, kAckWaitMs) && wait_for_answer(fd, kAckWaitMs) == kAckWriteIt) {
        char message[1 + 41];
        message[0] = static_cast<char>(MessageKind::dump_file);
        char name[41];
        if (write_in_process_dump(req, name)) {
          std::memcpy(message + 1, name, 40);
          if (send_message(fd, message, 41, kAckWaitMs)) wait_for_answer(fd, kAckWaitMs);
        }
      }
    }
  }
  // Back to the default and again: a fault re-raises itself when the
  // instruction runs once more; a sent signal is sent anew.
  struct sigaction dfl;
  std::memset(&dfl, 0, sizeof dfl);
  dfl.sa_handler = SIG_DFL;
  ::sigaction(signal, &dfl, nullptr);
  if (info == nullptr || info->si_code <= 0 || signal == SIGABRT || signal == SIGTRAP)
    ::syscall(SYS_tgkill, ::getpid(), ::syscall(SYS_gettid), signal);
  errno = saved_errno;
}

void install_crash_handler() {
  stack_t ss;
  std::memset(&ss, 0, sizeof ss);
  ss.ss_sp = g_alt_stack;
  ss.ss_size = sizeof g_alt_stack;
  ::sigaltstack(&ss, nullptr);
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_sigaction = on_crash;
  sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&sa.sa_mask);
  for (int sig : kCrashSignals) ::sigaction(sig, &sa, nullptr);
}

// Removes the private socket folder the server would have removed.
void remove_socket(const std::string& path) {
  ::unlink(path.c_str());
  std::filesystem::path folder = std::filesystem::path(path).parent_path();
  if (folder.filename().string().starts_with("corvane-crash-")) ::rmdir(folder.c_str());
}

pid_t spawn_server(const std::string& socket_path) {
  // Built by appending: g++ 12 misreads `string + literal` here as a write
  // past the string (-Warray-bounds) once the code is inlined.
  std::string prefix(kCrashServerMarker);
  prefix += '=';
  std::string marker = prefix;
  marker.append("path:").append(socket_path);
  std::vector<char*> env;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e)
    if (std::strncmp(*e, prefix.c_str(), prefix.size()) != 0) env.push_back(*e);
  env.push_back(marker.data());
  env.push_back(nullptr);
  std::string name = program_invocation_name != nullptr ? program_invocation_name : "corvane";
  char* argv[] = {name.data(), nullptr};

  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  for (int sig : kCrashSignals) sigaddset(&defaults, sig);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t pid = -1;
  int rc = ::posix_spawn(&pid, "/proc/self/exe", nullptr, &attr, argv, env.data());
  posix_spawnattr_destroy(&attr);
  return rc == 0 ? pid : -1;
}

int connect_within_window(const std::string& socket_path, pid_t child) {
  sockaddr_un addr;
  std::memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, socket_path.data(), socket_path.size());
  const auto deadline = std::chrono::steady_clock::now() + kConnectWindow;
  for (;;) {
    int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) return fd;
    ::close(fd);
    int status = 0;
    if (::waitpid(child, &status, WNOHANG) == child) return -1;  // the server is gone
    if (std::chrono::steady_clock::now() + kConnectRetry > deadline) return -1;
    std::this_thread::sleep_for(kConnectRetry);
  }
}

void ping_loop(int fd, pid_t child) {
  const char ping = static_cast<char>(MessageKind::ping);
  for (;;) {
    std::this_thread::sleep_for(kPingInterval);
    int status = 0;
    // A full buffer only skips this ping; a closed connection ends them.
    bool closed = !send_message(fd, &ping, 1, kSendWaitMs) && errno != EAGAIN;
    if (closed || ::waitpid(child, &status, WNOHANG) == child) {
      // The server has gone: a crash from now on goes without a dump.
      g_state.connection.store(-1);
      return;
    }
  }
}

bool start_once() {
  std::optional<std::string> socket_path = choose_socket_path(std::getenv("XDG_RUNTIME_DIR"), std::getenv("TMPDIR"));
  if (!socket_path) return false;
  const std::string folder = dump_folder().string();
  if (folder.size() >= sizeof g_state.dump_folder) {
    remove_socket(*socket_path);
    return false;
  }
  pid_t child = spawn_server(*socket_path);
  if (child < 0) {
    remove_socket(*socket_path);
    return false;
  }
  // Lets the server trace this process where the system asks for consent.
  ::prctl(PR_SET_PTRACER, static_cast<unsigned long>(child), 0, 0, 0);
  int fd = connect_within_window(*socket_path, child);
  if (fd < 0) {
    ::kill(child, SIGTERM);
    ::waitpid(child, nullptr, 0);
    remove_socket(*socket_path);
    return false;
  }
  std::memcpy(g_state.dump_folder, folder.c_str(), folder.size() + 1);
  minidump::describe_system(g_state.system);
  g_state.connection.store(fd);
  install_crash_handler();
  std::thread(ping_loop, fd, child).detach();
  return true;
}

}  // namespace

std::optional<std::string> crash_server_socket_from_environment() {
  const char* value = std::getenv(std::string(kCrashServerMarker).c_str());
  if (value == nullptr) return std::nullopt;
  std::string_view text(value);
  if (!text.starts_with("path:")) return std::nullopt;
  text.remove_prefix(5);
  if (text.empty() || text.front() != '/' || text.size() > kMaxSocketPath) return std::nullopt;
  return std::string(text);
}

bool start_crash_dump_parent() {
  std::call_once(g_start_once, [] { g_started = start_once(); });
  return g_started;
}

void send_scope_change(const ScopeSnapshot& scope) {
  int fd = g_state.connection.load();
  if (fd < 0) return;
  nlohmann::json body = {{"tags", scope.tags}, {"extra", scope.extra}};
  std::string message(1, static_cast<char>(MessageKind::scope));
  message += body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  if (message.size() <= kMaxMessage) send_message(fd, message.data(), message.size(), kSendWaitMs);
}

}  // namespace corvane::crash
