// A dump of the whole parent, read by ptrace: every thread's registers and
// a slice of its stack, the mapped images and the maps text.
#include <dirent.h>
#include <elf.h>
#include <fcntl.h>
#include <sys/ptrace.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "crash/crash_dump_internal.hpp"

namespace corvane::crash {
namespace {

// Seizes and interrupts the threads of another process and copies their registers. Once each
// thread has been tried, it reads the stacks, the maps text and the module list while the stopped
// threads can't change them. The Seized scope in write_ptrace_dump bounds that pause, because its
// destructor detaches before any file is created. The rest works on copies: the dump structure
// points into the local vectors, which write_minidump turns into a new uuid-named file.
constexpr std::size_t kMaxThreads = 512;
constexpr std::size_t kMaxTracedModules = 2048;
constexpr std::size_t kMaxMapsBytes = 4 << 20;
// Applies to each thread separately, since wait_stopped starts its own deadline on every call.
constexpr auto kStopWait = std::chrono::milliseconds(2000);

struct TracedThread {
  pid_t tid = 0;
  minidump::Context context = {};
  std::vector<std::uint8_t> stack;
  std::uint64_t stack_start = 0;
};

// A folder that can't be opened gives an empty list, which write_ptrace_dump ends up reporting as
// a refusal.
std::vector<pid_t> thread_ids(pid_t pid) {
  std::vector<pid_t> tids;
  std::string folder = "/proc/" + std::to_string(pid) + "/task";
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return tids;
  while (dirent* entry = ::readdir(dir)) {
    char* end = nullptr;
    long tid = std::strtol(entry->d_name, &end, 10);
    // The entries "." and ".." parse as 0 and are skipped, and the check on end rejects names with
    // trailing text.
    if (tid > 0 && end != nullptr && *end == '\0' && tids.size() < kMaxThreads) tids.push_back(static_cast<pid_t>(tid));
  }
  ::closedir(dir);
  return tids;
}

// Waits until a seized thread has stopped for the interrupt.
bool wait_stopped(pid_t tid) {
  const auto deadline = std::chrono::steady_clock::now() + kStopWait;
  for (;;) {
    int status = 0;
    // __WALL covers threads made by clone as well as ordinary children. WNOHANG returns 0 while
    // the thread still runs, so the loop can check its deadline.
    pid_t r = ::waitpid(tid, &status, __WALL | WNOHANG);
    // A thread that exited also reports a status here; it counts as not stopped and is left out of
    // the dump.
    if (r == tid) return WIFSTOPPED(status);
    if (r < 0 && errno != EINTR) return false;
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

bool read_registers(pid_t tid, minidump::Context& out) {
  user_regs_struct gp;
  struct iovec gp_io = {&gp, sizeof gp};
  if (::ptrace(PTRACE_GETREGSET, tid, reinterpret_cast<void*>(NT_PRSTATUS), &gp_io) != 0) return false;
  user_fpregs_struct fp;
  struct iovec fp_io = {&fp, sizeof fp};
  // The kernel sets iov_len to the bytes it filled in, so a shorter set counts as no
  // floating-point state. The general registers alone still make a usable context.
  bool has_fp = ::ptrace(PTRACE_GETREGSET, tid, reinterpret_cast<void*>(NT_PRFPREG), &fp_io) == 0 &&
                fp_io.iov_len == sizeof fp;
  minidump::context_from_registers(gp, has_fp ? &fp : nullptr, out);
  return true;
}

void read_stack(pid_t pid, const std::string& maps, TracedThread& t) {
  std::uint64_t sp = minidump::context_stack_pointer(t.context);
  std::uint64_t start = sp > kBelowStackPointer ? sp - kBelowStackPointer : 0;
  std::size_t want = kStackSlice;
  minidump::MapsEntry mapping;
  // Without a mapping around the stack pointer the slice stays empty, but the thread keeps its
  // place in the dump with its registers.
  if (!minidump::find_mapping(maps.data(), maps.size(), sp, mapping)) return;
  // Keeps the slice inside one mapping. If start is 4096 bytes below mapping.end and kStackSlice
  // is larger, want drops to 4096.
  if (start < mapping.start) start = mapping.start;
  if (mapping.end - start < want) want = static_cast<std::size_t>(mapping.end - start);
  t.stack.resize(want);
  // The second resize cuts the buffer to the bytes really read, so a short read leaves no zero
  // padding that looks like stack data.
  t.stack.resize(minidump::read_memory(pid, start, t.stack.data(), want));
  t.stack_start = start;
}

// Detaches every seized thread when it goes out of scope.
struct Seized {
  std::vector<pid_t> tids;
  ~Seized() {
    for (pid_t tid : tids) ::ptrace(PTRACE_DETACH, tid, nullptr, nullptr);
  }
};

}  // namespace

std::optional<std::filesystem::path> write_ptrace_dump(pid_t pid, const CrashRequest& request, bool& refused) {
  refused = false;
  std::vector<TracedThread> threads;
  std::string maps(kMaxMapsBytes, '\0');
  std::vector<minidump::Module> modules(kMaxTracedModules);
  std::uint32_t module_count = 0;
  {
    Seized seized;
    for (pid_t tid : thread_ids(pid)) {
      if (::ptrace(PTRACE_SEIZE, tid, nullptr, nullptr) != 0) {
        // Only a denial on the first seized thread counts as refusal. Once one thread is held, a
        // later failure just skips that thread.
        if (errno == EPERM && seized.tids.empty()) {
          refused = true;
          return std::nullopt;
        }
        continue;  // gone meanwhile
      }
      // Recorded before the interrupt, so that the destructor also covers a thread that is skipped
      // further down.
      seized.tids.push_back(tid);
      TracedThread t;
      t.tid = tid;
      if (::ptrace(PTRACE_INTERRUPT, tid, nullptr, nullptr) != 0 || !wait_stopped(tid)) continue;
      if (tid == request.tid) {
        // Its registers now are the crash handler's; the request holds the
        // ones of the fault.
        std::memcpy(t.context, request.context, sizeof t.context);
      } else if (!read_registers(tid, t.context)) {
        continue;
      }
      threads.push_back(std::move(t));
    }
    if (threads.empty()) {
      // Refused stays false if threads were seized but none gave registers; the caller then gets
      // no dump and no request to fall back.
      refused = seized.tids.empty();
      return std::nullopt;
    }
    // Shrinks the buffer to the text read. This must come before read_stack and collect_modules,
    // which take maps.size() as the length of valid text.
    maps.resize(minidump::read_small_file(("/proc/" + std::to_string(pid) + "/maps").c_str(), maps.data(),
                                          maps.size()));
    for (TracedThread& t : threads) read_stack(pid, maps, t);
    module_count = minidump::collect_modules(pid, maps.data(), maps.size(), modules.data(),
                                             static_cast<std::uint32_t>(modules.size()));
  }
  // The crashing thread first.
  std::stable_partition(threads.begin(), threads.end(), [&](const TracedThread& t) { return t.tid == request.tid; });

  // The records point into threads, so that vector must not be reordered or resized until
  // write_minidump has returned.
  std::vector<minidump::Thread> records;
  for (const TracedThread& t : threads)
    records.push_back({static_cast<std::uint32_t>(t.tid), &t.context, t.stack_start, t.stack.data(),
                       static_cast<std::uint32_t>(t.stack.size())});
  minidump::SystemText system;
  minidump::describe_system(system);
  minidump::Dump dump;
  dump.threads = records.data();
  dump.thread_count = static_cast<std::uint32_t>(records.size());
  dump.modules = modules.data();
  dump.module_count = module_count;
  dump.exception = {static_cast<std::uint32_t>(request.tid), static_cast<std::uint32_t>(request.signal), request.code,
                    request.address, &request.context};
  dump.maps = maps.data();
  dump.maps_size = static_cast<std::uint32_t>(maps.size());
  dump.system = &system;

  std::filesystem::path folder_path = dump_folder();
  int folder = prepare_dump_folder(folder_path);
  if (folder < 0) return std::nullopt;
  char uuid[37];
  std::optional<std::filesystem::path> written;
  if (minidump::random_uuid(uuid)) {
    std::string name = std::string(uuid) + ".dmp";
    // O_EXCL makes the open fail on an existing name instead of overwriting it, and the name is
    // resolved against the folder already opened.
    int fd = ::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
      bool ok = minidump::write_minidump(fd, dump);
      // close comes first in the expression so that it runs even after a failed write; its own
      // error also makes the dump count as failed.
      ok = ::close(fd) == 0 && ok;
      if (ok) written = folder_path / name;
      else ::unlinkat(folder, name.c_str(), 0);
    }
  }
  ::close(folder);
  return written;
}

}  // namespace corvane::crash
