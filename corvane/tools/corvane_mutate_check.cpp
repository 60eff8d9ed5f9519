// corvane-mutate-check: damaged copies of real replays through the whole
// metrics road, each in a child process with limits.
//
//   corvane-mutate-check [--replays DIR] [--per-kind N] [--jobs J] [--seed S]
//                        [--timeout SECONDS] [--memory-mb MB] [--max-file-bytes B]
//                        [--keep DIR] [--verbose]
//
// From every replay of DIR (default: the shared replay folder) it makes, with
// a fixed seed, N mutants of each kind: flipped bits (single and scattered),
// bursts (runs of flipped bits or random bytes), truncations, swapped ranges
// (two byte ranges, or the sections after the network stream moved before
// it), duplicated ranges (copied over or inserted) and zeroed ranges. The
// mutations are aimed in turn at the header, the body sections before the
// network stream, the network stream and the sections after it.
//
// Each mutant runs compute_metrics (no cache) in a child with an address-space
// limit; the child answers metrics or a clear error ("couldn't …"). A child
// that is still running after the timeout is a hang and is killed; one that
// runs out of memory is a memory failure; one that ends on a signal is a
// crash. Prints per kind the mutants, metrics, clear errors, unclear errors,
// crashes, hangs, memory failures, the slowest mutant and the largest peak
// memory; with --keep the failing mutants are written there for a rerun with
// corvane-metrics. Exits 1 when any mutant failed, 0 otherwise (also when the
// replay folder is absent, saying so).

#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <new>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "corvane/jobs/metrics_jobs.hpp"
#include "trovine/body_sections.hpp"
#include "trovine/byte_cursor.hpp"
#include "trovine/replay.hpp"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;

constexpr const char* kUsage =
    "usage: corvane-mutate-check [--replays DIR] [--per-kind N] [--jobs J] [--seed S]\n"
    "                            [--timeout SECONDS] [--memory-mb MB] [--max-file-bytes B]\n"
    "                            [--keep DIR] [--verbose]\n";

// Child exit codes.
constexpr int kExitMetrics = 0;
constexpr int kExitClearError = 3;
constexpr int kExitUnclearError = 4;
constexpr int kExitOutOfMemory = 5;

constexpr std::size_t kRatioMinBytes = 1'000'000;

struct Options {
  fs::path replays =
#ifdef CORVANE_REPLAY_DIR
      CORVANE_REPLAY_DIR;
#else
      "../shared/replays";
#endif
  int per_kind = 6;
  int jobs = 0;  // 0: the hardware's threads
  std::uint64_t seed = 27;
  double timeout_seconds = 10;
  std::uint64_t memory_mb = 2048;
  std::uint64_t max_file_bytes = 0;  // 0: every file
  fs::path keep;
  bool verbose = false;
};

// ---- deterministic randomness ------------------------------------------------

