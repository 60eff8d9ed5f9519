// cached_metrics of a large replay, on one core: read the cache file,
// decompress, parse, convert and write the payload. Prints the median and the
// spread over the runs, the parts of one run, and the read rate on synthetic
// records of larger sizes.
//
// While the collection run does not yet write every module, the replay's
// document does not convert; its modules are then replaced by a stand-in of
// the full shape (six players, every module, numbers of realistic length),
// and the output says so.
//
//   corvane_cached_metrics_bench [REPLAY] [RUNS]
// REPLAY defaults to the largest replay of the corpus.

#include <sched.h>
#include <stdlib.h>
#include <zstd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "corvane/jobs/metrics_jobs.hpp"
#include "corvane/payload/payload_readers.hpp"
#include "corvane/platform/files.hpp"
#include "trovine/header_property.hpp"
#include "trovine/replay.hpp"
#include "bench_clock.hpp"
#include "bytes_read.hpp"
#include "one_core.hpp"

namespace {

using bench::Clock;
using bench::ms_since;
using bench::bytes_read_so_far;
using bench::header_section_bytes;

struct Spread {
  double median = 0, p10 = 0, p90 = 0;
};

Spread spread(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  auto at = [&](double q) { return v[static_cast<std::size_t>(q * static_cast<double>(v.size() - 1))]; };
  return Spread{at(0.5), at(0.1), at(0.9)};
}

std::filesystem::path largest_replay() {
  std::filesystem::path best;
  std::uintmax_t best_size = 0;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(CORVANE_REPLAY_DIR, ec)) {
    if (e.path().extension() != ".replay") continue;
    if (e.file_size() > best_size) {
      best_size = e.file_size();
      best = e.path();
    }
  }
  return best;
}

// A stats-like document of about `bytes` of JSON text: objects of counters,
// floats and nulls under module and player keys.
nlohmann::json synthetic_document(std::size_t bytes) {
  nlohmann::json modules = nlohmann::json::object();
  std::size_t n = 0;
  for (int m = 0; modules.dump().size() < bytes; ++m) {
    nlohmann::json players = nlohmann::json::array();
    for (int p = 0; p < 6; ++p) {
      nlohmann::json stats = nlohmann::json::object();
      for (int f = 0; f < 40; ++f) {
        const std::string key = "field_" + std::to_string(f);
        if (f % 3 == 0) stats[key] = ++n;
        else if (f % 3 == 1) stats[key] = static_cast<double>(static_cast<float>(n * 0.37));
        else stats[key] = nullptr;
      }
      players.push_back({{"player_id", {{"Steam", std::to_string(76561198000000000ull + p)}}}, {"stats", stats}});
    }
    modules["module_" + std::to_string(m)] = {{"player_stats", players}};
  }
  return {{"modules", modules}, {"replay_meta", nlohmann::json::object()}};
}

// The decompressed size a cache file's frame header declares.
std::size_t declared_text_size(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  char head[256] = {};
  in.read(head, sizeof head);
  // The record's frame follows the entry's preamble, a skippable frame.
  std::size_t at = 0;
  const auto n = static_cast<std::size_t>(in.gcount());
  if (n >= 8) at = 8 + (static_cast<unsigned char>(head[4]) | static_cast<unsigned char>(head[5]) << 8);
  if (at >= n) return 0;
  const auto size = ZSTD_getFrameContentSize(head + at, n - at);
  return size == ZSTD_CONTENTSIZE_ERROR || size == ZSTD_CONTENTSIZE_UNKNOWN ? 0 : static_cast<std::size_t>(size);
}

std::string snake_module_key(std::string_view camel) {
  // "airDribbleStats" -> "air_dribble"
  if (camel.size() > 5 && camel.substr(camel.size() - 5) == "Stats") camel.remove_suffix(5);
  std::string out;
  for (char c : camel) {
    if (c >= 'A' && c <= 'Z') {
      out += '_';
      out += static_cast<char>(c - 'A' + 'a');
    } else {
      out += c;
    }
  }
  return out;
}

