#include "corvane/cache/metrics_cache.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sodium.h>
#include <unistd.h>
#include <zstd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <istream>
#include <mutex>
#include <streambuf>
#include <vector>

#include <nlohmann/json.hpp>

#include "corvane/platform/error_line.hpp"
#include "corvane/platform/files.hpp"
#include "corvane/payload/json_text.hpp"
#include "lumen_tally/collector/collect_stats.hpp"
#include "trovine/text_encoding.hpp"

namespace corvane {
namespace {

using Json = nlohmann::json;

// Decompresses a zstd stream read from a descriptor from where it stands, for
// the JSON reader to pull characters from. The stream must begin with a frame
// that carries its content checksum, which the library then verifies at the
// frame's end. Any fault (read error, damaged data, a checksum that doesn't
// match, data that ends inside a frame, more than `limit` bytes in or out)
// ends the stream and leaves failed() set; the reader then sees a premature
// end.
class ZstdReadBuffer : public std::streambuf {
 public:
  ZstdReadBuffer(int fd, std::uint64_t limit)
      : fd_(fd), limit_(limit), dctx_(ZSTD_createDCtx()), in_(ZSTD_DStreamInSize()), out_(ZSTD_DStreamOutSize()) {
    if (dctx_ == nullptr) failed_ = true;
  }
  ZstdReadBuffer(const ZstdReadBuffer&) = delete;
  ZstdReadBuffer& operator=(const ZstdReadBuffer&) = delete;
  ~ZstdReadBuffer() override { ZSTD_freeDCtx(dctx_); }

  bool failed() const { return failed_; }
  // True once the whole input was consumed and its last frame was complete.
  bool ended_cleanly() const { return ended_ && !failed_; }

 protected:
  int_type underflow() override {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    if (failed_ || ended_) return traits_type::eof();
    for (;;) {
      if (input_.pos == input_.size && !input_end_ && !fill_input()) return fail();
      const bool no_input = input_.pos == input_.size && input_end_;
      if (no_input && last_hint_ == 0) {
        ended_ = true;  // the last frame was complete and nothing follows
        return traits_type::eof();
      }
      ZSTD_outBuffer output{out_.data(), out_.size(), 0};
      const std::size_t hint = ZSTD_decompressStream(dctx_, &output, &input_);
      if (ZSTD_isError(hint)) return fail();
      last_hint_ = hint;
      if (output.pos > 0) {
        produced_ += output.pos;
        if (produced_ > limit_) return fail();
        setg(out_.data(), out_.data(), out_.data() + output.pos);
        return traits_type::to_int_type(*gptr());
      }
      if (no_input) return fail();  // input ended inside a frame
    }
  }

