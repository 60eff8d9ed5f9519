// The metrics jobs: compute_metrics with its cache, its stages and reports,
// and the cache commands.

#include <gtest/gtest.h>

#include <cstdio>

#include <nlohmann/json.hpp>

#include "cache_test_support.hpp"
#include "corvane/jobs/metrics_jobs.hpp"
#include "corvane/jobs/replay_file.hpp"
#include "corvane/payload/payload_readers.hpp"
#include "lumen_tally/collector/collect_stats.hpp"
#include "replay_walk.hpp"
#include "trovine/header_property.hpp"
#include "trovine/replay.hpp"

namespace corvane::jobs_test {
namespace {

using testing::ScratchDir;
using testing::read_bytes;
using testing::write_bytes;
using Json = nlohmann::json;

// Runs the metrics jobs with a scratch cache folder, a reporter that records, and a conversion
// function chosen by each test. A replay's id names its cache entry and a fingerprint ties the
// entry to the file. A usable entry is converted and answered as Cache; otherwise the statistics
// are collected, converted, stored and answered as Fresh. The tests tell the two paths apart by
// the outcome's source, and check that file failures reach the reporter while cache faults don't.
// Tests that need real replays skip when the corpus is empty.
struct Report {
  std::string stage;
  std::string message;
  ReplayReportContext context;
};

class RecordingReporter final : public ReplayFailureReporter {
 public:
  void report_replay_failure(std::string_view stage, std::string_view message,
                             const ReplayReportContext& context) override {
    // Stage and message arrive as views, so they are copied into strings that stay valid after the
    // call.
    reports.push_back(Report{std::string(stage), std::string(message), context});
  }
  std::vector<Report> reports;
};

// A conversion that fails for a record without "modules", as a document this
// build can't read.
trovine::Result<MetricsPayload, std::string> convert_needing_modules(lumen_tally::RawMetrics& raw) {
  // An empty object as stats fails here, while {"modules":{},"replay_meta":{}} passes. The cache
  // tests use both.
  if (!raw.stats.is_object() || !raw.stats.contains("modules")) {
    return trovine::unexpected(std::string("couldn't parse core stats: missing field `core`"));
  }
  // Only the duration is carried over. That is enough for tests that check the source or the
  // duration, but not for those that compare whole payloads.
  MetricsPayload payload;
  payload.duration_seconds = raw.duration_seconds;
  return payload;
}

// A conversion that takes any record, for the job's own paths whatever the
// collected document holds.
trovine::Result<MetricsPayload, std::string> convert_any(lumen_tally::RawMetrics& raw) {
  MetricsPayload payload;
  payload.duration_seconds = raw.duration_seconds;
  return payload;
}

// Fails for every record, whether it was just collected or came from the cache, so neither path
// can give a payload.
trovine::Result<MetricsPayload, std::string> convert_failing(lumen_tally::RawMetrics&) {
  return trovine::unexpected(std::string("couldn't parse team_zero roster: invalid type: null, expected a sequence"));
}

// env points at the reporter inside the same object, so a copied fixture would go on reporting
// into the first one. The cache folders lie under the scratch folder, which keeps one fixture's
// entries out of another's.
struct JobsFixture {
  ScratchDir scratch;
  RecordingReporter reporter;
  MetricsJobEnv env;

  JobsFixture() {
    env.dirs = metrics_cache_dirs_for(scratch.path());
    env.reporter = &reporter;
    env.convert = &convert_any;
  }
  // Reads env.dirs without a check, so it may only be called while caching is on, that is, before
  // dirs is reset.
  const std::filesystem::path& current() const { return env.dirs->current_dir; }
};

const std::filesystem::path kReplayDir = CORVANE_REPLAY_DIR;

// The corpus replays, smallest first.
std::vector<std::filesystem::path> replays_by_size() {
  auto files = lumen_tally::testing::replay_files(kReplayDir);
  // The sizes are read from the disk again in each comparison, so the corpus must not change while
  // it is being sorted.
  std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) {
    return std::filesystem::file_size(a) < std::filesystem::file_size(b);
  });
  return files;
}

// Gives nothing both for a header that can't be read and for one without a text "Id". Tests
// dereference the result directly only for a replay that small_replay() has already let through.
std::optional<std::string> replay_id(const std::filesystem::path& path) {
  auto header = trovine::read_replay_header(path.string());
  if (!header) return std::nullopt;
  const auto id = trovine::property_text(header->properties, "Id");
  if (!id) return std::nullopt;
  return std::string(*id);
}

