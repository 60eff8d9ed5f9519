// Step 7 of every frame: a team-only touch record per update of the ball's
// hit-team byte.

#include "lumen_tally/processor/dodge_refresh.hpp"
#include "lumen_tally/processor/frame_processor.hpp"

namespace lumen_tally {

Status update_hit_team_touches(FrameProcessor& p, const trovine::ReplayFrame& frame, std::uint64_t frame_index) {
  p.current_frame_touch_events.clear();
  if (!p.ids.hit_team_num) return {};
  for (const trovine::UpdatedAttribute& update : frame.updated_actors) {
    if (update.object_id != *p.ids.hit_team_num) continue;
    const auto* team = std::get_if<trovine::attr::Byte>(&update.attribute.variant());
    if (team == nullptr || team->value > 1) continue;
    TouchRecord record;
    record.frame = frame_index;
    record.time = frame.time;
    record.is_team_0 = team->value == 0;
    p.current_frame_touch_events.push_back(record);
    p.touch_events.push_back(std::move(record));
  }
  return {};
}

}  // namespace lumen_tally
