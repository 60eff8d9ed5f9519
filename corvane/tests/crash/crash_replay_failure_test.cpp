// The failed-replay report: its signature, its filters and counts, and the
// event that reaches the fake endpoint.
#include <gtest/gtest.h>

#include <thread>

#include "corvane/crash/crash_start.hpp"
#include "corvane/jobs/metrics_jobs.hpp"
#include "corvane/jobs/replay_failure_report.hpp"
#include "crash_test_endpoint.hpp"
#include "trovine/crc.hpp"

namespace {

using corvane::CountingReplayFailureReporter;
using corvane::ReplayFailureEvent;
using corvane::ReplayReportContext;
using corvane::crash::testing::CrashTestEndpoint;

// Each row pairs a raw message with the signature it must reduce to, so messages that differ only
// in varying details share one key. A "#" directly before digits is taken together with them: "#1"
// becomes "#", while "2#3" becomes "##", one mark for "2" and one for "#3". Trailing colons go
// after the outer blanks are trimmed, which is why "ends in a blank :" keeps its last blank.
TEST(ReplayFailureSignature, GroupsLikeFailures) {
  // Longer than the 160 characters a signature may have, so the row that uses it shows the plain
  // cut.
  const std::string long_text(200, 'x');
  // The UTF-8 bytes of the single character that replaces quoted text.
  const std::string ellipsis = "\xE2\x80\xA6";
  struct Case {
    std::string message;
    std::string signature;
  };
  const Case cases[] = {
      {"couldn't parse replay: Text of size 20000 is too large", "couldn't parse replay: Text of size # is too large"},
      {"error 12 at 34:56:", "error # at #:#"},
      {"a first sentence. A second sentence", "a first sentence"},
      {"first line\r\nsecond line", "first line"},
      {"keeps a lone \r inside", "keeps a lone \r inside"},
      {"read \"C:\\Users\\me\\a.replay\" failed", "read \"" + ellipsis + "\" failed"},
      {"unmatched \"quote and the rest", "unmatched \""},
      {"#1 and 2#3", "# and ##"},
      {"  \xC2\xA0padded\xE2\x80\x83 ", "padded"},
      {"ends in a blank :", "ends in a blank "},
      {"colons:::", "colons"},
      {"", ""},
      {long_text, std::string(160, 'x')},
      // The limit falls inside an elided passage: its ellipsis and quote go too.
      {std::string(159, 'a') + "\"" + std::string(40, 'q') + "\" tail", std::string(159, 'a') + "\""},
  };
  for (const auto& c : cases) EXPECT_EQ(corvane::replay_failure_signature(c.message), c.signature) << c.message;
  // Eliding alone leaves the rest of the message as it is. An unclosed quote loses everything
  // after it but keeps the quote mark itself.
  EXPECT_EQ(corvane::elide_quoted_text("a \"b\" c \"d\" e \"f"), "a \"" + ellipsis + "\" c \"" + ellipsis + "\" e \"");
}

// Collects what a reporter sends. The tests read events without the lock, which holds only because
// each reporting call has returned, or its thread has been joined, by then.
struct ReplayFailureSent {
  std::mutex mutex;
  std::vector<ReplayFailureEvent> events;
};

// Both callbacks hold references, so sent and enabled must outlive the reporter. The flag is read
// whenever the reporter asks, not copied here.
CountingReplayFailureReporter replay_failure_reporter_into(ReplayFailureSent& sent, const bool& enabled) {
  return CountingReplayFailureReporter([&enabled] { return enabled; },
                                       [&sent](ReplayFailureEvent event) {
                                         // Needed for the test that reports from several threads
                                         // at once, since push_back on a shared vector is not
                                         // thread-safe.
                                         std::lock_guard lock(sent.mutex);
                                         sent.events.push_back(std::move(event));
                                       });
}

TEST(ReplayFailureReporter, SendsNothingAndCountsNothingWhenOff) {
  ReplayFailureSent sent;
  bool enabled = false;
  auto reporter = replay_failure_reporter_into(sent, enabled);
  reporter.report_replay_failure("header", "couldn't parse replay: bad", {});
  EXPECT_TRUE(sent.events.empty());
  // The key is stage, signature and version joined by "|", with "unknown" standing in for a
  // version that was not given. A count of 0 shows that reports made while off use up none of the
  // allowance.
  EXPECT_EQ(reporter.count("header|couldn't parse replay: bad|unknown"), 0u);
}

// The filtered phrases match anywhere in the message: one row is the bare phrase, others have text
// before or after it.
TEST(ReplayFailureReporter, SkipsExpectedFailuresCaseSensitively) {
  ReplayFailureSent sent;
  bool enabled = true;
  auto reporter = replay_failure_reporter_into(sent, enabled);
  for (const char* message :
       {"couldn't read file: No such file or directory", "couldn't parse replay: Insufficient data at 12",
        "couldn't parse replay: section body: Crc mismatch (expected 1, got 2)", "Replay is corrupt",
        "couldn't parse replay: Replay is corrupt: names"}) {
    reporter.report_replay_failure("network", message, {});
  }
  EXPECT_TRUE(sent.events.empty());
  // Same words as a filtered phrase but in lower case, so it must get through. The list was empty
  // before, so the one event is this one.
  reporter.report_replay_failure("network", "couldn't parse replay: crc mismatch", {});
  EXPECT_EQ(sent.events.size(), 1u);
}

TEST(ReplayFailureReporter, SendsAtMostThreePerStageSignatureAndVersion) {
  ReplayFailureSent sent;
  bool enabled = true;
  auto reporter = replay_failure_reporter_into(sent, enabled);
  ReplayReportContext v868{"868.32.11", std::nullopt, std::nullopt, std::nullopt};
  for (int i = 0; i < 5; ++i) {
    // Differ only in numbers, quotes and what follows the first sentence.
    reporter.report_replay_failure("network",
                                   "attribute " + std::to_string(i) + " of \"x" + std::to_string(i) +
                                       "\" failed. frame " + std::to_string(i),
                                   v868);
  }
  // All five messages reduce to the same signature, for example "attribute 0 of "x0" failed. frame
  // 0" to "attribute # of "…" failed", so the fourth and fifth are held back.
  EXPECT_EQ(sent.events.size(), 3u);
  // The count stops at 3 although five reports came in.
  EXPECT_EQ(reporter.count("network|attribute # of \"\xE2\x80\xA6\" failed|868.32.11"), 3u);
  // Another stage, then a missing version, each make a new key with its own allowance, although
  // the signature is the same: 3 + 1 + 1 = 5.
  reporter.report_replay_failure("stats", "attribute 1 of \"y\" failed", v868);
  reporter.report_replay_failure("network", "attribute 1 of \"y\" failed", {});
  EXPECT_EQ(sent.events.size(), 5u);

  // Concurrent callers with one key never send more than three in all.
  ReplayFailureSent concurrent;
  auto shared = replay_failure_reporter_into(concurrent, enabled);
  std::vector<std::thread> threads;
  // Eight threads make 160 calls with one key. If checking and raising the count were separate
  // steps, two threads could both take the last place and more than three events would arrive.
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 20; ++i) shared.report_replay_failure("header", "same failure", {});
    });
  }
  // The threads use shared and concurrent by reference, and the events are read without the lock
  // below, so all of them must have ended first.
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(concurrent.events.size(), 3u);
}

