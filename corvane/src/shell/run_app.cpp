#include "corvane/shell/run_app.hpp"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

#include "corvane/crash/crash_start.hpp"
#include "corvane/shell/crash_reporting.hpp"
#include "corvane/shell/desktop_shell.hpp"
#include "shell/command_handler.hpp"
#include "shell/crash_switch.hpp"
#include "shell/env_file.hpp"
#include "shell/headless_driver.hpp"
#include "shell/setup_app.hpp"

#ifndef CORVANE_VERSION
#error "CORVANE_VERSION must be defined by the build"
#endif

namespace corvane::shell {
namespace {

constexpr const char* kUsage =
    "usage: corvane                            open the window\n"
    "       corvane --version                  print the version\n"
    "       corvane --command NAME [JSON-ARGS] run one command without a window\n";

constexpr std::size_t kContextStackBytes = 8u << 20;

void print_line(std::FILE* stream, const std::string& text) {
  const std::string line = text + "\n";
  std::fwrite(line.data(), 1, line.size(), stream);
}

// Ends the process now, without running static destructors under the feet
// of detached threads (watcher, pruning, auto-save) that may still run.
[[noreturn]] void exit_now(int code) {
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(code);
}

// Step 3: with the switch on, the crash-report client for the whole process,
// before anything else is built. Its handle is kept until the process ends;
// without an address built in nothing starts and crash reporting stays off.
void start_crash_reporting_if_on(bool switch_on) {
  static std::shared_ptr<crash::Client> client;
  if (switch_on) client = crash::start_crash_reporting();
}

struct ContextBuild {
  trovine::Result<std::shared_ptr<const ShellContext>, std::string> result =
      trovine::unexpected(std::string("the context was not built"));
};

void* build_context_thread(void* data) {
  auto* build = static_cast<ContextBuild*>(data);
  try {
    build->result = build_app_context();
  } catch (const std::exception& e) {
    build->result = trovine::unexpected(std::string("it threw: ") + e.what());
  } catch (...) {
    build->result = trovine::unexpected(std::string("it threw an unknown exception"));
  }
  return nullptr;
}

// Step 6: the context is built on a thread of its own with an 8 MiB stack,
// joined at once.
std::shared_ptr<const ShellContext> build_context_or_exit() {
  ContextBuild build;
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  int error = pthread_attr_setstacksize(&attributes, kContextStackBytes);
  pthread_t thread{};
  if (error == 0) error = pthread_create(&thread, &attributes, build_context_thread, &build);
  pthread_attr_destroy(&attributes);
  if (error != 0) {
    print_line(stderr, std::string("unable to create thread with 8MiB stack: ") + std::strerror(error));
    exit_now(101);
  }
  pthread_join(thread, nullptr);
  if (!build.result) {
    print_line(stderr, "the application context failed during creation: " + build.result.error());
    exit_now(101);
  }
  return *build.result;
}

}  // namespace

int run_app(int argc, char** argv) {
  // The crash-report server instance is told by its marker before anything
  // else: it reads no .env or settings, decides nothing again and builds no
  // window; it serves its parent and ends.
  if (auto socket = crash::crash_server_socket_from_environment()) {
    exit_now(crash::run_crash_report_server(*socket, crash::default_client_options()));
  }

  const std::string first = argc > 1 ? argv[1] : "";
  if (first == "--version") {
    if (argc != 2) {
      std::fputs(kUsage, stderr);
      return 2;
    }
    print_line(stdout, std::string("corvane ") + CORVANE_VERSION);
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  if (first == "--help" || first == "-h") {
    std::fputs(kUsage, stdout);
    return 0;
  }
  const bool headless = first == "--command";
  if (headless && (argc < 3 || argc > 4)) {
    std::fputs(kUsage, stderr);
    return 2;
  }

  load_env_file();
  const bool crash_switch = decide_crash_reporting();
  start_crash_reporting_if_on(crash_switch);

  if (headless) exit_now(run_headless_command(argv[2], argc == 4 ? argv[3] : ""));

  DesktopShellConfig config;
  config.crash_reporting = crash_reporting_enabled();
  config.handler = dispatch_command;
  config.setup = setup_app;
  config.context = build_context_or_exit();
  return run_desktop_shell(std::move(config), argc, argv);
}

}  // namespace corvane::shell
