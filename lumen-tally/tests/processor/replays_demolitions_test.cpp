// The processor's demolitions over every shared and labelled replay, against
// the demolitions the raw stream holds: every decoded demolition attribute
// value (plain, Fx or Extended form), counted once by its content however
// often and in however many forms the game sends it. A payload without an
// attacker, or with the victim as its own attacker (the goal explosion, a
// car that blows itself up), is a record without an attacker when its car
// was some player's by then.

#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "lumen_tally/processor/events.hpp"
#include "replay_walk.hpp"

namespace lumen_tally {
namespace {

namespace fs = std::filesystem;
using trovine::Vector3f;

// What a demolition says in every form: the two cars and their velocities.
using Content = std::tuple<std::int32_t, std::int32_t, float, float, float, float, float, float>;

Content content_of(std::int32_t attacker, std::int32_t victim, const Vector3f& a, const Vector3f& v) {
  return {attacker, victim, a.x, a.y, a.z, v.x, v.y, v.z};
}

// The stream's demolitions by content, each with the velocities its record
// carries (times 100) and whether it names an attacker, from the attribute
// values alone; an attacker-less one only when its car had been linked to a
// player (Pawn:PlayerReplicationInfo) in its life.
struct StreamDemolition {
  Vector3f attacker_velocity;
  Vector3f victim_velocity;
  bool attacked = true;
};
std::map<Content, StreamDemolition> stream_demolitions(const trovine::ParsedReplay& replay) {
  std::int32_t pawn_player = -1;
  for (std::size_t i = 0; i < replay.objects.size(); ++i) {
    if (replay.objects[i] == "Engine.Pawn:PlayerReplicationInfo") pawn_player = static_cast<std::int32_t>(i);
  }
  std::set<std::int32_t> linked;  // cars linked to a player in their life
  std::map<Content, StreamDemolition> out;
  auto add = [&](std::int32_t attacker, std::int32_t victim, const Vector3f& a, const Vector3f& v) {
    const bool attacked = attacker >= 0 && attacker != victim;
    if (!attacked && !linked.contains(victim)) return;
    out.emplace(content_of(attacked ? attacker : -1, victim, a, v),
                StreamDemolition{Vector3f{a.x * 100.0f, a.y * 100.0f, a.z * 100.0f},
                                 Vector3f{v.x * 100.0f, v.y * 100.0f, v.z * 100.0f}, attacked});
  };
  for (const trovine::ReplayFrame& frame : replay.network_frames->frames) {
    for (const trovine::ActorId& gone : frame.deleted_actors) linked.erase(gone.value);
    for (const trovine::UpdatedAttribute& update : frame.updated_actors) {
      if (update.object_id.value == pawn_player) {
        const auto* player = trovine::attribute_as<trovine::ActiveActor>(update.attribute);
        if (player != nullptr && player->active && player->actor.value >= 0) linked.insert(update.actor_id.value);
      }
    }
    for (const trovine::UpdatedAttribute& update : frame.updated_actors) {
      if (const auto* d = trovine::attribute_as<trovine::Demolish>(update.attribute)) {
        add(d->attacker.value, d->victim.value, d->attack_velocity, d->victim_velocity);
      } else if (const auto* fx = trovine::attribute_as<trovine::DemolishFx>(update.attribute)) {
        add(fx->attacker.value, fx->victim.value, fx->attack_velocity, fx->victim_velocity);
      } else if (const auto* ext = trovine::attribute_as<trovine::DemolishExtended>(update.attribute)) {
        add(ext->attacker.actor.value, ext->victim.actor.value, ext->attacker_velocity, ext->victim_velocity);
      }
    }
  }
  return out;
}

std::vector<fs::path> corpus() {
  std::vector<fs::path> files = testing::replay_files(CORVANE_REPLAY_DIR);
  for (const fs::path& file : testing::replay_files(fs::path(CORVANE_REPLAY_DIR) / "labelled")) files.push_back(file);
  return files;
}

TEST(ReplayDemolitions, TheProcessorRecordsEveryDemolitionOfTheStreamOnce) {
  const std::vector<fs::path> files = corpus();
  if (files.empty()) GTEST_SKIP() << "no replay corpus at " << CORVANE_REPLAY_DIR;
  std::size_t replays = 0, total = 0, total_unattributed = 0;
  for (const fs::path& path : files) {
    SCOPED_TRACE(path.filename().string());
    std::string why;
    const std::optional<trovine::ParsedReplay> replay = testing::decode_replay(path, why);
    if (!replay) continue;
    Result<FrameProcessor> p = process_replay(*replay);
    ASSERT_TRUE(p.has_value()) << to_string(p.error());

    const auto stream = stream_demolitions(*replay);
    // Each demolition's velocities and whether it has an attacker, as many
    // times as the stream has them.
    using Seen = std::tuple<bool, float, float, float, float, float, float>;
    std::multiset<Seen> expected, recorded;
    std::size_t unattributed = 0;
    for (const auto& [content, d] : stream) {
      const Vector3f& a = d.attacker_velocity;
      const Vector3f& v = d.victim_velocity;
      expected.emplace(d.attacked, a.x, a.y, a.z, v.x, v.y, v.z);
      if (!d.attacked) ++unattributed;
    }
    for (const DemolitionRecord& r : p->demolition_events) {
      recorded.emplace(r.attacker.has_value(), r.attacker_velocity.x, r.attacker_velocity.y, r.attacker_velocity.z,
                       r.victim_velocity.x, r.victim_velocity.y, r.victim_velocity.z);
      // A car that blew up on its own is no player's doing.
      if (!r.attacker) {
        EXPECT_FALSE(r.attacker_position);
      }
    }
    EXPECT_EQ(p->demolition_events.size(), stream.size());
    EXPECT_EQ(recorded, expected);
    std::cout << path.filename().string() << ": " << stream.size() << " demolitions in the stream (" << unattributed
              << " without an attacker), " << p->demolition_events.size() << " recorded\n";
    total_unattributed += unattributed;
    ++replays;
    total += stream.size();
  }
  std::cout << "demolitions: " << replays << " replays, " << total << " in the streams (" << total_unattributed
            << " without an attacker)\n";
}

}  // namespace
}  // namespace lumen_tally
