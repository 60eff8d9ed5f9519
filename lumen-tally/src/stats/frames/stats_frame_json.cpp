/*
 * Converts a finished StatsFrame into its JSON object: the frame's own fields through the shared
 * field writers, then the module objects nested under "modules".
 */
#include "lumen_tally/stats/frames/stats_frame.hpp"
#include "lumen_tally/stats/output/stat_json.hpp"

namespace lumen_tally {

Json stats_frame_to_json(const StatsFrame& frame) {
  Json out = Json::object();
  write_frame_field(out, "frame_number", frame.frame_number);
  write_float_field(out, "time", frame.time);
  write_float_field(out, "dt", frame.dt);
  write_opt_signed_count_field(out, "seconds_remaining", frame.seconds_remaining);
  write_opt_signed_count_field(out, "game_state", frame.game_state);
  write_opt_signed_count_field(out, "game_state_time_remaining", frame.game_state_time_remaining);
  write_opt_flag_field(out, "ball_has_been_hit", frame.ball_has_been_hit);
  write_flag_field(out, "is_live_play", frame.is_live_play);
  write_count_field(out, "live_play_phase", frame.live_play_phase);
  Json modules = Json::object();
  // Values are copied, as the frame is const and stays usable. With no modules the "modules" key
  // is still written, as an empty object.
  for (const auto& [name, value] : frame.modules) modules[name] = value;
  out["modules"] = std::move(modules);
  return out;
}

}  // namespace lumen_tally
