/*
 * Turns the bytes of a minidump into plain structs that tests can compare, and starts, feeds and
 * awaits the child processes that produce such dumps. read_minidump walks the stream directory
 * first and then picks out the streams it knows by number, fetching values through MdReader, which
 * throws when a read would leave the buffer. On the process side, environment_with builds the
 * variables, spawn_program starts the child with its output in files, and wait_for_exit or
 * wait_for_file polls until a deadline. A test reads those files with read_text or read_file once
 * the wait has succeeded.
 */
#pragma once
// What the crash tests of both halves share: a small minidump reader written
// from the format (bounds-checked, independent of the writer), and running a
// crashing program as a child process.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

// POSIX leaves it to the program to declare this variable.
extern char** environ;

namespace crashdump_test {

struct MdThread {
  std::uint32_t tid = 0;
  std::uint64_t stack_start = 0;
  std::uint32_t stack_size = 0;
  std::uint64_t rsp = 0, rip = 0;
};
struct MdModule {
  std::uint64_t base = 0;
  std::uint32_t size = 0;
  std::string name;
  // Stays 0, with an empty build_id, when the module has no identifying record of at least 4
  // bytes.
  std::uint32_t cv_signature = 0;
  std::string build_id;  // lower-case hex
};
struct MdException {
  std::uint32_t tid = 0, code = 0, flags = 0;
  std::uint64_t address = 0, rip = 0, rsp = 0;
};
// A stream that is absent leaves its fields at their defaults, so a test should look in streams
// before it trusts a zero. If a type occurs twice, the later entry wins.
struct Minidump {
  std::uint32_t version = 0;
  std::map<std::uint32_t, std::pair<std::uint32_t, std::uint32_t>> streams;  // type -> (size, rva)
  std::uint16_t architecture = 0;
  std::uint32_t platform = 0;
  std::vector<MdThread> threads;
  std::vector<MdModule> modules;
  std::optional<MdException> exception;
  std::vector<std::pair<std::uint64_t, std::uint32_t>> memory;  // start, size
  std::string maps;
};

// Keeps a reference to the bytes, not a copy, so the vector must outlive the reader.
class MdReader {
 public:
  explicit MdReader(const std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}
  template <typename T>
  T at(std::uint64_t offset) const {
    if (offset + sizeof(T) > bytes_.size()) throw std::runtime_error("read past the end at " + std::to_string(offset));
    T v;
    // Copied and not cast, because records in the file need not be aligned for their type. The
    // bytes are taken in the machine's own order, which must be little-endian as on x86-64.
    std::memcpy(&v, bytes_.data() + offset, sizeof v);
    return v;
  }
  std::string utf16_string(std::uint32_t rva) const {
    std::uint32_t size = at<std::uint32_t>(rva);
    std::string out;
    // The length in front counts bytes, not characters: 8 means four characters. Only the low
    // seven bits of each are kept, so names outside ASCII do not survive.
    for (std::uint32_t i = 0; i < size; i += 2) out += static_cast<char>(at<std::uint16_t>(rva + 4 + i) & 0x7f);
    return out;
  }
  void check_range(std::uint64_t rva, std::uint64_t size) const {
    // Callers pass 32-bit values from the file, whose sum cannot wrap in 64 bits.
    if (rva + size > bytes_.size()) throw std::runtime_error("range past the end at " + std::to_string(rva));
  }