std::uint64_t splitmix(std::uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

class Rng {
 public:
  explicit Rng(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next() { return state_ = splitmix(state_); }
  // Uniform enough in [0, n); n > 0.
  std::size_t below(std::size_t n) { return static_cast<std::size_t>(next() % n); }
  // In [lo, hi].
  std::size_t between(std::size_t lo, std::size_t hi) { return lo + below(hi - lo + 1); }

 private:
  std::uint64_t state_;
};

std::uint64_t text_hash(std::string_view text) {
  std::uint64_t h = 1469598103934665603ull;
  for (unsigned char c : text) h = (h ^ c) * 1099511628211ull;
  return h;
}

// ---- where the sections of a replay lie ----------------------------------------

struct Range {
  std::size_t begin = 0, end = 0;
  std::size_t size() const { return end - begin; }
  bool empty() const { return end <= begin; }
};

// The header's bytes, the body sections before the network stream, the
// network stream's bytes and the sections after it. Parts that can't be
// found are empty; the whole file then stands in for them.
struct Layout {
  std::array<Range, 4> regions;
  Range network_with_size;  // the stream's size field and bytes
  Range after_network;
  std::size_t content_start = 0;  // 0: the content size field wasn't found
};

constexpr std::array<const char*, 4> kRegionNames = {"header", "body", "network", "trailing"};

std::uint32_t read_le32(const Bytes& bytes, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | bytes[at + static_cast<std::size_t>(i)];
  return v;
}

void write_le32(Bytes& bytes, std::size_t at, std::size_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
}

// After a cut at `at`: the content size says the content ends where the file
// now ends, so the parse goes on into the damaged sections.
void patch_content_size(Bytes& b, const Layout& layout) {
  if (layout.content_start == 0 || b.size() < layout.content_start) return;
  write_le32(b, layout.content_start - 8, b.size() - layout.content_start);
}

Layout find_layout(const Bytes& file) {
  Layout layout;
  const Range whole{0, file.size()};
  layout.regions.fill(whole);
  if (file.size() < 8) return layout;
  const std::size_t header_size = read_le32(file, 0);
  if (header_size > file.size() - 8) return layout;
  layout.regions[0] = Range{8, 8 + header_size};
  const std::size_t content_start = 8 + header_size + 8;
  if (content_start > file.size()) return layout;
  layout.content_start = content_start;
  trovine::ByteCursor cursor(std::span<const std::uint8_t>(file).subspan(content_start));
  auto body = trovine::read_body_sections(cursor);
  if (!body || body->network_data.empty()) {
    layout.regions[1] = layout.regions[2] = layout.regions[3] = Range{content_start, file.size()};
    return layout;
  }
  const auto net_begin = static_cast<std::size_t>(body->network_data.data() - file.data());
  const std::size_t net_end = net_begin + body->network_data.size();
  layout.regions[1] = Range{content_start, net_begin - 4};
  layout.regions[2] = Range{net_begin, net_end};
  layout.regions[3] = Range{net_end, file.size()};
  layout.network_with_size = Range{net_begin - 4, net_end};
  layout.after_network = layout.regions[3];
  for (auto& r : layout.regions) {
    if (r.empty()) r = whole;
  }
  return layout;
}

// ---- the mutations ---------------------------------------------------------------

enum class Kind { BitFlips, Bursts, Truncations, Swaps, Duplications, ZeroedRanges };
constexpr std::array<Kind, 6> kKinds = {Kind::BitFlips, Kind::Bursts, Kind::Truncations,
                                        Kind::Swaps, Kind::Duplications, Kind::ZeroedRanges};

const char* kind_name(Kind kind) {
  switch (kind) {
    case Kind::BitFlips: return "bit flips";
    case Kind::Bursts: return "bursts";
    case Kind::Truncations: return "truncations";
    case Kind::Swaps: return "swapped ranges";
    case Kind::Duplications: return "duplicated ranges";
    case Kind::ZeroedRanges: return "zeroed ranges";
  }
  return "?";
}

// A position in `r` (r not empty).
std::size_t pick_in(Rng& rng, Range r) { return r.begin + rng.below(r.size()); }

// A range of up to `longest` bytes starting in `r`, clipped to the file.
Range pick_range(Rng& rng, Range r, std::size_t longest, std::size_t file_size) {
  const std::size_t begin = pick_in(rng, r);
  const std::size_t len = rng.between(1, longest);
  return Range{begin, std::min(file_size, begin + len)};
}

struct Mutant {
  Bytes bytes;
  std::string what;  // how it was made, for the reports
};

Mutant mutate(const Bytes& file, const Layout& layout, Kind kind, int index, Rng& rng) {
  Mutant m{file, {}};
  Bytes& b = m.bytes;
  const Range region = layout.regions[static_cast<std::size_t>(index) % layout.regions.size()];
  const std::string where = kRegionNames[static_cast<std::size_t>(index) % layout.regions.size()];
  const bool variant = (index / static_cast<int>(layout.regions.size())) % 2 == 1;
  auto at_text = [](std::size_t at) { return std::to_string(at); };
  if (b.empty()) return m;

  switch (kind) {
    case Kind::BitFlips: {
      const std::size_t flips = variant ? rng.between(2, 16) : 1;
      m.what = std::to_string(flips) + " bit(s) flipped in the " + where + " at";
      for (std::size_t i = 0; i < flips; ++i) {
        const std::size_t at = pick_in(rng, region);
        b[at] ^= static_cast<std::uint8_t>(1u << rng.below(8));
        m.what += " " + at_text(at);
      }
      break;
    }
    case Kind::Bursts: {
      const Range r = pick_range(rng, region, variant ? 64 : 32, b.size());
      if (variant) {
        for (std::size_t i = r.begin; i < r.end; ++i) b[i] = static_cast<std::uint8_t>(rng.next());
        m.what = "random bytes in the " + where + " at " + at_text(r.begin) + "+" + at_text(r.size());
      } else {
        for (std::size_t i = r.begin; i < r.end; ++i) b[i] = static_cast<std::uint8_t>(~b[i]);
        m.what = "inverted bytes in the " + where + " at " + at_text(r.begin) + "+" + at_text(r.size());
      }
      break;
    }
    case Kind::Truncations: {
      const std::size_t slot = static_cast<std::size_t>(index) % layout.regions.size();
      std::size_t at = variant ? region.end - 1 : pick_in(rng, region);
      if (!variant && rng.below(4) == 0) at = region.begin;
      const Range net = layout.network_with_size;
      if (slot == 2 && !variant && !net.empty() && at > net.begin + 4) {
        // The stream cut short, with the sections after it kept and the sizes
        // made to agree: the decoder meets the end of its data mid-frame.
        b.erase(b.begin() + static_cast<std::ptrdiff_t>(at), b.begin() + static_cast<std::ptrdiff_t>(net.end));
        write_le32(b, net.begin, at - (net.begin + 4));
        patch_content_size(b, layout);
        m.what = "network stream cut short at " + at_text(at) + ", sizes patched";
        break;
      }
      b.resize(at);
      if (slot != 0) patch_content_size(b, layout);
      m.what = "cut in the " + where + " at " + at_text(at) + (slot != 0 ? ", content size patched" : "");
      break;
    }
    case Kind::Swaps: {
      if (variant && !layout.network_with_size.empty() && !layout.after_network.empty()) {
        // The sections after the network stream moved in front of it.
        const Range net = layout.network_with_size;
        const Range tail = layout.after_network;
        std::rotate(b.begin() + static_cast<std::ptrdiff_t>(net.begin), b.begin() + static_cast<std::ptrdiff_t>(tail.begin),
                    b.begin() + static_cast<std::ptrdiff_t>(tail.end));
        m.what = "sections after the network stream moved before it";
        // Make the variants differ: also flip a bit in the moved part.
        const std::size_t at = net.begin + rng.below(tail.size());
        b[at] ^= static_cast<std::uint8_t>(1u << rng.below(8));
        m.what += ", bit flipped at " + at_text(at);
        break;
      }
      const std::size_t len = rng.between(1, 4096);
      const std::size_t a = pick_in(rng, region);
      const std::size_t c = pick_in(rng, layout.regions[rng.below(layout.regions.size())]);
      const std::size_t n = std::min({len, b.size() - a, b.size() - c});
      if (a + n <= c || c + n <= a) {
        std::swap_ranges(b.begin() + static_cast<std::ptrdiff_t>(a), b.begin() + static_cast<std::ptrdiff_t>(a + n),
                         b.begin() + static_cast<std::ptrdiff_t>(c));
      } else {
        std::reverse(b.begin() + static_cast<std::ptrdiff_t>(std::min(a, c)),
                     b.begin() + static_cast<std::ptrdiff_t>(std::max(a, c) + n));
      }
      m.what = "swapped " + at_text(n) + " bytes at " + at_text(a) + " (" + where + ") and " + at_text(c);
      break;
    }
    case Kind::Duplications: {
      const Range src = pick_range(rng, region, 2048, b.size());
      const std::size_t to = pick_in(rng, layout.regions[rng.below(layout.regions.size())]);
      const Bytes copy(b.begin() + static_cast<std::ptrdiff_t>(src.begin), b.begin() + static_cast<std::ptrdiff_t>(src.end));
      if (variant) {
        b.insert(b.begin() + static_cast<std::ptrdiff_t>(to), copy.begin(), copy.end());
        m.what = "inserted a copy of ";
      } else {
        const std::size_t n = std::min(copy.size(), b.size() - to);
        std::copy_n(copy.begin(), n, b.begin() + static_cast<std::ptrdiff_t>(to));
        m.what = "copied over at " + at_text(to) + " ";
      }
      m.what += at_text(src.begin) + "+" + at_text(src.size()) + " (" + where + ")";
      if (variant) m.what += " at " + at_text(to);
      break;
    }
    case Kind::ZeroedRanges: {
      const Range r = pick_range(rng, region, variant ? 65536 : 512, b.size());
      const std::uint8_t fill = variant ? 0xFF : 0x00;
      std::fill(b.begin() + static_cast<std::ptrdiff_t>(r.begin), b.begin() + static_cast<std::ptrdiff_t>(r.end), fill);
      m.what = std::string(variant ? "0xFF" : "zero") + " bytes in the " + where + " at " + at_text(r.begin) + "+" +
               at_text(r.size());
      break;
    }
  }
  return m;
}

// ---- the children -------------------------------------------------------------------

[[noreturn]] void out_of_memory() { ::_exit(kExitOutOfMemory); }

// `report`: a pipe for the first line of the error text.
[[noreturn]] void run_child(const Bytes& bytes, std::uint64_t memory_mb, int report) {
  const rlim_t limit = static_cast<rlim_t>(memory_mb) * 1024 * 1024;
  const rlimit as{limit, limit};
  ::setrlimit(RLIMIT_AS, &as);
  const rlimit no_core{0, 0};
  ::setrlimit(RLIMIT_CORE, &no_core);
  std::set_new_handler(out_of_memory);
  int code = kExitMetrics;
  try {
    corvane::MetricsJobEnv env;  // no cache folders: nothing is written
    auto outcome = corvane::compute_metrics_bytes(bytes, env);
    if (outcome.result) {
      // The payload's text is the last step of the answer.
      code = corvane::serialize_metrics_payload(*outcome.result).empty() ? kExitUnclearError : kExitMetrics;
    } else {
      const std::string& text = outcome.result.error().message;
      code = text.rfind("couldn't ", 0) == 0 ? kExitClearError : kExitUnclearError;
      // At most a few hundred bytes: the pipe takes them without blocking.
      const std::string line = text.substr(0, std::min<std::size_t>(text.find('\n'), 300));
      [[maybe_unused]] const auto written = ::write(report, line.data(), line.size());
    }
  } catch (const std::bad_alloc&) {
    code = kExitOutOfMemory;
  } catch (...) {
    code = kExitUnclearError;  // an exception escaping the road is not an answer
  }
  std::fflush(nullptr);
  ::_exit(code);
}

enum class Outcome { Metrics, ClearError, UnclearError, Crash, Hang, Memory };

struct Tally {
  int mutants = 0, metrics = 0, errors = 0, unclear = 0, crashes = 0, hangs = 0, memory = 0;
  double slowest_ms = 0;
  std::string slowest;
  long peak_rss_kb = 0;
  double peak_rss_ratio = 0;  // peak RSS over the original replay's size

  int failures() const { return unclear + crashes + hangs + memory; }
};

struct Running {
  pid_t pid = -1;
  Clock::time_point start;
  Kind kind{};
  std::string name;
  std::size_t size = 0;  // of the original replay
  Bytes bytes;  // kept only with --keep
  bool killed = false;
  int report = -1;  // the read end of the child's error pipe
};

const char* outcome_name(Outcome o) {
  switch (o) {
    case Outcome::Metrics: return "metrics";
    case Outcome::ClearError: return "error";
    case Outcome::UnclearError: return "UNCLEAR ERROR";
    case Outcome::Crash: return "CRASH";
    case Outcome::Hang: return "HANG";
    case Outcome::Memory: return "OUT OF MEMORY";
  }
  return "?";
}

class Checker {
 public:
  explicit Checker(const Options& options) : options_(options) {
    jobs_ = options.jobs > 0 ? options.jobs : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  }

  // `original_size`: the size of the replay the mutant was made from, the
  // measure of its peak memory.
  void submit(Kind kind, std::string name, Bytes bytes, std::size_t original_size) {
    while (static_cast<int>(running_.size()) >= jobs_) reap(true);
    std::fflush(nullptr);
    int report[2];
    if (::pipe(report) != 0) {
      std::perror("corvane-mutate-check: pipe");
      std::exit(2);
    }
    const pid_t pid = ::fork();
    if (pid < 0) {
      std::perror("corvane-mutate-check: fork");
      std::exit(2);
    }
    if (pid == 0) {
      ::close(report[0]);
      run_child(bytes, options_.memory_mb, report[1]);
    }
    ::close(report[1]);
    Running r{pid, Clock::now(), kind, std::move(name), original_size, {}, false, report[0]};
    if (!options_.keep.empty()) r.bytes = std::move(bytes);
    running_.push_back(std::move(r));
  }

  void finish() {
    while (!running_.empty()) reap(true);
  }

  const std::map<Kind, Tally>& tallies() const { return tallies_; }

 private:
  // Collects every child that has ended; kills the ones past the timeout.
  // With `block`, waits until at least one has ended.
  void reap(bool block) {
    for (;;) {
      bool any = false;
      for (std::size_t i = 0; i < running_.size();) {
        int status = 0;
        rusage usage{};
        const pid_t done = ::wait4(running_[i].pid, &status, WNOHANG, &usage);
        if (done == running_[i].pid) {
          record(running_[i], status, usage);
          running_.erase(running_.begin() + static_cast<std::ptrdiff_t>(i));
          any = true;
          continue;
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - running_[i].start).count();
        if (!running_[i].killed && seconds > options_.timeout_seconds) {
          ::kill(running_[i].pid, SIGKILL);
          running_[i].killed = true;
        }
        ++i;
      }
      if (any || !block || running_.empty()) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }

  void record(const Running& r, int status, const rusage& usage) {
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - r.start).count();
    std::string error(400, '\0');
    const auto got = ::read(r.report, error.data(), error.size());
    error.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    ::close(r.report);
    Outcome o = Outcome::Crash;
    if (r.killed) {
      o = Outcome::Hang;
    } else if (WIFEXITED(status)) {
      switch (WEXITSTATUS(status)) {
        case kExitMetrics: o = Outcome::Metrics; break;
        case kExitClearError: o = Outcome::ClearError; break;
        case kExitOutOfMemory: o = Outcome::Memory; break;
        default: o = Outcome::UnclearError; break;
      }
    }
    Tally& t = tallies_[r.kind];
    ++t.mutants;
    switch (o) {
      case Outcome::Metrics: ++t.metrics; break;
      case Outcome::ClearError: ++t.errors; break;
      case Outcome::UnclearError: ++t.unclear; break;
      case Outcome::Crash: ++t.crashes; break;
      case Outcome::Hang: ++t.hangs; break;
      case Outcome::Memory: ++t.memory; break;
    }
    if (ms > t.slowest_ms) {
      t.slowest_ms = ms;
      t.slowest = r.name;
    }
    t.peak_rss_kb = std::max(t.peak_rss_kb, usage.ru_maxrss);
    // The process's own few megabytes would dwarf a small replay: the ratio
    // is taken over the replays of a megabyte or more.
    if (r.size >= kRatioMinBytes) {
      t.peak_rss_ratio = std::max(t.peak_rss_ratio, static_cast<double>(usage.ru_maxrss) * 1024.0 / static_cast<double>(r.size));
    }
    const bool failed = o != Outcome::Metrics && o != Outcome::ClearError;
    if (failed || options_.verbose) {
      std::string detail;
      if (o == Outcome::Crash && WIFSIGNALED(status)) detail = std::string(" (signal ") + strsignal(WTERMSIG(status)) + ")";
      std::printf("%s: %s%s, %.0f ms, %ld KB\n", r.name.c_str(), outcome_name(o), detail.c_str(), ms, usage.ru_maxrss);
      if (!error.empty()) std::printf("  %s\n", error.c_str());
    }
    if (failed && !options_.keep.empty()) keep(r);
  }

  void keep(const Running& r) {
    std::error_code ec;
    fs::create_directories(options_.keep, ec);
    std::string file;
    for (char c : r.name) file += (std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-') ? c : '_';
    const fs::path path = options_.keep / (file.substr(0, 120) + ".replay");
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(r.bytes.data()), static_cast<std::streamsize>(r.bytes.size()));
    std::printf("  kept as %s\n", path.string().c_str());
  }

  const Options& options_;
  int jobs_ = 1;
  std::vector<Running> running_;
  std::map<Kind, Tally> tallies_;
};

bool parse_number(const char* text, std::uint64_t& out) {
  char* end = nullptr;
  errno = 0;
  const unsigned long long v = std::strtoull(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0') return false;
  out = v;
  return true;
}

int usage_error(const std::string& text) {
  std::fprintf(stderr, "corvane-mutate-check: %s\n%s", text.c_str(), kUsage);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    std::uint64_t n = 0;
    if (arg == "--verbose") {
      options.verbose = true;
    } else if (arg == "-h" || arg == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (arg == "--replays" || arg == "--keep") {
      const char* v = value();
      if (v == nullptr) return usage_error(arg + " needs a folder");
      (arg == "--replays" ? options.replays : options.keep) = v;
    } else if (arg == "--per-kind" || arg == "--jobs" || arg == "--seed" || arg == "--timeout" ||
               arg == "--memory-mb" || arg == "--max-file-bytes") {
      const char* v = value();
      if (v == nullptr || !parse_number(v, n)) return usage_error(arg + " needs a whole number");
      if (arg == "--per-kind") options.per_kind = static_cast<int>(std::min<std::uint64_t>(n, 100000));
      if (arg == "--jobs") options.jobs = static_cast<int>(std::min<std::uint64_t>(n, 1024));
      if (arg == "--seed") options.seed = n;
      if (arg == "--timeout") options.timeout_seconds = static_cast<double>(std::max<std::uint64_t>(n, 1));
      if (arg == "--memory-mb") options.memory_mb = std::max<std::uint64_t>(n, 64);
      if (arg == "--max-file-bytes") options.max_file_bytes = n;
    } else {
      return usage_error("unknown argument " + arg);
    }
  }

  std::error_code ec;
  if (!fs::is_directory(options.replays, ec)) {
    std::printf("corvane-mutate-check: skipped: no replay folder at %s\n", options.replays.string().c_str());
    return 0;
  }
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(options.replays, ec)) {
    if (entry.path().extension() != ".replay") continue;
    if (options.max_file_bytes != 0 && entry.file_size(ec) > options.max_file_bytes) continue;
    files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  if (files.empty()) {
    std::printf("corvane-mutate-check: skipped: no replays in %s\n", options.replays.string().c_str());
    return 0;
  }

  const auto start = Clock::now();
  Checker checker(options);
  std::size_t file_bytes = 0;
  for (const auto& path : files) {
    auto bytes = trovine::read_file_bytes(path.string());
    if (!bytes) {
      std::fprintf(stderr, "corvane-mutate-check: couldn't read %s: %s\n", path.string().c_str(), bytes.error().c_str());
      return 2;
    }
    file_bytes += bytes->size();
    const Layout layout = find_layout(*bytes);
    const std::string file_name = path.filename().string();
    for (Kind kind : kKinds) {
      for (int i = 0; i < options.per_kind; ++i) {
        Rng rng(splitmix(options.seed ^ text_hash(file_name)) ^ splitmix((static_cast<std::uint64_t>(kind) << 32) | static_cast<std::uint64_t>(i)));
        Mutant m = mutate(*bytes, layout, kind, i, rng);
        std::string name = file_name + " " + kind_name(kind) + " #" + std::to_string(i) + ": " + m.what;
        checker.submit(kind, std::move(name), std::move(m.bytes), bytes->size());
      }
    }
  }
  checker.finish();
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();

  std::printf("corvane-mutate-check: %zu replays (%.1f MB), %d mutants per kind each, seed %llu, limits %.0f s and %llu MB\n",
              files.size(), static_cast<double>(file_bytes) / 1e6, options.per_kind,
              static_cast<unsigned long long>(options.seed), options.timeout_seconds,
              static_cast<unsigned long long>(options.memory_mb));
  std::printf("%-18s %7s %7s %7s %7s %7s %6s %7s %10s %9s %6s\n", "kind", "mutants", "metrics", "errors", "unclear",
              "crashes", "hangs", "memory", "slowest ms", "peak MB", "xsize");
  Tally total;
  for (const auto& [kind, t] : checker.tallies()) {
    std::printf("%-18s %7d %7d %7d %7d %7d %6d %7d %10.0f %9.1f %6.1f\n", kind_name(kind), t.mutants, t.metrics, t.errors,
                t.unclear, t.crashes, t.hangs, t.memory, t.slowest_ms, static_cast<double>(t.peak_rss_kb) / 1024.0,
                t.peak_rss_ratio);
    total.mutants += t.mutants;
    total.metrics += t.metrics;
    total.errors += t.errors;
    total.unclear += t.unclear;
    total.crashes += t.crashes;
    total.hangs += t.hangs;
    total.memory += t.memory;
    if (t.slowest_ms > total.slowest_ms) {
      total.slowest_ms = t.slowest_ms;
      total.slowest = t.slowest;
    }
    total.peak_rss_kb = std::max(total.peak_rss_kb, t.peak_rss_kb);
    total.peak_rss_ratio = std::max(total.peak_rss_ratio, t.peak_rss_ratio);
  }
  std::printf("%-18s %7d %7d %7d %7d %7d %6d %7d %10.0f %9.1f %6.1f\n", "all", total.mutants, total.metrics, total.errors,
              total.unclear, total.crashes, total.hangs, total.memory, total.slowest_ms,
              static_cast<double>(total.peak_rss_kb) / 1024.0, total.peak_rss_ratio);
  std::printf("slowest: %s\n", total.slowest.c_str());
  std::printf("wall %.1f s\n", seconds);
  if (total.failures() > 0) {
    std::printf("corvane-mutate-check: %d mutant(s) failed\n", total.failures());
    return 1;
  }
  return 0;
}
