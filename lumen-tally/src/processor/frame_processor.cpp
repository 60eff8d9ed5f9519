// Creation of the processor's fixed tables and the per-frame step order.

#include "lumen_tally/processor/frame_processor.hpp"

#include <algorithm>
#include <iterator>
#include <limits>

#include "processor/update_index.hpp"
#include "processor/updaters.hpp"
#include "trovine/network/tables.hpp"

namespace lumen_tally {

namespace {

// Builds the lookup tables that stay fixed for one replay and then drives the processing of its
// frames. The constructor turns the replay's object list into name, id and role tables, resolves
// the well-known attribute names to ids, and sets the unit scales from the net version.
// process_frame relies on those tables: it applies a frame to the actor state first and then runs
// the updaters one after another on the shared processor. The small lookups and sorting helpers
// serve both halves and the code that reads the processor.
constexpr std::string_view kPlayerInfoPrefix = "TAGame.Default__PRI";
constexpr std::string_view kPlayerInfoSuffix = "_TA";
constexpr std::string_view kBoostPadMarker = "VehiclePickup_Boost_TA";

// Accepts anything between prefix and suffix, so both "TAGame.Default__PRI_TA" and
// "TAGame.Default__PRI_Breakout_TA" qualify, while a longer name with text after "_TA" doesn't.
bool is_player_info_object(std::string_view name) {
  return name.size() >= kPlayerInfoPrefix.size() && name.starts_with(kPlayerInfoPrefix) &&
         name.ends_with(kPlayerInfoSuffix);
}

// Every entry of the id table with its name.
constexpr std::pair<std::optional<ObjectId> ObjectIds::*, std::string_view> kObjectIdNames[] = {
    {&ObjectIds::unique_id, names::kUniqueId},
    {&ObjectIds::player_team, names::kPlayerTeam},
    {&ObjectIds::bot, names::kBot},
    {&ObjectIds::client_loadouts, names::kClientLoadouts},
    {&ObjectIds::player_name, names::kPlayerName},
    {&ObjectIds::match_goals, input_names::kMatchGoals},
    {&ObjectIds::match_shots, input_names::kMatchShots},
    {&ObjectIds::match_saves, input_names::kMatchSaves},
    {&ObjectIds::match_assists, input_names::kMatchAssists},
    {&ObjectIds::match_score, input_names::kMatchScore},
    {&ObjectIds::pawn_player_info, names::kPawnPlayerInfo},
    {&ObjectIds::component_vehicle, names::kComponentVehicle},
    {&ObjectIds::replicated_boost, names::kReplicatedBoost},
    {&ObjectIds::boost_amount, names::kReplicatedBoostAmount},
    {&ObjectIds::component_active, names::kComponentActive},
    {&ObjectIds::unlimited_boost_count, names::kUnlimitedBoostRefCount},
    {&ObjectIds::unlimited_boost, names::kUnlimitedBoost},
    {&ObjectIds::recharge_rate, names::kRechargeRate},
    {&ObjectIds::recharge_delay, names::kRechargeDelay},
    {&ObjectIds::dodges_refreshed_counter, names::kDodgesRefreshedCounter},
    {&ObjectIds::driving, names::kDriving},
    {&ObjectIds::handbrake, input_names::kHandbrake},
    {&ObjectIds::throttle, input_names::kThrottle},
    {&ObjectIds::steer, input_names::kSteer},
    {&ObjectIds::dodge_impulse, input_names::kDodgeImpulse},
    {&ObjectIds::dodge_torque, input_names::kDodgeTorque},
    {&ObjectIds::demolish_extended, input_names::kDemolishExtended},
    {&ObjectIds::demolish_goal_explosion, input_names::kDemolishGoalExplosion},
    {&ObjectIds::demolish_custom_fx, input_names::kDemolishCustomFx},
    {&ObjectIds::demolish_plain, input_names::kDemolish},
    {&ObjectIds::rigid_body_state, names::kRigidBodyState},
    {&ObjectIds::game_event_archetype, names::kGameEventArchetype},
    {&ObjectIds::seconds_remaining, names::kSecondsRemaining},
    {&ObjectIds::game_state_name, names::kGameStateName},
    {&ObjectIds::game_state_time_remaining, names::kGameStateTimeRemaining},
    {&ObjectIds::match_type_class, names::kMatchTypeClass},
    {&ObjectIds::ball_has_been_hit, names::kBallHasBeenHit},
    {&ObjectIds::game_playlist, names::kGamePlaylist},
    {&ObjectIds::scored_on_team, names::kScoredOnTeam},
    {&ObjectIds::team_game_score, names::kTeamGameScore},
    {&ObjectIds::team_info_score, names::kTeamInfoScore},
    {&ObjectIds::hit_team_num, names::kHitTeamNum},
    {&ObjectIds::ball_ignore_syncing, input_names::kBallIgnoreSyncing},
    {&ObjectIds::welded_ball, names::kWeldedBall},
    {&ObjectIds::explosion, names::kExplosion},
    {&ObjectIds::explosion_extended, names::kExplosionExtended},
    {&ObjectIds::camera_player_info, names::kCameraPlayerInfo},
    {&ObjectIds::camera_profile_settings, names::kCameraProfileSettings},
    {&ObjectIds::secondary_camera, names::kSecondaryCamera},
    {&ObjectIds::behind_view, names::kBehindView},
    {&ObjectIds::camera_pitch, input_names::kCameraPitch},
    {&ObjectIds::camera_yaw, input_names::kCameraYaw},
};

ObjectRole role_of_object(std::string_view name) {
  // The order is a priority: when a class chain reaches several of these, the entry nearest the
  // top wins.
  static constexpr std::pair<std::string_view, ObjectRole> kRoles[] = {
      {names::kCarClass, ObjectRole::Car},
      {names::kBoostComponentClass, ObjectRole::BoostComponent},
      {names::kDodgeComponentClass, ObjectRole::DodgeComponent},
      {names::kJumpComponentClass, ObjectRole::JumpComponent},
      {names::kDoubleJumpComponentClass, ObjectRole::DoubleJumpComponent},
  };
  // One walk up the chain for all the roles (every object of every replay
  // is classified when a processor is made): the first role in the list
  // whose class the chain reaches.
  std::size_t first = std::size(kRoles);
  trovine::ClassChainWalk walk(name);
  // Index 0 can't be beaten, so the walk ends as soon as it is found; otherwise it goes on to the
  // end of the chain.
  for (auto step = walk.next(); step && first > 0; step = walk.next()) {
    // Only entries ahead of the best match so far are compared. If the chain reaches entry 3 first
    // and entry 1 later, first goes from 5 to 3 to 1 and the role is BoostComponent.
    for (std::size_t i = 0; i < first; ++i) {
      if (step->cls == kRoles[i].first) first = i;
    }
  }
  // Still at the list's size, 5, when nothing matched, which is what makes the object Other.
  return first < std::size(kRoles) ? kRoles[first].second : ObjectRole::Other;
}

}  // namespace

// The values are matched by position, so this order has to follow the members of
// PlayerCameraSettings; swapping two floats would go unnoticed by the compiler.
PlayerCameraSettings camera_settings_of(const trovine::CamSettings& s) {
  return PlayerCameraSettings{s.transition, s.fov, s.height, s.angle, s.distance, s.stiffness, s.swivel};
}

LumenTallyError unexpected_attribute_type(std::string_view expected_type, const AttributeValue& found) {
  return make_lumen_tally_error(error_kind::UnexpectedAttributeType{expected_type, trovine::attribute_variant_name(found)});
}

LumenTallyError unexpected_attribute_type(std::string_view expected_type, const trovine::CompactAttribute& found) {
  return make_lumen_tally_error(error_kind::UnexpectedAttributeType{expected_type, trovine::attribute_variant_name(found)});
}

// Keeps a pointer to the parsed replay, not a copy, so the replay has to outlive the processor and
// must not be moved. The order of steps matters: names come first, the id table is looked up in
// them, and the marks, the actor state and the rigid-body index are built from that id table.
FrameProcessor::FrameProcessor(const ParsedReplay& parsed) : replay(&parsed) {
  const std::vector<std::string>& objects = parsed.objects;
  // Object ids are int32; a list longer than that (never produced by the
  // parser) is cut so every id stays representable.
  const std::size_t count =
      std::min<std::size_t>(objects.size(), static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()));

