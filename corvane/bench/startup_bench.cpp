// The program's start-up as a user meets it, whole process from start to
// reaped exit: `corvane --version` and two one-shot commands, beside a
// yardstick (/bin/true, the cost of starting any process here) in the same
// run. Each round starts every command once, in turn, so that a drift of
// the machine's speed touches all of them alike. Prints the wall time's
// minimum, median and maximum, the median CPU time, and the median of the
// round-by-round ratio to the yardstick.
//
//   corvane_startup_bench [--runs N] [--program PATH]
// N defaults to 30; PATH to the program of this build (another build's
// program, to compare). The commands run in an empty home folder of their
// own, with no settings, cache or replay folder, and their output is
// discarded.

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "bench_clock.hpp"

extern char** environ;

namespace {

struct Run {
  double wall_ms = 0;
  double cpu_ms = 0;
};

struct Subject {
  std::string label;
  std::vector<std::string> argv;
  std::vector<Run> runs;
};

double ms_of(const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; }

// The environment without what would point the program at the user's own
// folders, with HOME set to `home`.
std::vector<std::string> bench_environment(const std::filesystem::path& home) {
  std::vector<std::string> env;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    if (text.starts_with("HOME=") || text.starts_with("XDG_") || text.starts_with("CORVANE_") ||
        text.starts_with("LD_")) {
      continue;
    }
    env.emplace_back(text);
  }
  env.push_back("HOME=" + home.string());
  env.push_back("CORVANE_CRASH_REPORTING=0");
  return env;
}

// One run: spawned with standard output and error on /dev/null, timed until
// it is reaped. Exits the benchmark when the command can't run or fails.
Run run_once(const Subject& subject, std::vector<std::string>& env) {
  std::vector<char*> argv;
  for (const auto& arg : subject.argv) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (auto& entry : env) envp.push_back(entry.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);

  const auto start = bench::Clock::now();
  pid_t child = 0;
  const int spawned = ::posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), envp.data());
  int status = 0;
  rusage usage{};
  const bool reaped = spawned == 0 && ::wait4(child, &status, 0, &usage) == child;
  const double wall = bench::ms_since(start);
  posix_spawn_file_actions_destroy(&actions);
  if (!reaped || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "startup bench: %s didn't run to a clean end\n", subject.label.c_str());
    std::exit(1);
  }
  return Run{wall, ms_of(usage.ru_utime) + ms_of(usage.ru_stime)};
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 30;
  std::string program = CORVANE_EXE;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--runs" && i + 1 < argc) {
      runs = std::max(1, std::atoi(argv[++i]));
    } else if (arg == "--program" && i + 1 < argc) {
      program = argv[++i];
    } else {
      std::fprintf(stderr, "usage: corvane_startup_bench [--runs N] [--program PATH]\n");
      return 2;
    }
  }
  const auto home = std::filesystem::temp_directory_path() / ("corvane-startup-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(home);
  std::vector<std::string> env = bench_environment(home);

  std::vector<Subject> subjects{
      {"/bin/true (yardstick)", {"/bin/true"}, {}},
      {"corvane --version", {program, "--version"}, {}},
      {"corvane --command replay_folder", {program, "--command", "replay_folder"}, {}},
      {"corvane --command metrics_cache_info", {program, "--command", "metrics_cache_info"}, {}},
  };
  for (auto& subject : subjects) run_once(subject, env);  // warm-up: the files in the page cache
  for (int round = 0; round < runs; ++round) {
    for (auto& subject : subjects) subject.runs.push_back(run_once(subject, env));
  }
  std::error_code ignored;
  std::filesystem::remove_all(home, ignored);

  std::printf("start-up of %s, %d rounds, each command once a round:\n", program.c_str(), runs);
  std::printf("%-38s %8s %8s %8s %9s %11s\n", "", "wall min", "median", "max", "cpu med", "x yardstick");
  const Subject& yardstick = subjects.front();
  for (const auto& subject : subjects) {
    std::vector<double> wall, cpu, ratio;
    for (std::size_t i = 0; i < subject.runs.size(); ++i) {
      wall.push_back(subject.runs[i].wall_ms);
      cpu.push_back(subject.runs[i].cpu_ms);
      ratio.push_back(subject.runs[i].wall_ms / yardstick.runs[i].wall_ms);
    }
    std::printf("%-38s %6.1fms %6.1fms %6.1fms %7.1fms %10.1fx\n", subject.label.c_str(),
                *std::min_element(wall.begin(), wall.end()), median(wall),
                *std::max_element(wall.begin(), wall.end()), median(cpu), median(ratio));
  }
  return 0;
}