// A small corpus replay that has an id and whose statistics collect, for the
// job's paths.
std::optional<std::filesystem::path> small_replay() {
  for (const auto& path : replays_by_size()) {
    if (!replay_id(path)) continue;
    // This environment gets neither cache folders nor a reporter, so trying out replays leaves no
    // entries or reports behind that a test could trip over. Each call computes again, up to the
    // first replay that works.
    MetricsJobEnv env;
    env.convert = &convert_any;
    if (compute_metrics_job(path.string(), env)) return path;
  }
  return std::nullopt;
}

// The replay's record straight from the collection run.
std::optional<lumen_tally::RawMetrics> collect_directly(const std::filesystem::path& path) {
  std::string why;
  const auto replay = lumen_tally::testing::decode_replay(path, why);
  // The decoder's reason in why is dropped; callers only need to know that there is no record to
  // compare with.
  if (!replay) return std::nullopt;
  auto record = lumen_tally::collect_stats(*replay);
  if (!record) return std::nullopt;
  return std::move(*record);
}

// What the cache records of a replay file.
ReplayFingerprint fingerprint_of(const std::filesystem::path& path) {
  const std::string bytes = read_bytes(path);
  // The span points into bytes and is valid only as long as that string lives, here until the
  // function returns.
  return replay_fingerprint(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

// Has to be a macro: GTEST_SKIP returns from the function it stands in, so inside a helper it
// would leave the helper and the test would run on.
#define REQUIRE_REPLAYS()                                                                    \
  if (lumen_tally::testing::replay_files(kReplayDir).empty()) {                              \
    GTEST_SKIP() << "no replay corpus at " << kReplayDir << "; skipping the replay cases";   \
  }

TEST(ComputeMetricsJob, UnreadableFileIsNeitherReportedNorCached) {
  JobsFixture f;
  const auto absent = f.scratch.path() / "absent.replay";
  const auto outcome = compute_metrics_run(absent.string(), f.env);
  ASSERT_FALSE(outcome.result);
  EXPECT_EQ(outcome.result.error().kind, ErrorKind::Io);
  EXPECT_EQ(outcome.result.error().message,
            "couldn't read file \"" + absent.string() + "\": No such file or directory (os error 2)");
  // A folder is no file either.
  EXPECT_EQ(compute_metrics_job(f.scratch.path().string(), f.env).error().message.rfind("couldn't read file \"", 0), 0u);
  EXPECT_TRUE(f.reporter.reports.empty());
  // Even the cache's root folder is absent, so a run that fails this early creates nothing on
  // disk.
  EXPECT_FALSE(std::filesystem::exists(f.env.dirs->root_dir));
}

// A file that isn't a replay says so, and never shows its own bytes (its
// first four would read as the header size); the report keeps the parser's
// text, which the report's filter and grouping need.
TEST(ComputeMetricsJob, FileThatIsNoReplayFailsInTheHeaderWithAnEmptyContext) {
  JobsFixture f;
  const auto path = f.scratch.path() / "notes.txt";
  // The parser takes the first four bytes, "secr", as a little-endian size: 0x72636573 =
  // 1919116659. The text has 40 bytes, and 8 go to the size and CRC words, which leaves the 32
  // named in the report below.
  write_bytes(path, "secret words in a file that is no replay");
  const auto result = compute_metrics_job(path.string(), f.env);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind, ErrorKind::NotAReplay);
  // The user's sentence names the file but none of the parser's numbers, since the size is really
  // four bytes of the file's text.
  EXPECT_EQ(result.error().message, "couldn't parse replay \"" + path.string() + "\": it isn't a replay file");
  ASSERT_EQ(f.reporter.reports.size(), 1u);
  EXPECT_EQ(f.reporter.reports[0].stage, "header");
  EXPECT_EQ(f.reporter.reports[0].message,
            "couldn't parse replay: Could not decode replay header data at offset (8): Insufficient data. Expected "
            "1919116659 bytes, but only 32 left");
  EXPECT_EQ(f.reporter.reports[0].context, ReplayReportContext{});
  EXPECT_FALSE(std::filesystem::exists(f.env.dirs->root_dir));
}

// The bytes entry point (fuzz and mutation checks) answers as the file does,
// with the cache on (the file's header read first) and off: the same payload
// text for the whole replay, the same error for a cut or empty copy, the
// failures reported under the same stage.
TEST(ComputeMetricsJob, BytesInMemoryAnswerAsTheirFile) {
  REQUIRE_REPLAYS();
  const auto replay = small_replay();
  ASSERT_TRUE(replay) << "no small corpus replay collects";
  const std::string whole = read_bytes(*replay);
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"whole", whole}, {"cut in half", whole.substr(0, whole.size() / 2)}, {"empty", ""}};
  for (const bool caching : {false, true})
  for (const auto& [name, content] : cases) {
    SCOPED_TRACE(std::string(name) + (caching ? ", caching on" : ", caching off"));
    // Two fixtures, so that an entry written by the first run can't answer the second.
    JobsFixture from_file, from_bytes;
    if (!caching) {
      from_file.env.dirs.reset();
      from_bytes.env.dirs.reset();
    }
    // The real conversion is needed here, because the payloads are compared as whole texts.
    from_file.env.convert = from_bytes.env.convert = &raw_metrics_to_payload;
    const auto path = from_file.scratch.path() / "copy.replay";
    write_bytes(path, content);
    const auto file_outcome = compute_metrics_run(path.string(), from_file.env);
    const auto* data = reinterpret_cast<const std::uint8_t*>(content.data());
    // The path is passed along so that errors can name the same file; without it the messages of
    // the two runs couldn't be equal.
    const auto bytes_outcome = compute_metrics_bytes(std::span(data, content.size()), from_bytes.env, path.string());
    EXPECT_EQ(bytes_outcome.source, file_outcome.source);
    ASSERT_EQ(bool(bytes_outcome.result), bool(file_outcome.result));
    if (file_outcome.result) {
      EXPECT_EQ(serialize_metrics_payload(*bytes_outcome.result), serialize_metrics_payload(*file_outcome.result));
    } else {
      EXPECT_EQ(bytes_outcome.result.error(), file_outcome.result.error()) << file_outcome.result.error().message;
      EXPECT_EQ(bytes_outcome.result.error().message.rfind("couldn't parse replay \"" + path.string() + "\": ", 0), 0u)
          << bytes_outcome.result.error().message;
    }
    // The loop below uses one index for both lists, so their lengths have to agree before it
    // starts.
    ASSERT_EQ(from_bytes.reporter.reports.size(), from_file.reporter.reports.size());
    for (std::size_t i = 0; i < from_file.reporter.reports.size(); ++i) {
      EXPECT_EQ(from_bytes.reporter.reports[i].stage, from_file.reporter.reports[i].stage);
    }
  }
}

