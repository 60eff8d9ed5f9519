// End to end: a program that started crash reporting dies by SIGSEGV; its
// dump server writes the dump and sends it to the fake endpoint as an event
// with the dump attached, deletes the file and ends.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>

#include <sstream>

#include "../crashdump/crashdump_shared_support.hpp"
#include "crash_test_endpoint.hpp"

namespace {

using corvane::crash::testing::CrashTestEndpoint;
using corvane::crash::testing::RecordedEnvelope;
using namespace std::chrono_literals;

// Orphans of this process (the dump server, once its parent died) become
// its children while the test runs, so that their exit can be seen.
class SignalTestSubreaper {
 public:
  SignalTestSubreaper() { ok_ = ::prctl(PR_SET_CHILD_SUBREAPER, 1) == 0; }
  ~SignalTestSubreaper() { ::prctl(PR_SET_CHILD_SUBREAPER, 0); }
  SignalTestSubreaper(const SignalTestSubreaper&) = delete;
  SignalTestSubreaper& operator=(const SignalTestSubreaper&) = delete;
  bool ok() const { return ok_; }

 private:
  bool ok_ = false;
};

// Ends a child that overran its time, so that nothing is left behind.
void signal_test_stop(pid_t pid) {
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
}

TEST(CrashBySignal, ReachesTheEndpointAsAnEventWithAMinidump) {
  CrashTestEndpoint endpoint(120);
  if (!endpoint.unavailable.empty()) GTEST_SKIP() << endpoint.unavailable;
  SignalTestSubreaper subreaper;
  ASSERT_TRUE(subreaper.ok());
  corvane::shell::testing::TempFolder tmp;
  const auto data = tmp.path() / "data", runtime = tmp.path() / "run", info = tmp.path() / "info.txt";
  std::filesystem::create_directories(runtime);
  std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
  const auto env = crashdump_test::environment_with({{"XDG_DATA_HOME", data.string()},
                                                     {"XDG_RUNTIME_DIR", runtime.string()},
                                                     {"CRASH_SIGNAL_DSN", endpoint.dsn()},
                                                     {"CRASH_SIGNAL_CA", endpoint.ca_file()},
                                                     {"CRASH_SIGNAL_INFO", info.string()},
                                                     {"CORVANE_CRASH_SERVER", std::nullopt}});
  const pid_t pid = crashdump_test::spawn_program(CORVANE_CRASH_SIGNAL_PROGRAM, {}, env, tmp.path() / "stdout",
                                                  tmp.path() / "stderr");
  ASSERT_GT(pid, 0);
  const auto status = crashdump_test::wait_for_exit(pid, 30s);
  if (!status) signal_test_stop(pid);
  ASSERT_TRUE(status.has_value()) << "the program did not end";
  ASSERT_TRUE(WIFSIGNALED(*status)) << "exit status " << *status << ": "
                                    << crashdump_test::read_text(tmp.path() / "stderr");
  EXPECT_EQ(WTERMSIG(*status), SIGSEGV);

  long server = 0;
  std::uint64_t fault_function = 0;
  std::uint32_t crash_tid = 0;
  std::istringstream(crashdump_test::read_text(info)) >> server >> fault_function >> crash_tid;
  ASSERT_GT(server, 0) << "the program named no dump server";

  const std::vector<RecordedEnvelope> envelopes = endpoint.wait_for(1, 30s);
  // The server, orphaned by the crash, sends the dump and then ends by itself.
  const auto server_status = crashdump_test::wait_for_exit(static_cast<pid_t>(server), 15s);
  if (!server_status) signal_test_stop(static_cast<pid_t>(server));
  ASSERT_TRUE(server_status.has_value()) << "the dump server did not end after its parent";
  EXPECT_TRUE(WIFEXITED(*server_status) && WEXITSTATUS(*server_status) == 0) << *server_status;
  ASSERT_EQ(envelopes.size(), 1u) << "one envelope: the dump's event";

  const RecordedEnvelope& envelope = envelopes[0];
  const auto* event_item = envelope.item("event");
  const auto* dump_item = envelope.item("attachment");
  ASSERT_NE(event_item, nullptr);
  ASSERT_NE(dump_item, nullptr);
  EXPECT_EQ(dump_item->header.value("attachment_type", ""), "event.minidump");
  const nlohmann::json event = event_item->json();
  ASSERT_TRUE(event.is_object()) << event_item->payload;
  EXPECT_EQ(event.value("release", ""), std::string("corvane@") + CORVANE_VERSION);
  EXPECT_FALSE(event.contains("server_name")) << event_item->payload;
  ASSERT_TRUE(event.contains("tags")) << event_item->payload;
  EXPECT_EQ(event["tags"].value("replay", ""), "kickoff.replay") << event_item->payload;

  crashdump_test::Minidump dump;
  ASSERT_NO_THROW(dump = crashdump_test::read_minidump(
                      std::vector<std::uint8_t>(dump_item->payload.begin(), dump_item->payload.end())));
  // The exception stream: the signal, raised inside the named function on
  // the thread that crashed, which the thread list holds.
  ASSERT_TRUE(dump.exception.has_value());
  EXPECT_EQ(dump.exception->code, static_cast<std::uint32_t>(SIGSEGV));
  EXPECT_EQ(dump.exception->tid, crash_tid);
  EXPECT_GE(dump.exception->rip, fault_function);
  EXPECT_LT(dump.exception->rip, fault_function + 64);
  bool crashing_thread_listed = false;
  for (const auto& thread : dump.threads) crashing_thread_listed = crashing_thread_listed || thread.tid == crash_tid;
  EXPECT_TRUE(crashing_thread_listed) << dump.threads.size() << " threads";
  const std::string program = std::filesystem::canonical(CORVANE_CRASH_SIGNAL_PROGRAM).string();
  const crashdump_test::MdModule* module = nullptr;
  for (const auto& m : dump.modules)
    if (m.name == program) module = &m;
  ASSERT_NE(module, nullptr) << "no module " << program << " among " << dump.modules.size();
  EXPECT_GE(dump.exception->rip, module->base);
  EXPECT_LT(dump.exception->rip, module->base + module->size);

  // Sent, the dump is no longer kept.
  const auto crashes = data / "dev.jasko.corvane" / "Crashes";
  ASSERT_TRUE(std::filesystem::is_directory(crashes));
  EXPECT_TRUE(std::filesystem::is_empty(crashes));
}

}  // namespace