// Every number of a value replaced by a plausible one of its kind (counts as
// integers, floats held as widened f32), so the text has a real record's length.
void vary_numbers(nlohmann::json& value, std::uint32_t& state) {
  state = state * 1664525u + 1013904223u;
  if (value.is_number_float()) {
    value = static_cast<double>(static_cast<float>((state >> 8) % 100000) / 7.0f);
  } else if (value.is_number_unsigned()) {
    value = static_cast<std::uint64_t>((state >> 8) % 60);
  } else if (value.is_number_integer()) {
    value = static_cast<std::int64_t>((state >> 8) % 60);
  } else if (value.is_structured()) {
    for (auto& child : value) vary_numbers(child, state);
  }
}

nlohmann::json default_match_stats() {
  nlohmann::json match_stats;
  match_stats["ball_half"] = nlohmann::json::parse(corvane::payload_record_json(corvane::BallHalfStats{}));
  match_stats["ball_third"] = nlohmann::json::parse(corvane::payload_record_json(corvane::BallThirdStats{}));
  match_stats["fifty_fifty"] = nlohmann::json::parse(corvane::payload_record_json(corvane::FiftyFiftyStats{}));
  match_stats["kickoff"] = nlohmann::json::parse(corvane::payload_record_json(corvane::KickoffStats{}));
  match_stats["possession"] = nlohmann::json::parse(corvane::payload_record_json(corvane::PossessionStats{}));
  match_stats["rush"] = nlohmann::json::parse(corvane::payload_record_json(corvane::RushStats{}));
  match_stats["territorial_pressure"] =
      nlohmann::json::parse(corvane::payload_record_json(corvane::TerritorialPressureStats{}));
  return match_stats;
}

// A collected document of six players with every module present, made from
// the payload's own writer output of default records (the record members
// carry the collected statistics' names), for the conversion and the payload
// write.
nlohmann::json full_document() {
  const nlohmann::json match_stats = default_match_stats();
  corvane::MetricsPayload payload;
  for (int p = 0; p < 6; ++p) {
    payload.players.push_back(
        corvane::PayloadPlayer{trovine::PlayerId::steam(76561198000000000ull + p), "player " + std::to_string(p),
                               static_cast<std::uint8_t>(p / 3)});
  }
  auto fill = [&](auto& list) {
    for (const auto& player : payload.players) list.push_back({player.player_id, {}});
  };
  // Every player module of the rows (module_list.hpp).
#define CV_BENCH_FILL_LT_PLAYER_LIST(Record) CV_BENCH_FILL(
#define CV_BENCH_FILL_LT_NO_PLAYER CV_BENCH_SKIP(
#define CV_BENCH_FILL(member) fill(payload.player.member);
#define CV_BENCH_SKIP(member)
#define CV_BENCH_PLAYER(name, state, frame, flags, dispatch, builder, team, player) CV_BENCH_FILL_##player name)
  LUMEN_TALLY_STATS_MODULES(CV_BENCH_PLAYER)
#undef CV_BENCH_PLAYER
#undef CV_BENCH_SKIP
#undef CV_BENCH_FILL
#undef CV_BENCH_FILL_LT_NO_PLAYER
#undef CV_BENCH_FILL_LT_PLAYER_LIST
  const auto written = nlohmann::json::parse(corvane::serialize_metrics_payload(payload));
  nlohmann::json doc;
  for (const auto& player : written["players"]) {
    doc["replay_meta"][player["team"] == 0 ? "team_zero" : "team_one"].push_back(
        {{"name", player["name"]}, {"remote_id", player["player_id"]}});
  }
  for (const auto& [key, pair] : written["team"].items()) {
    const std::string module = snake_module_key(key);
    if (match_stats.contains(module)) {
      doc["modules"][module]["stats"] = match_stats[module];
    } else {
      doc["modules"][module] = {{"team_zero", pair["teamZero"]}, {"team_one", pair["teamOne"]}};
    }
  }
  for (const auto& [key, list] : written["player"].items()) {
    doc["modules"][snake_module_key(key)]["player_stats"] = list;
  }
  std::uint32_t state = 7;
  vary_numbers(doc["modules"], state);
  return doc;
}