// The analysis's and the conversion's own texts become sentences that name
// the file; the report keeps the texts as they were.
TEST(ReplayFailureTexts, SentencesNameTheFileAndReportsKeepTheOwnText) {
  struct Case {
    const char* collection;
    const char* message;
  };
  // The variant's name is split into words in lower case and its fields are dropped:
  // ActorIdAlreadyExists { ... } becomes "actor id already exists". The third case puts a
  // backtrace of several lines before the variant, and the fourth has no variant and gets the
  // general sentence. From the JSON error only the part after the bracketed exception name is
  // kept.
  const Case cases[] = {
      {"couldn't compute stats: LumenTallyError { backtrace: <disabled>, variant: ActorIdAlreadyExists { actor_id: "
       "ActorId(3), object_id: ObjectId(9) } }",
       "couldn't compute stats for \"m.replay\": the analysis can't follow its frames (actor id already exists)"},
      {"couldn't compute stats: LumenTallyError { backtrace: <disabled>, variant: NoGameActor }",
       "couldn't compute stats for \"m.replay\": the analysis can't follow its frames (no game actor)"},
      {"couldn't compute stats: LumenTallyError { backtrace:   0: f\n   1: g\n, variant: InterpolationTimeOrderError { "
       "start_time: 0.0, time: NaN, end_time: 2.0 } }",
       "couldn't compute stats for \"m.replay\": the analysis can't follow its frames (interpolation time order error)"},
      {"couldn't compute stats: something else",
       "couldn't compute stats for \"m.replay\": the analysis failed"},
      {"couldn't serialize collected stats: [json.exception.type_error.316] invalid UTF-8 byte at index 1: 0xFF",
       "couldn't compute stats for \"m.replay\": its statistics couldn't be written as JSON (invalid UTF-8 byte at "
       "index 1: 0xFF)"},
  };
  for (const Case& c : cases) {
    const auto text = stats_failure("m.replay", c.collection);
    EXPECT_EQ(text.kind, ErrorKind::Analysis);
    EXPECT_EQ(text.message, c.message);
    // The report keeps the text whole, backtrace and fields included, although the user's sentence
    // leaves them out.
    EXPECT_EQ(text.report, c.collection);
  }
  const auto conversion = conversion_failure("/r/m.replay", "couldn't parse core stats: missing field `core`");
  EXPECT_EQ(conversion.message, "couldn't convert the stats of \"/r/m.replay\": couldn't parse core stats: missing field `core`");
  EXPECT_EQ(conversion.report, "couldn't parse core stats: missing field `core`");
  EXPECT_EQ(conversion.kind, ErrorKind::Analysis);
  // The name is put between double quotes, so a quote inside it becomes ' and a line break becomes
  // ?. That way the sentence stays on one line and the quoted part has a clear end, which the
  // signature below needs to replace the name as a whole.
  const auto read = read_failure("/r/\"odd\"\nname.replay", "Permission denied (os error 13)");
  EXPECT_EQ(read.message, "couldn't read file \"/r/'odd'?name.replay\": Permission denied (os error 13)");
  EXPECT_EQ(read.report, "couldn't read file: Permission denied (os error 13)");
  EXPECT_EQ(read.kind, ErrorKind::Io);
  // The report's signature never holds the file's name.
  EXPECT_EQ(replay_failure_signature(read.message), "couldn't read file \"\xE2\x80\xA6\": Permission denied (os error #)");
}

