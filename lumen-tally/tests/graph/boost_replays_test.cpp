// The boost module over every shared and labelled replay, held against the
// network stream itself: what each player's boost component replicates is
// read from the attributes by the small reader below, apart from the frame
// processor and the calculator.
//
// - Boost used agrees with the time the player's boost was on in frames of
//   play, the match not paused (its clock standing with time left after it
//   ticked), at the burn rate, for every player, the victims of demolitions of
//   every form included (within kUsedUnits + kUsedShare of it), while the
//   tank holds boost (see kDryBurnUnits); boost on while the stream stalled
//   for the car (sent no body of it, last sent moving, for kStallSeconds)
//   burnt between nothing and its time at the burn rate, which only the
//   amounts after the stall tell. Boost from an
//   unlimited tank (the component's unlimited-boost count above 0) burns
//   nothing and counts nowhere, and every life of such a tank is held within
//   a tank.
// - Within each life of a tank (from a car's boost component spawning, from
//   a kickoff countdown, which resets every tank (a full one stays full
//   in modes that give full tanks), or from a fall of the
//   replicated amount that no boosting explains, which some modes make, or
//   from play resuming after the tank boosted while it stood, which burns
//   what the statistics, counting frames of play, do not book, to the next),
//   what the tank held when the life began, plus what was
//   collected, less what was used, is worked out at every frame, and each
//   player's lowest and highest balance is printed with the flows that made
//   it; a life that leaves the tank by more than kBalanceUnits and
//   kBurnShare of what it used is reported, not held yet: recharging tanks
//   whose refill the stream replicates only now and then, pads off the
//   standard layout, a mode's items, a small pad whose rise the stream
//   shows only after the report's wait while the car boosts, and older
//   replays (stalls whose boost the amounts after them do not settle, the
//   tanks of two players on one console) still break it. A
//   life begins with the kickoff's or the respawn's grant (85, or the full
//   tank some modes give), which the calculator books as respawned; a tank
//   the stream shows only after its life began (a
//   component linked to its car late, a tank emptied) begins with the amount
//   the stream replicated for it then.
// - Amounts stay on the 0 to 255 scale, pickups are sized, and the module
//   writes the calculator's lists.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "lumen_tally/collector/collect_stats.hpp"
#include "lumen_tally/stats/analysis_graph.hpp"
#include "stats/calculators/boost.hpp"
#include "stats/calculators/live_play.hpp"
#include "lumen_tally/stats/output/module_registry.hpp"
#include "replay_walk.hpp"
#include "trovine/player_id.hpp"

namespace lumen_tally::boost_replays_test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::published_state;
using trovine::ActorId;
using trovine::PlayerId;

