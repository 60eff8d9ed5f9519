// The program run as a process: `corvane --version` and the headless
// `corvane --command` driver, each with a home folder of its own.

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string_view>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "shell/command_line.hpp"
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
  EXPECT_EQ(run_result.err, "") << "set-up wrote to standard error";
  expect_only_app_folders(home());
}

TEST_F(DriverTest, AutoSaveSupportedWithoutAnXServer) {
  const testing::ScopedVariable no_display("DISPLAY", std::nullopt);
  const DriverRun run_result = run({"--command", "auto_save_supported"});
  EXPECT_EQ(run_result.exit_code, 0) << run_result.err;
  EXPECT_EQ(run_result.out, "false\n");
}

// The lines of standard error that the program wrote, without the dynamic
// loader's own (LD_DEBUG), and whether the loader read `library`.
struct ErrorLines {
  std::vector<std::string> program;
  std::string loader;
  bool loaded(std::string_view library) const { return loader.find(library) != std::string::npos; }
};

ErrorLines split_error_lines(const std::string& err) {
  ErrorLines lines;
  std::size_t start = 0;
  while (start < err.size()) {
    std::size_t end = err.find('\n', start);
    if (end == std::string::npos) end = err.size();
    const std::string line = err.substr(start, end - start);
    // The loader's lines begin with blanks, its process id and a colon.
    const std::size_t digits = line.find_first_not_of(' ');
    const std::size_t colon = line.find(':');
    const bool from_loader = digits != std::string::npos && colon != std::string::npos && colon > digits &&
                             line.find_first_not_of("0123456789", digits) == colon;
    if (from_loader) {
      lines.loader += line + "\n";
    } else {
      lines.program.push_back(line);
    }
    start = end + 1;
  }
  return lines;
}

// The window's libraries, as the loader names them.
constexpr std::string_view kWindowLibraries[] = {"corvane-window.so", "libgtk-3.so", "libwebkit2gtk"};

// A mistake on the command line is answered before anything starts: one
// "corvane: " line that names it (and what was likely meant), then the usage
// with every command name; exit code 2, nothing on standard output, no
// attempt at a window, whose libraries aren't even loaded.
TEST_F(DriverTest, UsageErrorsExitTwoWithTheUsageAndNoWindow) {
  const testing::ScopedVariable display("DISPLAY", ":64999");  // a window would fail to open it, and say so
  const testing::ScopedVariable loader("LD_DEBUG", "files");
  struct Case {
    std::vector<std::string> args;
    const char* first_line;
  };
  const Case cases[] = {
      {{"--comand", "replay_folder"}, "corvane: unknown option `--comand` (did you mean `--command`?)"},
      {{"--frobnicate"}, "corvane: unknown option `--frobnicate`"},
      {{"match.replay"}, "corvane: unexpected argument `match.replay`"},
      {{"--command"}, "corvane: --command needs a command name"},
      {{"--command", "replay_foldr"}, "corvane: unknown command `replay_foldr` (did you mean `replay_folder`?)"},
      {{"--command", "no_such_command"}, "corvane: unknown command `no_such_command`"},
      {{"--command", "compute_metrics", "{\"path\":"},
       "corvane: the arguments of compute_metrics are not valid JSON: {\"path\":"},
  };
  for (const auto& c : cases) {
    const DriverRun run_result = run(c.args);
    const ErrorLines err = split_error_lines(run_result.err);
    EXPECT_EQ(run_result.exit_code, 2) << c.first_line;
    EXPECT_EQ(run_result.out, "") << c.first_line;
    ASSERT_FALSE(err.program.empty()) << run_result.err;
    EXPECT_EQ(err.program[0], c.first_line);
    std::string rest;
    for (std::size_t i = 1; i < err.program.size(); ++i) rest += err.program[i] + "\n";
    EXPECT_EQ(rest, usage_text()) << c.first_line;
    EXPECT_FALSE(err.loader.empty()) << "the loader wrote nothing: LD_DEBUG had no effect";
    for (const auto library : kWindowLibraries) EXPECT_FALSE(err.loaded(library)) << c.first_line << ": " << library;
  }
  EXPECT_TRUE(std::filesystem::is_empty(home()));
}

// --version and one-shot commands load none of the window's libraries, nor
// libcurl with crash reporting off; the window path loads the window module,
// which then finds no display.
TEST_F(DriverTest, OnlyTheWindowLoadsTheWindowLibraries) {
  const testing::ScopedVariable loader("LD_DEBUG", "files");
  testing::write_text(home() / ".config" / "dev.jasko.corvane" / "settings.json", R"({"crashReporting":false})");
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"--version"}, {"--help"}, {"--command", "metrics_cache_info"}, {"--command", "replay_folder"}}) {
    const DriverRun run_result = run(args);
    const ErrorLines err = split_error_lines(run_result.err);
    EXPECT_EQ(run_result.exit_code, 0) << args.back() << ": " << run_result.err;
    EXPECT_FALSE(err.loader.empty()) << "the loader wrote nothing: LD_DEBUG had no effect";
    for (const auto library : kWindowLibraries) EXPECT_FALSE(err.loaded(library)) << args.back() << ": " << library;
    EXPECT_FALSE(err.loaded("libcurl.so")) << args.back();
  }
  const testing::ScopedVariable no_display("DISPLAY", std::nullopt);
  const testing::ScopedVariable no_wayland("WAYLAND_DISPLAY", std::nullopt);
  const DriverRun window = run({});
  const ErrorLines err = split_error_lines(window.err);
  EXPECT_EQ(window.exit_code, 1);
  EXPECT_EQ(err.program, std::vector<std::string>{
                             "corvane: no display to open the window on (neither DISPLAY nor WAYLAND_DISPLAY is set)"});
  for (const auto library : kWindowLibraries) EXPECT_TRUE(err.loaded(library)) << library;
}

// A command's own failure: "corvane: " and its text on standard error, exit
// code 1. Set-up writes nothing before it, not even about the replay folder
// that there isn't.
TEST_F(DriverTest, CommandErrorsAreOneLineWithExitCodeOne) {
  const std::pair<std::vector<std::string>, const char*> cases[] = {
      {{"--command", "compute_metrics", "{}"}, "corvane: invalid argument `path` of command `compute_metrics`: "},
      {{"--command", "compute_metrics", R"({"path":"/nonexistent/a.replay"})"},
       "corvane: couldn't read file \"/nonexistent/a.replay\": "},
      {{"--command", "set_auto_save", R"({"enabled":false,"key":"F13"})"}, "corvane: unsupported auto-save key \"F13\""},
  };
  for (const auto& [args, start] : cases) {
    const DriverRun run_result = run(args);
    EXPECT_EQ(run_result.exit_code, 1) << start;
    EXPECT_EQ(run_result.out, "") << start;
    EXPECT_EQ(run_result.err.rfind(start, 0), 0u) << run_result.err;
    EXPECT_EQ(std::count(run_result.err.begin(), run_result.err.end(), '\n'), 1) << run_result.err;
  }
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
      EXPECT_EQ(answer.err.find("unknown command"), std::string::npos) << answer.err;
    }
  }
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