TEST(ComputeMetricsJob, ReportContextAndVersionText) {
  trovine::ParsedReplay header;
  header.major_version = 7;
  header.minor_version = 2;
  // No net version has been set, so the text has two parts. Once it is set to 0 the text gets a
  // third, so what counts is whether it is present and not its value.
  EXPECT_EQ(replay_version_text(header), "7.2");
  header.net_version = 0;
  EXPECT_EQ(replay_version_text(header), "7.2.0");
  header.major_version = -1;
  header.net_version = 10;
  EXPECT_EQ(replay_version_text(header), "-1.2.10");

  // First property of a name counts, and only when it is text.
  header.properties.push_back({"MapName", trovine::HeaderProperty(trovine::prop::Int{3})});
  header.properties.push_back({"MapName", trovine::HeaderProperty(trovine::prop::Str{"later"})});
  header.properties.push_back({"BuildVersion", trovine::HeaderProperty(trovine::prop::Str{"v1"})});
  // A Name property counts as text just as a Str does, so the match type is found.
  header.properties.push_back({"MatchType", trovine::HeaderProperty(trovine::prop::Name{"Online"})});
  const auto context = replay_report_context(header);
  EXPECT_EQ(context.version, "-1.2.10");
  EXPECT_EQ(context.build, "v1");
  EXPECT_EQ(context.map, std::nullopt);
  EXPECT_EQ(context.match_type, "Online");
}