// Which boost component each player's car has, whether its boost is on and
// the amount it last replicated, as the stream's attributes say: a component
// names its car (CarComponent_TA:Vehicle; older replays send it only with the
// next keyframe, so a component that has not sent it yet goes by the car it
// names later in the same life), the car its player-info actor
// (Pawn:PlayerReplicationInfo), and that actor the player (UniqueId with its
// local id; players who share one console's id and local id are told apart
// by name, numbered in the order they appear; a bot has no id and goes by
// the split-screen id the processor gives it, made from its actor id). A
// player whose car has several live components has the newest. Also counts
// the kickoff countdowns begun (the game event's countdown at 1 to 3, or,
// without one, its state named "Countdown") and the demolitions by
// attribute form.
class StreamBoost {
 public:
  explicit StreamBoost(const trovine::ParsedReplay& replay) : replay_(replay) {
    const std::vector<std::string>& objects = replay.objects;
    for (std::size_t i = 0; i < objects.size(); ++i) {
      const std::string_view name = objects[i];
      const auto id = static_cast<std::int32_t>(i);
      if (name.find("CarComponent_Boost") != std::string_view::npos && name.find(':') == std::string_view::npos) {
        boost_objects_.push_back(id);
      }
      if (name.starts_with("Archetypes.Car.")) car_objects_.push_back(id);
      if (name == "TAGame.CarComponent_TA:Vehicle") vehicle_ = id;
      if (name == "TAGame.CarComponent_TA:ReplicatedActive") active_ = id;
      if (name == "TAGame.CarComponent_Boost_TA:ReplicatedBoost") replicated_boost_ = id;
      if (name == "TAGame.CarComponent_Boost_TA:ReplicatedBoostAmount") boost_amount_ = id;
      if (name == "TAGame.CarComponent_Boost_TA:UnlimitedBoostRefCount") unlimited_count_ = id;
      if (name == "TAGame.CarComponent_Boost_TA:bUnlimitedBoost") unlimited_flag_ = id;
      if (name == "TAGame.CarComponent_Boost_TA:RechargeRate") recharge_rate_ = id;
      if (name == "TAGame.VehiclePickup_TA:ReplicatedPickupData" ||
          name == "TAGame.VehiclePickup_TA:NewReplicatedPickupData") {
        pickup_data_.push_back(id);
      }
      if (name == "Engine.PlayerReplicationInfo:PlayerName") player_name_ = id;
      if (name == "Engine.Pawn:PlayerReplicationInfo") pawn_player_ = id;
      if (name == "Engine.PlayerReplicationInfo:UniqueId") unique_id_ = id;
      if (name == "Engine.PlayerReplicationInfo:bBot") bot_ = id;
      if (name == "TAGame.GameEvent_TA:ReplicatedGameStateTimeRemaining") time_remaining_ = id;
      if (name == "TAGame.GameEvent_TA:ReplicatedStateName") state_name_ = id;
      if (name == "TAGame.GameEvent_Soccar_TA:SecondsRemaining") seconds_remaining_ = id;
      if (name.starts_with("TAGame.Car_TA:ReplicatedDemolish")) demolish_.push_back(id);
      if (name == "TAGame.RBActor_TA:ReplicatedRBState") rigid_body_ = id;
    }
    // The car each boost component's life names, wherever in the life it
    // does; a life starts with the spawn that creates the actor.
    std::unordered_map<std::int32_t, std::pair<std::int32_t, std::size_t>> lives;  // id -> (object, first frame)
    const auto& frames = replay.network_frames->frames;
    for (std::size_t f = 0; f < frames.size(); ++f) {
      for (const ActorId& gone : frames[f].deleted_actors) lives.erase(gone.value);
      std::vector<const trovine::ActorSpawn*> cars, components;
      for (const trovine::ActorSpawn& spawn : frames[f].new_actors) {
        const auto live = lives.find(spawn.actor_id.value);
        if (live == lives.end() || live->second.first != spawn.object_id.value) {
          lives[spawn.actor_id.value] = {spawn.object_id.value, f};
          if (!spawn.initial_trajectory.location) continue;
          if (contains(car_objects_, spawn.object_id.value)) cars.push_back(&spawn);
          if (contains(boost_objects_, spawn.object_id.value)) components.push_back(&spawn);
        }
      }
      // A component spawned with its car stands where the car does, while
      // the cars spawned together stand far apart.
      for (const trovine::ActorSpawn* component : components) {
        const trovine::Vector3i& at = *component->initial_trajectory.location;
        for (const trovine::ActorSpawn* car : cars) {
          const trovine::Vector3i& there = *car->initial_trajectory.location;
          if (std::abs(at.x - there.x) <= 2 && std::abs(at.y - there.y) <= 2 && std::abs(at.z - there.z) <= 100) {
            spawned_with_.try_emplace({component->actor_id.value, f}, car->actor_id.value);
          }
        }
      }
      for (const trovine::UpdatedAttribute& update : frames[f].updated_actors) {
        const auto live = lives.find(update.actor_id.value);
        if (update.object_id.value != vehicle_ || live == lives.end()) continue;
        const auto* car = trovine::attribute_as<trovine::ActiveActor>(update.attribute);
        if (car != nullptr && car->active) named_car_.try_emplace({update.actor_id.value, live->second.second}, car->actor.value);
      }
    }
  }

  struct Tank {
    std::int32_t component = -1;
    bool active = false;
    float amount = 0.0f;  // the amount last replicated, 0 before any
    // What boosting burnt since then: the stream replicates a boosting
    // tank's amount only now and then.
    float burnt_since = 0.0f;
    // The component's unlimited-boost count above 0, or its flag set: the
    // car boosts without burning.
    bool unlimited = false;
    // Whether nothing changed in the component between the frame it spawned
    // and the first that linked it to the player's car, so that the stream
    // shows its tank from the start.
    bool shown_from_spawn = false;
    // How often the game emptied the tank some way other than boosting.
    std::size_t emptied = 0;
    // How many amounts the component replicated, and whether its tank refills
    // by itself (its recharge rate above 0).
    std::size_t replications = 0;
    bool recharges = false;
    // The pickups the player's cars were reported taking.
    std::size_t pickups = 0;
    // The stream sent no body of the car, which it last sent moving, for
    // longer than a moving car goes without one: it stalled.
    bool stalled = false;
  };
  const std::unordered_map<PlayerId, Tank, trovine::PlayerIdHash>& tanks() const { return tanks_; }
  std::size_t countdowns() const { return countdowns_; }
  // The match clock, as the game event last replicated it.
  std::optional<std::int32_t> clock() const {
    for (const auto& [id, event] : actors_) {
      if (const auto* seconds = value<trovine::attr::Int>(event, seconds_remaining_)) return seconds->value;
    }
    return std::nullopt;
  }
  // Demolitions of the older form (Car_TA:ReplicatedDemolish) and of the
  // newer ones, with the players they hit.
  std::size_t plain_demolitions = 0;
  std::size_t newer_demolitions = 0;
  std::vector<PlayerId> newer_victims;
  std::vector<PlayerId> plain_victims;

