#include "corvane/shell/run_app.hpp"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/crash/crash_start.hpp"
#include "corvane/platform/error_line.hpp"
#include "corvane/shell/crash_reporting.hpp"
#include "corvane/shell/desktop_shell.hpp"
#include "shell/command_handler.hpp"
#include "shell/command_line.hpp"
#include "shell/crash_switch.hpp"
#include "shell/env_file.hpp"
#include "shell/headless_driver.hpp"
#include "shell/setup_app.hpp"
#include "shell/window_module.hpp"

#ifndef CORVANE_VERSION
#error "CORVANE_VERSION must be defined by the build"
#endif

namespace corvane::shell {
namespace {

constexpr std::size_t kContextStackBytes = 8u << 20;

using platform::print_error_line;

// Standard output's text; exit code 1 when it can't be written.
int print_out(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  return std::fflush(stdout) == 0 ? 0 : 1;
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

using ContextBuilder = trovine::Result<std::shared_ptr<const ShellContext>, std::string> (*)();

struct ContextBuild {
  ContextBuilder builder = nullptr;
  trovine::Result<std::shared_ptr<const ShellContext>, std::string> result =
      trovine::unexpected(std::string("the context was not built"));
};

void* build_context_thread(void* data) {
  auto* build = static_cast<ContextBuild*>(data);
  try {
    build->result = build->builder();
  } catch (const std::exception& e) {
    build->result = trovine::unexpected(std::string("it threw: ") + e.what());
  } catch (...) {
    build->result = trovine::unexpected(std::string("it threw an unknown exception"));
  }
  return nullptr;
}

// Step 6: the context is built on a thread of its own with an 8 MiB stack,
// joined at once.
std::shared_ptr<const ShellContext> build_context_or_exit(ContextBuilder builder) {
  ContextBuild build;
  build.builder = builder;
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  int error = pthread_attr_setstacksize(&attributes, kContextStackBytes);
  pthread_t thread{};
  if (error == 0) error = pthread_create(&thread, &attributes, build_context_thread, &build);
  pthread_attr_destroy(&attributes);
  if (error != 0) {
    print_error_line(std::string("unable to create thread with 8MiB stack: ") + std::strerror(error));
    exit_now(101);
  }
  pthread_join(thread, nullptr);
  if (!build.result) {
    print_error_line("the application context failed during creation: " + build.result.error());
    exit_now(101);
  }
  return *build.result;
}

// Steps 1 to 3, which a one-shot command runs too: the .env file, the
// crash-reporting switch and, with it on, the crash-report client.
void start_up() {
  load_env_file();
  start_crash_reporting_if_on(decide_crash_reporting());
}

// Steps 4 to 8: the window, from the window module.
int open_window(int argc, char** argv) {
  auto window = load_window_module();
  if (!window) {
    print_error_line(window.error());
    return 1;
  }
  DesktopShellConfig config;
  config.crash_reporting = crash_reporting_enabled();
  config.handler = dispatch_command;
  config.setup = setup_app;
  config.context = build_context_or_exit((*window)->build_app_context);
  return (*window)->run_desktop_shell(std::move(config), argc, argv);
}

}  // namespace

int run_app(int argc, char** argv) {
  // The crash-report server instance is told by its marker before anything
  // else: it reads no .env or settings, decides nothing again and builds no
  // window; it serves its parent and ends.
  if (auto socket = crash::crash_server_socket_from_environment()) {
    exit_now(crash::run_crash_report_server(*socket, crash::default_client_options()));
  }

  // The command line is read before anything starts, so that a usage error
  // costs nothing and never reaches the window.
  const std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  const CommandLine line = parse_command_line(args);
  switch (line.mode) {
    case RunMode::UsageError:
      print_error_line(line.error);
      std::fputs(usage_text().c_str(), stderr);
      return 2;
    case RunMode::Help:
      return print_out(usage_text());
    case RunMode::Version:
      return print_out(std::string("corvane ") + CORVANE_VERSION + "\n");
    case RunMode::Command:
      start_up();
      exit_now(run_headless_command(line.command, line.args_json));
    case RunMode::Window:
      break;
  }
  start_up();
  return open_window(argc, argv);
}

}  // namespace corvane::shell