// Over the corpus, every replay: the record computed fresh is cached and reads
// back equal to the collection run's, byte for byte, and the second request
// is answered from it with the fresh payload's exact text.
TEST(ComputeMetricsJob, CorpusIsServedFromTheCacheAfterTheFirstCall) {
  REQUIRE_REPLAYS();
  JobsFixture f;
  const auto files = replays_by_size();
  // Counts the replays that went through all the checks. Were the corpus to hold only replays that
  // fail, the loop would pass without testing the cache, and the check after it catches that.
  std::size_t fresh_checked = 0;
  for (const auto& path : files) {
    const auto id = replay_id(path);
    if (!id) continue;
    // Collected without the job or the cache, so it serves as an independent reference for both.
    const auto direct = collect_directly(path);
    if (!direct) {
      // A replay that doesn't decode or collect gives one clear text and no cache file.
      const auto failed = compute_metrics_run(path.string(), f.env);
      ASSERT_FALSE(failed.result) << path;
      const std::string& e = failed.result.error().message;
      const std::string named = " \"" + path.string() + "\": ";
      EXPECT_TRUE(e.rfind("couldn't parse replay" + named, 0) == 0 || e.rfind("couldn't compute stats for" + named, 0) == 0)
          << path << ": " << e;
      // The name of the analysis's own error type may stand in a report, but not in a message for
      // the user.
      EXPECT_EQ(e.find("LumenTallyError"), std::string::npos) << e;
      EXPECT_FALSE(std::filesystem::exists(*metrics_cache_path(f.current(), *id))) << path;
      continue;
    }
    // The expected payload is made from the record while the record itself stays as it was, since
    // the stored one is compared with it further down.
    const auto expected = document_to_payload(*direct);
    f.env.convert = &raw_metrics_to_payload;
    ASSERT_TRUE(expected) << path << ": " << expected.error();
    const std::string expected_text = serialize_metrics_payload(*expected);

    const auto first = compute_metrics_run(path.string(), f.env);
    ASSERT_TRUE(first.result) << path << ": " << first.result.error().message;
    EXPECT_EQ(first.source, MetricsSource::Fresh) << path;
    EXPECT_EQ(serialize_metrics_payload(*first.result), expected_text) << path;
    const auto stored = read_cached_metrics(f.current(), *id, fingerprint_of(path));
    ASSERT_TRUE(stored) << path << ": the written record reads back";
    EXPECT_EQ(stored->duration_seconds, direct->duration_seconds) << path;
    // The payload may not use every field of the record, so the stored stats are compared as a
    // whole too.
    EXPECT_EQ(stored->stats.dump(), direct->stats.dump()) << path;

    const auto second = compute_metrics_run(path.string(), f.env);
    ASSERT_TRUE(second.result) << path << ": " << second.result.error().message;
    EXPECT_EQ(second.source, MetricsSource::Cache) << path;
    EXPECT_EQ(serialize_metrics_payload(*second.result), expected_text) << path;
    // Asks with the id alone, with no file at hand, and has to get the same text.
    const auto by_id = cached_metrics_job(*id, f.env);
    ASSERT_TRUE(by_id) << path;
    EXPECT_EQ(serialize_metrics_payload(*by_id), expected_text) << path;

    ++fresh_checked;
  }
  ASSERT_GT(fresh_checked, 0u) << "no corpus replay collected";
}

TEST(ComputeMetricsJob, FreshRecordThatFailsConversionIsReportedAndNotCached) {
  REQUIRE_REPLAYS();
  const auto replay = small_replay();
  ASSERT_TRUE(replay);
  JobsFixture f;
  f.env.convert = &convert_failing;
  const auto result = compute_metrics_job(replay->string(), f.env);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind, ErrorKind::Analysis);
  EXPECT_EQ(result.error().message, "couldn't convert the stats of \"" + replay->string() +
                                "\": couldn't parse team_zero roster: invalid type: null, expected a sequence");
  ASSERT_EQ(f.reporter.reports.size(), 1u);
  EXPECT_EQ(f.reporter.reports[0].stage, "adapter");
  // The report has only the conversion's text; the file's name stands in the user's message alone.
  EXPECT_EQ(f.reporter.reports[0].message, "couldn't parse team_zero roster: invalid type: null, expected a sequence");
  // The header was read before the conversion failed, so the context is filled, unlike in a
  // failure of the header stage.
  EXPECT_TRUE(f.reporter.reports[0].context.version.has_value());
  // A record that can't be converted must not be stored, or each later request would find an entry
  // it can't use.
  EXPECT_FALSE(std::filesystem::exists(*metrics_cache_path(f.current(), *replay_id(*replay))));
}

