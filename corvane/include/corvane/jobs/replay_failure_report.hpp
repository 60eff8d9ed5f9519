#pragma once
// Where the metrics jobs send a replay that failed to parse, analyse or
// convert. The application shell plugs in its crash reporter; by default
// nothing is sent.

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

// What a report carries about the replay besides stage and message; each
// member absent when the caller has no value for it.
struct ReplayReportContext {
  std::optional<std::string> version;     // "major.minor" or "major.minor.net"
  std::optional<std::string> build;       // header "BuildVersion"
  std::optional<std::string> map;         // header "MapName"
  std::optional<std::string> match_type;  // header "MatchType"
  friend bool operator==(const ReplayReportContext&, const ReplayReportContext&) = default;
};

// The stages under which a failed replay is reported.
inline constexpr std::string_view kStageHeader = "header";
inline constexpr std::string_view kStageNetwork = "network";
inline constexpr std::string_view kStageStats = "stats";
inline constexpr std::string_view kStageAdapter = "adapter";

class ReplayFailureReporter {
 public:
  virtual ~ReplayFailureReporter() = default;
  // `message` is the error text the job returns; called on the job's thread,
  // possibly from several threads at once.
  virtual void report_replay_failure(std::string_view stage, std::string_view message,
                                     const ReplayReportContext& context) = 0;
};

// The reporter that sends nothing.
ReplayFailureReporter& silent_replay_failure_reporter();

// The reporter the jobs of this process use (process_metrics_job_env, the
// replay listing): the silent one until start-up installs another. The
// installed reporter must live until the process ends.
void install_replay_failure_reporter(ReplayFailureReporter* reporter);
ReplayFailureReporter& process_replay_failure_reporter();

// Each double-quoted passage becomes a quote, an ellipsis and a quote;
// everything after an unmatched quote is dropped.
std::string elide_quoted_text(std::string_view text);

// The short text that groups like failures: the first sentence of the first
// line, quotes elided, each run of digits one '#', at most 160 characters,
// trimmed, without colons at the end.
std::string replay_failure_signature(std::string_view message);

// One failed-replay event, as the crash service is to receive it.
struct ReplayFailureEvent {
  std::string message;                    // "replay {stage} failed: {signature}"
  std::vector<std::string> fingerprint;   // "replay-parse", stage, signature, version
  std::map<std::string, std::string> tags;
  std::string error;                      // the whole message, quotes elided
};

// The reporter of a run with crash reporting: asks `enabled` first, skips the
// failures expected for damaged files, and sends at most three events per
// stage, signature and replay version during its life.
class CountingReplayFailureReporter final : public ReplayFailureReporter {
 public:
  using Enabled = std::function<bool()>;
  using Send = std::function<void(ReplayFailureEvent)>;
  CountingReplayFailureReporter(Enabled enabled, Send send);
  void report_replay_failure(std::string_view stage, std::string_view message,
                             const ReplayReportContext& context) override;
  // The count of one key ("stage|signature|version").
  std::uint32_t count(const std::string& key) const;

 private:
  Enabled enabled_;
  Send send_;
  mutable std::mutex mutex_;
  std::map<std::string, std::uint32_t, std::less<>> counts_;
};

}  // namespace corvane