  void apply(std::size_t index) {
    const trovine::ReplayFrame& frame = replay_.network_frames->frames[index];
    now_ = frame.time;
    // The boost time since each component's last replicated amount: the
    // frame's interval counts for a component whose boost was on at its
    // start.
    for (auto& [id, actor] : actors_) {
      const auto* active = value<trovine::attr::Byte>(actor, active_);
      if (active != nullptr && (active->value & 1u) != 0 && frame.delta > 0.0f) actor.boosting_since += frame.delta;
    }
    for (const ActorId& gone : frame.deleted_actors) {
      actors_.erase(gone.value);
      demolished_cars_.erase(gone.value);
    }
    for (const trovine::ActorSpawn& spawn : frame.new_actors) {
      // Older replays send a live actor's spawn again at keyframes: it is
      // the same actor, in the same life.
      const auto live = actors_.find(spawn.actor_id.value);
      if (live != actors_.end() && live->second.object == spawn.object_id.value) continue;
      Actor& actor = actors_[spawn.actor_id.value] = Actor{};
      actor.object = spawn.object_id.value;
      actor.spawned = ++spawn_order_;
      actor.spawn_frame = index;
      actor.life = index;
    }
    for (const trovine::UpdatedAttribute& update : frame.updated_actors) {
      const auto found = actors_.find(update.actor_id.value);
      if (found == actors_.end()) continue;
      const std::int32_t attribute = update.object_id.value;
      if (contains(pickup_data_, attribute)) {
        note_pickup(update.actor_id.value, update.attribute.value(), frame.time);
        continue;
      }
      if (std::find(demolish_.begin(), demolish_.end(), attribute) != demolish_.end()) {
        note_demolition(update.attribute.value());
        continue;
      }
      Actor& actor = found->second;
      if (attribute == rigid_body_) {
        const trovine::AttributeValue sent = update.attribute.value();
        if (const auto* body = trovine::attribute_as<trovine::RigidBody>(sent)) {
          const trovine::Vector3f v = body->linear_velocity.value_or(trovine::Vector3f{});
          actor.body_time = frame.time;
          actor.moving = !body->sleeping && (v.x != 0.0f || v.y != 0.0f || v.z != 0.0f);
        }
      }
      if (attribute == replicated_boost_ || attribute == boost_amount_) note_amount(actor, update.attribute.value());
      if ((attribute == active_ || attribute == replicated_boost_ || attribute == boost_amount_) &&
          index > actor.spawn_frame && !actor.attributes.contains(vehicle_)) {
        actor.changed_unlinked = true;
      }
      if (attribute == vehicle_ || attribute == active_ || attribute == pawn_player_ || attribute == unique_id_ ||
          attribute == bot_ || attribute == time_remaining_ || attribute == state_name_ ||
          attribute == replicated_boost_ || attribute == boost_amount_ || attribute == player_name_ ||
          attribute == seconds_remaining_ ||
          attribute == unlimited_count_ || attribute == unlimited_flag_ || attribute == recharge_rate_) {
        found->second.attributes[attribute] = update.attribute.value();
      }
    }
    find_tanks();
    const bool counting_down = countdown();
    if (counting_down && !counting_down_) ++countdowns_;
    counting_down_ = counting_down;
  }

 private:
  struct Actor {
    std::int32_t object = 0;
    std::uint64_t spawned = 0;  // spawn order
    std::size_t spawn_frame = 0;
    bool changed_unlinked = false;  // a component's tank changed before its car was known
    std::unordered_map<std::int32_t, trovine::AttributeValue> attributes;
    std::size_t life = 0;  // the frame whose spawn created it
    std::optional<float> replicated;  // the amount last replicated
    float boosting_since = 0.0f;      // seconds of boost on since then
    std::size_t emptied = 0;
    std::size_t replications = 0;
    std::optional<float> body_time;  // when the stream last sent a car's body
    bool moving = false;             // and whether it moved then
  };

  // Some modes empty a tank without a demolition or boosting: the amount the stream replicates falls by more
  // than the boost on since the previous one could burn, with slack for a
  // toggle a frame off, outside a countdown, whose reset to the kickoff's 85
  // begins a life of its own.
  void note_amount(Actor& actor, const trovine::AttributeValue& attribute) {
    float amount = 0.0f;
    if (const auto* boost = trovine::attribute_as<trovine::ReplicatedBoost>(attribute)) {
      amount = boost->boost_amount;
    } else if (const auto* byte = trovine::attribute_as<trovine::attr::Byte>(attribute)) {
      amount = byte->value;
    } else {
      return;
    }
    constexpr float kSlack = 12.0f;
    if (actor.replicated && !counting_down_ && amount != kRespawnBoostGrant &&
        *actor.replicated - amount > actor.boosting_since * kBoostBurnPerSecond + kSlack) {
      ++actor.emptied;
    }
    actor.replicated = amount;
    actor.boosting_since = 0.0f;
    ++actor.replications;
  }

  // A pad taken by a car: the stream sends a pad's pickup again with
  // keyframes, and a value the pad sent less than 4 s before is that.
  void note_pickup(std::int32_t pad, const trovine::AttributeValue& attribute, float time) {
    std::optional<ActorId> instigator;
    int value = 0;
    if (const auto* old = trovine::attribute_as<trovine::Pickup>(attribute)) {
      if (!old->picked_up) return;
      instigator = old->instigator;
      value = 1;
    } else if (const auto* newer = trovine::attribute_as<trovine::PickupNew>(attribute)) {
      if (newer->picked_up == kPickupNewAvailable) return;
      instigator = newer->instigator;
      value = newer->picked_up;
    } else {
      return;
    }
    if (!instigator || instigator->value < 0) return;
    const auto [last, fresh] = pickup_times_.try_emplace({pad, value}, time);
    if (!fresh) {
      const float since = time - last->second;
      if (since >= 0.0f && since < 4.0f) return;
      last->second = time;
    }
    const auto player = player_of_car_.find(instigator->value);
    if (player != player_of_car_.end()) ++pickups_[player->second];
  }

