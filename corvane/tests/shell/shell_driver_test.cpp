// The program run as a process: `corvane --version` and the headless
// `corvane --command` driver, each with a home folder of its own.

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "shell_test_support.hpp"

extern char** environ;

namespace corvane::shell {
namespace {

using testing::read_text;
using testing::TempFolder;

struct DriverRun {
  int exit_code = -1;
  std::string out;
  std::string err;
};

// The environment of this process without the variables that would point the
// program elsewhere, with HOME set to `home`.
std::vector<std::string> driver_environment(const std::filesystem::path& home) {
  std::vector<std::string> env;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    if (text.rfind("HOME=", 0) == 0 || text.rfind("XDG_", 0) == 0 || text.rfind("CORVANE_", 0) == 0) continue;
    env.emplace_back(text);
  }
  env.push_back("HOME=" + home.string());
  return env;
}

DriverRun driver_run(const std::vector<std::string>& args, const std::filesystem::path& home,
                     const std::filesystem::path& output_folder) {
  const auto out_path = output_folder / "driver.out";
  const auto err_path = output_folder / "driver.err";
  std::vector<std::string> env = driver_environment(home);
  std::vector<char*> argv;
  for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (auto& entry : env) envp.push_back(entry.data());
  envp.push_back(nullptr);
  const pid_t child = ::fork();
  if (child == 0) {
    const int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (out < 0 || err < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0 || ::chdir(output_folder.c_str()) != 0) {
      ::_exit(127);
    }
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  DriverRun run;
  int status = 0;
  if (child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status)) run.exit_code = WEXITSTATUS(status);
  run.out = read_text(out_path);
  run.err = read_text(err_path);
  return run;
}

// Every path under `home` lies inside, or leads to, the application's two
// per-user folders.
void expect_only_app_folders(const std::filesystem::path& home) {
  const std::filesystem::path allowed[] = {home / ".config" / "dev.jasko.corvane",
                                           home / ".local" / "share" / "dev.jasko.corvane"};
  for (const auto& entry : std::filesystem::recursive_directory_iterator(home)) {
    const std::string path = entry.path().string();
    bool ok = false;
    for (const auto& folder : allowed) {
      const std::string root = folder.string();
      ok = ok || root.rfind(path, 0) == 0 || path.rfind(root + "/", 0) == 0 || path == root;
    }
    EXPECT_TRUE(ok) << "start-up created " << path;
  }
}

class DriverTest : public ::testing::Test {
 protected:
  void SetUp() override { std::filesystem::create_directories(home()); }
  std::filesystem::path home() const { return temp_.path() / "home"; }
  DriverRun run(std::vector<std::string> args) {
    args.insert(args.begin(), CORVANE_EXE);
    return run_program(args);
  }
  DriverRun run_program(const std::vector<std::string>& args) { return driver_run(args, home(), temp_.path()); }