  name_to_object_id.reserve(count);
  boost_pad_object_flags.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const ObjectId id{static_cast<std::int32_t>(i)};
    // A name listed twice ends up with its last index: at 3 and 9, the lookup gives 9.
    name_to_object_id.insert_or_assign(objects[i], id);
    boost_pad_object_flags.push_back(str_contains(kBoostPadMarker, objects[i]));
  }

  // Goes over the name table instead of the list, so a repeated name yields one id only. The sort
  // that follows makes the result independent of the table's order.
  for (const auto& [name, id] : name_to_object_id) {
    if (is_player_info_object(name)) player_object_ids.push_back(id);
  }
  sort_object_ids(player_object_ids);

  object_roles.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    // Works by index, unlike the name table, so each copy of a repeated name gets its role, and
    // each car or boost copy lands in its id list, in ascending order.
    const ObjectRole role = role_of_object(objects[i]);
    object_roles.push_back(role);
    const ObjectId id{static_cast<std::int32_t>(i)};
    if (role == ObjectRole::Car) car_object_ids.push_back(id);
    if (role == ObjectRole::BoostComponent) boost_component_object_ids.push_back(id);
  }
  // Fills each listed member through its member pointer. A name the replay doesn't contain leaves
  // nullopt, which readers later report as ObjectIdNotFound.
  for (const auto& [field, name] : kObjectIdNames) ids.*field = find_object_id(name);
  attribute_marks = AttributeMarks(count, ids);

  actor_state = new_actor_state({ids.game_playlist, ids.match_type_class, ids.seconds_remaining,
                                 ids.game_state_name, ids.game_state_time_remaining,
                                 ids.ball_has_been_hit});

  // A missing version counts as an old one. Version 4 gives scales of 100 and 10, version 5 and up
  // gives 1 and 1.
  const bool current_units = parsed.net_version.has_value() && *parsed.net_version >= 5;
  position_scale = current_units ? 1.0f : 100.0f;
  velocity_scale = current_units ? 1.0f : 10.0f;
  // A separate, later threshold: version 6 already uses unit scales of 1 and is still marked
  // legacy.
  legacy_net_version = !parsed.net_version.has_value() || *parsed.net_version < 7;

  // Without network frames there is nothing to index, so rigid_body_updates is left unset; code
  // using it has to allow for that.
  if (parsed.network_frames) {
    rigid_body_updates = std::make_shared<const AttributeUpdateIndex>(parsed.network_frames->frames, ids.rigid_body_state);
  }

  std::optional<std::string> header_match_type;
  if (auto text = trovine::property_text(parsed.properties, "MatchType")) header_match_type = std::string(*text);
  // A first answer from the header alone, as no frame has been processed yet. It is what
  // match_type_info() returns until a frame changes it.
  match_type_info = classify_game_type(std::move(header_match_type), std::nullopt, std::nullopt);
}

