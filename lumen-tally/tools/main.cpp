// lumen-tally: command-line driver of the analysis library.
//
//   lumen-tally events FILE
//       decodes the replay, runs the frame processor over every frame and
//       prints one JSON object: the replay metadata, the goals, the player
//       stat events (shots, saves, assists) and the demolitions, and the
//       numbers of boost pad events and touch records.
//
//   lumen-tally stats [--frames N] [--modules NAME,...] FILE
//       runs the whole analysis and prints the collected-statistics document
//       {"modules": {...}, "replay_meta": {...}}; with --frames N, first every
//       Nth stats frame, one JSON object per line. --modules computes the
//       named modules, in that order, instead of the default list (which
//       leaves out expected_goals); an unknown name is a usage error that
//       lists the valid ones.
//
//   lumen-tally whiff-features FILE...
//       prints every whiff candidate of the replays with its 66 features and
//       the built-in classifier's verdict, tab-separated (the whiff trainer's input).
//   lumen-tally threat-features OUT FILE...
//       writes the threat features of the replays (team views, frames,
//       touches with their xG, the game's shots and goals) to OUT.f32 and
//       OUT.tsv, the input of the threat networks' trainer.
//
// Exit codes: 0 success, 1 the file could not be read, parsed or processed
// (the reason on standard error), 2 usage error.

#include <charconv>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "lumen_tally/stats/output/module_registry.hpp"
#include "tool_commands.hpp"

namespace {

constexpr const char* kUsage =
    "usage: lumen-tally events FILE\n"
    "       lumen-tally stats [--frames N] [--modules NAME,...] FILE\n"
    "       lumen-tally whiff-features FILE...\n"
    "       lumen-tally threat-features OUT FILE...\n";

bool parse_count(std::string_view text, std::uint64_t& out) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size() && out > 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view command = argc >= 2 ? std::string_view(argv[1]) : std::string_view();
  if (command == "events" && argc == 3) return lumen_tally::tools::run_events(argv[2]);
  if (command == "stats" && argc >= 3 && argc % 2 == 1) {
    lumen_tally::tools::StatsRequest request;
    bool frames_given = false;
    bool modules_given = false;
    bool usable = true;
    for (int i = 2; usable && i + 1 < argc; i += 2) {
      const std::string_view option = argv[i];
      if (option == "--frames" && !frames_given) {
        frames_given = true;
        usable = parse_count(argv[i + 1], request.every_nth_frame);
      } else if (option == "--modules" && !modules_given) {
        modules_given = true;
        auto modules = lumen_tally::parse_stats_module_list(argv[i + 1]);
        if (!modules) {
          std::cerr << "lumen-tally stats: " << modules.error() << "\n";
          return 2;
        }
        request.modules = std::move(*modules);
      } else {
        usable = false;
      }
    }
    if (usable) return lumen_tally::tools::run_stats(argv[argc - 1], request);
  }
  if (command == "whiff-features" && argc >= 3) {
    const std::vector<std::string> paths(argv + 2, argv + argc);
    return lumen_tally::tools::run_whiff_features(paths);
  }

  if (command == "threat-features" && argc >= 4) {
    return lumen_tally::tools::run_threat_features(argv[2], std::vector<std::string>(argv + 3, argv + argc));
  }
  std::cerr << kUsage;
  return 2;
}