  template <class T>
  const T* value(const Actor& actor, std::int32_t attribute) const {
    const auto found = actor.attributes.find(attribute);
    return found == actor.attributes.end() ? nullptr : trovine::attribute_as<T>(found->second);
  }
  const Actor* actor(std::int32_t id) const {
    const auto found = actors_.find(id);
    return found == actors_.end() ? nullptr : &found->second;
  }
  std::optional<PlayerId> player_of_info(std::int32_t id) const {
    const Actor* info = actor(id);
    if (info == nullptr) return std::nullopt;
    if (const auto* bot = value<trovine::attr::Boolean>(*info, bot_); bot && bot->value) {
      return PlayerId::split_screen(~static_cast<std::uint32_t>(std::max(id, 0)));
    }
    const auto* unique = value<trovine::UniqueId>(*info, unique_id_);
    if (unique == nullptr) return std::nullopt;
    const auto* name = value<trovine::attr::String>(*info, player_name_);
    return named_player(trovine::player_of_unique_id(*unique), name != nullptr ? name->value : std::string());
  }
  // The players met under one id, by name, each with its split-screen
  // index: the id's own for the first, the next free one for each further.
  PlayerId named_player(const PlayerId& carried, const std::string& name) const {
    std::vector<std::pair<std::string, PlayerId>>& named = named_[carried];
    for (const auto& [known, player] : named) {
      if (known == name || known.empty() || name.empty()) return player;
    }
    PlayerId player = carried;
    const auto taken = [&](std::uint8_t index) {
      return std::any_of(named.begin(), named.end(),
                         [&](const auto& entry) { return entry.second.split_screen_index == index; });
    };
    while (taken(player.split_screen_index) && player.split_screen_index < 255) ++player.split_screen_index;
    named.emplace_back(name, player);
    return player;
  }
  std::optional<PlayerId> player_of_car(std::int32_t id) const {
    const Actor* car = actor(id);
    const auto* info = car != nullptr ? value<trovine::ActiveActor>(*car, pawn_player_) : nullptr;
    if (info == nullptr || !info->active) return std::nullopt;
    return player_of_info(info->actor.value);
  }

  void find_tanks() {
    std::unordered_map<PlayerId, std::uint64_t, trovine::PlayerIdHash> newest;
    tanks_.clear();
    for (const auto& [id, component] : actors_) {
      if (std::find(boost_objects_.begin(), boost_objects_.end(), component.object) == boost_objects_.end()) continue;
      const auto* named = value<trovine::ActiveActor>(component, vehicle_);
      std::optional<std::int32_t> car;
      if (named != nullptr && named->active) {
        car = named->actor.value;
      } else if (const auto later = named_car_.find({id, component.life}); named == nullptr && later != named_car_.end()) {
        car = later->second;
      } else if (const auto with = spawned_with_.find({id, component.life}); named == nullptr && with != spawned_with_.end()) {
        // Some lives never name their car: the one spawned with it.
        car = with->second;
      }
      if (!car) continue;
      // A demolished car's tank went with it, whatever its component says
      // until the wreck is gone.
      if (demolished_cars_.contains(*car)) continue;
      const std::optional<PlayerId> player = player_of_car(*car);
      if (!player) continue;
      player_of_car_.insert_or_assign(*car, *player);
      const auto seen = newest.find(*player);
      if (seen != newest.end() && seen->second > component.spawned) continue;
      newest[*player] = component.spawned;
      const auto* active = value<trovine::attr::Byte>(component, active_);
      float amount = 0.0f;
      if (const auto* boost = value<trovine::ReplicatedBoost>(component, replicated_boost_)) {
        amount = boost->boost_amount;
      } else if (const auto* byte = value<trovine::attr::Byte>(component, boost_amount_)) {
        amount = byte->value;
      }
      const auto* count = value<trovine::attr::Int>(component, unlimited_count_);
      const auto* flag = value<trovine::attr::Boolean>(component, unlimited_flag_);
      const bool unlimited = (count != nullptr && count->value > 0) || (flag != nullptr && flag->value);
      const auto* rate = value<trovine::attr::Float>(component, recharge_rate_);
      const Actor* car_actor = actor(*car);
      const bool stalled = car_actor != nullptr && car_actor->moving && car_actor->body_time &&
                           now_ - *car_actor->body_time > kStallSeconds;
      tanks_[*player] = Tank{id,
                             active != nullptr && (active->value & 1u) != 0,
                             amount,
                             component.boosting_since * kBoostBurnPerSecond,
                             unlimited,
                             !component.changed_unlinked,
                             component.emptied,
                             component.replications,
                             rate != nullptr && rate->value > 0.0f,
                             pickups_[*player],
                             stalled};
    }
  }

  bool countdown() const {
    for (const auto& [id, event] : actors_) {
      if (const auto* remaining = value<trovine::attr::Int>(event, time_remaining_)) {
        if (remaining->value >= 1 && remaining->value <= 3) return true;
        continue;
      }
      const auto* state = value<trovine::attr::Int>(event, state_name_);
      if (state != nullptr && state->value >= 0 && static_cast<std::size_t>(state->value) < replay_.names.size() &&
          replay_.names[static_cast<std::size_t>(state->value)] == "Countdown") {
        return true;
      }
    }
    return false;
  }

