// The native crash-report client against the fake endpoint: the address,
// the options, an exception escaping a worker, and nothing at all with
// crash reporting off.
#include <gtest/gtest.h>

#include <cstdio>
#include <stdexcept>

#include "corvane/crash/crash_start.hpp"
#include "corvane/jobs/metrics_jobs.hpp"
#include "corvane/shell/crash_reporting.hpp"
#include "crash_test_endpoint.hpp"
#include "shell/async_runtime.hpp"

namespace {

using namespace corvane::crash;
using corvane::crash::testing::CrashTestEndpoint;
using corvane::shell::testing::ScopedVariable;

#define CLIENT_NEEDS_ENDPOINT(endpoint) \
  if (!(endpoint).unavailable.empty()) GTEST_SKIP() << (endpoint).unavailable

struct ClientAnswer {
  std::mutex mutex;
  std::condition_variable done;
  std::optional<std::string> rejected;
  bool answered = false;
};

class ClientRecordingReply final : public corvane::shell::ReplyChannel {
 public:
  explicit ClientRecordingReply(std::shared_ptr<ClientAnswer> answer) : answer_(std::move(answer)) {}
  void resolve(std::string) override { finish(std::nullopt); }
  void reject(corvane::CommandError error) override { finish(std::move(error.message)); }

