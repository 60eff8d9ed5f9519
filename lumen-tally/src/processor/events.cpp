// JSON forms of the processor's event records and the events document of a
// whole replay.

#include "lumen_tally/processor/events.hpp"

#include <cmath>

#include "processor/bootstrap.hpp"
#include "lumen_tally/processor/frame_input_source.hpp"
#include "lumen_tally/processor/listed_players.hpp"
#include "lumen_tally/processor/replay_meta.hpp"

namespace lumen_tally {

namespace {

using Json = trovine::Json;

// A missing value is written as null, so the key is still present in the record.
Json optional_vector(const std::optional<trovine::Vector3f>& v) { return v ? vector_to_json(*v) : Json(nullptr); }
Json optional_player(const std::optional<PlayerId>& v) { return v ? trovine::player_id_to_json(*v) : Json(nullptr); }
Json optional_i32(const std::optional<std::int32_t>& v) {
  return v ? Json(static_cast<std::int64_t>(*v)) : Json(nullptr);
}

// Calls form once per record and keeps the order of the list; an empty list gives an empty array,
// not null.
template <class T, class F>
Json list_to_json(const std::vector<T>& records, F&& form) {
  Json out = Json::array();
  // Reserves in the underlying array, so that appending a long list does not reallocate again and
  // again.
  out.get_ref<Json::array_t&>().reserve(records.size());
  for (const T& record : records) out.push_back(form(record));
  return out;
}

}  // namespace

Json vector_to_json(const trovine::Vector3f& v) {
  Json out = Json::object();
  out["x"] = trovine::float_to_json(v.x);
  out["y"] = trovine::float_to_json(v.y);
  out["z"] = trovine::float_to_json(v.z);
  return out;
}

// Scorer, position and both scores can be null, while frame, time and scoring team are written for
// every goal.
Json goal_event_to_json(const GoalEvent& e) {
  Json out = Json::object();
  out["scorer"] = optional_player(e.scorer);
  out["scorer_position"] = optional_vector(e.scorer_position);
  out["team_zero_score"] = optional_i32(e.team_zero_score);
  out["team_one_score"] = optional_i32(e.team_one_score);
  out["frame"] = trovine::u64_to_json(e.frame);
  out["time"] = trovine::float_to_json(e.time);
  out["scoring_team_is_team_0"] = e.scoring_team_is_team_0;
  // The key appears only when it is true, so a reader has to take its absence as false.
  if (e.from_header) out["from_header"] = true;
  return out;
}

// The player is required here; only the position can be null.
Json player_stat_event_to_json(const PlayerStatEvent& e) {
  Json out = Json::object();
  out["player"] = trovine::player_id_to_json(e.player);
  out["player_position"] = optional_vector(e.player_position);
  out["frame"] = trovine::u64_to_json(e.frame);
  out["time"] = trovine::float_to_json(e.time);
  out["is_team_0"] = e.is_team_0;
  out["kind"] = std::string(player_stat_kind_name(e.kind));
  return out;
}

// The attacker and the attacker's position can be null, but the victim's id and position are
// written for every record.
Json demolition_record_to_json(const DemolitionRecord& r) {
  Json out = Json::object();
  out["attacker"] = optional_player(r.attacker);
  out["victim"] = trovine::player_id_to_json(r.victim);
  out["attacker_position"] = optional_vector(r.attacker_position);
  out["frame"] = trovine::u64_to_json(r.frame);
  out["time"] = trovine::float_to_json(r.time);
  out["seconds_remaining"] = static_cast<std::int64_t>(r.seconds_remaining);
  out["attacker_velocity"] = vector_to_json(r.attacker_velocity);
  out["victim_velocity"] = vector_to_json(r.victim_velocity);
  out["victim_position"] = vector_to_json(r.victim_position);
  return out;
}

// The kind takes one of two shapes: an object with the single key PickedUp, which holds the pickup
// value, or the plain string Available.
Json boost_pad_event_to_json(const BoostPadEvent& e) {
  Json out = Json::object();
  out["pad_name"] = e.pad_name;
  out["player"] = optional_player(e.player);
  out["player_position"] = optional_vector(e.player_position);
  out["frame"] = trovine::u64_to_json(e.frame);
  out["time"] = trovine::float_to_json(e.time);
  if (const auto* picked = std::get_if<boost_pad_kind::PickedUp>(&e.kind)) {
    Json payload = Json::object();
    payload["pickup_value"] = static_cast<std::uint64_t>(picked->pickup_value);
    Json kind = Json::object();
    kind["PickedUp"] = std::move(payload);
    out["kind"] = std::move(kind);
  } else {
    // Any kind other than PickedUp ends up here, so a new alternative would need its own branch.
    out["kind"] = "Available";
  }
  return out;
}

// Goals, player stats and demolitions are written out in full, boost pad events and touches only
// as counts.
Json events_document(const ReplayMeta& meta, const FrameProcessor& p) {
  Json out = Json::object();
  out["replay_meta"] = replay_meta_to_json(meta);
  out["goals"] = list_to_json(p.goal_events, goal_event_to_json);
  out["player_stat_events"] = list_to_json(p.player_stat_events, player_stat_event_to_json);
  out["demolitions"] = list_to_json(p.demolition_events, demolition_record_to_json);
  out["boost_pad_events"] = static_cast<std::uint64_t>(p.boost_pad_events.size());
  out["touch_records"] = static_cast<std::uint64_t>(p.touch_events.size());
  return out;
}

// Goes over the opening frames twice: bootstrap_processor walks them to learn the players and
// teams, then resets the events, and the loop here starts again at frame 0 with that knowledge. A
// null meta skips the metadata, while the frames are processed just the same.
Result<FrameProcessor> process_replay(const trovine::ParsedReplay& replay, ReplayMeta* meta) {
  Result<FrameProcessor> processor = bootstrap_processor(replay);
  if (!processor) return processor;
  // The metadata is built as the collection run builds it: after the steps of
  // the first frame whose time is a number, and again whenever the team lists
  // (team 0 then team 1, in order) differ from the ones it was built for; the
  // last one stands. Without such a frame it is built after the walk.
  ListedPlayers meta_players;
  // Writes through meta, so it may run only when meta is not null; both callers check that first.
  // A failed build leaves the earlier metadata in place.
  const auto rebuild = [&]() -> Status {
    Result<ReplayMeta> built = build_replay_meta(*processor);
    if (!built) return fail(std::move(built).error());
    *meta = std::move(*built);
    return {};
  };
  // The frames are known to exist, because bootstrap_processor fails on a replay without them.
  const trovine::FrameVector<trovine::ReplayFrame>& frames = replay.network_frames->frames;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    // The first failing step ends the run, and the events gathered so far are not returned.
    if (Status s = process_frame(*processor, frames[i], i); !s) return fail(std::move(s).error());
    // A frame with a NaN time has gone through its steps by now; it just cannot trigger a build of
    // the metadata.
    if (meta == nullptr || std::isnan(frames[i].time)) continue;
    // Runs after the frame's steps, so it compares the team lists as this frame left them.
    if (meta_players.take(PlayerIdRange(processor->team_zero_players, processor->team_one_players))) {
      if (Status s = rebuild(); !s) return fail(std::move(s).error());
    }
  }
  if (meta != nullptr && !meta_players.taken()) {
    if (Status s = rebuild(); !s) return fail(std::move(s).error());
  }
  return processor;
}

// Passes a meta, so on success it has been built at least once, either during the walk or after
// it, before the document reads it.
Result<Json> replay_events_json(const trovine::ParsedReplay& replay) {
  ReplayMeta meta;
  Result<FrameProcessor> processor = process_replay(replay, &meta);
  if (!processor) return fail(std::move(processor).error());
  return events_document(meta, *processor);
}

}  // namespace lumen_tally