 private:
  bool fill_input() {
    for (;;) {
      const ssize_t n = ::read(fd_, in_.data(), in_.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return false;
      if (n == 0) {
        input_end_ = true;
        input_ = ZSTD_inBuffer{in_.data(), 0, 0};
        return true;
      }
      consumed_ += static_cast<std::uint64_t>(n);
      if (consumed_ > limit_) return false;
      if (first_chunk_) {
        first_chunk_ = false;
        if (!has_checksum(static_cast<std::size_t>(n)) || !declared_size_fits(static_cast<std::size_t>(n))) {
          return false;
        }
      }
      input_ = ZSTD_inBuffer{in_.data(), static_cast<std::size_t>(n), 0};
      return true;
    }
  }

  // The frame's magic number and the content-checksum bit of its header
  // descriptor: without a checksum, a damaged byte could decode to other
  // numbers unnoticed.
  bool has_checksum(std::size_t n) const {
    constexpr unsigned char kFrameMagic[4] = {0x28, 0xB5, 0x2F, 0xFD};
    constexpr unsigned char kChecksumFlag = 0x04;
    if (n < 5 || std::memcmp(in_.data(), kFrameMagic, 4) != 0) return false;
    return (static_cast<unsigned char>(in_[4]) & kChecksumFlag) != 0;
  }

  // Refuses a frame whose header declares more than the limit, before any of
  // it is decompressed.
  bool declared_size_fits(std::size_t n) const {
    constexpr std::size_t kLongestFrameHeader = 18;
    if (n < kLongestFrameHeader) return true;  // a small file; the running count still applies
    const unsigned long long declared = ZSTD_getFrameContentSize(in_.data(), n);
    if (declared == ZSTD_CONTENTSIZE_ERROR) return false;
    if (declared == ZSTD_CONTENTSIZE_UNKNOWN) return true;
    return declared <= limit_;
  }

  int_type fail() {
    failed_ = true;
    setg(nullptr, nullptr, nullptr);
    return traits_type::eof();
  }

  int fd_;
  std::uint64_t limit_;
  ZSTD_DCtx* dctx_;
  std::vector<char> in_;
  std::vector<char> out_;
  ZSTD_inBuffer input_{nullptr, 0, 0};
  std::size_t last_hint_ = 1;  // 0 right after a frame ended
  std::uint64_t produced_ = 0;
  std::uint64_t consumed_ = 0;
  bool first_chunk_ = true;
  bool input_end_ = false;
  bool ended_ = false;
  bool failed_ = false;
};

// Builds the record's JSON value while refusing nesting deeper than the limit
// and a repeated top-level "duration_seconds" or "stats".
class RecordSax {
 public:
  explicit RecordSax(Json& root) : dom_(root, false) {}

  bool null() { return dom_.null(); }
  bool boolean(bool v) { return dom_.boolean(v); }
  bool number_integer(Json::number_integer_t v) { return dom_.number_integer(v); }
  bool number_unsigned(Json::number_unsigned_t v) { return dom_.number_unsigned(v); }
  bool number_float(Json::number_float_t v, const Json::string_t& s) { return dom_.number_float(v, s); }
  bool string(Json::string_t& v) { return dom_.string(v); }
  bool binary(Json::binary_t& v) { return dom_.binary(v); }
  bool start_object(std::size_t n) { return enter() && dom_.start_object(n); }
  bool end_object() {
    --depth_;
    return dom_.end_object();
  }
  bool start_array(std::size_t n) { return enter() && dom_.start_array(n); }
  bool end_array() {
    --depth_;
    return dom_.end_array();
  }
  bool key(Json::string_t& k) {
    if (depth_ == 1) {
      if (k == "duration_seconds" && ++duration_keys_ > 1) return false;
      if (k == "stats" && ++stats_keys_ > 1) return false;
    }
    return dom_.key(k);
  }
  template <class Exception>
  bool parse_error(std::size_t position, const std::string& token, const Exception& ex) {
    return dom_.parse_error(position, token, ex);
  }

 private:
  bool enter() { return ++depth_ <= kMaxCachedRecordDepth; }

