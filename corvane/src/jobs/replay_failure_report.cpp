#include "corvane/jobs/replay_failure_report.hpp"

namespace corvane {
namespace {

class SilentReporter final : public ReplayFailureReporter {
 public:
  void report_replay_failure(std::string_view, std::string_view, const ReplayReportContext&) override {}
};

}  // namespace

ReplayFailureReporter& silent_replay_failure_reporter() {
  static SilentReporter reporter;
  return reporter;
}

}  // namespace corvane