TEST(ComputeMetricsJob, CachedRecordThatFailsConversionIsRecomputedAndReplaced) {
  REQUIRE_REPLAYS();
  const auto replay = small_replay();
  ASSERT_TRUE(replay);
  const auto id = *replay_id(*replay);
  JobsFixture f;
  f.env.convert = &convert_needing_modules;
  lumen_tally::RawMetrics unusable;
  unusable.duration_seconds = 1;
  unusable.stats = Json::object();
  // The entry is sound as a file and has the right id and fingerprint. Only the conversion refuses
  // it, so this tests the step after a successful read.
  ASSERT_TRUE(write_cached_metrics(f.current(), id, fingerprint_of(*replay), unusable));
  EXPECT_FALSE(cached_metrics_job(id, f.env)) << "an unusable record answers as a miss";

  const auto outcome = compute_metrics_run(replay->string(), f.env);
  ASSERT_TRUE(outcome.result) << outcome.result.error().message;
  EXPECT_EQ(outcome.source, MetricsSource::Fresh);
  // The bad entry was replaced by a good answer, so nothing went wrong for the user and nothing is
  // reported.
  EXPECT_TRUE(f.reporter.reports.empty());
  const auto replaced = read_cached_metrics(f.current(), id, fingerprint_of(*replay));
  ASSERT_TRUE(replaced);
  EXPECT_TRUE(replaced->stats.contains("modules"));
  EXPECT_EQ(compute_metrics_run(replay->string(), f.env).source, MetricsSource::Cache);

  // When the fresh record fails as well, the unusable file goes.
  ASSERT_TRUE(write_cached_metrics(f.current(), id, fingerprint_of(*replay), unusable));
  // Now the entry and the fresh record both fail, so there is nothing to put in the old entry's
  // place and it has to be removed.
  f.env.convert = &convert_failing;
  EXPECT_FALSE(compute_metrics_job(replay->string(), f.env));
  EXPECT_FALSE(std::filesystem::exists(*metrics_cache_path(f.current(), id)));
}

// Entries that are not this file's are misses and the replay is computed
// afresh, without an error: one of the older layout (no preamble, no
// checksum), one copied from another id, and one made from another file with
// the same id (here the same replay with bytes after its end, which the
// parser passes over).
TEST(ComputeMetricsJob, EntriesThatAreNotThisFilesAreRecomputed) {
  REQUIRE_REPLAYS();
  const auto replay = small_replay();
  ASSERT_TRUE(replay);
  const auto id = *replay_id(*replay);
  JobsFixture f;
  f.env.convert = &raw_metrics_to_payload;
  const auto fresh = compute_metrics_run(replay->string(), f.env);
  ASSERT_TRUE(fresh.result) << fresh.result.error().message;
  const std::string expected = serialize_metrics_payload(*fresh.result);
  const auto entry = *metrics_cache_path(f.current(), id);
  const std::string sound = read_bytes(entry);
  // The record's JSON without the preamble around it. Packed again as a bare frame, it makes the
  // entry of the older layout below.
  const std::string record_text = testing::zstd_text(sound);

  lumen_tally::RawMetrics other;
  other.duration_seconds = 1;
  other.stats = Json::parse(R"({"modules":{},"replay_meta":{}})");
  // Has this replay's fingerprint but another id. Copied over the real entry, it can be told apart
  // only by the id stored inside it.
  ASSERT_TRUE(write_cached_metrics(f.current(), "OTHER", fingerprint_of(*replay), other));
  const std::pair<const char*, std::string> entries[] = {
      {"the older layout", testing::zstd_frame(record_text)},
      {"an entry copied from another id", read_bytes(*metrics_cache_path(f.current(), "OTHER"))},
  };
  for (const auto& [what, bytes] : entries) {
    write_bytes(entry, bytes);
    const auto outcome = compute_metrics_run(replay->string(), f.env);
    ASSERT_TRUE(outcome.result) << what << ": " << outcome.result.error().message;
    EXPECT_EQ(outcome.source, MetricsSource::Fresh) << what;
    EXPECT_EQ(serialize_metrics_payload(*outcome.result), expected) << what;
    // The same record gives the same bytes, so the entry can be compared with the first one as a
    // whole file.
    EXPECT_EQ(read_bytes(entry), sound) << what << ": the entry is written anew";
    // Asked by id alone, such an entry answers nothing and goes.
    write_bytes(entry, bytes);
    // There is no replay file to compute from here, so the answer is a miss and the entry is
    // deleted, not replaced.
    EXPECT_FALSE(cached_metrics_job(id, f.env)) << what;
    EXPECT_FALSE(std::filesystem::exists(entry)) << what;
  }

  const auto changed = f.scratch.path() / "changed.replay";
  write_bytes(changed, read_bytes(*replay) + "trailing bytes");
  // The loop ended with the entry deleted, so this run computes and writes it again. The next run
  // then meets a valid entry that belongs to another file.
  ASSERT_EQ(compute_metrics_run(replay->string(), f.env).source, MetricsSource::Fresh);
  const auto outcome = compute_metrics_run(changed.string(), f.env);
  ASSERT_TRUE(outcome.result) << outcome.result.error().message;
  EXPECT_EQ(outcome.source, MetricsSource::Fresh) << "another file's entry is not served";
  // Both files share one id and therefore one entry. The last one computed owns it, so the entry
  // now has the changed file's fingerprint.
  EXPECT_EQ(cached_metrics_replay(f.current(), id), fingerprint_of(changed));
  EXPECT_EQ(compute_metrics_run(changed.string(), f.env).source, MetricsSource::Cache);
  EXPECT_TRUE(f.reporter.reports.empty());
}

