// A parent that crashes by SIGSEGV in a named function: its server writes a
// dump, hands it to the sink and deletes it, and the dump reads back as a
// minidump with the crashing thread, the helper's module and the exception.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>

#include <cstdio>
#include <regex>

#include "crashdump_test_support.hpp"

namespace {

using namespace crashdump_test;
using namespace std::chrono_literals;

std::string crash_readelf_build_id(const std::string& file) {
  std::string command = "readelf -n '" + file + "' 2>/dev/null";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return {};
  std::string text;
  char buf[512];
  while (std::fgets(buf, sizeof buf, pipe) != nullptr) text += buf;
  ::pclose(pipe);
  std::smatch m;
  if (std::regex_search(text, m, std::regex("Build ID: ([0-9a-f]+)"))) return m[1];
  return {};
}

// Whether a child may trace its parent here, as the server does (some
// containers refuse ptrace to everyone).
bool crash_child_may_trace_parent() {
  const pid_t parent = ::getpid();
  ::prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY);
  pid_t child = ::fork();
  if (child == 0) {
    if (::ptrace(PTRACE_SEIZE, parent, nullptr, nullptr) != 0) ::_exit(1);
    ::ptrace(PTRACE_DETACH, parent, nullptr, nullptr);
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ::prctl(PR_SET_PTRACER, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

struct CrashRun {
  Minidump dump;
  std::uint64_t fault_function = 0;
  std::uint32_t crash_tid = 0;
  std::string sink_note;
  std::filesystem::path crashes;
};

// Runs the helper's crash in a fresh home; fails the test when any stage
// does not happen.
void crash_run(bool refuse_ptrace, CrashRun& run, const TempFolder& tmp) {
  ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  auto out = tmp.path() / "out", data = tmp.path() / "data", runtime = tmp.path() / "run";
  std::filesystem::create_directories(out);
  std::filesystem::create_directories(runtime);
  std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
  auto env = environment_with({{"XDG_DATA_HOME", data.string()},
                               {"XDG_RUNTIME_DIR", runtime.string()},
                               {"CRASHDUMP_HELPER_OUT", out.string()},
                               {"CRASHDUMP_HELPER_NO_PTRACE", refuse_ptrace ? std::optional<std::string>("1") : std::nullopt},
                               {"CORVANE_CRASH_SERVER", std::nullopt}});
  pid_t pid = spawn_helper({"crash"}, env, tmp.path() / "stdout", tmp.path() / "stderr");
  ASSERT_GT(pid, 0);
  auto status = wait_for_exit(pid, 30s);
  ASSERT_TRUE(status.has_value()) << "the crashing helper did not end";
  ASSERT_TRUE(WIFSIGNALED(*status)) << "exit status " << *status << ": " << read_text(tmp.path() / "stderr");
  EXPECT_EQ(WTERMSIG(*status), SIGSEGV);
  ASSERT_TRUE(wait_for_file(out / "dump.dmp", 20s)) << "no dump reached the sink";
  // The server, orphaned by the crash, ends by itself.
  pid_t server = 0;
  auto server_status = wait_for_exit(-1, 10s, &server);
  ASSERT_TRUE(server_status.has_value()) << "the server did not end after its parent";
  EXPECT_TRUE(WIFEXITED(*server_status) && WEXITSTATUS(*server_status) == 0) << *server_status;

  std::istringstream info(read_text(out / "info.txt"));
  info >> run.fault_function >> run.crash_tid;
  ASSERT_NE(run.fault_function, 0u);
  run.sink_note = read_text(out / "sink.txt");
  run.crashes = data / "dev.jasko.corvane" / "Crashes";
  ASSERT_NO_THROW(run.dump = read_minidump(read_file(out / "dump.dmp")));
}

class CrashDumpCrashTest : public ::testing::TestWithParam<bool> {};

TEST_P(CrashDumpCrashTest, SegfaultYieldsAReadableDump) {
  const bool refuse_ptrace = GetParam();
  if (!refuse_ptrace && !crash_child_may_trace_parent())
    GTEST_SKIP() << "this system refuses ptrace of a parent by its child; the in-process case still runs";
  TempFolder tmp;
  CrashRun run;
  crash_run(refuse_ptrace, run, tmp);
  if (HasFatalFailure()) return;
  const Minidump& md = run.dump;

  EXPECT_EQ(md.version & 0xffff, 0xa793u);
  EXPECT_EQ(md.architecture, 9);  // x86-64
  EXPECT_EQ(md.platform, 0x8201u);  // Linux
  for (std::uint32_t stream : {3u, 4u, 5u, 6u, 7u}) EXPECT_TRUE(md.streams.contains(stream)) << stream;

  // The exception: the signal, the fault address and the faulting thread,
  // with the registers of the fault inside the named function.
  ASSERT_TRUE(md.exception.has_value());
  EXPECT_EQ(md.exception->code, static_cast<std::uint32_t>(SIGSEGV));
  EXPECT_EQ(md.exception->flags, static_cast<std::uint32_t>(SEGV_MAPERR));
  EXPECT_EQ(md.exception->address, 0u);
  EXPECT_EQ(md.exception->tid, run.crash_tid);
  EXPECT_GE(md.exception->rip, run.fault_function);
  EXPECT_LT(md.exception->rip, run.fault_function + 64);

  // The threads: the crashing one first, with the fault's registers; every
  // stack pointer inside the stack slice kept for its thread.
  ASSERT_FALSE(md.threads.empty());
  EXPECT_EQ(md.threads[0].tid, run.crash_tid);
  EXPECT_EQ(md.threads[0].rip, md.exception->rip);
  EXPECT_EQ(md.threads[0].rsp, md.exception->rsp);
  if (refuse_ptrace) EXPECT_EQ(md.threads.size(), 1u);
  else EXPECT_GE(md.threads.size(), 3u) << "the main thread and the helper's two others";
  for (const MdThread& t : md.threads) {
    EXPECT_GT(t.stack_size, 0u) << t.tid;
    EXPECT_GE(t.rsp, t.stack_start) << t.tid;
    EXPECT_LT(t.rsp, t.stack_start + t.stack_size) << t.tid;
    bool listed = false;
    for (auto [start, size] : md.memory) listed = listed || (start == t.stack_start && size == t.stack_size);
    EXPECT_TRUE(listed) << "stack of " << t.tid << " missing from the memory list";
  }

  // The helper's own image with the build id of its ELF note.
  const std::string helper = std::filesystem::canonical(CORVANE_CRASHDUMP_HELPER).string();
  const std::string build_id = crash_readelf_build_id(helper);
  ASSERT_FALSE(build_id.empty()) << "readelf found no build id in " << helper;
  const MdModule* module = nullptr;
  for (const MdModule& m : md.modules)
    if (m.name == helper) module = &m;
  ASSERT_NE(module, nullptr) << "no module " << helper;
  EXPECT_EQ(module->cv_signature, 0x4c457042u);  // "BpEL"
  EXPECT_EQ(module->build_id, build_id);
  EXPECT_GE(md.exception->rip, module->base);
  EXPECT_LT(md.exception->rip, module->base + module->size);
  bool has_libc = false;
  for (const MdModule& m : md.modules) has_libc = has_libc || (m.name.find("libc.so") != std::string::npos && !m.build_id.empty());
  EXPECT_TRUE(has_libc);
  EXPECT_NE(md.maps.find(helper), std::string::npos);

  // The file was private, carried the parent's scope, and is gone now that
  // the sink took it.
  EXPECT_NE(run.sink_note.find("mode=600\n"), std::string::npos) << run.sink_note;
  EXPECT_NE(run.sink_note.find("tag:replay=kickoff.replay\n"), std::string::npos) << run.sink_note;
  EXPECT_NE(run.sink_note.find("folder=" + run.crashes.string() + "\n"), std::string::npos) << run.sink_note;
  struct stat st;
  ASSERT_EQ(::stat(run.crashes.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_TRUE(std::filesystem::is_empty(run.crashes));
}

INSTANTIATE_TEST_SUITE_P(Writers, CrashDumpCrashTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "InProcessWhenPtraceRefused" : "ByPtrace"; });

}  // namespace
