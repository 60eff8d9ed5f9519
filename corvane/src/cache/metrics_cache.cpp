#include "corvane/cache/metrics_cache.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zstd.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <istream>
#include <mutex>
#include <streambuf>
#include <vector>

#include <nlohmann/json.hpp>

#include "corvane/platform/files.hpp"
#include "lumen_tally/collector/collect_stats.hpp"

namespace corvane {
namespace {

using Json = nlohmann::json;

// Decompresses a zstd stream read from a descriptor, for the JSON reader to
// pull characters from. Any fault (read error, damaged data, data that ends
// inside a frame, more than `limit` bytes in or out) ends the stream and
// leaves failed() set; the reader then sees a premature end.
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
        if (!declared_size_fits(static_cast<std::size_t>(n))) return false;
      }
      input_ = ZSTD_inBuffer{in_.data(), static_cast<std::size_t>(n), 0};
      return true;
    }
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

std::atomic<const MetricsCacheDirs*> g_dirs{nullptr};
std::mutex g_dirs_init;

bool is_id_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

void print_write_failure(const std::filesystem::path& path, const std::string& reason) {
  const std::string line = "metrics cache: couldn't write " + path.string() + ": " + reason + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
}

// The folder must be a real folder, not a link to somewhere else.
std::optional<std::string> check_cache_folder(const std::filesystem::path& folder) {
  struct stat st {};
  if (::lstat(folder.c_str(), &st) != 0) return platform::errno_text(errno);
  if (S_ISLNK(st.st_mode)) return std::string("the cache folder is a link, not a folder");
  if (!S_ISDIR(st.st_mode)) return platform::errno_text(ENOTDIR);
  return std::nullopt;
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

std::optional<lumen_tally::RawMetrics> read_cached_metrics(const std::filesystem::path& folder, std::string_view id) {
  const auto path = metrics_cache_path(folder, id);
  if (!path) return std::nullopt;
  if (check_cache_folder(folder)) return std::nullopt;
  // No links, and nothing that could block (a FIFO of that name).
  platform::UniqueFd file(::open(path->c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  if (file.get() < 0) return std::nullopt;
  struct stat st {};
  if (::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;

  try {
    ZstdReadBuffer buffer(file.get(), kMaxCachedRecordBytes);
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

void remove_cached_metrics(const std::filesystem::path& folder, std::string_view id) {
  if (const auto path = metrics_cache_path(folder, id)) ::unlink(path->c_str());
}

trovine::Result<std::string, std::string> encode_cached_metrics(const lumen_tally::RawMetrics& record) {
  std::string text;
  try {
    text.reserve(128);
    text += "{\"duration_seconds\":";
    text += std::isfinite(record.duration_seconds) ? Json(record.duration_seconds).dump() : std::string("null");
    text += ",\"stats\":";
    // Written straight into the text (what dump() gives, without its copy).
    nlohmann::detail::serializer<Json> serializer(nlohmann::detail::output_adapter<char>(text), ' ');
    serializer.dump(record.stats, false, false, 0);
    text += '}';
  } catch (const std::exception& e) {
    return trovine::unexpected(std::string(e.what()));
  }

  ZSTD_CCtx* cctx = ZSTD_createCCtx();
  if (cctx == nullptr) return trovine::unexpected(std::string("couldn't create a compression context"));
  std::string frame(ZSTD_compressBound(text.size()), '\0');
  std::size_t written = ZSTD_CCtx_setParameter(cctx, ZSTD_c_compressionLevel, 3);
  if (!ZSTD_isError(written)) written = ZSTD_compress2(cctx, frame.data(), frame.size(), text.data(), text.size());
  ZSTD_freeCCtx(cctx);
  if (ZSTD_isError(written)) return trovine::unexpected(std::string(ZSTD_getErrorName(written)));
  frame.resize(written);
  return frame;
}

bool write_cached_metrics(const std::filesystem::path& folder, std::string_view id,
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
  auto frame = encode_cached_metrics(record);
  if (!frame) {
    print_write_failure(*path, frame.error());
    return false;
  }

  // The temporary name carries the writing thread, so concurrent writers of
  // one id never share it; it ends in ".tmp", never in the cache extension.
  std::filesystem::path temp = *path;
  temp += ".";
  temp += std::to_string(platform::this_thread_number());
  temp += ".tmp";
  const auto& bytes = *frame;
  auto wrote = platform::write_new_file_durably(
      temp, std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
  if (!wrote) {
    print_write_failure(*path, wrote.error());
    return false;
  }
  if (::rename(temp.c_str(), path->c_str()) != 0) {
    const int error = errno;
    ::unlink(temp.c_str());
    print_write_failure(*path, platform::errno_text(error));
    return false;
  }
  // The rename itself must reach the disk for the new entry to survive a crash;
  // should that flush fail, the file is in place all the same.
  (void)platform::sync_folder(folder);
  return true;
}

}  // namespace corvane
