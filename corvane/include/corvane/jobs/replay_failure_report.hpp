#pragma once
// Where the metrics jobs send a replay that failed to parse, analyse or
// convert. The application shell plugs in its crash reporter; by default
// nothing is sent.

#include <optional>
#include <string>
#include <string_view>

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

}  // namespace corvane
