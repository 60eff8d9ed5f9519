// Over the shared replay corpus: every car component that acts is linked to
// its car from the first frame in which it acts. Both are read from the
// stream itself, not through the link step: a component's car is the one its
// Vehicle updates name at any time in its life (older replays send that only
// with a keyframe, seconds after the spawn), and it acts in a frame whose
// ReplicatedActive value is odd. Prints per replay the components that act,
// how many of them a Vehicle update had named by then, and those that can't
// be checked: the ones whose car is not live yet when they act, and the ones
// no Vehicle update ever names.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "processor/bootstrap.hpp"
#include "lumen_tally/processor/frame_processor.hpp"
#include "replay_walk.hpp"
#include "trovine/replay.hpp"

namespace lumen_tally {
namespace {

namespace fs = std::filesystem;

constexpr std::array<std::string_view, 4> kComponentArchetypes = {
    "Archetypes.CarComponents.CarComponent_Boost", "Archetypes.CarComponents.CarComponent_Dodge",
    "Archetypes.CarComponents.CarComponent_Jump", "Archetypes.CarComponents.CarComponent_DoubleJump"};

// One actor's life: from the frame whose spawn created it to the frame that
// deletes it (a spawn of a live id from the same object sends it again).
struct Life {
  std::int32_t actor = 0;
  std::uint64_t spawn = 0;
  std::uint64_t end = UINT64_MAX;
};

struct ComponentLife {
  Life life;
  std::size_t kind = 0;  // index into kComponentArchetypes
  std::optional<std::int32_t> car;
  std::optional<std::uint64_t> car_spawn;  // the life of the car named
  std::optional<std::uint64_t> car_end;
  std::optional<std::uint64_t> named_at;  // the first Vehicle update
  std::optional<std::uint64_t> first_active;
};

bool is_active(const trovine::AttributeValue& value) {
  if (const auto* byte = trovine::attribute_as<trovine::attr::Byte>(value)) return (byte->value & 1) != 0;
  if (const auto* flag = trovine::attribute_as<trovine::attr::Boolean>(value)) return flag->value;
  return false;
}

// Every component life of the replay with its car and its first activity,
// from the frames alone.
std::vector<ComponentLife> component_lives(const trovine::ParsedReplay& replay) {
  const std::vector<std::string>& objects = replay.objects;
  std::vector<int> kind_of(objects.size(), -1);
  std::vector<bool> vehicle(objects.size(), false), active(objects.size(), false);
  for (std::size_t i = 0; i < objects.size(); ++i) {
    for (std::size_t k = 0; k < kComponentArchetypes.size(); ++k) {
      if (objects[i] == kComponentArchetypes[k]) kind_of[i] = static_cast<int>(k);
    }
    vehicle[i] = objects[i] == "TAGame.CarComponent_TA:Vehicle";
    active[i] = objects[i] == "TAGame.CarComponent_TA:ReplicatedActive";
  }
  const auto object_index = [&](trovine::ObjectId id) -> std::optional<std::size_t> {
    if (id.value < 0 || static_cast<std::size_t>(id.value) >= objects.size()) return std::nullopt;
    return static_cast<std::size_t>(id.value);
  };

  std::vector<ComponentLife> lives;
  std::map<std::int32_t, std::pair<std::int32_t, std::uint64_t>> live;  // actor -> (object, spawn frame)
  std::map<std::int32_t, std::size_t> live_component;                    // actor -> index into lives
  std::vector<ComponentLife*> naming;                                    // named, car life still open
  const auto& frames = replay.network_frames->frames;
  for (std::uint64_t f = 0; f < frames.size(); ++f) {
    const trovine::ReplayFrame& frame = frames[f];
    for (trovine::ActorId id : frame.deleted_actors) {
      live.erase(id.value);
      if (auto c = live_component.find(id.value); c != live_component.end()) {
        lives[c->second].life.end = f;
        live_component.erase(c);
      }
      for (ComponentLife& l : lives) {
        if (l.car == id.value && l.car_spawn && !l.car_end) l.car_end = f;
      }
    }
    for (const trovine::ActorSpawn& spawn : frame.new_actors) {
      auto found = live.find(spawn.actor_id.value);
      if (found != live.end() && found->second.first == spawn.object_id.value) continue;
      live[spawn.actor_id.value] = {spawn.object_id.value, f};
      const std::optional<std::size_t> object = object_index(spawn.object_id);
      if (object && kind_of[*object] >= 0) {
        live_component[spawn.actor_id.value] = lives.size();
        ComponentLife life;
        life.life = Life{spawn.actor_id.value, f, UINT64_MAX};
        life.kind = static_cast<std::size_t>(kind_of[*object]);
        lives.push_back(life);
      }
    }
    for (const trovine::UpdatedAttribute& update : frame.updated_actors) {
      const std::optional<std::size_t> attribute = object_index(update.object_id);
      auto c = live_component.find(update.actor_id.value);
      if (!attribute || c == live_component.end()) continue;
      ComponentLife& l = lives[c->second];
      if (vehicle[*attribute] && !l.car) {
        const auto* named = trovine::attribute_as<trovine::ActiveActor>(update.attribute);
        auto car = named ? live.find(named->actor.value) : live.end();
        if (car != live.end()) {
          l.car = named->actor.value;
          l.car_spawn = car->second.second;
          l.named_at = f;
        }
      }
      if (active[*attribute] && !l.first_active && is_active(update.attribute.value())) l.first_active = f;
    }
  }
  return lives;
}

const ActorMap<ActorId>& links_of(const FrameProcessor& p, std::size_t kind) {
  const std::array<const ActorMap<ActorId>*, 4> maps = {&p.car_to_boost, &p.car_to_dodge, &p.car_to_jump,
                                                       &p.car_to_double_jump};
  return *maps[kind];
}

TEST(ReplaysComponentLinks, EveryActingComponentIsLinkedToItsCarWhenItFirstActs) {
  const std::vector<fs::path> files = testing::replay_files(CORVANE_REPLAY_DIR);
  if (files.empty()) GTEST_SKIP() << "no replay corpus at " << CORVANE_REPLAY_DIR;
  std::size_t total_checked = 0;
  for (const fs::path& path : files) {
    SCOPED_TRACE(path.filename().string());
    std::string why;
    const std::optional<trovine::ParsedReplay> replay = testing::decode_replay(path, why);
    if (!replay) continue;
    const std::vector<ComponentLife> lives = component_lives(*replay);
    std::map<std::uint64_t, std::vector<const ComponentLife*>> acting_at;
    for (const ComponentLife& l : lives) {
      if (l.first_active) acting_at[*l.first_active].push_back(&l);
    }

    Result<FrameProcessor> processor = bootstrap_processor(*replay);
    ASSERT_TRUE(processor.has_value()) << to_string(processor.error());
    FrameProcessor& p = *processor;
    std::size_t acting = 0, car_not_live = 0, never_named = 0, never_named_linked = 0, never_named_post_goal = 0;
    std::array<std::size_t, 4> checked{}, named_by_then{};  // per kind
    const auto& frames = replay->network_frames->frames;
    for (std::uint64_t f = 0; f < frames.size(); ++f) {
      const Status step = process_frame(p, frames[f], f);
      ASSERT_TRUE(step.has_value()) << to_string(step.error());
      auto now = acting_at.find(f);
      if (now == acting_at.end()) continue;
      for (const ComponentLife* l : now->second) {
        ++acting;
        const ActorMap<ActorId>& links = links_of(p, l->kind);
        const ActorId component{l->life.actor};
        const auto holders = std::count_if(links.begin(), links.end(),
                                           [&](const auto& entry) { return entry.second == component; });
        if (!l->car) {
          ++never_named;
          if (holders > 0) ++never_named_linked;
          if (p.get_game_state_code() == 67) ++never_named_post_goal;
          continue;
        }
        if (*l->car_spawn > f || (l->car_end && *l->car_end <= f)) {
          ++car_not_live;
          continue;
        }
        ++checked[l->kind];
        if (*l->named_at <= f) ++named_by_then[l->kind];
        auto held = links.find(ActorId{*l->car});
        EXPECT_TRUE(held != links.end() && held->second == component)
            << kComponentArchetypes[l->kind] << " " << l->life.actor << " spawned at frame " << l->life.spawn
            << " acts at frame " << f << " without the link to car " << *l->car << " (named at frame "
            << *l->named_at << ")";
        EXPECT_EQ(holders, 1) << "component " << l->life.actor << " held by " << holders << " cars at frame " << f;
      }
    }
    std::cout << path.stem().string() << ": " << acting << " components act; checked (of them named by a Vehicle "
              << "update by then):";
    constexpr std::array<const char*, 4> kKinds = {"boost", "dodge", "jump", "double jump"};
    for (std::size_t k = 0; k < kKinds.size(); ++k) {
      total_checked += checked[k];
      std::cout << " " << kKinds[k] << " " << checked[k] << " (" << named_by_then[k] << ")";
    }
    std::cout << "; " << car_not_live << " act before their car is live; " << never_named << " are never named ("
              << never_named_linked << " linked at their spawn, " << never_named_post_goal << " act after a goal)\n";
  }
  EXPECT_GT(total_checked, 0u);
}

}  // namespace
}  // namespace lumen_tally
