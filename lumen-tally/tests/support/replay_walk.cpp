/*
 * Takes replays from disk to per-frame inputs: it lists the files, decodes one, then steps a
 * processor through the frames and hands each timed frame's input to a callback. Within a frame
 * process_frame must run first, because the events and the input are built from the processor's
 * state. The event cursor and the previous time last for the whole walk.
 */
#include "replay_walk.hpp"

#include <algorithm>
#include <cmath>

#include "lumen_tally/processor/frame_input_source.hpp"

namespace lumen_tally::testing {

namespace fs = std::filesystem;

std::vector<fs::path> replay_files(const fs::path& dir) {
  std::vector<fs::path> out;
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) return out;
  for (const auto& entry : fs::directory_iterator(dir, ec)) {
    if (entry.path().extension() == ".replay") out.push_back(entry.path());
  }
  std::sort(out.begin(), out.end());
  return out;
}

std::optional<trovine::ParsedReplay> decode_replay(const fs::path& path, std::string& why) {
  auto bytes = trovine::read_file_bytes(path.string());
  if (!bytes) {
    // The reason is written only on failure; a success leaves the caller's string as it was.
    why = bytes.error();
    return std::nullopt;
  }
  trovine::ParseOptions options{*bytes, trovine::CrcPolicy::Unset, trovine::FramePolicy::DecodeRequired};
  auto parsed = trovine::parse_replay_bytes(options);
  if (!parsed) {
    why = parsed.error().to_string();
    return std::nullopt;
  }
  if (!parsed->network_frames) {
    why = "no frames";
    return std::nullopt;
  }
  return std::move(*parsed);
}

Status walk_frame_inputs(const trovine::ParsedReplay& replay, FrameProcessor& processor, const FrameInputVisit& visit) {
  if (!replay.network_frames) return {};
  const auto& frames = replay.network_frames->frames;
  FrameEventsCursor cursor;
  std::optional<float> previous_time;
  const ProcessorInputSource source(processor);
  for (std::size_t i = 0; i < frames.size(); ++i) {
    if (Status step = process_frame(processor, frames[i], i); !step) return step;
    // The processor has already advanced, but the cursor and previous time have not. With times
    // 1.0, NaN, 1.2 the third frame is measured against 1.0.
    if (std::isnan(frames[i].time)) continue;
    FrameEventsState events = collect_frame_events(source, cursor, build_demolition_pairs(source));
    const float dt = frame_time_step(frames[i].time, previous_time);
    previous_time = frames[i].time;
    const FrameInput input = build_frame_input(source, i, frames[i].time, dt, std::move(events));
    // A stop asked for by the visitor still returns success.
    if (!visit(i, input, processor)) break;
  }
  return {};
}

RosterLists roster_lists(const FrameProcessor& processor, const FrameInput& input) {
  RosterLists lists;
  lists.listed = processor.team_zero_players;
  // Order counts, since RosterLists compares its vectors element by element.
  lists.listed.insert(lists.listed.end(), processor.team_one_players.begin(), processor.team_one_players.end());
  for (const PlayerFrameInput& player : input.players) lists.placed.push_back(player.player_id);
  for (const auto& entry : input.player_controls) lists.control_keys.push_back(entry.first);
  return lists;
}

}  // namespace lumen_tally::testing