  void note_demolition(const trovine::AttributeValue& attribute) {
    if (const auto* plain = trovine::attribute_as<trovine::Demolish>(attribute)) {
      ++plain_demolitions;
      demolished_cars_.insert(plain->victim.value);
      const auto player = player_of_car_.find(plain->victim.value);
      if (player != player_of_car_.end()) plain_victims.push_back(player->second);
      return;
    }
    std::optional<std::int32_t> victim;
    if (const auto* extended = trovine::attribute_as<trovine::DemolishExtended>(attribute)) {
      victim = extended->victim.actor.value;
    } else if (const auto* fx = trovine::attribute_as<trovine::DemolishFx>(attribute)) {
      victim = fx->victim.value;
    } else {
      return;
    }
    ++newer_demolitions;
    demolished_cars_.insert(*victim);
    // The car may have left its player before the demolition is replicated.
    const auto player = player_of_car_.find(*victim);
    if (player != player_of_car_.end()) newer_victims.push_back(player->second);
  }

  const trovine::ParsedReplay& replay_;
  std::vector<std::int32_t> boost_objects_;
  std::vector<std::int32_t> demolish_;
  std::int32_t vehicle_ = -1, active_ = -1, pawn_player_ = -1, unique_id_ = -1, bot_ = -1;
  std::int32_t replicated_boost_ = -1, boost_amount_ = -1, player_name_ = -1;
  std::int32_t unlimited_count_ = -1, unlimited_flag_ = -1, recharge_rate_ = -1, rigid_body_ = -1;
  float now_ = 0.0f;
  std::vector<std::int32_t> pickup_data_;
  std::map<std::pair<std::int32_t, int>, float> pickup_times_;  // (pad, value) -> when last taken
  std::unordered_map<PlayerId, std::size_t, trovine::PlayerIdHash> pickups_;
  mutable std::unordered_map<PlayerId, std::vector<std::pair<std::string, PlayerId>>, trovine::PlayerIdHash> named_;
  std::int32_t time_remaining_ = -1, state_name_ = -1, seconds_remaining_ = -1;
  std::unordered_map<std::int32_t, Actor> actors_;
  std::set<std::int32_t> demolished_cars_;  // live wrecks
  std::uint64_t spawn_order_ = 0;
  std::unordered_map<PlayerId, Tank, trovine::PlayerIdHash> tanks_;
  // The player each car last carried.
  std::unordered_map<std::int32_t, PlayerId> player_of_car_;
  // (component, the frame its life began) -> the car its Vehicle updates
  // name, and the car spawned at its spawn point in that frame.
  std::map<std::pair<std::int32_t, std::size_t>, std::int32_t> named_car_;
  std::map<std::pair<std::int32_t, std::size_t>, std::int32_t> spawned_with_;
  std::vector<std::int32_t> car_objects_;
  static bool contains(const std::vector<std::int32_t>& ids, std::int32_t id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
  }
  bool counting_down_ = false;
  std::size_t countdowns_ = 0;
};

// What the stats say of one player at one frame.
struct Booked {
  float respawned = 0.0f;
  float collected = 0.0f;
  float used = 0.0f;
};
Booked booked_of(const BoostCalculator& calc, const PlayerId& player) {
  const auto found = calc.stats.player_stats.find(player);
  if (found == calc.stats.player_stats.end()) return {};
  return {found->second.amount_respawned, found->second.amount_collected, found->second.amount_used};
}

// The balance may leave [0, 255] by this much. Boost used is the time the
// boost was on at 86.02 units a second, while the amounts the stream
// replicates between two of its toggles show the game burning 83 to 86 a
// second (84.5 over a whole 2015 match, 85.7 over a 2016 one), and a
// toggle reaches the stream a frame late or early: so the balance may run
// below the tank by kBurnShare of what the life used. The estimate drains
// at that rate from each replicated amount, and so shows a boosting tank
// lower than it is by as much: a big pad, credited with the room the
// estimate showed, may lift the balance above a full tank by kBurnShare of
// what the life used by then. A pickup is credited
// with the room the amount estimate showed in the tank before it, a frame's
// burn (under 3 units at 30 frames a second) and a replicated byte's
// rounding away from the tank, and a tank the stream shows only after its
// life began starts from a replicated amount up to a frame old: kBalanceUnits.
constexpr float kBalanceUnits = 8.0f;
constexpr float kBurnShare = 0.04f;
// Boost used may differ from the active time at the burn rate by this much:
// the calculator adds the frames' burns in single precision (a long match
// has some 10,000 frames of play), and a player whose record lacks an amount
// in a frame, or who waits for a respawn while the stream shows the new car,
// is not followed in it. On the corpus the two agree within 0.4 units.
constexpr double kUsedShare = 0.001;
constexpr double kUsedUnits = 1.0;
// Older replays keep the boost on while the button is held over an empty
// tank, which burns nothing: boost on counts while the tank, as the stream
// last replicated it less what boosting burnt since (from the kickoff's 85
// after a countdown), holds boost or took a pad that the stream reported
// since, and for kDryBurnUnits of burn after it
// runs empty (a byte's rounding, a toggle a frame late). A tank that refills
// by itself, or one whose player's amounts the stream never showed above 0,
// counts whole.
constexpr float kDryBurnUnits = 6.0f;