 private:
  const std::vector<std::uint8_t>& bytes_;
};

// Context record offsets of an x86-64 CPU context.
inline constexpr std::uint32_t kMdRsp = 0x98, kMdRip = 0xf8, kMdContextSize = 1232;

inline Minidump read_minidump(const std::vector<std::uint8_t>& bytes) {
  MdReader r(bytes);
  // The letters M, D, M, P read as one little-endian number.
  if (r.at<std::uint32_t>(0) != 0x504d444d) throw std::runtime_error("no MDMP signature");
  Minidump md;
  md.version = r.at<std::uint32_t>(4);
  std::uint32_t count = r.at<std::uint32_t>(8), dir = r.at<std::uint32_t>(12);
  for (std::uint32_t i = 0; i < count; ++i) {
    std::uint32_t type = r.at<std::uint32_t>(dir + 12 * i), size = r.at<std::uint32_t>(dir + 12 * i + 4),
                  rva = r.at<std::uint32_t>(dir + 12 * i + 8);
    // Checking the whole range here is what later allows the maps text to be copied through a raw
    // pointer.
    r.check_range(rva, size);
    md.streams[type] = {size, rva};
  }
  // loc is the place of a size and offset pair that points to the registers, not of the registers
  // themselves. Threads and the exception share this form.
  auto context = [&](std::uint64_t loc, std::uint64_t& rsp, std::uint64_t& rip) {
    if (r.at<std::uint32_t>(loc) != kMdContextSize) throw std::runtime_error("context of the wrong size");
    std::uint32_t rva = r.at<std::uint32_t>(loc + 4);
    r.check_range(rva, kMdContextSize);
    rsp = r.at<std::uint64_t>(rva + kMdRsp);
    rip = r.at<std::uint64_t>(rva + kMdRip);
  };
  if (auto s = md.streams.find(7); s != md.streams.end()) {
    md.architecture = r.at<std::uint16_t>(s->second.second);
    md.platform = r.at<std::uint32_t>(s->second.second + 20);
  }
  if (auto s = md.streams.find(3); s != md.streams.end()) {
    std::uint32_t base = s->second.second, n = r.at<std::uint32_t>(base);
    // The count comes from the file, so it is held against the stream's size before the loop.
    // Three threads need 4 + 3 * 48 = 148 bytes; the 64-bit factor keeps a huge count from
    // wrapping to a small number.
    if (4 + 48ull * n > s->second.first) throw std::runtime_error("thread list larger than its stream");
    for (std::uint32_t i = 0; i < n; ++i) {
      std::uint64_t t = base + 4 + 48ull * i;
      MdThread th;
      th.tid = r.at<std::uint32_t>(t);
      th.stack_start = r.at<std::uint64_t>(t + 24);
      th.stack_size = r.at<std::uint32_t>(t + 32);
      // The stack's bytes must lie inside the file, but only their address and size are kept.
      r.check_range(r.at<std::uint32_t>(t + 36), th.stack_size);
      context(t + 40, th.rsp, th.rip);
      md.threads.push_back(th);
    }
  }
  if (auto s = md.streams.find(4); s != md.streams.end()) {
    std::uint32_t base = s->second.second, n = r.at<std::uint32_t>(base);
    // Module records are 108 bytes with no padding, so two of them need 4 + 216 = 220 bytes.
    if (4 + 108ull * n > s->second.first) throw std::runtime_error("module list larger than its stream");
    for (std::uint32_t i = 0; i < n; ++i) {
      std::uint64_t m = base + 4 + 108ull * i;
      MdModule mod;
      mod.base = r.at<std::uint64_t>(m);
      mod.size = r.at<std::uint32_t>(m + 8);
      mod.name = r.utf16_string(r.at<std::uint32_t>(m + 20));
      std::uint32_t cv_size = r.at<std::uint32_t>(m + 76), cv = r.at<std::uint32_t>(m + 80);
      // The record is a 4-byte signature followed by the build id. One of 24 bytes thus holds a
      // 20-byte id, which becomes 40 hex digits.
      if (cv_size >= 4) {
        mod.cv_signature = r.at<std::uint32_t>(cv);
        static const char kHex[] = "0123456789abcdef";
        for (std::uint32_t k = 4; k < cv_size; ++k) {
          auto b = r.at<std::uint8_t>(cv + k);
          // High half first and always two digits, so 0x0a becomes "0a" and the text can be
          // compared with what readelf prints.
          mod.build_id += kHex[b >> 4];
          mod.build_id += kHex[b & 15];
        }
      }
      md.modules.push_back(mod);
    }
  }
  if (auto s = md.streams.find(6); s != md.streams.end()) {
    std::uint32_t e = s->second.second;
    MdException ex;
    ex.tid = r.at<std::uint32_t>(e);
    ex.code = r.at<std::uint32_t>(e + 8);
    ex.flags = r.at<std::uint32_t>(e + 12);
    ex.address = r.at<std::uint64_t>(e + 24);
    // The exception has its own copy of the registers, which lets a test compare them with those
    // of the crashing thread.
    context(e + 160, ex.rsp, ex.rip);
    md.exception = ex;
  }
  if (auto s = md.streams.find(5); s != md.streams.end()) {
    std::uint32_t base = s->second.second, n = r.at<std::uint32_t>(base);
    for (std::uint32_t i = 0; i < n; ++i) {
      // Each entry is 16 bytes: the start address, then the size, then the offset of the bytes in
      // the file.
      std::uint64_t d = base + 4 + 16ull * i;
      std::uint32_t size = r.at<std::uint32_t>(d + 8);
      r.check_range(r.at<std::uint32_t>(d + 12), size);
      md.memory.emplace_back(r.at<std::uint64_t>(d), size);
    }
  }
  if (auto s = md.streams.find(0x47670009); s != md.streams.end())
    md.maps.assign(reinterpret_cast<const char*>(bytes.data()) + s->second.second, s->second.first);
  return md;
}

inline std::vector<std::uint8_t> read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that can't be opened gives an empty vector, which read_minidump then rejects at its
  // first read.
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The environment of this process with some variables set (value) or unset
// (nullopt).
inline std::vector<std::string> environment_with(
    const std::map<std::string, std::optional<std::string>>& changes) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry(*e);
    // Drops every variable named in the changes, including those to be set again below, so that no
    // name appears twice.
    if (!changes.contains(entry.substr(0, entry.find('=')))) env.push_back(entry);
  }
  for (const auto& [k, v] : changes)
    if (v) env.push_back(k + "=" + *v);
  return env;
}

