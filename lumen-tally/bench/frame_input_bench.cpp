// The cost of building the analysis graph's frame inputs, against the cost of
// the frame processor's own steps over the same replay.
//
// One walk per round, as the collection run does it: for every frame the
// processor's steps (timed as "steps"), then the demolition pairs, the frame's
// new events and the frame input (timed as "inputs"). The best of the rounds
// is printed. A second walk samples rigid bodies by walking the frames for the
// neighbouring update instead of through the update index.
//
// Usage: lumen_tally_frame_input_bench [replay file] [rounds]
// Without a file, the largest replay of the shared corpus is used.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "processor/bootstrap.hpp"
#include "lumen_tally/processor/frame_input_source.hpp"
#include "lumen_tally/stats/frame_input.hpp"
#include "replay_file.hpp"
#include "trovine/replay.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using lumen_tally::FrameProcessor;

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

struct Timing {
  double steps = 0;
  double inputs = 0;
  std::size_t players_with_body = 0;  // keeps the inputs observable
};

// One walk; `scan` replaces the update index with frame walks.
std::optional<Timing> walk(const trovine::ParsedReplay& replay, bool scan) {
  auto boot = lumen_tally::bootstrap_processor(replay);
  if (!boot) {
    std::fprintf(stderr, "bootstrap failed: %s\n", lumen_tally::to_string(boot.error()).c_str());
    return std::nullopt;
  }
  FrameProcessor& p = *boot;
  if (scan) p.rigid_body_updates = nullptr;
  const auto& frames = replay.network_frames->frames;
  Timing timing;
  lumen_tally::FrameEventsCursor cursor;
  std::optional<float> previous_time;
  // One source for the whole walk, as the collection run keeps it.
  const lumen_tally::ProcessorInputSource source(p);
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const Clock::time_point step_start = Clock::now();
    lumen_tally::Status step = lumen_tally::process_frame(p, frames[i], i);
    timing.steps += seconds_since(step_start);
    if (!step) {
      std::fprintf(stderr, "frame %zu failed: %s\n", i, lumen_tally::to_string(step.error()).c_str());
      return std::nullopt;
    }
    if (std::isnan(frames[i].time)) continue;

    const Clock::time_point input_start = Clock::now();
    lumen_tally::FrameEventsState events =
        lumen_tally::collect_frame_events(source, cursor, lumen_tally::build_demolition_pairs(source));
    const float dt = lumen_tally::frame_time_step(frames[i].time, previous_time);
    previous_time = frames[i].time;
    lumen_tally::FrameInput input = lumen_tally::build_frame_input(source, i, frames[i].time, dt, std::move(events));
    for (const auto& player : input.players) timing.players_with_body += player.rigid_body.has_value();
    timing.inputs += seconds_since(input_start);
  }
  return timing;
}

std::optional<Timing> best_of(const trovine::ParsedReplay& replay, bool scan, int rounds) {
  std::optional<Timing> best;
  for (int r = 0; r < rounds; ++r) {
    std::optional<Timing> t = walk(replay, scan);
    if (!t) return std::nullopt;
    if (!best) {
      best = t;
    } else {
      best->steps = std::min(best->steps, t->steps);
      best->inputs = std::min(best->inputs, t->inputs);
    }
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  std::optional<fs::path> path;
  if (argc > 1) {
    path = fs::path(argv[1]);
  } else {
    path = bench::largest_replay();
  }
  if (!path) {
    std::fprintf(stderr, "no replay given and none found in %s\n", CORVANE_REPLAY_DIR);
    return 1;
  }
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;

  auto bytes = trovine::read_file_bytes(path->string());
  if (!bytes) {
    std::fprintf(stderr, "%s\n", bytes.error().c_str());
    return 1;
  }
  const Clock::time_point parse_start = Clock::now();
  auto parsed = trovine::parse_replay_bytes(
      trovine::ParseOptions{*bytes, trovine::CrcPolicy::Unset, trovine::FramePolicy::DecodeRequired});
  const double parse_seconds = seconds_since(parse_start);
  if (!parsed || !parsed->network_frames) {
    std::fprintf(stderr, "couldn't decode %s\n", path->string().c_str());
    return 1;
  }
  const std::size_t frames = parsed->network_frames->frames.size();
  std::printf("replay %s: %zu bytes, %zu frames, parse %.1f ms\n", path->filename().string().c_str(), bytes->size(),
              frames, parse_seconds * 1e3);

  std::optional<Timing> indexed = best_of(*parsed, false, rounds);
  if (!indexed) return 1;
  std::printf("best of %d rounds\n", rounds);
  std::printf("processor steps:    %8.1f ms  (%.0f frames/s)\n", indexed->steps * 1e3, frames / indexed->steps);
  std::printf("frame inputs:       %8.1f ms  (%.0f frames/s)  = %.2f x the steps\n", indexed->inputs * 1e3,
              frames / indexed->inputs, indexed->inputs / indexed->steps);

  std::optional<Timing> scanned = best_of(*parsed, true, 1);
  if (!scanned) return 1;
  std::printf("frame inputs, neighbour found by walking the frames (1 round): %8.1f ms = %.2f x the steps\n",
              scanned->inputs * 1e3, scanned->inputs / indexed->steps);
  if (scanned->players_with_body != indexed->players_with_body) {
    std::fprintf(stderr, "the two walks disagree on the cars with a body\n");
    return 1;
  }
  return 0;
}