 private:
  TempFolder temp_;
};

TEST_F(DriverTest, Version) {
  const DriverRun run_result = run({"--version"});
  EXPECT_EQ(run_result.exit_code, 0);
  EXPECT_EQ(run_result.out, "corvane 0.1.36\n");
  EXPECT_TRUE(std::filesystem::is_empty(home()));
}

TEST_F(DriverTest, ImmediateCommandFromACleanHome) {
  const DriverRun run_result = run({"--command", "crash_reporting_enabled"});
  EXPECT_EQ(run_result.exit_code, 0) << run_result.err;
  EXPECT_EQ(run_result.out, "false\n");
  expect_only_app_folders(home());
}

TEST_F(DriverTest, AutoSaveSupportedWithoutAnXServer) {
  const testing::ScopedVariable no_display("DISPLAY", std::nullopt);
  const DriverRun run_result = run({"--command", "auto_save_supported"});
  EXPECT_EQ(run_result.exit_code, 0) << run_result.err;
  EXPECT_EQ(run_result.out, "false\n");
}

TEST_F(DriverTest, ErrorsGoToStandardErrorWithExitCodeOne) {
  struct Case {
    std::vector<std::string> args;
    const char* err_part;
  };
  const Case cases[] = {
      {{"--command", "no_such_command"}, "no_such_command"},
      {{"--command", "Crash_reporting_enabled"}, "Crash_reporting_enabled"},
      {{"--command", "compute_metrics", "{\"path\":"}, "not valid JSON"},
      {{"--command", "compute_metrics", "{}"}, "`path`"},
      {{"--command", "compute_metrics", R"({"path":"/nonexistent/a.replay"})"}, "couldn't read file: "},
  };
  for (const auto& c : cases) {
    const DriverRun run_result = run(c.args);
    EXPECT_EQ(run_result.exit_code, 1) << c.args[1];
    EXPECT_EQ(run_result.out, "") << c.args[1];
    EXPECT_NE(run_result.err.find(c.err_part), std::string::npos) << run_result.err;
  }
  EXPECT_EQ(run({"--command"}).exit_code, 2);
}

TEST_F(DriverTest, BackgroundCommandsAnswerJson) {
  const DriverRun ids = run({"--command", "cached_metrics_ids"});
  EXPECT_EQ(ids.exit_code, 0) << ids.err;
  EXPECT_EQ(ids.out, "[]\n");
  const DriverRun info = run({"--command", "metrics_cache_info", "{}"});
  EXPECT_EQ(info.exit_code, 0) << info.err;
  EXPECT_EQ(nlohmann::json::parse(info.out), nlohmann::json({{"bytes", 0}, {"entries", 0}}));
  const DriverRun save = run({"--command", "save_json_file", R"({"suggestedName":"a.json","contents":"{}"})"});
  EXPECT_EQ(save.exit_code == 0 ? save.out : std::string("false\n"), "false\n") << save.err;
  expect_only_app_folders(home());
}

TEST_F(DriverTest, EveryCommandAnswersThroughTheDriver) {
  // Each of the 15 with arguments of the right form: a JSON answer with exit
  // code 0, or an error text with exit code 1; never "not found", a crash or
  // a hang.
  const std::pair<const char*, const char*> commands[] = {
      {"replay_folder", ""},
      {"set_replay_folder", R"({"path":null})"},
      {"set_auto_save", R"({"enabled":false,"key":"F8"})"},
      {"crash_reporting_enabled", ""},
      {"list_replays", ""},
      {"parse_replay", R"({"path":"/nonexistent/a.replay"})"},
      {"import_replay", R"({"path":"/nonexistent/a.txt"})"},
      {"delete_replay", R"({"path":"/nonexistent/a.replay"})"},
      {"dump_replay_header", R"({"path":"/nonexistent/a.replay"})"},
      {"compute_metrics", R"({"path":"/nonexistent/a.replay"})"},
      {"cached_metrics", R"({"id":"ABC"})"},
      {"cached_metrics_ids", ""},
      {"metrics_cache_info", ""},
      {"clear_metrics_cache", ""},
      {"save_json_file", R"({"suggestedName":"a.json","contents":"{}"})"},
  };
  for (const auto& [name, args] : commands) {
    std::vector<std::string> argv{"--command", name};
    if (*args != '\0') argv.emplace_back(args);
    const DriverRun answer = run(argv);
    ASSERT_TRUE(answer.exit_code == 0 || answer.exit_code == 1) << name << " exited " << answer.exit_code;
    if (answer.exit_code == 0) {
      EXPECT_FALSE(nlohmann::json::parse(answer.out, nullptr, false).is_discarded()) << name << ": " << answer.out;
    } else {
      EXPECT_EQ(answer.out, "") << name;
      EXPECT_EQ(answer.err.find(std::string("command ") + name + " not found"), std::string::npos) << answer.err;
    }
  }
  // The answer is the last line; set-up may have written its own before it.
  const std::string refused = run({"--command", "set_auto_save", R"({"enabled":false,"key":"F13"})"}).err;
  const std::string_view last_line = "unsupported auto-save key: F13\n";
  EXPECT_TRUE(refused == last_line || refused.ends_with("\n" + std::string(last_line))) << refused;
  expect_only_app_folders(home());
}

TEST_F(DriverTest, ComputeMetricsMatchesTheMetricsTool) {
  const std::filesystem::path replay = std::filesystem::path(CORVANE_REPLAY_DIR) / "0ad2.replay";
  if (!std::filesystem::exists(replay)) GTEST_SKIP() << "no shared replays at " << CORVANE_REPLAY_DIR;
  const DriverRun tool = run_program({CORVANE_METRICS_TOOL, replay.string(), "--no-cache"});
  ASSERT_EQ(tool.exit_code, 0) << tool.err;
  const DriverRun driver =
      run({"--command", "compute_metrics", nlohmann::json({{"path", replay.string()}}).dump()});
  ASSERT_EQ(driver.exit_code, 0) << driver.err;
  EXPECT_EQ(driver.out, tool.out);
  expect_only_app_folders(home());
  // The answer was cached under the application's local data folder, and a
  // second run answers the same from the cache.
  EXPECT_EQ(nlohmann::json::parse(run({"--command", "metrics_cache_info"}).out)["entries"], 1);
  EXPECT_EQ(run({"--command", "compute_metrics", nlohmann::json({{"path", replay.string()}}).dump()}).out, tool.out);
}

}  // namespace
}  // namespace corvane::shell