// One life of a player's tank: where it began, what it began with, and the
// balance at its extremes.
struct Life {
  std::uint64_t start = 0;
  bool shown_from_start = true;
  float start_amount = 0.0f;  // for a tank shown late, the replicated amount
  Booked at_start;            // the booked figures the life's flows count from
  float lowest = 0.0f, highest = 0.0f;
  std::uint64_t lowest_frame = 0, highest_frame = 0;
  Booked lowest_flows, highest_flows;
  float used = 0.0f;  // by the life's last frame
  bool unlimited = true;  // the tank was unlimited in every frame of it
};

// One player's figures over a replay.
struct PlayerCheck {
  double active_seconds = 0.0;  // boost on, in frames of play
  // Boost on in frames of play where the stream stalled for the car: what
  // the game burnt then only the amounts sent after show.
  double stalled_seconds = 0.0;
  // The tank's component and the countdowns begun when last seen.
  std::int32_t component = -1;
  std::size_t countdowns = 0;
  std::size_t emptied = 0;
  // The tank's boost was on in a frame out of play since the last in play.
  bool boosted_out_of_play = false;
  Booked previous;  // the booked figures at the previous frame
  std::vector<Life> lives;
  // The tank as the stream shows it: the amount last replicated less the
  // burn since, and the burn since it ran empty with the boost on.
  std::size_t replications = 0;
  float shown = -1.0f;
  float left = 0.0f;
  std::size_t pickups = 0;
  bool pickup_unshown = false;
  bool amount_shown = false;
  float dry_burn = 0.0f;
};

bool within_tank(const Life& life) {
  return life.lowest >= -(kBalanceUnits + kBurnShare * life.used) &&
         life.highest <= kBigPadAmount + kBalanceUnits + kBurnShare * life.highest_flows.used;
}

std::string describe(const Life& life) {
  const auto flows = [](const Booked& b) {
    return "respawned " + std::to_string(b.respawned) + ", collected " + std::to_string(b.collected) + ", used " +
           std::to_string(b.used);
  };
  std::string text = "life from frame " + std::to_string(life.start);
  text += life.shown_from_start ? "" : " (shown late, at " + std::to_string(life.start_amount) + ")";
  text += ": from " + std::to_string(life.lowest) + " (frame " + std::to_string(life.lowest_frame) + ": " +
          flows(life.lowest_flows) + ") to " + std::to_string(life.highest) + " (frame " +
          std::to_string(life.highest_frame) + ": " + flows(life.highest_flows) + ")";
  return text;
}

struct ReplayFigures {
  std::size_t players = 0;
  double worst_used_gap = 0.0;  // |used - boost on time at the burn rate|, the worst player's
  std::size_t lives = 0;
  std::size_t lives_outside = 0;
  std::size_t lives_shown_late = 0;
  std::size_t lives_demolished = 0;  // lives of players demolished in them
  std::size_t demolished_newer = 0;  // players hit by a demolition of a newer form
  std::size_t demolished_plain = 0;  // players hit by one of the plain form
  double stalled_seconds = 0.0;      // boost on in stalls
};