// Starts `program` with `args` and `env`; its standard output and error go
// to the given files. The pid, or -1.
inline pid_t spawn_program(const std::string& program, const std::vector<std::string>& args,
                           const std::vector<std::string>& env, const std::filesystem::path& out,
                           const std::filesystem::path& err) {
  std::vector<std::string> argv_text = {program};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv, envp;
  // The pointers lead into the strings, so they are taken only once the list is complete; adding
  // to it later could move them.
  for (auto& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);
  // posix_spawn wants pointers to writable characters, which the constant parameter cannot give.
  std::vector<std::string> env_copy = env;
  for (auto& e : env_copy) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = -1;
  // The result is an error number and errno is not the place to look. After a failure pid has no
  // defined value, hence the explicit -1 below.
  int rc = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}

// The wait status of `pid` (-1 for any child), or nothing when it has not
// ended within `timeout`; `who` gets the pid that ended.
inline std::optional<int> wait_for_exit(pid_t pid, std::chrono::milliseconds timeout, pid_t* who = nullptr) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    int status = 0;
    // A successful call reaps the child, so asking again for the same pid finds nothing. The
    // status is looked at before the clock, which makes a timeout of zero a plain check.
    pid_t r = ::waitpid(pid, &status, WNOHANG);
    if (r > 0) {
      if (who != nullptr) *who = r;
      return status;
    }
    // A negative result, such as having no such child, ends the wait at once and looks the same to
    // the caller as a timeout.
    if (r < 0 || std::chrono::steady_clock::now() > deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

inline bool wait_for_file(const std::filesystem::path& path, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // The file is looked for before the clock, so one that is already there counts even with a
  // timeout of zero.
  while (!std::filesystem::exists(path)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

}  // namespace crashdump_test