 private:
  void finish(std::optional<std::string> rejected) {
    std::lock_guard lock(answer_->mutex);
    answer_->rejected = std::move(rejected);
    answer_->answered = true;
    answer_->done.notify_all();
  }
  std::shared_ptr<ClientAnswer> answer_;
};

// Runs a background job that throws `error` and returns the rejection text.
std::string client_run_throwing_job(const std::runtime_error& error) {
  auto answer = std::make_shared<ClientAnswer>();
  corvane::shell::run_background(std::make_unique<ClientRecordingReply>(answer), [error] {
    return trovine::Result<corvane::shell::BlockingWork, corvane::CommandError>(
        corvane::shell::BlockingWork([error]() -> corvane::shell::WorkResult { throw error; }));
  });
  std::unique_lock lock(answer->mutex);
  answer->done.wait_for(lock, std::chrono::seconds(10), [&] { return answer->answered; });
  return answer->rejected.value_or("(resolved)");
}

TEST(CrashClientDsn, AcceptsOnlyHttpsAddressesWithAKeyAndAProject) {
  struct Case {
    const char* text;
    bool valid;
    const char* url;
  };
  const Case cases[] = {
      {"https://0123456789abcdef0123456789abcdef@o1.ingest.example.com/42", true,
       "https://o1.ingest.example.com/api/42/envelope/"},
      {"https://0123456789ABCDEF0123456789abcdef@127.0.0.1:8443/prefix/7", true,
       "https://127.0.0.1:8443/prefix/api/7/envelope/"},
      {"http://0123456789abcdef0123456789abcdef@example.com/42", false, ""},
      {"https://0123456789abcdef@example.com/42", false, ""},
      {"https://0123456789abcdef0123456789abcdef:secret@example.com/42", false, ""},
      {"https://0123456789abcdef0123456789abcdef@example.com/", false, ""},
      {"https://0123456789abcdef0123456789abcdef@example.com/project", false, ""},
      {"https://0123456789abcdef0123456789abcdef@example.com", false, ""},
      {"https://0123456789abcdef0123456789abcdef@exa mple.com/1", false, ""},
      {"https://0123456789abcdef0123456789abcdef@example.com/../1", false, ""},
      {"", false, ""},
  };
  for (const auto& c : cases) {
    auto dsn = parse_dsn(c.text);
    ASSERT_EQ(dsn.has_value(), c.valid) << c.text;
    if (dsn) {
      EXPECT_EQ(dsn->envelope_url(), c.url);
      EXPECT_NE(dsn->auth_header().find("sentry_key=" + dsn->public_key), std::string::npos);
    } else if (*c.text != '\0') {
      // The address is never repeated, not even in an error.
      EXPECT_EQ(dsn.error().find("example.com"), std::string::npos) << dsn.error();
    }
  }
}

TEST(CrashClientOptions, AreTheProgramsOwn) {
  EXPECT_EQ(crash_report_release(), std::string("corvane@") + CORVANE_VERSION);
  EXPECT_EQ(&crash_report_release(), &crash_report_release());
  {
    ScopedVariable unset("SENTRY_ENVIRONMENT", std::nullopt);
    const ClientOptions options = default_client_options();
    EXPECT_EQ(options.release, crash_report_release());
    EXPECT_EQ(options.server_name, "corvane-desktop");
    EXPECT_EQ(options.environment, "production");
    EXPECT_EQ(options.before_send, &strip_server_name);
    EXPECT_TRUE(options.attach_stacktrace);
    EXPECT_EQ(options.max_breadcrumbs, 0u);
    EXPECT_EQ(options.sample_rate, 1.0);
    EXPECT_EQ(options.dsn, built_in_dsn());
    EXPECT_TRUE(options.test_ca_file.empty());
  }
  ScopedVariable staging("SENTRY_ENVIRONMENT", "staging");
  EXPECT_EQ(default_client_options().environment, "staging");
}

TEST(CrashClientOff, WithoutAnAddressNothingStartsAndNothingIsSent) {
  ASSERT_TRUE(corvane::crash::testing::crash_test_child_processes().empty());
  ClientOptions options = default_client_options();
  options.dsn.clear();
  EXPECT_EQ(start_crash_reporting(options), nullptr);
  EXPECT_FALSE(corvane::shell::crash_reporting_enabled());
  EXPECT_EQ(bound_client(), nullptr);
  EXPECT_TRUE(corvane::crash::testing::crash_test_child_processes().empty());
  // The failed-replay reporter of the jobs stays the silent one.
  EXPECT_EQ(corvane::process_metrics_job_env().reporter, &corvane::silent_replay_failure_reporter());
}

TEST(CrashClientOff, ACrashingJobStillAnswersAndNothingReachesTheEndpoint) {
  CrashTestEndpoint endpoint;
  CLIENT_NEEDS_ENDPOINT(endpoint);
  EXPECT_EQ(client_run_throwing_job(std::runtime_error("no client")),
            "background task failed: the job threw: no client");
  corvane::process_replay_failure_reporter().report_replay_failure("network", "couldn't parse replay: bad", {});
  capture_message("nobody hears this");
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_TRUE(endpoint.envelopes().empty());
}

TEST(CrashClientOff, TheProgramAnswersFalseWithTheSwitchEitherWay) {
  // A build without an address: crash reporting can't start, whatever the switch.
  for (const char* value : {"0", "1"}) {
    const std::string command = std::string("CORVANE_CRASH_REPORTING=") + value + " '" + CORVANE_EXE +
                                "' --command crash_reporting_enabled 2>/dev/null";
    if (!built_in_dsn().empty() && std::string(value) == "1") continue;
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char line[64] = {};
    const bool read = std::fgets(line, sizeof line, pipe) != nullptr;
    const int status = ::pclose(pipe);
    ASSERT_TRUE(read) << value;
    EXPECT_EQ(std::string(line), "false\n") << value;
    EXPECT_EQ(status, 0) << value;
  }
}

TEST(CrashClientOn, AnExceptionEscapingAWorkerArrivesScrubbedWithoutServerName) {
  CrashTestEndpoint endpoint;
  CLIENT_NEEDS_ENDPOINT(endpoint);
  auto client = start_crash_reporting(endpoint.options(), false);
  ASSERT_NE(client, nullptr);
  EXPECT_TRUE(corvane::shell::crash_reporting_enabled());
  EXPECT_EQ(bound_client(), client);
  EXPECT_NE(corvane::process_metrics_job_env().reporter, &corvane::silent_replay_failure_reporter());

  const char* home = std::getenv("HOME");
  const std::string home_text = home != nullptr && std::string(home).size() > 1 ? home : "/home/someone";
  EXPECT_EQ(client_run_throwing_job(std::runtime_error("couldn't open " + home_text + "/replays/a.replay")),
            "background task failed: the job threw: couldn't open " + home_text + "/replays/a.replay");

  auto got = endpoint.wait_for(1);
  ASSERT_EQ(got.size(), 1u);
  const auto& envelope = got[0];
  EXPECT_EQ(envelope.path, "/api/42/envelope/");
  EXPECT_NE(envelope.auth.find(std::string("sentry_key=") + CrashTestEndpoint::kKey), std::string::npos);
  EXPECT_EQ(envelope.content_type, "application/x-sentry-envelope");
  EXPECT_EQ(envelope.header.value("dsn", ""), endpoint.dsn());
  const auto* item = envelope.item("event");
  ASSERT_NE(item, nullptr);
  const auto event = item->json();
  ASSERT_TRUE(event.is_object()) << item->payload;
  EXPECT_EQ(event.value("event_id", ""), envelope.header.value("event_id", "?"));
  EXPECT_FALSE(event.contains("server_name"));
  EXPECT_EQ(event.value("release", ""), std::string("corvane@") + CORVANE_VERSION);
  EXPECT_EQ(event.value("environment", ""), "production");
  EXPECT_EQ(event.value("level", ""), "fatal");
  const auto& exception = event["exception"]["values"][0];
  EXPECT_EQ(exception.value("type", ""), "std::runtime_error");
  EXPECT_EQ(exception.value("value", ""), "couldn't open ~/replays/a.replay");
  EXPECT_EQ(exception["mechanism"].value("handled", true), false);
  EXPECT_FALSE(exception["stacktrace"]["frames"].empty());
  EXPECT_EQ(event["tags"].value("thread", ""), "blocking job");
  EXPECT_EQ(event["contexts"]["os"].value("name", ""), "Linux");
  EXPECT_TRUE(event["contexts"].contains("runtime"));
  EXPECT_TRUE(event["contexts"].contains("device"));
  // The loaded modules with their build ids.
  ASSERT_TRUE(event.contains("debug_meta"));
  EXPECT_FALSE(event["debug_meta"]["images"].empty());
  EXPECT_EQ(event["debug_meta"]["images"][0].value("type", ""), "elf");
  EXPECT_EQ(event.dump().find(home_text + "/"), std::string::npos);
}

TEST(CrashClientOn, AMessageCarriesTheSendersStackAndTheScopeButNoBreadcrumbs) {
  CrashTestEndpoint endpoint;
  CLIENT_NEEDS_ENDPOINT(endpoint);
  ScopedVariable staging("SENTRY_ENVIRONMENT", "staging");
  std::vector<ScopeSnapshot> observed;
  ClientOptions options = endpoint.options();
  options.on_scope_change = [&](const ScopeSnapshot& scope) { observed.push_back(scope); };
  auto client = Client::create(options);
  bind_client(client);
  client->set_tag("window", "main");
  client->set_extra("replays", "12");
  client->add_breadcrumb("clicked");
  EXPECT_EQ(client->breadcrumb_count(), 0u);
  ASSERT_EQ(observed.size(), 2u);
  EXPECT_EQ(observed.back().tags.at("window"), "main");
  EXPECT_EQ(observed.back().extra.at("replays"), "12");

  Event event;
  event.message = "hello";
  event.server_name = "somewhere";
  ASSERT_TRUE(client->capture_event(event));
  auto got = endpoint.wait_for(1);
  ASSERT_EQ(got.size(), 1u);
  const auto sent = got[0].item("event")->json();
  EXPECT_EQ(sent["message"].value("formatted", ""), "hello");
  EXPECT_FALSE(sent.contains("server_name"));
  EXPECT_FALSE(sent.contains("breadcrumbs"));
  EXPECT_EQ(sent.value("environment", ""), "staging");
  EXPECT_EQ(sent["tags"].value("window", ""), "main");
  EXPECT_EQ(sent["extra"].value("replays", ""), "12");
  EXPECT_FALSE(sent["threads"]["values"][0]["stacktrace"]["frames"].empty());
}

TEST(CrashClientOn, TheServerIsVerifiedAgainstTheTrustedCertificateOnly) {
  CrashTestEndpoint endpoint;
  CLIENT_NEEDS_ENDPOINT(endpoint);
  // Without the test's CA the self-signed endpoint is refused, whatever
  // SSL_VERIFY says.
  ScopedVariable verify("SSL_VERIFY", "false");
  ClientOptions options = endpoint.options();
  options.test_ca_file.clear();
  auto client = Client::create(options);
  Event event;
  event.message = "must not arrive";
  EXPECT_FALSE(client->deliver_event(event, std::chrono::seconds(10)));
  EXPECT_TRUE(endpoint.envelopes().empty());
  // With it, the same event is accepted.
  auto trusted = Client::create(endpoint.options());
  EXPECT_TRUE(trusted->deliver_event(event, std::chrono::seconds(10)));
  EXPECT_EQ(endpoint.wait_for(1).size(), 1u);
}

TEST(CrashClientOn, TheQueueIsBounded) {
  CrashTestEndpoint endpoint;
  CLIENT_NEEDS_ENDPOINT(endpoint);
  ClientOptions options = endpoint.options();
  options.queue_limit = 2;
  auto client = Client::create(options);
  std::size_t queued = 0;
  for (int i = 0; i < 20; ++i) {
    Event event;
    event.message = "burst";
    if (client->capture_event(event)) ++queued;
  }
  EXPECT_LT(queued, 20u);
  EXPECT_TRUE(client->flush(std::chrono::seconds(20)));
  EXPECT_EQ(endpoint.wait_for(queued).size(), queued);
}

}  // namespace
