// lumen-tally: command-line driver of the analysis library.
//
//   lumen-tally events FILE
//       decodes the replay, runs the frame processor over every frame and
//       prints one JSON object: the replay metadata, the goals, the player
//       stat events (shots, saves, assists) and the demolitions, and the
//       numbers of boost pad events and touch records.
//
// Exit codes: 0 success, 1 the file could not be read, parsed or processed
// (the reason on standard error), 2 usage error.

#include <iostream>
#include <string>
#include <string_view>

#include "lumen_tally/processor/events.hpp"
#include "trovine/replay.hpp"

namespace {

constexpr const char* kUsage = "usage: lumen-tally events FILE\n";

int run_events(const std::string& path) {
  auto bytes = trovine::read_file_bytes(path);
  if (!bytes) {
    std::cerr << "couldn't read file: " << bytes.error() << "\n";
    return 1;
  }
  auto parsed = trovine::parse_replay_bytes(
      trovine::ParseOptions::from_policy_word(*bytes, trovine::kFullParsePolicyWord));
  if (!parsed) {
    std::cerr << parsed.error().to_string() << "\n";
    return 1;
  }
  auto events = lumen_tally::replay_events_json(*parsed);
  if (!events) {
    std::cerr << lumen_tally::to_string(events.error()) << "\n";
    return 1;
  }
  std::cout << events->dump(2) << "\n";
  return std::cout.good() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string_view(argv[1]) == "events") return run_events(argv[2]);
  std::cerr << kUsage;
  return 2;
}