ReplayFigures check_replay(const fs::path& path, const trovine::ParsedReplay& replay) {
  ReplayFigures figures;
  StreamBoost stream(replay);
  std::unordered_map<PlayerId, PlayerCheck, trovine::PlayerIdHash> checks;
  std::optional<float> previous_time;
  bool previous_in_play = false;
  std::optional<std::int32_t> last_clock;
  float clock_moved_at = 0.0f;
  bool clock_ticked = false;
  CollectOptions options;
  options.after_frame = [&](std::uint64_t index, const AnalysisGraph& graph) {
    stream.apply(static_cast<std::size_t>(index));
    const float time = replay.network_frames->frames[index].time;
    const float dt = previous_time && time > *previous_time ? time - *previous_time : 0.0f;
    previous_time = time;
    const BoostCalculator* boost = published_state<BoostCalculator>(graph);
    const LivePlayState* live = published_state<LivePlayState>(graph);
    ASSERT_NE(boost, nullptr);
    ASSERT_NE(live, nullptr);
    const bool in_play = live->phase == LivePlayPhase::Live || live->phase == LivePlayPhase::AwaitingKickoffTouch;
    const bool was_in_play = previous_in_play;
    previous_in_play = in_play;
    // A paused match: the clock, which ticked in this stretch of live play,
    // stands with time left on it.
    const std::optional<std::int32_t> clock = stream.clock();
    if (live->phase != LivePlayPhase::Live) clock_ticked = false;
    if (clock != last_clock) {
      if (last_clock && live->phase == LivePlayPhase::Live) clock_ticked = true;
      last_clock = clock;
      clock_moved_at = time;
    }
    const bool paused = live->phase == LivePlayPhase::Live && clock_ticked && clock && *clock != 0 &&
                        time - clock_moved_at > kPausedClockSeconds;
    for (const auto& [player, tank] : stream.tanks()) {
      PlayerCheck& check = checks[player];
      const Booked now = booked_of(*boost, player);
      const bool new_component = tank.component != check.component;
      const bool emptied = !new_component && tank.emptied != check.emptied;
      const bool countdown = stream.countdowns() != check.countdowns;
      // Boosting while play stands (after a goal that no kickoff follows, as
      // some private matches set) burns the tank but is no use of boost in
      // the statistics, which count frames of play: when play resumes, the
      // tank is taken up as the stream shows it.
      const bool resumed = in_play && !was_in_play && check.boosted_out_of_play && !countdown;
      if (in_play || countdown || new_component) check.boosted_out_of_play = false;
      if (new_component || emptied || countdown || resumed) {
        // A countdown resets a tank the stream shows; a new component is a
        // new car, shown from its spawn or from later on.
        Life life;
        life.start = index;
        // A tank the game emptied is taken up as the stream shows it.
        life.shown_from_start = emptied || resumed ? false : !new_component || tank.shown_from_spawn;
        life.start_amount = life.shown_from_start ? 0.0f : std::max(tank.amount - tank.burnt_since, 0.0f);
        // A life shown from its start counts the grant booked in its first
        // frame; one shown late counts from the amount it showed then.
        life.at_start = life.shown_from_start ? check.previous : now;
        check.lives.push_back(life);
        check.component = tank.component;
        check.countdowns = stream.countdowns();
        check.emptied = tank.emptied;
      }
      check.previous = now;
      // Keyframes send a tank's last amount again, stale by what boosting
      // burnt since: only a new amount is taken up.
      if (new_component || (tank.replications != check.replications && tank.amount != check.shown)) {
        if (tank.replications != 0) check.left = tank.amount;
        if (tank.amount > 0.0f) check.amount_shown = true;
        check.shown = tank.amount;
      }
      if (new_component || tank.replications != check.replications) {
        check.pickup_unshown = false;
      } else if (tank.pickups != check.pickups && check.left < 254.0f) {
        // In the tank, not in the amount the stream last sent: an amount sent
        // with the report holds it (or the report is a keyframe's resend),
        // and a tank full before the frame's burn took nothing.
        check.pickup_unshown = true;
      }
      check.replications = tank.replications;
      check.pickups = tank.pickups;
      if (countdown && !new_component) check.left = std::max(check.left, kRespawnBoostGrant);
      const float frame_delta = replay.network_frames->frames[index].delta;
      if (tank.active && !tank.unlimited) check.left = std::max(check.left - frame_delta * kBoostBurnPerSecond, 0.0f);
      bool burns = tank.active && !tank.unlimited;
      if (!burns) check.dry_burn = 0.0f;
      if (burns && in_play && !paused && !tank.recharges && check.amount_shown && !check.pickup_unshown &&
          check.left <= 0.0f) {
        burns = check.dry_burn < kDryBurnUnits;
        if (burns) check.dry_burn += dt * kBoostBurnPerSecond;
      } else if (in_play && !paused) {
        check.dry_burn = 0.0f;
      }
      if (in_play && !paused && burns) (tank.stalled ? check.stalled_seconds : check.active_seconds) += dt;
      if (!in_play && tank.active && !tank.unlimited) check.boosted_out_of_play = true;
      Life& life = check.lives.back();
      if (!tank.unlimited) life.unlimited = false;
      const Booked flows{now.respawned - life.at_start.respawned, now.collected - life.at_start.collected,
                         now.used - life.at_start.used};
      const float balance = life.start_amount + flows.respawned + flows.collected - flows.used;
      life.used = flows.used;
      if (balance < life.lowest) {
        life.lowest = balance;
        life.lowest_frame = index;
        life.lowest_flows = flows;
      }
      if (balance > life.highest) {
        life.highest = balance;
        life.highest_frame = index;
        life.highest_flows = flows;
      }
    }
  };
  options.on_finished = [&](const AnalysisGraph& graph) {
    const BoostCalculator* boost = published_state<BoostCalculator>(graph);
    ASSERT_NE(boost, nullptr);
    for (const auto& [player, stats] : boost->stats.player_stats) {
      SCOPED_TRACE(trovine::player_id_debug(player));
      const auto found = checks.find(player);
      const PlayerCheck none;
      const PlayerCheck& check = found != checks.end() ? found->second : none;
      const double expected = check.active_seconds * kBoostBurnPerSecond;
      const bool demolished =
          std::find(stream.newer_victims.begin(), stream.newer_victims.end(), player) != stream.newer_victims.end();
      // Each player's worst lives at both ends.
      const Life* low = nullptr;
      const Life* high = nullptr;
      for (const Life& life : check.lives) {
        if (low == nullptr || life.lowest < low->lowest) low = &life;
        if (high == nullptr || life.highest > high->highest) high = &life;
        // An unlimited tank neither burns nor fills: its balance is the
        // grant it began with, whatever the stream shows of it.
        if (life.unlimited) {
          EXPECT_TRUE(within_tank(life)) << describe(life);
        }
        if (!within_tank(life)) {
          ++figures.lives_outside;
          std::cout << "  " << trovine::player_id_debug(player) << ": outside a tank in the " << describe(life)
                    << "\n";
        }
        ++figures.lives;
        if (!life.shown_from_start) ++figures.lives_shown_late;
      }
      std::cout << "  " << trovine::player_id_debug(player) << ": used " << stats.amount_used << ", boost on "
                << check.active_seconds << " s in play (" << expected << "); " << check.lives.size() << " lives";
      if (low != nullptr) std::cout << ", lowest in the " << describe(*low) << ", highest in the " << describe(*high);
      std::cout << "\n";
      // What a stall burnt lies between nothing and its boost on time.
      const double stalled = check.stalled_seconds * kBoostBurnPerSecond;
      const double gap = stats.amount_used < expected ? expected - stats.amount_used
                                                     : std::max(stats.amount_used - expected - stalled, 0.0);
      EXPECT_LE(gap, kUsedUnits + kUsedShare * expected)
          << "used " << stats.amount_used << ", boost on " << expected << " out of stalls, " << stalled << " in them";
      figures.worst_used_gap = std::max(figures.worst_used_gap, gap);
      figures.stalled_seconds += check.stalled_seconds;
      ++figures.players;
      if (std::find(stream.plain_victims.begin(), stream.plain_victims.end(), player) != stream.plain_victims.end()) {
        ++figures.demolished_plain;
      }
      if (demolished) {
        ++figures.demolished_newer;
        figures.lives_demolished += check.lives.size();
      }
    }

    // Amounts stay on the scale.
    for (const auto& [player, last] : boost->previous_boost) {
      EXPECT_GE(last, 0.0f);
      EXPECT_LE(last, 255.0f);
    }
    for (const auto& [player, tracks] : boost->tracks) {
      for (const BoostTrackPoint& point : tracks[0].points) {
        EXPECT_GE(point.value, 0.0f);
        EXPECT_LE(point.value, 255.0f);
      }
    }
    for (const BoostPickupEvent& e : boost->pickup_events) {
      EXPECT_LE(e.collected_amount, e.pad_type == BoostPadSize::Big ? 255.0f : 30.61f);
    }
    // The module writes the calculator's lists, and every sized active
    // pickup counts in its player's pads.
    Result<Json> written = builtin_module_dispatch("boost", graph);
    ASSERT_TRUE(written) << to_string(written.error());
    const json& module = *written;
    ASSERT_EQ(module["pickup_events"].size(), boost->pickup_events.size());
    ASSERT_EQ(module["respawn_events"].size(), boost->respawn_events.size());
    std::uint32_t collected = 0;
    for (const json& entry : module["player_stats"]) {
      collected += entry["stats"]["big_pads_collected"].get<std::uint32_t>() +
                   entry["stats"]["small_pads_collected"].get<std::uint32_t>();
    }
    std::size_t active_sized = 0;
    for (const BoostPickupEvent& e : boost->pickup_events) {
      if (e.activity != PickupActivity::Inactive && e.pad_type != BoostPadSize::Unknown) ++active_sized;
    }
    EXPECT_EQ(collected, active_sized);
  };
  std::cout << path.filename().string() << ":\n";
  const auto metrics = collect_stats(replay, options);
  EXPECT_TRUE(metrics.has_value()) << metrics.error();
  std::cout << "  " << stream.countdowns() << " countdowns, demolitions: " << stream.plain_demolitions
            << " of the plain form, " << stream.newer_demolitions << " of newer forms\n";
  return figures;
}