TEST(ReplayFailureReporter, BuildsFingerprintTagsAndTheElidedError) {
  ReplayFailureSent sent;
  bool enabled = true;
  auto reporter = replay_failure_reporter_into(sent, enabled);
  reporter.report_replay_failure("adapter", "couldn't parse \"blue\" stats: 7 missing. more\nctx",
                                 {"868.29", "221120.42953.406184", "Stadium_P", "Online"});
  reporter.report_replay_failure("header", "", {});
  // Stops the test here on a wrong count, because the lines below index both events.
  ASSERT_EQ(sent.events.size(), 2u);
  const auto& full = sent.events[0];
  EXPECT_EQ(full.message, "replay adapter failed: couldn't parse \"\xE2\x80\xA6\" stats: # missing");
  // The order of the parts matters in this comparison: a fixed prefix, stage, signature, version.
  EXPECT_EQ(full.fingerprint, (std::vector<std::string>{"replay-parse", "adapter",
                                                         "couldn't parse \"\xE2\x80\xA6\" stats: # missing", "868.29"}));
  // Compares the whole map, so an extra tag fails the test as surely as a missing one.
  EXPECT_EQ(full.tags, (std::map<std::string, std::string>{{"lumen_tally", "1.5.1"},
                                                           {"replay.build", "221120.42953.406184"},
                                                           {"replay.map", "Stadium_P"},
                                                           {"replay.match_type", "Online"},
                                                           {"replay.stage", "adapter"},
                                                           {"replay.version", "868.29"}}));
  // Unlike the signature, the error keeps its digits, the later sentence and the line break; only
  // the quoted text is elided.
  EXPECT_EQ(full.error, "couldn't parse \"\xE2\x80\xA6\" stats: 7 missing. more\nctx");
  const auto& empty = sent.events[1];
  EXPECT_EQ(empty.message, "replay header failed: ");
  // An empty message still yields four parts, with an empty signature in the third place.
  EXPECT_EQ(empty.fingerprint, (std::vector<std::string>{"replay-parse", "header", "", "unknown"}));
  // Context values that were not given leave their tags out altogether; "unknown" appears in the
  // fingerprint and the count key but not as a tag.
  EXPECT_EQ(empty.tags, (std::map<std::string, std::string>{{"lumen_tally", "1.5.1"}, {"replay.stage", "header"}}));
  EXPECT_EQ(reporter.count("header||unknown"), 1u);
}