// Returns a pointer into the replay's own list, or null for an id outside it. The sign is tested
// before the cast, which would turn -1 into a huge index.
const std::string* FrameProcessor::object_name(ObjectId id) const noexcept {
  if (id.value < 0 || static_cast<std::size_t>(id.value) >= replay->objects.size()) return nullptr;
  return &replay->objects[static_cast<std::size_t>(id.value)];
}

ObjectRole FrameProcessor::object_role(ObjectId id) const noexcept {
  if (id.value < 0 || static_cast<std::size_t>(id.value) >= object_roles.size()) return ObjectRole::Other;
  return object_roles[static_cast<std::size_t>(id.value)];
}

std::optional<ObjectId> FrameProcessor::find_object_id(std::string_view name) const noexcept {
  auto found = name_to_object_id.find(name);
  if (found == name_to_object_id.end()) return std::nullopt;
  return found->second;
}

void sort_object_ids(std::vector<ObjectId>& ids) {
  std::stable_sort(ids.begin(), ids.end(), [](ObjectId a, ObjectId b) { return a.value < b.value; });
}

// Replaces the order in place. The ids are moved out and back, so the vector must not be read by
// others meanwhile.
void sort_player_ids_by_debug_text(std::vector<PlayerId>& players) {
  // The key of each id is computed once; std::string compares its bytes as
  // unsigned values, a prefix ordering first.
  std::vector<std::pair<std::string, PlayerId>> keyed;
  keyed.reserve(players.size());
  // The move is only a cast at this point; the id itself is moved inside emplace_back, after the
  // debug text has been computed from it.
  for (PlayerId& player : players) keyed.emplace_back(trovine::player_id_debug(player), std::move(player));
  // Compares the text alone, so ids with equal text keep the order they came in.
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (std::size_t i = 0; i < keyed.size(); ++i) players[i] = std::move(keyed[i].second);
}

// Returns true when the player was already in the set, the reverse of what insert() reports.
bool player_id_set_insert(PlayerSet& set, PlayerId player) { return !set.insert(std::move(player)).second; }

// Frames have to be passed in order, each one once, since each call builds on the state left by
// the one before. The first failing step ends the call; what earlier steps changed is not rolled
// back here, so the processor then holds a partly applied frame.
Status process_frame(FrameProcessor& processor, const trovine::ReplayFrame& frame, std::uint64_t frame_index) {
  if (Status s = update_actor_map(processor.actor_state, frame, frame_index); !s) return s;
  // Which steps the frame's updates concern, worked out once for all of them.
  const std::uint8_t marks = processor.attribute_marks.of_updates(frame.updated_actors);
  // Goes up by at most one per frame, however many payloads the frame touches.
  if (changes_demolish_payloads(processor.ids, frame, marks)) ++processor.demolish_payload_changes;
  // The one updater besides update_ball whose outcome isn't checked: it can't stop the frame.
  update_match_type(processor, frame, frame_index, marks);
  if (Status s = update_player_links(processor, frame, frame_index, marks); !s) return s;
  update_ball(processor, frame.deleted_actors);
  if (Status s = update_boost_amounts(processor, frame, frame_index); !s) return s;
  if (Status s = update_boost_pads(processor, frame, frame_index); !s) return s;
  if (Status s = update_hit_team_touches(processor, frame, frame_index, marks); !s) return s;
  if (Status s = update_dodge_refreshes(processor, frame, frame_index, marks); !s) return s;
  if (Status s = update_camera_and_driving(processor, frame, frame_index, marks); !s) return s;
  if (Status s = update_goals(processor, frame, frame_index, marks); !s) return s;
  if (Status s = update_match_counter_events(processor, frame, frame_index, marks); !s) return s;
  return update_demolitions(processor, frame, frame_index, marks);
}

}  // namespace lumen_tally