TEST(BoostReplays, UsedComesFromBoostingAndTankBalancesAreReported) {
  std::vector<fs::path> files = testing::replay_files(CORVANE_REPLAY_DIR);
  const std::vector<fs::path> labelled = testing::replay_files(fs::path(CORVANE_REPLAY_DIR) / "labelled");
  files.insert(files.end(), labelled.begin(), labelled.end());
  if (files.empty()) GTEST_SKIP() << "no replay corpus at " << CORVANE_REPLAY_DIR;
  ReplayFigures total;
  for (const fs::path& path : files) {
    SCOPED_TRACE(path.filename().string());
    std::string why;
    const std::optional<trovine::ParsedReplay> replay = testing::decode_replay(path, why);
    if (!replay) continue;
    const ReplayFigures figures = check_replay(path, *replay);
    total.players += figures.players;
    total.worst_used_gap = std::max(total.worst_used_gap, figures.worst_used_gap);
    total.demolished_plain += figures.demolished_plain;
    total.lives += figures.lives;
    total.lives_outside += figures.lives_outside;
    total.lives_shown_late += figures.lives_shown_late;
    total.lives_demolished += figures.lives_demolished;
    total.demolished_newer += figures.demolished_newer;
    total.stalled_seconds += figures.stalled_seconds;
  }
  std::cout << "boost replays: " << total.players << " player-matches, used within " << total.worst_used_gap
            << " of the burn rate's; " << total.lives << " lives (" << total.lives_shown_late << " shown late, "
            << total.lives_demolished << " of players demolished by a newer form, " << total.demolished_newer
            << " such players, " << total.demolished_plain << " players demolished by the plain form), "
            << total.lives_outside << " of them outside a tank; " << total.stalled_seconds
            << " s of boost on in stalls\n";
  // The demolished players' respawns, of both forms, are part of what is held.
  EXPECT_GT(total.demolished_newer, 0u);
  EXPECT_GT(total.demolished_plain, 0u);
}

}  // namespace
}  // namespace lumen_tally::boost_replays_test
