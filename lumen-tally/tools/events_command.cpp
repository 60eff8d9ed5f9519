/*
 * Loads and fully parses a replay, with failures reported on standard error, and prints its events
 * as indented JSON once the conversion has succeeded.
 */
#include <iostream>

#include "lumen_tally/processor/events.hpp"
#include "tool_commands.hpp"

namespace lumen_tally::tools {

std::optional<trovine::ParsedReplay> load_replay(const std::string& path) {
  auto bytes = trovine::read_file_bytes(path);
  if (!bytes) {
    std::cerr << "couldn't read file: " << bytes.error() << "\n";
    return std::nullopt;
  }
  auto parsed = trovine::parse_replay_bytes(
      trovine::ParseOptions::from_policy_word(*bytes, trovine::kFullParsePolicyWord));
  if (!parsed) {
    std::cerr << parsed.error().to_string() << "\n";
    return std::nullopt;
  }
  // Moves the replay out of the result instead of copying it.
  return std::move(*parsed);
}

int run_events(const std::string& path) {
  const std::optional<trovine::ParsedReplay> parsed = load_replay(path);
  if (!parsed) return 1;
  auto events = replay_events_json(*parsed);
  if (!events) {
    std::cerr << to_string(events.error()) << "\n";
    return 1;
  }
  std::cout << events->dump(2) << "\n";
  // A write error the stream has already noticed becomes exit code 1.
  return std::cout.good() ? 0 : 1;
}

}  // namespace lumen_tally::tools
