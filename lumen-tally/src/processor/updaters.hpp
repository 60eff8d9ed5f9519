#pragma once
// The per-frame steps of the processor, in the order process_frame runs them:
//   1. update_actor_map (actor_state.hpp)
//   2. update_match_type
//   3. update_player_links
//   4. update_ball
//   5. update_boost_amounts
//   6. update_boost_pads (boost_pads.hpp)
//   7. update_hit_team_touches, 8. update_dodge_refreshes (dodge_refresh.hpp)
//   9. update_camera_and_driving (camera_state.hpp)
//  10. update_goals (goals.hpp)
//  11. update_match_counter_events (match_counters.hpp)
//  12. update_demolitions (demolitions.hpp)

#include <cstdint>
#include <optional>
#include <span>

#include "lumen_tally/error.hpp"
#include "lumen_tally/processor/frame_processor.hpp"

namespace lumen_tally {

// Refreshes match_type_info from the playlist and match-type class that the
// live actors replicate; values not seen this frame keep the earlier ones.
// Cannot fail.
void update_match_type(FrameProcessor& processor);
// The same as a step of process_frame, which runs frames in order: a frame
// right after the last one that spawns or deletes no actor and updates
// neither attribute leaves the match type as it is.
void update_match_type(FrameProcessor& processor, const trovine::ReplayFrame& frame, std::uint64_t frame_index,
                       std::uint8_t update_marks);

// The value stored under the attribute id by a live actor, or null. When
// several actors hold it, the one with the smallest actor id answers.
const AttributeValue* find_attribute_in_any_actor(const FrameProcessor& processor, WatchedAttribute attribute);

// Keeps the links from players to their player-info, team, car, component and
// camera-settings actors, their loadouts and camera settings, and places newly
// identified players in a team list.
Status update_player_links(FrameProcessor& processor, const trovine::ReplayFrame& frame);
// The same as a step of process_frame, which runs frames in order: the
// placement is passed over for a frame that changes nothing it reads.
// `update_marks` as for update_hit_team_touches (dodge_refresh.hpp).
Status update_player_links(FrameProcessor& processor, const trovine::ReplayFrame& frame, std::uint64_t frame_index,
                           std::optional<std::uint8_t> update_marks = std::nullopt);

// Whether the frame may change what the look at the cars' demolition
// payloads finds: it spawns or deletes actors, or replicates an attribute
// that holds a payload (read from `update_marks` when given).
bool changes_demolish_payloads(const ObjectIds& ids, const trovine::ReplayFrame& frame,
                               std::optional<std::uint8_t> update_marks = std::nullopt);

// Keeps ball_actor_id. Never fails.
void update_ball(FrameProcessor& processor, std::span<const ActorId> deleted_actors);

// Estimates every boost component's amount (0-255 scale) and stores it on the
// component as a derived attribute.
Status update_boost_amounts(FrameProcessor& processor, float delta, std::uint64_t frame_index);
// The same as a step of process_frame: the components and their attributes
// are looked up again only after a frame that spawns or deletes actors, or
// for a component that gained an attribute.
Status update_boost_amounts(FrameProcessor& processor, const trovine::ReplayFrame& frame, std::uint64_t frame_index);

// The kickoff-phase flag of the current frame (step 1 of update_boost_amounts).
bool current_kickoff_phase(const FrameProcessor& processor);

}  // namespace lumen_tally