// Builds a small replay file in memory: header size, checksum, header, then two zero words. The
// header names a property "Foo" whose kind is "WeirdProperty", the text the end-to-end test later
// looks for in the report.
std::string replay_failure_odd_header() {
  std::string header;
  // Writes the low byte first whatever the machine's byte order: 868 is 0x364 and becomes 64 03 00
  // 00.
  auto u32 = [](std::string& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
  };
  auto text = [&](std::string& out, std::string_view value) {
    // The stored length includes the closing zero byte, so "Foo" is written as 4 followed by four
    // bytes.
    u32(out, static_cast<std::uint32_t>(value.size() + 1));
    out.append(value).push_back('\0');
  };
  u32(header, 868);
  u32(header, 20);
  u32(header, 10);
  text(header, "TAGame.Replay_Soccar_TA");
  text(header, "Foo");
  text(header, "WeirdProperty");
  header.append(16, '\0');
  std::string file;
  u32(file, static_cast<std::uint32_t>(header.size()));
  // Computed over exactly the header bytes, so the header must be complete before this point. A
  // wrong checksum would make the parse fail for a different reason than the one under test.
  u32(file, trovine::replay_crc32(std::span(reinterpret_cast<const std::uint8_t*>(header.data()), header.size())));
  file += header;
  u32(file, 0);
  u32(file, 0);
  return file;
}

TEST(ReplayFailureEndToEnd, AFailedReplayReachesTheEndpointThreeTimesAtMost) {
  CrashTestEndpoint endpoint;
  if (!endpoint.unavailable.empty()) GTEST_SKIP() << endpoint.unavailable;
  // Must come before the first failing job, so that its report has a client to go through.
  ASSERT_NE(corvane::crash::start_crash_reporting(endpoint.options(), false), nullptr);

  // A header with a sound checksum and a property of a kind no replay has:
  // the header pass of compute_metrics fails. The user reads that the file is
  // no replay; the report sent keeps the parser's own text, without the
  // file's name.
  corvane::shell::testing::TempFolder folder;
  const auto path = (folder.path() / "broken.replay").string();
  // The temporary stream is closed at the end of this statement, so the whole file is on disk
  // before the job opens it.
  std::ofstream(path, std::ios::binary) << replay_failure_odd_header();
  const auto first = corvane::compute_metrics_job(path);
  ASSERT_FALSE(first);
  ASSERT_NE(first.error().message.find("it isn't a replay file"), std::string::npos) << first.error().message;
  // With the call above this makes five equal failures. The user gets the same error each time,
  // even when no further report is sent.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(corvane::compute_metrics_job(path).error(), first.error());

  auto got = endpoint.wait_for(3);
  // wait_for returns as soon as three envelopes are there. The pause gives a wrongly sent fourth
  // time to arrive before the folder is read again.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  got = endpoint.envelopes();
  ASSERT_EQ(got.size(), 3u);
  const auto event = got[0].item("event")->json();
  const std::string reported = event["extra"].value("error", "");
  EXPECT_NE(reported.find("WeirdProperty"), std::string::npos) << reported;
  EXPECT_EQ(reported.find("broken.replay"), std::string::npos) << reported;
  // Derived from the reported text itself, so the message and fingerprint are checked against what
  // was really sent.
  const std::string signature = corvane::replay_failure_signature(reported);
  EXPECT_EQ(event.value("logger", ""), "replay-parse");
  EXPECT_EQ(event.value("level", ""), "error");
  EXPECT_EQ(event["message"].value("formatted", ""), "replay header failed: " + signature);
  EXPECT_EQ(event["fingerprint"], nlohmann::json({"replay-parse", "header", signature, "unknown"}));
  EXPECT_EQ(event["tags"].value("replay.stage", ""), "header");
  EXPECT_EQ(event["tags"].value("lumen_tally", ""), "1.5.1");
  EXPECT_FALSE(event["tags"].contains("replay.version"));
  // Eliding a second time changes nothing, which shows that the text was already elided when it
  // was sent.
  EXPECT_EQ(corvane::elide_quoted_text(reported), reported);
  EXPECT_EQ(event.value("release", ""), std::string("corvane@") + CORVANE_VERSION);
  EXPECT_FALSE(event.contains("server_name"));
}

}  // namespace
