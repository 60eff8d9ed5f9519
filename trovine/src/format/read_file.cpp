#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "trovine/replay.hpp"

namespace trovine {

namespace {

std::string os_error_text(int err) { return std::generic_category().message(err); }

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

std::string too_large(std::uint64_t size) { return "file is too large (" + std::to_string(size) + " bytes)"; }

}  // namespace

Result<std::vector<std::uint8_t>, std::string> read_file_bytes(const std::string& path) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return unexpected(os_error_text(errno));
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return unexpected(os_error_text(errno));
  if (S_ISDIR(st.st_mode)) return unexpected(os_error_text(EISDIR));
  // The size is checked before anything is read, so a huge file in the replay
  // folder cannot exhaust memory.
  std::uint64_t expected = 0;
  if (S_ISREG(st.st_mode)) {
    expected = static_cast<std::uint64_t>(st.st_size);
    if (expected > kMaxReplayFileSize) return unexpected(too_large(expected));
  }
  std::vector<std::uint8_t> bytes;
  bytes.reserve(static_cast<std::size_t>(expected));
  std::uint8_t buffer[1 << 16];
  while (true) {
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return unexpected(os_error_text(errno));
    }
    if (n == 0) break;
    // A file that grows while read, or one of unknown size, is held to the same cap.
    if (bytes.size() + static_cast<std::size_t>(n) > kMaxReplayFileSize) {
      return unexpected(too_large(bytes.size() + static_cast<std::size_t>(n)));
    }
    bytes.insert(bytes.end(), buffer, buffer + n);
  }
  return bytes;
}

Result<ParsedReplay, std::string> read_replay_header(const std::string& path) {
  auto bytes = read_file_bytes(path);
  if (!bytes) return unexpected("couldn't read file: " + bytes.error());
  auto parsed = parse_replay_bytes(ParseOptions::from_policy_word(*bytes, kHeaderOnlyPolicyWord));
  if (!parsed) return unexpected("couldn't parse replay: " + parsed.error().to_string());
  return std::move(parsed).value();
}

}  // namespace trovine