// A hit reads nothing of the replay but its header section: with every byte
// of the body after its size and CRC words overwritten, the file (same size,
// same header) is answered from its entry, as before.
TEST(ComputeMetricsJob, CacheHitNeedsNothingOfTheFileButItsHeaderSection) {
  REQUIRE_REPLAYS();
  const auto replay = small_replay();
  ASSERT_TRUE(replay);
  JobsFixture f;
  f.env.convert = &raw_metrics_to_payload;
  const auto copy = f.scratch.path() / "copy.replay";
  std::filesystem::copy_file(*replay, copy);
  const auto fresh = compute_metrics_run(copy.string(), f.env);
  ASSERT_TRUE(fresh.result) << fresh.result.error().message;
  ASSERT_EQ(fresh.source, MetricsSource::Fresh);

  std::string bytes = read_bytes(copy);
  std::uint32_t header_size = 0;
  // Reads the first four bytes as a little-endian number, from the highest byte down: 10 27 00 00
  // gives 0x2710 = 10000.
  for (int b = 3; b >= 0; --b) header_size = header_size << 8 | static_cast<unsigned char>(bytes[b]);
  // Skips the header's size and CRC words (8 bytes), the header itself, and the body's size and
  // CRC words (8 more). With a header of 10000 bytes the overwriting starts at 10016. The file's
  // length doesn't change.
  std::fill(bytes.begin() + 8 + header_size + 8, bytes.end(), '\xff');
  write_bytes(copy, bytes);
  const auto hit = compute_metrics_run(copy.string(), f.env);
  ASSERT_TRUE(hit.result) << hit.result.error().message;
  // A source of Fresh would mean that the damaged body had been read after all.
  EXPECT_EQ(hit.source, MetricsSource::Cache);
  EXPECT_EQ(serialize_metrics_payload(*hit.result), serialize_metrics_payload(*fresh.result));
  EXPECT_TRUE(f.reporter.reports.empty());

  // Without the entry the body is read, and its damage answered as the
  // header pass over the whole file answers it, with an empty context.
  std::filesystem::remove(*metrics_cache_path(f.current(), *replay_id(*replay)));
  const auto miss = compute_metrics_run(copy.string(), f.env);
  ASSERT_FALSE(miss.result);
  EXPECT_EQ(miss.result.error().message.rfind("couldn't parse replay \"" + copy.string() + "\": ", 0), 0u) << miss.result.error().message;
  ASSERT_EQ(f.reporter.reports.size(), 1u);
  // The id could still be read from this file, yet the failure counts as one of the header stage,
  // and the context stays empty.
  EXPECT_EQ(f.reporter.reports[0].stage, "header");
  EXPECT_EQ(f.reporter.reports[0].context, ReplayReportContext{});
}