  nlohmann::detail::json_sax_dom_parser<Json> dom_;
  std::size_t depth_ = 0;
  int duration_keys_ = 0;
  int stats_keys_ = 0;
};

std::optional<double> finite_number(const Json& value) {
  if (!value.is_number()) return std::nullopt;
  const double d = value.get<double>();
  if (!std::isfinite(d)) return std::nullopt;
  return d;
}

// The record from the parsed value: an object with both members (others are
// skipped), or the two-element array form (duration, document).
std::optional<lumen_tally::RawMetrics> record_from_json(Json& root) {
  lumen_tally::RawMetrics record;
  if (root.is_object()) {
    auto duration = root.find("duration_seconds");
    auto stats = root.find("stats");
    if (duration == root.end() || stats == root.end()) return std::nullopt;
    const auto seconds = finite_number(*duration);
    if (!seconds) return std::nullopt;
    record.duration_seconds = *seconds;
    record.stats = std::move(*stats);
    return record;
  }
  if (root.is_array() && root.size() == 2) {
    const auto seconds = finite_number(root[0]);
    if (!seconds) return std::nullopt;
    record.duration_seconds = *seconds;
    record.stats = std::move(root[1]);
    return record;
  }
  return std::nullopt;
}

// The document as the payload texts are written (json_text.hpp): each f64
// in its shortest form, which reads back as the same number, and the keys in
// the document's own order. A text that is not UTF-8 would not read back, so
// it fails the entry, as does a binary value (a document holds none).
trovine::Result<void, std::string> append_cached_text(std::string& out, std::string_view text) {
  trovine::Utf8Report report;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  if (!trovine::validate_utf8(std::span(bytes, text.size()), report)) {
    return trovine::unexpected(std::string("a text is not valid UTF-8"));
  }
  append_json_string(out, text);
  return {};
}

trovine::Result<void, std::string> append_cached_json(std::string& out, const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
    case Json::value_t::discarded: out += "null"; return {};
    case Json::value_t::boolean: out += value.get<bool>() ? "true" : "false"; return {};
    case Json::value_t::number_integer: append_i64(out, value.get<std::int64_t>()); return {};
    case Json::value_t::number_unsigned: append_u64(out, value.get<std::uint64_t>()); return {};
    case Json::value_t::number_float: append_f64(out, value.get<double>()); return {};
    case Json::value_t::binary: return trovine::unexpected(std::string("a binary value has no JSON text"));
    case Json::value_t::string: return append_cached_text(out, value.get_ref<const std::string&>());
    case Json::value_t::array: {
      out += '[';
      bool first = true;
      for (const Json& item : value) {
        if (!first) out += ',';
        first = false;
        if (auto written = append_cached_json(out, item); !written) return written;
      }
      out += ']';
      return {};
    }
    case Json::value_t::object: {
      out += '{';
      bool first = true;
      for (const auto& [key, item] : value.items()) {
        if (!first) out += ',';
        first = false;
        if (auto written = append_cached_text(out, key); !written) return written;
        out += ':';
        if (auto written = append_cached_json(out, item); !written) return written;
      }
      out += '}';
      return {};
    }
  }
  return {};
}

std::atomic<const MetricsCacheDirs*> g_dirs{nullptr};
std::mutex g_dirs_init;

bool is_id_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

void print_write_failure(const std::filesystem::path& path, const std::string& reason) {
  platform::print_error_line("metrics cache: couldn't write " + path.string() + ": " + reason);
}

// The folder must be a real folder, not a link to somewhere else.
std::optional<std::string> check_cache_folder(const std::filesystem::path& folder) {
  struct stat st {};
  if (::lstat(folder.c_str(), &st) != 0) return platform::errno_text(errno);
  if (S_ISLNK(st.st_mode)) return std::string("the cache folder is a link, not a folder");
  if (!S_ISDIR(st.st_mode)) return platform::errno_text(ENOTDIR);
  return std::nullopt;
}

// The entry's preamble, in a zstd skippable frame so that decompressors pass
// over it: magic and length words, then "CVMC", the layout version, the id's
// length, the replay file's size, its header hash and the id.
constexpr std::uint32_t kPreambleMagic = 0x184D2A5E;  // skippable frame, variant 0xE
constexpr char kPreambleTag[4] = {'C', 'V', 'M', 'C'};
constexpr std::uint16_t kLayoutVersion = 1;
constexpr std::size_t kPreambleFixed = 4 + 2 + 2 + 8 + 32;

void put_le(std::string& out, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

std::uint64_t get_le(const unsigned char* in, int bytes) {
  std::uint64_t value = 0;
  for (int i = bytes - 1; i >= 0; --i) value = (value << 8) | in[i];
  return value;
}

std::string preamble(std::string_view id, const ReplayFingerprint& replay) {
  std::string out;
  put_le(out, kPreambleMagic, 4);
  put_le(out, kPreambleFixed + id.size(), 4);
  out.append(kPreambleTag, sizeof kPreambleTag);
  put_le(out, kLayoutVersion, 2);
  put_le(out, id.size(), 2);
  put_le(out, replay.file_size, 8);
  out.append(reinterpret_cast<const char*>(replay.header_hash.data()), replay.header_hash.size());
  out.append(id);
  return out;
}

bool read_exactly(int fd, unsigned char* into, std::size_t count) {
  std::size_t done = 0;
  while (done < count) {
    const ssize_t n = ::read(fd, into + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Reads the preamble from the start of the file, leaving the descriptor at
// the record's frame; the replay it names when it is one of `id`.
std::optional<ReplayFingerprint> read_preamble(int fd, std::string_view id) {
  if (id.size() > kMaxCacheIdLength) return std::nullopt;
  unsigned char head[8];
  if (!read_exactly(fd, head, sizeof head) || get_le(head, 4) != kPreambleMagic) return std::nullopt;
  const std::uint64_t length = get_le(head + 4, 4);
  if (length != kPreambleFixed + id.size()) return std::nullopt;
  unsigned char body[kPreambleFixed + kMaxCacheIdLength];
  if (!read_exactly(fd, body, length)) return std::nullopt;
  if (std::memcmp(body, kPreambleTag, 4) != 0 || get_le(body + 4, 2) != kLayoutVersion ||
      get_le(body + 6, 2) != id.size() || std::memcmp(body + kPreambleFixed, id.data(), id.size()) != 0) {
    return std::nullopt;
  }
  ReplayFingerprint replay;
  replay.file_size = get_le(body + 8, 8);
  std::memcpy(replay.header_hash.data(), body + 16, replay.header_hash.size());
  return replay;
}

// Removes a damaged entry, but only while the name still holds the file that
// was read: a writer may have renamed a sound one over it meanwhile.
void remove_damaged(const std::filesystem::path& path, const struct stat& read) {
  struct stat now {};
  if (::lstat(path.c_str(), &now) == 0 && now.st_dev == read.st_dev && now.st_ino == read.st_ino) {
    ::unlink(path.c_str());
  }
}

// The record after the preamble; none when anything of it fails.
std::optional<lumen_tally::RawMetrics> read_record(int fd) {
  try {
    ZstdReadBuffer buffer(fd, kMaxCachedRecordBytes);
    if (buffer.failed()) return std::nullopt;
    std::istream text(&buffer);
    Json root;
    RecordSax sax(root);
    const bool parsed = Json::sax_parse(text, &sax, nlohmann::detail::input_format_t::json, true);
    if (!parsed || buffer.failed() || !buffer.ended_cleanly()) return std::nullopt;
    return record_from_json(root);
  } catch (const std::exception&) {
    return std::nullopt;  // out of memory while building the value
  }
}

// Opens the entry at `path` for reading when it is a regular file in a real
// cache folder: no link, and nothing that could block (a FIFO of that name).
// The descriptor, or -1.
int open_entry(const std::filesystem::path& folder, const std::filesystem::path& path, struct stat& st) {
  if (check_cache_folder(folder)) return -1;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return -1;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Writes the entry into a temporary file beside `path`, named after the entry,
// this process and a number no other write of the process takes, so that
// writers never share one, in this process or another; created exclusively,
// so even a name left by a dead process with the same number is never
// written through. Its path, or the reason it couldn't be written.
trovine::Result<std::filesystem::path, std::string> write_temporary(const std::filesystem::path& path,
                                                                    std::span<const std::uint8_t> bytes) {
  static std::atomic<std::uint64_t> next{0};
  constexpr int kTries = 16;
  int error = EEXIST;
  for (int attempt = 0; attempt < kTries && error == EEXIST; ++attempt) {
    std::filesystem::path temp = path;
    temp += ".";
    temp += std::to_string(::getpid());
    temp += "-";
    temp += std::to_string(next.fetch_add(1, std::memory_order_relaxed));
    temp += ".tmp";
    auto created = platform::create_file_durably(temp, bytes);
    if (created) return temp;
    error = created.error();
  }
  return trovine::unexpected(platform::errno_text(error));
}

// Renames the temporary file over the entry's name. A folder standing there
// (a rename can't replace one) is removed, links inside it as links, so that
// the entry's name can't stay blocked; the errno value of the failure, or 0.
int rename_into_place(const std::filesystem::path& temp, const std::filesystem::path& path) {
  if (::rename(temp.c_str(), path.c_str()) == 0) return 0;
  const int error = errno;
  struct stat st {};
  if ((error != EISDIR && error != ENOTEMPTY && error != EEXIST) || ::lstat(path.c_str(), &st) != 0 ||
      !S_ISDIR(st.st_mode)) {
    return error;
  }
  std::error_code ec;
  std::filesystem::remove_all(path, ec);
  if (ec) return ec.value();
  return ::rename(temp.c_str(), path.c_str()) == 0 ? 0 : errno;
}

}  // namespace

std::string current_cache_folder_name() {
  // Appended piece by piece: GCC 12 at -O3 misjudges the bound of
  // "literal" + std::string (-Wstringop-overflow).
  std::string name = "v";
  name.append(std::to_string(kMetricsCacheFormat)).append("-lumen-").append(kAnalysisVersion);
  return name;
}

MetricsCacheDirs metrics_cache_dirs_for(const std::filesystem::path& local_data_dir) {
  MetricsCacheDirs dirs;
  dirs.root_dir = local_data_dir / "metrics";
  dirs.current_dir = dirs.root_dir / current_cache_folder_name();
  return dirs;
}

bool init_metrics_cache_dirs(const std::filesystem::path& local_data_dir) {
  std::lock_guard lock(g_dirs_init);
  if (g_dirs.load(std::memory_order_acquire) != nullptr) return false;
  // Set once and read for the rest of the process: never freed.
  g_dirs.store(new MetricsCacheDirs(metrics_cache_dirs_for(local_data_dir)), std::memory_order_release);
  return true;
}

std::optional<MetricsCacheDirs> metrics_cache_dirs() {
  const MetricsCacheDirs* dirs = g_dirs.load(std::memory_order_acquire);
  if (dirs == nullptr) return std::nullopt;
  return *dirs;
}

std::optional<std::filesystem::path> metrics_cache_path(const std::filesystem::path& folder, std::string_view id) {
  if (id.empty() || id.size() > kMaxCacheIdLength) return std::nullopt;
  for (char c : id) {
    if (!is_id_char(c)) return std::nullopt;
  }
  std::string name(id);
  name += '.';
  name += kMetricsCacheExtension;
  return folder / name;
}

ReplayFingerprint replay_fingerprint(std::uint64_t file_size, std::span<const std::uint8_t> leading) {
  // The header section as the file frames it: the size word, the CRC word
  // and header_size bytes, cut at what is there.
  std::size_t section = leading.size();
  if (leading.size() >= 4) {
    const auto header_size = static_cast<std::int32_t>(get_le(leading.data(), 4));
    const std::uint64_t framed = 8 + static_cast<std::uint64_t>(std::max<std::int32_t>(header_size, 0));
    section = static_cast<std::size_t>(std::min<std::uint64_t>(leading.size(), framed));
  }
  [[maybe_unused]] static const int sodium_ready = sodium_init();
  ReplayFingerprint replay;
  replay.file_size = file_size;
  crypto_generichash(replay.header_hash.data(), replay.header_hash.size(), leading.data(), section, nullptr, 0);
  return replay;
}

ReplayFingerprint replay_fingerprint(std::span<const std::uint8_t> file) { return replay_fingerprint(file.size(), file); }

std::optional<lumen_tally::RawMetrics> read_cached_metrics(const std::filesystem::path& folder, std::string_view id,
                                                           const std::optional<ReplayFingerprint>& replay) {
  const auto path = metrics_cache_path(folder, id);
  if (!path) return std::nullopt;
  struct stat st {};
  const platform::UniqueFd entry(open_entry(folder, *path, st));
  if (!entry.valid()) return std::nullopt;
  const auto made_for = read_preamble(entry.get(), id);
  if (made_for && replay && *made_for != *replay) return std::nullopt;  // another file's, sound
  auto record = made_for ? read_record(entry.get()) : std::nullopt;
  if (!record) remove_damaged(*path, st);
  return record;
}

std::optional<ReplayFingerprint> cached_metrics_replay(const std::filesystem::path& folder, std::string_view id) {
  const auto path = metrics_cache_path(folder, id);
  if (!path) return std::nullopt;
  struct stat st {};
  const platform::UniqueFd entry(open_entry(folder, *path, st));
  if (!entry.valid()) return std::nullopt;
  return read_preamble(entry.get(), id);
}

void remove_cached_metrics(const std::filesystem::path& folder, std::string_view id) {
  if (const auto path = metrics_cache_path(folder, id)) ::unlink(path->c_str());
}

trovine::Result<std::string, std::string> encode_cached_metrics(std::string_view id, const ReplayFingerprint& replay,
                                                                const lumen_tally::RawMetrics& record) {
  if (id.size() > kMaxCacheIdLength) return trovine::unexpected(std::string("the id is too long"));
  std::string text;
  text.reserve(128);
  text += "{\"duration_seconds\":";
  append_f64(text, record.duration_seconds);
  text += ",\"stats\":";
  if (auto written = append_cached_json(text, record.stats); !written) return trovine::unexpected(written.error());
  text += '}';

  ZSTD_CCtx* cctx = ZSTD_createCCtx();
  if (cctx == nullptr) return trovine::unexpected(std::string("couldn't create a compression context"));
  std::string entry = preamble(id, replay);
  const std::size_t at = entry.size();
  entry.resize(at + ZSTD_compressBound(text.size()));
  std::size_t written = ZSTD_CCtx_setParameter(cctx, ZSTD_c_compressionLevel, 3);
  if (!ZSTD_isError(written)) written = ZSTD_CCtx_setParameter(cctx, ZSTD_c_checksumFlag, 1);
  if (!ZSTD_isError(written)) written = ZSTD_compress2(cctx, entry.data() + at, entry.size() - at, text.data(), text.size());
  ZSTD_freeCCtx(cctx);
  if (ZSTD_isError(written)) return trovine::unexpected(std::string(ZSTD_getErrorName(written)));
  entry.resize(at + written);
  return entry;
}

bool write_cached_metrics(const std::filesystem::path& folder, std::string_view id, const ReplayFingerprint& replay,
                          const lumen_tally::RawMetrics& record) {
  const auto path = metrics_cache_path(folder, id);
  if (!path) return false;

  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) {
    print_write_failure(*path, ec.message());
    return false;
  }
  if (auto problem = check_cache_folder(folder)) {
    print_write_failure(*path, *problem);
    return false;
  }
  auto entry = encode_cached_metrics(id, replay, record);
  if (!entry) {
    print_write_failure(*path, entry.error());
    return false;
  }
  const auto& bytes = *entry;
  auto temp = write_temporary(*path, std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
  if (!temp) {
    print_write_failure(*path, temp.error());
    return false;
  }
  if (const int error = rename_into_place(*temp, *path); error != 0) {
    ::unlink(temp->c_str());
    print_write_failure(*path, platform::errno_text(error));
    return false;
  }
  // The rename itself must reach the disk for the new entry to survive a crash;
  // should that flush fail, the file is in place all the same.
  (void)platform::sync_folder(folder);
  return true;
}

}  // namespace corvane
