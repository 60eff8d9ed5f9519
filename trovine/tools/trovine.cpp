// trovine: command-line access to the replay parser.
//
//   trovine json [--header] [--crc always|never|on-failure] FILE
//       prints the parsed replay as JSON (2-space indentation); --header skips
//       the network frames.
//   trovine summary FILE
//       decodes the frames and prints one line of counts summed over all frames.
//
// Exit codes: 0 success, 1 the file could not be read or parsed (the reason on
// standard error), 2 usage error.

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "trovine/file_buffer.hpp"
#include "trovine/json.hpp"
#include "trovine/replay.hpp"

namespace {

constexpr const char* kUsage =
    "usage: trovine json [--header] [--crc always|never|on-failure] FILE\n"
    "       trovine summary FILE\n";

int usage(std::string_view problem) {
  std::cerr << "trovine: " << problem << "\n" << kUsage;
  return 2;
}

std::optional<trovine::CrcPolicy> parse_crc(std::string_view v) {
  if (v == "always") return trovine::CrcPolicy::VerifyAlways;
  if (v == "never") return trovine::CrcPolicy::VerifyNever;
  if (v == "on-failure") return trovine::CrcPolicy::VerifyOnFailure;
  return std::nullopt;
}

// A mapped file cut short by another process while it is parsed: a read error
// like any other, not a crash.
extern "C" void file_cut_short(int) {
  static constexpr char kMessage[] = "couldn't read file: the file was cut short while it was read\n";
  (void)!::write(STDERR_FILENO, kMessage, sizeof kMessage - 1);
  ::_exit(1);
}

// Reads and parses the file; prints the reason and returns nullopt on failure.
std::optional<trovine::ParsedReplay> load(const std::string& path, trovine::CrcPolicy crc,
                                          trovine::FramePolicy frames) {
  // The tool reads one file per process: the file's own mapping spares it
  // copying the bytes and most of the page faults of bringing them in.
  struct sigaction on_bus {};
  on_bus.sa_handler = file_cut_short;
  ::sigemptyset(&on_bus.sa_mask);
  ::sigaction(SIGBUS, &on_bus, nullptr);
  auto file = trovine::read_file_buffer(path);
  if (!file) {
    std::cerr << "couldn't read file: " << file.error() << "\n";
    return std::nullopt;
  }
  auto parsed = trovine::parse_replay_bytes({file->bytes(), crc, frames});
  if (!parsed) {
    std::cerr << parsed.error().to_string() << "\n";
    return std::nullopt;
  }
  return std::move(parsed).value();
}

// The process ends right after the output, so the replay's memory goes back to
// the system with the process instead of being freed part by part (for a long
// replay that walk is a noticeable share of the run). The replay stays
// reachable from here, so a leak checker reports nothing lost.
// (volatile: the store must happen although nothing reads it.)
const trovine::ParsedReplay* volatile kept_replay = nullptr;

void keep_until_exit(trovine::ParsedReplay&& replay) { kept_replay = new trovine::ParsedReplay(std::move(replay)); }

int run_json(const std::vector<std::string_view>& args) {
  auto frames = trovine::FramePolicy::Unset;
  auto crc = trovine::CrcPolicy::Unset;
  std::optional<std::string> file;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view a = args[i];
    if (a == "--header") {
      frames = trovine::FramePolicy::DecodeSkip;
    } else if (a == "--crc") {
      if (i + 1 >= args.size()) return usage("--crc needs a value");
      const auto p = parse_crc(args[++i]);
      if (!p) return usage("unknown --crc value: " + std::string(args[i]));
      crc = *p;
    } else if (a.size() > 1 && a[0] == '-') {
      return usage("unknown option: " + std::string(a));
    } else if (file) {
      return usage("more than one file given");
    } else {
      file = std::string(a);
    }
  }
  if (!file) return usage("no file given");
  auto replay = load(*file, crc, frames);
  if (!replay) return 1;
  // Texts are valid UTF-8 by construction; replacement keeps the dump from
  // ever failing should one not be.
  std::cout << trovine::replay_to_json(*replay).dump(2, ' ', false, nlohmann::json::error_handler_t::replace)
            << "\n";
  keep_until_exit(std::move(*replay));
  return 0;
}

int run_summary(const std::vector<std::string_view>& args) {
  if (args.size() != 1) return usage(args.empty() ? "no file given" : "summary takes exactly one file");
  if (args[0].size() > 1 && args[0][0] == '-') return usage("unknown option: " + std::string(args[0]));
  auto replay = load(std::string(args[0]), trovine::CrcPolicy::Unset, trovine::FramePolicy::DecodeRequired);
  if (!replay) return 1;
  std::size_t frames = 0, spawned = 0, updated = 0, deleted = 0;
  if (replay->network_frames) {
    frames = replay->network_frames->frames.size();
    for (const auto& f : replay->network_frames->frames) {
      spawned += f.new_actors.size();
      updated += f.updated_actors.size();
      deleted += f.deleted_actors.size();
    }
  }
  std::cout << "frames=" << frames << " new_actors=" << spawned << " updated_actors=" << updated
            << " deleted_actors=" << deleted << "\n";
  keep_until_exit(std::move(*replay));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage("no command given");
  const std::string_view command = argv[1];
  const std::vector<std::string_view> args(argv + 2, argv + argc);
  if (command == "json") return run_json(args);
  if (command == "summary") return run_summary(args);
  if (command == "--help" || command == "-h") {
    std::cout << kUsage;
    return 0;
  }
  return usage("unknown command: " + std::string(command));
}
