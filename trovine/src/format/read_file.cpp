#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include <cerrno>
#include <system_error>
#include <utility>

#include "model/huge_pages.hpp"
#include "trovine/file_buffer.hpp"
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

// The checks made before anything is read: the size a regular file announces
// (0 for any other kind), so that a huge file in the replay folder cannot
// exhaust memory.
Result<std::uint64_t, std::string> checked_size(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return unexpected(os_error_text(errno));
  if (S_ISDIR(st.st_mode)) return unexpected(os_error_text(EISDIR));
  if (!S_ISREG(st.st_mode)) return std::uint64_t{0};
  const auto expected = static_cast<std::uint64_t>(st.st_size);
  if (expected > kMaxReplayFileSize) return unexpected(too_large(expected));
  return expected;
}

// Reads what is left of the file onto the end of `bytes`.
Result<void, std::string> read_rest(int fd, std::vector<std::uint8_t>& bytes) {
  std::uint8_t buffer[1 << 16];
  while (true) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return unexpected(os_error_text(errno));
    }
    if (n == 0) return {};
    // A file that grows while read, or one of unknown size, is held to the same cap.
    if (bytes.size() + static_cast<std::size_t>(n) > kMaxReplayFileSize) {
      return unexpected(too_large(bytes.size() + static_cast<std::size_t>(n)));
    }
    bytes.insert(bytes.end(), buffer, buffer + n);
  }
}

// Reads up to `size` bytes into `out`; the count read (less at the end of
// the file), or the error text.
Result<std::size_t, std::string> read_into(int fd, std::uint8_t* out, std::size_t size) {
  std::size_t got = 0;
  while (got < size) {
    const ssize_t n = ::read(fd, out + got, size - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      return unexpected(os_error_text(errno));
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return got;
}

// Below this size a file's few 4 KiB pages cost less than zeroing a huge page,
// and reading it costs less than setting up a mapping.
constexpr std::uint64_t kMinMappedFile = std::uint64_t{256} << 10;

// The file's first `size` bytes mapped read-only from the page cache, every
// page entered at once; null where the file cannot be mapped. The kernel then
// neither zeroes fresh pages for the bytes nor copies them: reading a 2.6 MB
// replay into a block of its own took 0.5 to 0.8 ms of a run, its mapping 0.15.
const std::uint8_t* map_file(int fd, std::size_t size) noexcept {
#if defined(__linux__)
  void* p = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
  return p == MAP_FAILED ? nullptr : static_cast<const std::uint8_t*>(p);
#else
  (void)fd;
  (void)size;
  return nullptr;
#endif
}

void unmap_file(const std::uint8_t* p, std::size_t size) noexcept {
#if defined(__linux__)
  ::munmap(const_cast<std::uint8_t*>(p), size);
#else
  (void)p;
  (void)size;
#endif
}

// The size a regular file has now, or -1.
std::int64_t current_size(int fd) noexcept {
  struct stat st {};
  return ::fstat(fd, &st) == 0 ? static_cast<std::int64_t>(st.st_size) : -1;
}

}  // namespace

Result<std::vector<std::uint8_t>, std::string> read_file_bytes(const std::string& path) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return unexpected(os_error_text(errno));
  const auto expected = checked_size(fd.get());
  if (!expected) return unexpected(expected.error());
  std::vector<std::uint8_t> bytes;
  bytes.reserve(static_cast<std::size_t>(*expected));
  if (auto read = read_rest(fd.get(), bytes); !read) return unexpected(read.error());
  return bytes;
}

FileBuffer::FileBuffer(FileBuffer&& other) noexcept
    : file_(std::exchange(other.file_, nullptr)),
      block_(std::exchange(other.block_, nullptr)),
      block_size_(std::exchange(other.block_size_, 0)),
      size_(std::exchange(other.size_, 0)),
      heap_(std::move(other.heap_)) {}

FileBuffer& FileBuffer::operator=(FileBuffer&& other) noexcept {
  if (this != &other) {
    FileBuffer old(std::move(*this));
    file_ = std::exchange(other.file_, nullptr);
    block_ = std::exchange(other.block_, nullptr);
    block_size_ = std::exchange(other.block_size_, 0);
    size_ = std::exchange(other.size_, 0);
    heap_ = std::move(other.heap_);
  }
  return *this;
}

FileBuffer::~FileBuffer() {
  if (file_) unmap_file(file_, size_);
  if (block_) huge_pages::unmap(block_, block_size_);
}

std::span<const std::uint8_t> FileBuffer::bytes() const noexcept {
  if (file_) return {file_, size_};
  if (block_) return {reinterpret_cast<const std::uint8_t*>(block_), size_};
  return heap_;
}

Result<FileBuffer, std::string> read_file_buffer(const std::string& path) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return unexpected(os_error_text(errno));
  const auto expected = checked_size(fd.get());
  if (!expected) return unexpected(expected.error());
  FileBuffer out;
  if (*expected >= kMinMappedFile) {
    const auto size = static_cast<std::size_t>(*expected);
    if (const std::uint8_t* file = map_file(fd.get(), size)) {
      // Mapped at the size announced; a file that has changed size since is
      // read as below, which takes what is there when it is read.
      if (current_size(fd.get()) == static_cast<std::int64_t>(size)) {
        out.file_ = file;
        out.size_ = size;
        return out;
      }
      unmap_file(file, size);
    }
  }
  if (*expected >= kMinMappedFile && huge_pages::available()) {
    const auto size = static_cast<std::size_t>(*expected);
    const std::size_t block = (size + huge_pages::kPageSize - 1) / huge_pages::kPageSize * huge_pages::kPageSize;
    out.block_ = huge_pages::map(block);
    if (out.block_) out.block_size_ = block;
  }
  if (!out.block_) {
    out.heap_.reserve(static_cast<std::size_t>(*expected));
    if (auto read = read_rest(fd.get(), out.heap_); !read) return unexpected(read.error());
    return out;
  }
  auto* data = reinterpret_cast<std::uint8_t*>(out.block_);
  const auto got = read_into(fd.get(), data, static_cast<std::size_t>(*expected));
  if (!got) return unexpected(got.error());
  out.size_ = *got;
  if (out.size_ < *expected) return out;  // the file shrank while read: what was there
  // A file that grew while read: the rest goes with the rest through the heap
  // reader, and the block is given back.
  std::uint8_t next = 0;
  const auto more = read_into(fd.get(), &next, 1);
  if (!more) return unexpected(more.error());
  if (*more == 0) return out;
  if (out.size_ + 1 > kMaxReplayFileSize) return unexpected(too_large(out.size_ + 1));
  FileBuffer grown;
  grown.heap_.reserve(out.size_ + 1);
  grown.heap_.assign(data, data + out.size_);
  grown.heap_.push_back(next);
  if (auto read = read_rest(fd.get(), grown.heap_); !read) return unexpected(read.error());
  return grown;
}

Result<ParsedReplay, std::string> read_replay_header(const std::string& path) {
  auto bytes = read_file_bytes(path);
  if (!bytes) return unexpected("couldn't read file: " + bytes.error());
  auto parsed = parse_replay_bytes(ParseOptions::from_policy_word(*bytes, kHeaderOnlyPolicyWord));
  if (!parsed) return unexpected("couldn't parse replay: " + parsed.error().to_string());
  return std::move(parsed).value();
}

}  // namespace trovine
