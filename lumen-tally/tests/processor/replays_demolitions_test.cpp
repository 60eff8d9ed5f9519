// The processor's demolitions over every shared and labelled replay, against
// the demolitions the raw stream holds: every decoded demolition attribute
// value (plain, Fx or Extended form) that names an attacking car other than
// the victim's, counted once by its content however often and in however
// many forms the game sends it. (The game also sends a payload for a car the
// goal explosion destroys, without an attacker or with the victim as its own
// attacker: no player inflicted it.)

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
// carries (times 100), from the attribute values alone.
std::map<Content, std::pair<Vector3f, Vector3f>> stream_demolitions(const trovine::ParsedReplay& replay) {
  std::map<Content, std::pair<Vector3f, Vector3f>> out;
  auto add = [&](std::int32_t attacker, std::int32_t victim, const Vector3f& a, const Vector3f& v) {
    if (attacker < 0 || attacker == victim) return;
    out.emplace(content_of(attacker, victim, a, v),
                std::make_pair(Vector3f{a.x * 100.0f, a.y * 100.0f, a.z * 100.0f},
                               Vector3f{v.x * 100.0f, v.y * 100.0f, v.z * 100.0f}));
  };
  for (const trovine::ReplayFrame& frame : replay.network_frames->frames) {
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
  std::size_t replays = 0, total = 0;
  for (const fs::path& path : files) {
    SCOPED_TRACE(path.filename().string());
    std::string why;
    const std::optional<trovine::ParsedReplay> replay = testing::decode_replay(path, why);
    if (!replay) continue;
    Result<FrameProcessor> p = process_replay(*replay);
    ASSERT_TRUE(p.has_value()) << to_string(p.error());

    const auto stream = stream_demolitions(*replay);
    // Each demolition's velocities, as many times as the stream has them.
    std::multiset<std::tuple<float, float, float, float, float, float>> expected, recorded;
    for (const auto& [content, velocities] : stream) {
      const auto& [a, v] = velocities;
      expected.emplace(a.x, a.y, a.z, v.x, v.y, v.z);
    }
    for (const DemolitionRecord& r : p->demolition_events) {
      recorded.emplace(r.attacker_velocity.x, r.attacker_velocity.y, r.attacker_velocity.z, r.victim_velocity.x,
                       r.victim_velocity.y, r.victim_velocity.z);
    }
    EXPECT_EQ(p->demolition_events.size(), stream.size());
    EXPECT_EQ(recorded, expected);
    std::cout << path.filename().string() << ": " << stream.size() << " demolitions in the stream, "
              << p->demolition_events.size() << " recorded\n";
    ++replays;
    total += stream.size();
  }
  std::cout << "demolitions: " << replays << " replays, " << total << " in the streams\n";
}

}  // namespace
}  // namespace lumen_tally