TEST(ComputeMetricsJob, CacheFaultsStillAnswer) {
  REQUIRE_REPLAYS();
  const auto replay = small_replay();
  ASSERT_TRUE(replay);
  const auto id = *replay_id(*replay);

  {  // Damaged cache files: recomputed and rewritten.
    JobsFixture f;
    ASSERT_TRUE(compute_metrics_job(replay->string(), f.env));
    const auto file = *metrics_cache_path(f.current(), id);
    const std::string good = read_bytes(file);
    // Half an entry, 300 bytes that are no entry at all, and an empty file. Each round leaves a
    // good entry behind, which the next one overwrites.
    for (const std::string& bad : {good.substr(0, good.size() / 2), std::string(300, '\x5a'), std::string()}) {
      write_bytes(file, bad);
      const auto outcome = compute_metrics_run(replay->string(), f.env);
      ASSERT_TRUE(outcome.result);
      EXPECT_EQ(outcome.source, MetricsSource::Fresh);
      EXPECT_TRUE(read_cached_metrics(f.current(), id, fingerprint_of(*replay)));
    }
    EXPECT_TRUE(f.reporter.reports.empty());
  }
  {  // A cache folder that can't be written: the payload all the same, one line.
    JobsFixture f;
    // The cache's root is placed below a regular file, so its folders can't be created and the
    // write has to fail.
    write_bytes(f.scratch.path() / "file", "x");
    f.env.dirs = metrics_cache_dirs_for(f.scratch.path() / "file");
    ::testing::internal::CaptureStderr();
    const auto outcome = compute_metrics_run(replay->string(), f.env);
    // The capture is ended before any assertion. An ASSERT that returned earlier would leave
    // stderr captured for the tests that follow.
    const std::string err = ::testing::internal::GetCapturedStderr();
    // The failed write costs only the entry; the computed payload is still returned.
    ASSERT_TRUE(outcome.result);
    EXPECT_EQ(err.rfind("corvane: metrics cache: couldn't write " + metrics_cache_path(f.current(), id)->string() + ": ", 0),
              0u)
        << err;
  }
  {  // Caching off: computed every time, nothing written.
    JobsFixture f;
    f.env.dirs.reset();
    EXPECT_EQ(compute_metrics_run(replay->string(), f.env).source, MetricsSource::Fresh);
    EXPECT_EQ(compute_metrics_run(replay->string(), f.env).source, MetricsSource::Fresh);
    // The second run was Fresh as well, and the empty folder shows that neither run wrote
    // anything.
    EXPECT_TRUE(std::filesystem::is_empty(f.scratch.path()));
  }
}

TEST(CacheCommands, AnswerAsAnEmptyCacheWhenCachingIsOff) {
  // No cache folders are set, which is how caching is switched off. Each command then answers as
  // for an empty cache and not with an error, and clearing succeeds.
  MetricsJobEnv env;
  EXPECT_FALSE(cached_metrics_job("abc", env));
  EXPECT_TRUE(cached_metrics_ids_job(env).empty());
  EXPECT_EQ(metrics_cache_info_job(env).entries, 0u);
  EXPECT_EQ(metrics_cache_info_job(env).bytes, 0u);
  EXPECT_TRUE(clear_metrics_cache_job(env));
}

TEST(CacheCommands, CachedMetricsIdsInfoAndClear) {
  JobsFixture f;
  f.env.convert = &convert_needing_modules;
  lumen_tally::RawMetrics record;
  record.duration_seconds = 42.5;
  record.stats = Json::parse(R"({"modules":{},"replay_meta":{}})");
  // The fingerprint is left empty, and the entry still answers below, because a request by id has
  // no file to compare it with.
  ASSERT_TRUE(write_cached_metrics(f.current(), "ABC", ReplayFingerprint{}, record));
  // The listing takes its ids from the file names, so this copy is listed as "with space".
  write_bytes(f.current() / "with space.json.zst", read_bytes(f.current() / "ABC.json.zst"));

  const auto payload = cached_metrics_job("ABC", f.env);
  ASSERT_TRUE(payload);
  EXPECT_EQ(payload->duration_seconds, 42.5);
  EXPECT_FALSE(cached_metrics_job("missing", f.env));
  EXPECT_FALSE(cached_metrics_job("with space", f.env)) << "listed, but not an id that names a cache file";
  EXPECT_FALSE(cached_metrics_job("../v4-lumen-1.5.1/ABC", f.env));

  auto ids = cached_metrics_ids_job(f.env);
  // The order of a folder listing isn't fixed, so the ids are sorted before they are compared.
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(ids, (std::vector<std::string>{"ABC", "with space"}));
  const auto info = metrics_cache_info_job(f.env);
  EXPECT_EQ(info.entries, 2u);
  // Both files have the same bytes, so the total is twice the size of one, counted as compressed
  // on disk.
  EXPECT_EQ(info.bytes, 2 * std::filesystem::file_size(f.current() / "ABC.json.zst"));

  ASSERT_TRUE(clear_metrics_cache_job(f.env));
  // Clearing removes the root folder with everything below it, not just the folder of the current
  // entries.
  EXPECT_FALSE(std::filesystem::exists(f.env.dirs->root_dir));
  EXPECT_TRUE(cached_metrics_ids_job(f.env).empty());
  EXPECT_FALSE(cached_metrics_job("ABC", f.env));
  // A second clear finds no folder and still succeeds, so callers needn't check first whether
  // there is a cache.
  EXPECT_TRUE(clear_metrics_cache_job(f.env));
}

}  // namespace
}  // namespace corvane::jobs_test
