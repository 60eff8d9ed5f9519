#pragma once
// Writing minidumps of an x86-64 Linux process: the header and stream
// directory, SystemInfo, ThreadList (one CPU context and a stack slice a
// thread), ModuleList (each mapped ELF with a CodeView record carrying its
// build id), Exception, MemoryList and the Linux maps text.
//
// Everything here is async-signal-safe (system calls and arithmetic, no
// allocation, no locks), so the crash handler's in-process fallback uses the
// same code as the crash server.

#include <sys/types.h>
#include <sys/user.h>

#include <cstddef>
#include <cstdint>

namespace corvane::crash::minidump {

// The size of one x86-64 CPU context record.
inline constexpr std::size_t kContextSize = 1232;
// Longest build id kept for a module (GNU build ids are 20 bytes).
inline constexpr std::size_t kMaxBuildId = 64;

using Context = std::uint8_t[kContextSize];

// The context record from the kernel's register sets (`fp` may be null).
void context_from_registers(const user_regs_struct& gp, const user_fpregs_struct* fp, Context& out) noexcept;
// The context record from a signal handler's third argument.
void context_from_ucontext(const void* ucontext, Context& out) noexcept;
std::uint64_t context_stack_pointer(const Context& context) noexcept;
std::uint64_t context_instruction_pointer(const Context& context) noexcept;

struct Thread {
  std::uint32_t tid = 0;
  const Context* context = nullptr;
  std::uint64_t stack_start = 0;
  const std::uint8_t* stack = nullptr;
  std::uint32_t stack_size = 0;
};

struct Module {
  std::uint64_t base = 0;
  std::uint64_t size = 0;
  const char* path = nullptr;  // not NUL-terminated
  std::uint32_t path_size = 0;
  std::uint8_t build_id[kMaxBuildId] = {};
  std::uint32_t build_id_size = 0;
};

struct Exception {
  std::uint32_t tid = 0;
  std::uint32_t signal = 0;
  std::int32_t code = 0;  // the signal's si_code
  std::uint64_t address = 0;
  const Context* context = nullptr;
};

// The operating system and processor, taken once (uname, processor count).
struct SystemText {
  char os[320] = {};  // "Linux <release> <version> <machine>"
  std::uint32_t os_size = 0;
  std::uint32_t major = 0, minor = 0, build = 0;
  std::uint32_t cpu_count = 0;
};
void describe_system(SystemText& out) noexcept;

struct Dump {
  const Thread* threads = nullptr;
  std::uint32_t thread_count = 0;
  const Module* modules = nullptr;
  std::uint32_t module_count = 0;
  Exception exception;
  const char* maps = nullptr;  // /proc/<pid>/maps text
  std::uint32_t maps_size = 0;
  const SystemText* system = nullptr;
};

// Writes the whole dump to `fd` from its current position; false when a write
// failed or the dump would not fit the format's 32-bit offsets.
bool write_minidump(int fd, const Dump& dump) noexcept;

// One line of /proc/<pid>/maps. `path` points into the line (empty for
// anonymous mappings).
struct MapsEntry {
  std::uint64_t start = 0, end = 0, offset = 0;
  bool readable = false;
  const char* path = nullptr;
  std::uint32_t path_size = 0;
};
bool parse_maps_line(const char* line, std::size_t size, MapsEntry& out) noexcept;
// The entry whose range holds `address`, searched in the maps text.
bool find_mapping(const char* maps, std::size_t maps_size, std::uint64_t address, MapsEntry& out) noexcept;

// Fills `out` with the ELF images mapped in `pid` (their paths point into
// `maps`), reading each build id from the process's memory. Returns the count.
std::uint32_t collect_modules(pid_t pid, const char* maps, std::size_t maps_size, Module* out,
                              std::uint32_t capacity) noexcept;

// Copies memory of `pid` page by page; returns how many bytes from `address`
// on could be read before the first unreadable page.
std::size_t read_memory(pid_t pid, std::uint64_t address, void* out, std::size_t size) noexcept;

// Reads a whole small file (procfs) into `out`; returns the bytes read, the
// text cut at `capacity`.
std::size_t read_small_file(const char* path, char* out, std::size_t capacity) noexcept;

// A random version-4 UUID as 36 characters plus a NUL; false when the system
// had no random bytes.
bool random_uuid(char (&out)[37]) noexcept;

}  // namespace corvane::crash::minidump
