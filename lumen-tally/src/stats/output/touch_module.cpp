// The touch module: the module records' touch group, the JSON of touch records
// and events, the module object and the touch stats frame.

#include "lumen_tally/stats/output/touch_module.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>
#include <optional>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "stats/calculators/touch.hpp"
#include "stats/output/module_record_builders.hpp"
#include "lumen_tally/stats/output/player_entries.hpp"
#include "lumen_tally/stats/output/record_json.hpp"
#include "lumen_tally/stats/output/stat_json.hpp"
#include "stats/stat_labels.hpp"

namespace lumen_tally {

namespace {

namespace label = stat_label;

// Label keys of the two lists that have a single label per entry, touch_counts_by_role and
// touch_counts_by_play_depth. Adding and taking away must use the same key, or the entry is not
// found again.
constexpr std::string_view kRoleKey = "role";
constexpr std::string_view kPlayDepthKey = "play_depth";

// Counts one occurrence of the label set, given in label order (its keys
// ascending). An entry already there, even at count 0, is counted in place
// without allocating.
template <std::size_t N>
void count_labels(LabeledCounts& counts, const std::array<StatLabel, N>& labels) {
  // The size is tested before std::equal because std::equal reads N labels from the entry; a
  // shorter entry would be read past its end.
  for (LabeledCountEntry& entry : counts.entries) {
    if (entry.labels.size() == N && std::equal(labels.begin(), labels.end(), entry.labels.begin())) {
      entry.count += 1;
      return;
    }
  }
  // Reached just for a label set the list does not have yet; this is the path that builds a new
  // label vector.
  labeled_counts_increment(counts, std::vector<StatLabel>(labels.begin(), labels.end()));
}

// The entries stay in the list with their label vectors, so a recount finds them in count_labels
// and needs no new storage for a known label set.
void zero_counts(LabeledCounts& counts) {
  for (LabeledCountEntry& entry : counts.entries) entry.count = 0;
}
// Ends a recount that began with zero_counts: entries that no touch counted again are removed,
// leaving the label sets that really occur.
void drop_zero_counts(LabeledCounts& counts) {
  std::erase_if(counts.entries, [](const LabeledCountEntry& entry) { return entry.count == 0; });
}

// The record of a fresh group, keeping the storage of its labelled lists.
void reset_record(TouchStats& r) {
  // The lists are moved out first because the assignment of a fresh TouchStats would otherwise
  // discard their storage. The places in this array must match the moves back below, or counts end
  // up under another list. An entry with count 3 comes back with its labels and count 0, and the
  // next matching touch makes it 1.
  LabeledCounts lists[] = {std::move(r.labeled_touch_counts), std::move(r.labeled_action_counts),
                           std::move(r.labeled_possession_counts), std::move(r.touch_counts_by_role),
                           std::move(r.touch_counts_by_play_depth)};
  r = TouchStats{};
  for (LabeledCounts& list : lists) zero_counts(list);
  r.labeled_touch_counts = std::move(lists[0]);
  r.labeled_action_counts = std::move(lists[1]);
  r.labeled_possession_counts = std::move(lists[2]);
  r.touch_counts_by_role = std::move(lists[3]);
  r.touch_counts_by_play_depth = std::move(lists[4]);
}

// Counterpart of reset_record: it must cover the same five lists, since each of them may still
// hold entries at count 0 after a recount.
void drop_zero_entries(TouchStats& r) {
  drop_zero_counts(r.labeled_touch_counts);
  drop_zero_counts(r.labeled_action_counts);
  drop_zero_counts(r.labeled_possession_counts);
  drop_zero_counts(r.touch_counts_by_role);
  drop_zero_counts(r.touch_counts_by_play_depth);
}

// Whether the text is the constant, compared inline: the lengths first,
// then the bytes of the constant's known length.
inline bool is_text(std::string_view text, std::string_view constant) noexcept {
  return text.size() == constant.size() && std::memcmp(text.data(), constant.data(), constant.size()) == 0;
}

// The values of the tag groups a fold reads (the first tag of each group),
// found in one pass over the tags.
struct FoldedTags {
  // The views refer to the tag text without copying it, so they are meant for use while the touch
  // is unchanged. A group without a tag stays nullopt, which lets fold_touch choose the default.
  std::optional<std::string_view> kind;
  std::optional<std::string_view> height;
  std::optional<std::string_view> surface;
  std::optional<std::string_view> dodge_state;
  std::optional<std::string_view> reception;
  std::optional<std::string_view> action;
  std::optional<std::string_view> possession;
};

FoldedTags read_folded_tags(const TouchEvent& touch) noexcept {
  FoldedTags t;
  const auto take = [](std::optional<std::string_view>& slot, const TouchTag& tag) {
    // The first tag of a group wins: if a touch has two kind tags, the second one is ignored.
    if (!slot) slot = std::string_view(tag.value);
  };
  // In the order a fresh event has its groups, then the later ones.
  for (const TouchTag& tag : touch.tags) {
    const std::string_view group = tag.group;
    // A tag whose group matches none of these branches is skipped and has no effect on the counts.
    if (is_text(group, touch_tag::kKind)) {
      take(t.kind, tag);
    } else if (is_text(group, touch_tag::kHeightBand)) {
      take(t.height, tag);
    } else if (is_text(group, touch_tag::kSurface)) {
      take(t.surface, tag);
    } else if (is_text(group, touch_tag::kDodgeState)) {
      take(t.dodge_state, tag);
    } else if (is_text(group, touch_tag::kReception)) {
      take(t.reception, tag);
    } else if (is_text(group, touch_tag::kAction)) {
      take(t.action, tag);
    } else if (is_text(group, touch_tag::kPossession)) {
      take(t.possession, tag);
    }
  }
  return t;
}

// What the touch adds to its player's record, by the tags it has now (a
// missing group counts by its default).
TouchFoldedEvent fold_touch(const TouchEvent& touch) {
  // The fold is a small summary that can be compared and kept after the event is revised.
  // touch_group_update needs it to take away exactly what was added earlier, when the event itself
  // no longer shows its former tags.
  const FoldedTags tags = read_folded_tags(touch);
  const std::string_view kind = tags.kind.value_or(touch_tag::kControl);
  const std::string_view height = tags.height.value_or(touch_tag::kGround);
  const std::string_view surface = tags.surface.value_or(touch_tag::kGround);
  TouchFoldedEvent f;
  // Kind, height and surface always end up with a known label: a text outside the two tested ones
  // falls back to the same label as a missing tag.
  f.kind_label = is_text(kind, touch_tag::kMediumHit) || is_text(kind, touch_tag::kHardHit)
                     ? vocabulary_value(label::kKindValues, kind)
                     : touch_tag::kControl;
  f.height_label = is_text(height, touch_tag::kLowAir) || is_text(height, touch_tag::kHighAir)
                       ? vocabulary_value(label::kHeightBandValues, height)
                       : touch_tag::kGround;
  f.surface_label = is_text(surface, touch_tag::kWall) || is_text(surface, touch_tag::kAir)
                        ? vocabulary_value(label::kSurfaceValues, surface)
                        : touch_tag::kGround;
  // Without an action or possession tag the label stays empty, and apply_folded then makes no
  // entry in the matching list.
  if (tags.action) f.action_label = vocabulary_value(label::kActionValues, *tags.action);
  if (tags.possession) f.possession_label = vocabulary_value(label::kPossessionValues, *tags.possession);
  f.role_text = rotation_role_text(touch.role);
  f.play_depth_text = play_depth_text(touch.play_depth);
  // Tests the tag's text, not kind_label. A missing kind tag counts as control, but an unlisted
  // kind text gets the control label in the labelled list without adding to control_touch_count.
  f.counted_as_control = is_text(kind, touch_tag::kControl);
  // An empty optional never equals a value, so a touch without a dodge or reception tag counts as
  // no dodge and as a continuation.
  f.dodge = tags.dodge_state == touch_tag::kDodge;
  f.first_touch = tags.reception == touch_tag::kFirstTouch;
  if (touch.ball_movement) {
    // Keeps a touch without a movement apart from one whose movement has distances of 0.
    f.has_movement = true;
    f.travel_distance = touch.ball_movement->travel_distance;
    f.advance_distance = touch.ball_movement->advance_distance;
    f.retreat_distance = touch.ball_movement->retreat_distance;
  }
  return f;
}

// Whether the two folds add the same counts: they may differ in their
// distances only (a revision that moved the ball further, mostly).
// The labels are program constants, so equal ones mostly share their place.
bool same_counts(const TouchFoldedEvent& a, const TouchFoldedEvent& b) noexcept {
  // Equal addresses with equal lengths settle the common case without reading the text; otherwise
  // the bytes are compared, so equal labels stored in two places still match.
  const auto same = [](std::string_view x, std::string_view y) {
    return x.size() == y.size() && (x.data() == y.data() || x == y);
  };
  return same(a.kind_label, b.kind_label) && same(a.height_label, b.height_label) &&
         same(a.surface_label, b.surface_label) && same(a.action_label, b.action_label) &&
         same(a.possession_label, b.possession_label) && same(a.role_text, b.role_text) &&
         same(a.play_depth_text, b.play_depth_text) && a.counted_as_control == b.counted_as_control &&
         a.dodge == b.dodge && a.first_touch == b.first_touch;
}

// Takes one occurrence of the label set (in label order) away; an entry that
// reaches 0 goes, as a recount would not have it.
template <std::size_t N>
void uncount_labels(LabeledCounts& counts, const std::array<StatLabel, N>& labels) {
  // A label set that is not in the list changes nothing.
  for (auto it = counts.entries.begin(); it != counts.entries.end(); ++it) {
    if (it->labels.size() == N && std::equal(labels.begin(), labels.end(), it->labels.begin())) {
      // A count of 2 becomes 1 and the entry stays; a count of 1 removes the entry. The erase
      // makes the iterator invalid, so the loop must be left right after it.
      if (it->count <= 1) {
        counts.entries.erase(it);
      } else {
        it->count -= 1;
      }
      return;
    }
  }
}

template <std::size_t N>
void change_labels(LabeledCounts& counts, const std::array<StatLabel, N>& labels, int sign) {
  // A positive sign counts the labels, and any other value takes one occurrence away.
  if (sign > 0) {
    count_labels(counts, labels);
  } else {
    uncount_labels(counts, labels);
  }
}

// Adds (sign 1) or takes away (sign -1) a folded touch's counts: every
// member but the recency, speed-change and distance members.
void apply_folded(TouchStats& r, const TouchFoldedEvent& f, int sign) {
  // The sum is done in 32-bit unsigned arithmetic, where -1 acts as 4294967295: a member of 5
  // wraps around to 4. A member at 0 would become 4294967295, so a fold may be taken away only
  // after it was added to the same record.
  const auto add = [sign](std::uint32_t& member) { member = static_cast<std::uint32_t>(member + sign); };
  add(r.touch_count);
  // A high touch is counted in both members, so aerial_touch_count covers low and high air while
  // high_aerial_touch_count is a part of it.
  if (f.height_label == touch_tag::kHighAir) {
    add(r.aerial_touch_count);
    add(r.high_aerial_touch_count);
  } else if (f.height_label == touch_tag::kLowAir) {
    add(r.aerial_touch_count);
  }
  // At most one of the three kind counters changes. A touch with an unlisted kind text changes
  // none of them, so their sum can be below touch_count.
  if (f.counted_as_control) {
    add(r.control_touch_count);
  } else if (f.kind_label == touch_tag::kHardHit) {
    add(r.hard_hit_count);
  } else if (f.kind_label == touch_tag::kMediumHit) {
    add(r.medium_hit_count);
  }
  // Of the surfaces, the wall alone has a plain counter; ground and air show in the labelled list.
  if (f.surface_label == touch_tag::kWall) add(r.wall_touch_count);
  // Labels in label order: dodge_state, height_band, kind, surface.
  change_labels(r.labeled_touch_counts,
                std::array<StatLabel, 4>{StatLabel{label::kDodgeState, f.dodge ? touch_tag::kDodge : touch_tag::kNoDodge},
                                         StatLabel{label::kHeightBand, f.height_label},
                                         StatLabel{label::kKind, f.kind_label},
                                         StatLabel{label::kSurface, f.surface_label}},
                sign);
  if (f.first_touch) add(r.first_touch_count);
  const std::string_view reception = f.first_touch ? touch_tag::kFirstTouch : touch_tag::kContinuation;
  // Touches without an action are left out here, so the counts of this list can add up to less
  // than touch_count. The possession list below works the same way.
  if (!f.action_label.empty()) {
    change_labels(r.labeled_action_counts,
                  std::array<StatLabel, 2>{StatLabel{label::kAction, f.action_label},
                                           StatLabel{label::kReception, reception}},
                  sign);
  }
  if (!f.possession_label.empty()) {
    change_labels(r.labeled_possession_counts,
                  std::array<StatLabel, 2>{StatLabel{label::kPossession, f.possession_label},
                                           StatLabel{label::kReception, reception}},
                  sign);
  }
  // Role and play depth are counted for each touch without a condition, and with the same sign as
  // touch_count.
  change_labels(r.touch_counts_by_role, std::array<StatLabel, 1>{StatLabel{kRoleKey, f.role_text}}, sign);
  change_labels(r.touch_counts_by_play_depth, std::array<StatLabel, 1>{StatLabel{kPlayDepthKey, f.play_depth_text}},
                sign);
}

// The record counts the touch as folded, and takes its recency, speed
// change and distances.
void add_folded_touch(TouchGroup& group, TouchStats& r, const TouchEvent& touch, const TouchFoldedEvent& folded,
                      std::uint64_t current_frame, float current_time) {
  // Everything after this call is outside apply_folded because it cannot be undone by a sign: a
  // maximum or a last value does not tell what it was before the touch.
  apply_folded(r, folded, 1);
  stamp_recency(recency_members(r), touch.frame, touch.time, current_frame, current_time);
  r.last_ball_speed_change = touch.ball_speed_change;
  r.max_ball_speed_change = max_ignoring_nan(r.max_ball_speed_change, touch.ball_speed_change);
  r.cumulative_ball_speed_change += touch.ball_speed_change;
  if (touch.ball_movement) {
    r.total_ball_travel_distance += touch.ball_movement->travel_distance;
    r.total_ball_advance_distance += touch.ball_movement->advance_distance;
    r.total_ball_retreat_distance += touch.ball_movement->retreat_distance;
  }
  // Set for each added touch, so touches must be added in event order for the group to end with
  // the player of the latest one.
  group.last_player = touch.player;
}

// Folds events[index] as a new touch and remembers what it added.
void fold_new_touch(TouchGroup& group, std::span<const TouchEvent> events, std::size_t index,
                    std::uint64_t current_frame, float current_time) {
  const TouchEvent& touch = events[index];
  // The first touch of a player creates the record here.
  TouchStats& r = group.players[touch.player];
  // The distance totals are taken before the touch is added. touch_group_update later puts new
  // distances on top of them when this touch is revised, so reading them after add_folded_touch
  // would count the touch twice.
  const TouchFoldedPlayer player{index, r.total_ball_travel_distance, r.total_ball_advance_distance,
                                 r.total_ball_retreat_distance};
  const TouchFoldedEvent folded = fold_touch(touch);
  add_folded_touch(group, r, touch, folded, current_frame, current_time);
  // Overwrites the player's earlier entry: totals are remembered for the latest touch of each
  // player and for no older one.
  group.fold.players.insert_or_assign(touch.player, player);
  // The fold's place in this list must equal the event's index, since touch_group_update looks up
  // an event's former fold by that index. New events therefore have to be folded in order and
  // without gaps.
  group.fold.events.push_back(folded);
}

// An optional member that has no value is left out of the object rather than written as null.
Json touch_event_json(const TouchEvent& e) {
  Json o = Json::object();
  if (e.touch_id) write_frame_field(o, "touch_id", *e.touch_id);
  write_float_field(o, "time", e.time);
  write_frame_field(o, "frame", e.frame);
  write_float_field(o, "sample_time", e.sample_time);
  write_frame_field(o, "sample_frame", e.sample_frame);
  write_player_id_field(o, "player", e.player);
  if (e.player_position) write_vector_field(o, "player_position", *e.player_position);
  if (e.ball_position) write_vector_field(o, "ball_position", *e.ball_position);
  write_flag_field(o, "is_team_0", e.is_team_0);
  write_touch_tags_field(o, e.tags);
  write_rotation_role_field(o, e.role);
  write_play_depth_field(o, e.play_depth);
  write_float_field(o, "ball_speed_change", e.ball_speed_change);
  // The check keeps a missing movement out of the event; without it write_ball_movement_field
  // would write a null member.
  if (e.ball_movement) write_ball_movement_field(o, e.ball_movement);
  return o;
}

Json player_stats_array(std::size_t count) {
  Json array = Json::array();
  // The JSON value has no reserve of its own, so the room is reserved in the array it holds.
  // get_ref throws if the value is not an array, which Json::array() rules out.
  array.get_ref<Json::array_t&>().reserve(count);
  return array;
}

// Both the module object and the frame object use this entry, so a change to its shape changes
// both outputs.
Json player_entry_json(const trovine::PlayerId& player, const TouchStats& stats) {
  Json entry = Json::object();
  write_player_id_field(entry, "player_id", player);
  write_value_field(entry, "stats", record_json(stats));
  return entry;
}

}  // namespace

TouchGroup touch_group_new() { return TouchGroup{}; }

void touch_group_add_touch(TouchGroup& group, const TouchEvent& touch, std::uint64_t current_frame,
                           float current_time) {
  // Adds to the record but not to group.fold. touch_group_update would take such a touch for a new
  // one and count it again, so a group should be fed through one of the two ways.
  add_folded_touch(group, group.players[touch.player], touch, fold_touch(touch), current_frame, current_time);
}

std::size_t touch_group_rebuild(TouchGroup& group, std::span<const TouchEvent> events, std::uint64_t current_frame,
                                float current_time, bool keep_recency) {
  // The recency members of a record as they were before the recount. The pointer leads into
  // group.players, so no record may be erased until the values are written back.
  struct Kept {
    TouchStats* record;
    bool is_last;
    std::optional<float> time_since;
    std::optional<std::uint64_t> frames_since;
  };
  std::vector<Kept> kept;
  if (keep_recency) {
    kept.reserve(group.players.size());
    for (auto& [player, r] : group.players) {
      // Must be read before reset_record, which clears these members.
      kept.push_back(Kept{&r, r.is_last_touch, r.time_since_last_touch, r.frames_since_last_touch});
    }
  }
  // A recount from nothing, in the old records' storage; the label sets that
  // no event has any more, and the players without a touch, are dropped.
  for (auto& [player, record] : group.players) reset_record(record);
  group.last_player.reset();
  group.fold.events.clear();
  group.fold.players.clear();
  // The cached places point to a record and to a fold entry; the clear above and the erase below
  // can remove what they point to, so they are forgotten here.
  group.fold.revised = TouchRevisedPlaces{};
  for (std::size_t i = 0; i < events.size(); ++i) fold_new_touch(group, events, i, current_frame, current_time);
  // Overwrites the recency that the recount has just stamped. A player who first appears in this
  // recount has no kept values and keeps the stamped ones.
  for (const Kept& k : kept) {
    k.record->is_last_touch = k.is_last;
    k.record->time_since_last_touch = k.time_since;
    k.record->frames_since_last_touch = k.frames_since;
  }
  // Runs after the write-back because the kept pointers must still be valid there. If a player's
  // single touch now belongs to somebody else, the record has a touch_count of 0, is erased and
  // adds 1 to the result.
  const std::size_t dropped =
      std::erase_if(group.players, [](const auto& entry) { return entry.second.touch_count == 0; });
  for (auto& [player, record] : group.players) drop_zero_entries(record);
  return dropped;
}

std::size_t touch_group_update(TouchGroup& group, std::span<const TouchEvent> events,
                               std::span<const std::size_t> revised, std::uint64_t current_frame, float current_time) {
  // Brings the group up to date by the differences alone and falls back to a full recount when
  // that would not be exact. The events folded earlier must still stand at the same indexes, and
  // revised must name each of them that changed, since other places are not looked at. The result
  // is the number of dropped players, which is 0 without a recount.
  TouchFoldMemory& memory = group.fold;
  const std::size_t folded = memory.events.size();
  // Fewer events than folds means that folded touches are gone, which the differences cannot
  // express.
  bool exact = folded <= events.size();
  for (std::size_t k = 0; exact && k < revised.size(); ++k) {
    const std::size_t index = revised[k];
    if (index >= folded) continue;  // folded below as a new touch
    const TouchEvent& touch = events[index];
    TouchFoldedEvent now = fold_touch(touch);
    TouchFoldedEvent& was = memory.events[index];
    // A revision that leaves the fold equal has nothing to change in the record.
    if (now == was) continue;
    TouchRevisedPlaces& places = memory.revised;
    // Successive revisions mostly concern one player, so the two map lookups are repeated only
    // when the player changes.
    if (places.record == nullptr || places.player != touch.player) {
      const auto record = group.players.find(touch.player);
      const auto player = memory.players.find(touch.player);
      if (record == group.players.end() || player == memory.players.end()) {
        exact = false;
        break;
      }
      places.player = touch.player;
      places.record = &record->second;
      places.folded = &player->second;
    }
    TouchStats& r = *places.record;
    // The old fold goes first and the new one follows. For a touch revised from control to hard
    // hit, touch_count drops by 1 and returns, control_touch_count loses 1 and hard_hit_count
    // gains 1.
    if (!same_counts(now, was)) {
      apply_folded(r, was, -1);
      apply_folded(r, now, 1);
    }
    if (now.has_movement != was.has_movement || now.travel_distance != was.travel_distance ||
        now.advance_distance != was.advance_distance || now.retreat_distance != was.retreat_distance) {
      // Only the latest touch's distances can be replaced without summing
      // the earlier ones again.
      if (places.folded->latest != index) {
        // Counts already changed for this event do no harm, because the recount starts from
        // cleared records.
        exact = false;
        break;
      }
      const TouchFoldedPlayer& p = *places.folded;
      // The total is rebuilt from the sum before the touch: with 100 before and a distance revised
      // from 20 to 35, it goes from 120 to 135. This is the same addition a recount makes, whereas
      // subtracting 20 and adding 35 could round differently. Without a movement the total returns
      // to 100.
      r.total_ball_travel_distance = now.has_movement ? p.travel_before + now.travel_distance : p.travel_before;
      r.total_ball_advance_distance = now.has_movement ? p.advance_before + now.advance_distance : p.advance_before;
      r.total_ball_retreat_distance = now.has_movement ? p.retreat_before + now.retreat_distance : p.retreat_before;
    }
    // The memory must follow the record, as the next revision of this touch takes away what is
    // stored here.
    was = now;
  }
  if (!exact) return touch_group_rebuild(group, events, current_frame, current_time, true);
  // New touches come after the revisions, because each one remembers its player's totals as the
  // base for later changes and becomes that player's latest touch. Folded earlier, it would keep
  // outdated totals.
  for (std::size_t i = folded; i < events.size(); ++i) fold_new_touch(group, events, i, current_frame, current_time);
  if (!events.empty()) group.last_player = events.back().player;
  return 0;
}

void write_touch_tags_field(Json& event, std::span<const TouchTag> tags) {
  Json array = Json::array();
  // The tags are written in their own order and in full, including repeated groups and groups the
  // fold does not read. No tags give an empty array.
  for (const TouchTag& tag : tags) {
    Json o = Json::object();
    write_text_field(o, "group", tag.group);
    write_text_field(o, "value", tag.value);
    array.push_back(std::move(o));
  }
  write_value_field(event, "tags", std::move(array));
}

void write_play_depth_field(Json& event, PlayDepth depth) { write_text_field(event, "play_depth", play_depth_text(depth)); }

void write_rotation_role_field(Json& event, RotationRole role) {
  write_text_field(event, "role", rotation_role_text(role));
}

void write_ball_movement_field(Json& event, const std::optional<TouchBallMovement>& movement) {
  // A caller that wants the member left out has to test the movement itself, as touch_event_json
  // does.
  if (!movement) {
    write_value_field(event, "ball_movement", Json(nullptr));
    return;
  }
  const TouchBallMovement& m = *movement;
  Json o = Json::object();
  write_float_field(o, "start_time", m.start_time);
  write_frame_field(o, "start_frame", m.start_frame);
  write_float_field(o, "end_time", m.end_time);
  write_frame_field(o, "end_frame", m.end_frame);
  write_float_field(o, "duration", m.duration);
  write_float_field(o, "travel_distance", m.travel_distance);
  write_float_field(o, "advance_distance", m.advance_distance);
  write_float_field(o, "retreat_distance", m.retreat_distance);
  write_flag_field(o, "finalized", m.finalized);
  write_value_field(event, "ball_movement", std::move(o));
}

std::vector<PlayerEntry<TouchStats>> sorted_touch_player_stats(const PlayerMap<TouchStats>& players) {
  return sorted_player_entries(players);
}

Json touch_player_stats_json(const std::vector<PlayerEntry<TouchStats>>& entries) {
  Json array = player_stats_array(entries.size());
  // The order of the entries is kept, so they must be sorted before the call.
  for (const PlayerEntry<TouchStats>& entry : entries) array.push_back(player_entry_json(entry.player, *entry.stats));
  return array;
}

Json touch_events_json(std::span<const TouchEvent> events) {
  Json array = Json::array();
  array.get_ref<Json::array_t&>().reserve(events.size());
  for (const TouchEvent& event : events) array.push_back(touch_event_json(event));
  return array;
}

Result<Json> touch_module_json(const PlayerMap<TouchStats>& players, std::span<const TouchEvent> events) {
  return to_stats_json([&](Json& module) {
    // The records are written with their label lists as counted; the full grids are made for frame
    // entries alone.
    write_value_field(module, "player_stats", touch_player_stats_json(sorted_touch_player_stats(players)));
    write_value_field(module, "events", touch_events_json(events));
  });
}

// Works on its own copy, so the record being counted keeps its short lists. The lists by role and
// by play depth pass through unchanged.
TouchStats reshape_touch_label_counts(TouchStats stats) {
  stats.labeled_touch_counts = touch_label_grid(stats.labeled_touch_counts);
  stats.labeled_action_counts = action_label_grid(stats.labeled_action_counts);
  stats.labeled_possession_counts = possession_label_grid(stats.labeled_possession_counts);
  return stats;
}

std::vector<TouchFrameEntry> collect_touch_frame_entries(const PlayerMap<TouchStats>& players) {
  std::vector<TouchFrameEntry> entries;
  entries.reserve(players.size());
  for (const auto& [player, stats] : players) entries.push_back(TouchFrameEntry{reshape_touch_label_counts(stats), player});
  // The map's own order changes with its per-process hash seed; the frames
  // list the players in player order so that two runs write the same bytes.
  sort_by_player(entries, [](const TouchFrameEntry& e) -> const trovine::PlayerId& { return e.player_id; });
  return entries;
}

Result<Json> touch_frame_stats_json(std::span<const TouchFrameEntry> entries) {
  return to_stats_json([&](Json& frame) {
    Json array = player_stats_array(entries.size());
    // Writes the entries as given; collect_touch_frame_entries has already reshaped and sorted
    // them.
    for (const TouchFrameEntry& entry : entries) array.push_back(player_entry_json(entry.player_id, entry.stats));
    write_value_field(frame, "player_stats", std::move(array));
  });
}

}  // namespace lumen_tally
