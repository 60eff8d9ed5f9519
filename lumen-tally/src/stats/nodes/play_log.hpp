#pragma once
// The "play_log" node: what the module records need of the frames gone by
// and cannot find in the calculators afterwards. Each frame it logs the
// frame's number, time, step and gates; it keeps the place at which the
// touch list last grew, the live time so far, the header scoreboards the
// metadata gave, and whether the run has finished. The records themselves
// are made from it and the calculators when read (module_stats.hpp).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "lumen_tally/stats/analysis_node.hpp"
#include "lumen_tally/stats/records/core_records.hpp"
#include "stats/state_ids/play_log_state.hpp"
#include "trovine/player_id.hpp"

namespace lumen_tally {

// What the counter groups need of every frame evaluated: its number and
// time, and the two gates their events pass (live play; the kickoff open,
// that is live or the ball not hit yet). An event is counted when its own
// frame passed its group's gate (or for a list reported late, the frame
// it was reported at, which the event carries), and the recency members of a record (how
// long since, is it the last) are those of the latest frame, or for the
// groups followed only while play is live, of the latest live frame.
struct PlayLogEntry {
  std::uint64_t frame = 0;
  float time = 0.0f;
  float dt = 0.0f;
  bool live = false;
  bool kickoff_open = false;
  // Awaiting the kickoff touch or live: the powerslide time counts.
  bool kickoff_touch_or_live = false;
  friend bool operator==(const PlayLogEntry&, const PlayLogEntry&) = default;
};

class PlayLog {
 public:
  // A frame evaluated again (the finishing pass) replaces its entry; true
  // when the entry is a new frame's.
  bool record(const PlayLogEntry& entry);
  const std::vector<PlayLogEntry>& entries() const noexcept { return entries_; }
  // The place of the latest entry at or before `frame`; none before the first.
  std::optional<std::size_t> place_of(std::uint64_t frame) const noexcept;

 private:
  std::vector<PlayLogEntry> entries_;
};

// The scoreboard the replay header gives a player (true: team zero).
struct HeaderScoreboardEntry {
  trovine::PlayerId player;
  bool team_zero = false;
  HeaderScoreboard scoreboard;
};

struct PlayLogState {
  PlayLog play;
  // The place of the latest frame the touch list grew at: out of play, such
  // a frame brings the touch records' recency up to it.
  std::optional<std::size_t> touch_grown_at;
  // The time of live play so far, each live frame's step once: the pressure
  // record's tracked time.
  float live_time = 0.0f;
  // Per player with a header entry, from the latest metadata; once the run
  // has finished they are the final scoreboards.
  std::vector<HeaderScoreboardEntry> header_scoreboards;
  bool finished = false;
};

// A new node: nothing logged, no scoreboards, not finished; the same as
// make_provider_node<PlayLogState>().
std::unique_ptr<AnalysisNode> make_play_log_node();

}  // namespace lumen_tally
