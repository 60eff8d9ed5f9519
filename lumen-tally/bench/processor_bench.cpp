// Speed of the frame processor alone over the largest shared replay: the
// start-up plus every frame's twelve steps, in frames per second and as a
// ratio to the time the parser takes to decode the same file. Each figure is
// the median of several runs. Heap allocations of the processor run are
// counted (operator new is replaced in this binary) and printed per frame, and
// once more for the steady frames alone (no spawn, deletion, new attribute or
// recorded event), which should allocate nothing.
//
//   lumen_tally_processor_bench [FILE] [RUNS]

#include <algorithm>
#include <atomic>
#include <new>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "allocation_counter.hpp"
#include "processor/bootstrap.hpp"
#include "lumen_tally/processor/events.hpp"
#include "trovine/replay.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::string largest_replay() {
  std::string best;
  std::uintmax_t best_size = 0;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(CORVANE_REPLAY_DIR, ec)) {
    if (entry.path().extension() != ".replay") continue;
    const std::uintmax_t size = entry.file_size(ec);
    if (!ec && size > best_size) {
      best_size = size;
      best = entry.path().string();
    }
  }
  return best;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

std::size_t attribute_count(const lumen_tally::FrameProcessor& p) {
  std::size_t n = 0;
  for (const auto& [id, state] : p.actor_state.actor_states) n += state.attributes.size();
  return n;
}

std::size_t event_count(const lumen_tally::FrameProcessor& p) {
  return p.goal_events.size() + p.player_stat_events.size() + p.demolition_events.size() +
         p.boost_pad_events.size() + p.touch_events.size() + p.dodge_refresh_events.size() +
         p.camera_state_events.size() + p.known_demolitions.size();
}

// One more run, frame by frame: the steady state is a frame that spawns and
// deletes no actor, gives no actor an attribute it did not hold and records
// no event; the allocations of such frames should be none.
bool quiet_frames(const trovine::ParseOptions& options) {
  auto parsed = trovine::parse_replay_bytes(options);
  if (!parsed || !parsed->network_frames) return false;
  auto processor = lumen_tally::bootstrap_processor(*parsed);
  if (!processor) return false;
  const auto& frames = parsed->network_frames->frames;
  std::size_t quiet = 0;
  std::size_t quiet_allocating = 0;
  std::uint64_t quiet_allocations = 0;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const std::size_t attributes = attribute_count(*processor);
    const std::size_t recorded = event_count(*processor);
    const std::uint64_t before = bench::allocations();
    if (!lumen_tally::process_frame(*processor, frames[i], i)) return false;
    const std::uint64_t made = bench::allocations() - before;
    const bool is_quiet = frames[i].new_actors.empty() && frames[i].deleted_actors.empty() &&
                          attribute_count(*processor) == attributes && event_count(*processor) == recorded;
    if (!is_quiet) continue;
    ++quiet;
    if (made > 0) ++quiet_allocating;
    quiet_allocations += made;
  }
  std::printf("steady frames (no spawn, deletion, new attribute or event): %zu of %zu; %zu of them allocated, "
              "%llu allocations\n",
              quiet, frames.size(), quiet_allocating, static_cast<unsigned long long>(quiet_allocations));
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string path = argc > 1 ? argv[1] : largest_replay();
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 7;
  if (path.empty()) {
    std::fprintf(stderr, "no replay file found in %s\n", CORVANE_REPLAY_DIR);
    return 1;
  }
  auto bytes = trovine::read_file_bytes(path);
  if (!bytes) {
    std::fprintf(stderr, "couldn't read file: %s\n", bytes.error().c_str());
    return 1;
  }
  const auto options = trovine::ParseOptions::from_policy_word(*bytes, trovine::kFullParsePolicyWord);

  std::vector<double> parse_seconds;
  std::vector<double> process_seconds;
  std::size_t frames = 0;
  std::size_t events = 0;
  std::size_t allocations = 0;
  for (int run = 0; run < runs; ++run) {
    const auto t0 = Clock::now();
    auto parsed = trovine::parse_replay_bytes(options);
    const auto t1 = Clock::now();
    if (!parsed || !parsed->network_frames) {
      std::fprintf(stderr, "%s\n", parsed ? "no frames decoded" : parsed.error().to_string().c_str());
      return 1;
    }
    const std::uint64_t before = bench::allocations();
    auto processor = lumen_tally::process_replay(*parsed);
    const auto t2 = Clock::now();
    allocations = static_cast<std::size_t>(bench::allocations() - before);
    if (!processor) {
      std::fprintf(stderr, "%s\n", lumen_tally::to_string(processor.error()).c_str());
      return 1;
    }
    frames = parsed->network_frames->frames.size();
    events = processor->goal_events.size() + processor->player_stat_events.size() +
             processor->demolition_events.size() + processor->boost_pad_events.size() + processor->touch_events.size();
    parse_seconds.push_back(std::chrono::duration<double>(t1 - t0).count());
    process_seconds.push_back(std::chrono::duration<double>(t2 - t1).count());
  }

  const double parse = median(parse_seconds);
  const double process = median(process_seconds);
  std::printf("file: %s (%zu bytes, %zu frames, %zu events)\n", path.c_str(), bytes->size(), frames, events);
  std::printf("runs: %d (medians)\n", runs);
  std::printf("parse (decode frames): %.3f ms\n", parse * 1e3);
  std::printf("processor (start-up + all frames): %.3f ms, %.0f frames/s\n", process * 1e3,
              static_cast<double>(frames) / process);
  std::printf("processor / parse: %.2f\n", process / parse);
  std::printf("processor heap allocations: %zu, %.2f per frame (stored attribute values and event records included)\n",
              allocations, frames == 0 ? 0.0 : static_cast<double>(allocations) / static_cast<double>(frames));
  return quiet_frames(options) ? 0 : 1;
}