trovine::Result<corvane::MetricsPayload, std::string> convert_any(lumen_tally::RawMetrics& raw) {
  corvane::MetricsPayload payload;
  payload.duration_seconds = raw.duration_seconds;
  return payload;
}

}  // namespace

int main(int argc, char** argv) {
  const std::filesystem::path replay = argc > 1 ? std::filesystem::path(argv[1]) : largest_replay();
  const int runs = argc > 2 ? std::max(3, std::atoi(argv[2])) : 200;
  if (replay.empty()) {
    std::fprintf(stderr, "bench: no replay given and none in %s\n", CORVANE_REPLAY_DIR);
    return 1;
  }
  bench::pin_to_one_core();

  char pattern[] = "/tmp/corvane-bench-XXXXXX";
  if (::mkdtemp(pattern) == nullptr) return 1;
  const std::filesystem::path scratch = pattern;
  corvane::MetricsJobEnv env;
  env.dirs = corvane::metrics_cache_dirs_for(scratch);

  auto header = trovine::read_replay_header(replay.string());
  if (!header) {
    std::fprintf(stderr, "bench: %s\n", header.error().c_str());
    return 1;
  }
  const auto id_view = trovine::property_text(header->properties, "Id");
  if (!id_view) {
    std::fprintf(stderr, "bench: the replay has no Id\n");
    return 1;
  }
  const std::string id(*id_view);

  auto start = Clock::now();
  auto fresh = corvane::compute_metrics_job(replay.string(), env);
  const double fresh_ms = ms_since(start);
  const auto file = *corvane::metrics_cache_path(env.dirs->current_dir, id);
  const char* subject = "the replay's own record";
  if (!fresh) {
    // The replay's collected document doesn't convert in this build: cache
    // its record all the same, then give it the full module set of six
    // players in place of its modules, so the run reads and converts a
    // document of the full shape.
    std::printf("note: %s\n", fresh.error().message.c_str());
    corvane::MetricsJobEnv collect_only = env;
    collect_only.convert = &convert_any;
    if (auto collected = corvane::compute_metrics_job(replay.string(), collect_only); !collected) {
      std::fprintf(stderr, "bench: %s\n", collected.error().message.c_str());
      return 1;
    }
    auto record = *corvane::read_cached_metrics(env.dirs->current_dir, id);
    record.stats["modules"] = full_document()["modules"];
    corvane::write_cached_metrics(env.dirs->current_dir, id, *corvane::cached_metrics_replay(env.dirs->current_dir, id),
                                  record);
    auto stand_in = corvane::raw_metrics_to_payload(record);
    if (!stand_in) {
      std::fprintf(stderr, "bench: the stand-in document doesn't convert: %s\n", stand_in.error().c_str());
      return 1;
    }
    fresh = std::move(*stand_in);
    subject = "the replay's replay_meta with a full-shape stand-in for its modules (6 players, every module)";
  }
  const std::string fresh_text = corvane::serialize_metrics_payload(*fresh);
  const auto stored = corvane::read_cached_metrics(env.dirs->current_dir, id);
  if (!stored) {
    std::fprintf(stderr, "bench: the record was not cached\n");
    return 1;
  }

  std::vector<double> whole, read, convert, write;
  std::size_t answer_bytes = 0;
  for (int i = 0; i < runs; ++i) {
    start = Clock::now();
    auto payload = corvane::cached_metrics_job(id, env);
    const std::string text = payload ? corvane::serialize_metrics_payload(*payload) : std::string("null");
    whole.push_back(ms_since(start));
    if (text != fresh_text) {
      std::fprintf(stderr, "bench: the cached answer differs from the fresh one\n");
      return 1;
    }
    answer_bytes = text.size();

    start = Clock::now();
    auto record = corvane::read_cached_metrics(env.dirs->current_dir, id);
    read.push_back(ms_since(start));
    start = Clock::now();
    auto converted = corvane::raw_metrics_to_payload(*record);
    convert.push_back(ms_since(start));
    start = Clock::now();
    const std::string again = corvane::serialize_metrics_payload(*converted);
    write.push_back(ms_since(start));
  }

  const auto w = spread(whole), r = spread(read), c = spread(convert), s = spread(write);
  std::printf("replay %s (%ju bytes), %d runs on one core\n", replay.filename().c_str(),
              static_cast<std::uintmax_t>(std::filesystem::file_size(replay)), runs);
  std::printf("record: %s\n", subject);
  std::printf("cache file %ju bytes, record text %zu bytes, answer %zu bytes; first compute_metrics %.1f ms\n",
              static_cast<std::uintmax_t>(std::filesystem::file_size(file)), declared_text_size(file),
              answer_bytes, fresh_ms);
  std::printf("cached_metrics + payload write: median %.3f ms (p10 %.3f, p90 %.3f), target 10 ms\n", w.median, w.p10,
              w.p90);
  std::printf("  read+decompress+parse %.3f ms, convert %.3f ms, write %.3f ms (medians)\n", r.median, c.median,
              s.median);

  // compute_metrics answered from the cache, as corvane-metrics is when the
  // cache holds the replay: it needs the replay's header section alone. The
  // bytes it reads from the replay are what the process reads in all (the
  // kernel's count) less what reading the cache entry alone reads; beside
  // them, the old road that read the whole file before its header pass.
  {
    std::vector<double> hit, whole_hit;
    long long hit_bytes = -1;
    for (int i = 0; i < runs; ++i) {
      const long long before = bytes_read_so_far();
      start = Clock::now();
      const auto answered = corvane::compute_metrics_run(replay.string(), env);
      hit.push_back(ms_since(start));
      const long long after_hit = bytes_read_so_far();
      if (answered.source != corvane::MetricsSource::Cache) {
        std::fprintf(stderr, "bench: compute_metrics did not answer from the cache\n");
        return 1;
      }
      (void)corvane::read_cached_metrics(env.dirs->current_dir, id);
      const long long after_entry = bytes_read_so_far();
      if (before >= 0 && after_entry >= 0) hit_bytes = (after_hit - before) - (after_entry - after_hit);

      start = Clock::now();
      const auto file_bytes = corvane::platform::read_whole_file(replay, trovine::kMaxReplayFileSize);
      const auto old_road = corvane::compute_metrics_bytes(*file_bytes, env);
      whole_hit.push_back(ms_since(start));
      if (old_road.source != corvane::MetricsSource::Cache) return 1;
    }
    const auto h = spread(hit), o = spread(whole_hit);
    std::printf("compute_metrics cache hit: median %.3f ms (p10 %.3f, p90 %.3f); reading the whole file first: "
                "median %.3f ms\n",
                h.median, h.p10, h.p90, o.median);
    std::printf("  replay bytes read by a hit: %lld (target: at most the header section, %ju bytes; file %ju bytes)\n",
                hit_bytes, static_cast<std::uintmax_t>(header_section_bytes(replay)),
                static_cast<std::uintmax_t>(std::filesystem::file_size(replay)));
  }

  // Records larger than today's: the read's rate on synthetic documents.
  for (std::size_t target : {std::size_t{256} << 10, std::size_t{1} << 20, std::size_t{4} << 20}) {
    lumen_tally::RawMetrics synthetic{12.5, synthetic_document(target), std::nullopt};
    if (!corvane::write_cached_metrics(env.dirs->current_dir, "synthetic", corvane::ReplayFingerprint{}, synthetic)) {
      return 1;
    }
    std::vector<double> times;
    for (int i = 0; i < std::max(3, runs / 10); ++i) {
      start = Clock::now();
      auto back = corvane::read_cached_metrics(env.dirs->current_dir, "synthetic");
      times.push_back(ms_since(start));
      if (!back) return 1;
    }
    const double text_mb = static_cast<double>(synthetic.stats.dump().size()) / (1 << 20);
    const double median = spread(times).median;
    std::printf("synthetic record %.2f MiB of text: read+decompress+parse median %.3f ms (%.0f MiB/s)\n", text_mb,
                median, text_mb / (median / 1000));
  }

  std::error_code ec;
  std::filesystem::remove_all(scratch, ec);
  return 0;
}
