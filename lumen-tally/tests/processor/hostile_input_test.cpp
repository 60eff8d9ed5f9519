// Replays whose streams carry arbitrary ids, indices and values: every step
// and query either succeeds or fails with a LumenTallyError, never crashes.
// (Run it in the sanitizer build to check memory safety as well.)

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "processor/bootstrap.hpp"
#include "processor/lookup_helpers.hpp"
#include "processor/updaters.hpp"
#include "replay_builder.hpp"

namespace lumen_tally {
namespace {

using testing::ReplayBuilder;
namespace attr = trovine::attr;

// All draws come from one std::mt19937, whose sequence the C++ standard fixes, and pick() reduces
// it with a plain modulo instead of a library-dependent distribution. A seed therefore gives the
// same draws on each run, but adding, removing or reordering a draw changes everything that
// follows it.
class Stream {
 public:
  explicit Stream(std::uint32_t seed) : rng_(seed) {}

  // Yields 0 to n - 1. n must be above zero, since the modulo would otherwise divide by zero; that
  // is why the loops below test live.empty() before picking from live.size().
  std::int32_t pick(std::int32_t n) { return static_cast<std::int32_t>(rng_() % static_cast<std::uint32_t>(n)); }
  bool chance(int one_in) { return pick(one_in) == 0; }

  // Mostly small ids, sometimes negative or huge.
  std::int32_t id(std::int32_t range) {
    // Two of the ten cases are hostile: 0 gives -1 to -5 and 1 gives 2147483645 to 2147483647. The
    // other eight stay within 0 to range - 1.
    switch (pick(10)) {
      case 0:
        return -pick(5) - 1;
      case 1:
        return 2147483647 - pick(3);
      default:
        return pick(range);
    }
  }

  trovine::AttributeValue value(std::int32_t objects) {
    switch (pick(12)) {
      case 0:
        return attr::Int{id(40)};
      case 1:
        return attr::Byte{static_cast<std::uint8_t>(pick(256))};
      case 2:
        return attr::Boolean{chance(2)};
      case 3:
        return attr::Float{static_cast<float>(pick(400)) - 100.0f};
      case 4:
        return trovine::ActiveActor{chance(2), ActorId{id(objects)}};
      case 5:
        // With just six possible ids, several player actors often claim the same one, and
        // exercise_queries, which draws from the same six, often asks for a player that exists.
        return testing::unique_id_value(trovine::PlayerId::steam(static_cast<std::uint64_t>(pick(6))));
      case 6: {
        // Appended rather than "n" + text: GCC 12 at -O3 sees an overlapping
        // copy in the inlined insert-at-front of the latter (-Wrestrict).
        std::string name = "n";
        name += std::to_string(pick(5));
        return attr::String{std::move(name)};
      }
      case 7:
        return trovine::ReplicatedBoost{0, static_cast<std::uint8_t>(pick(256)), 0, 0};
      case 8:
        return trovine::Box<trovine::CamSettings>(trovine::CamSettings{});
      case 9:
        return trovine::Box<trovine::TeamLoadout>(trovine::TeamLoadout{});
      case 10: {
        // NaN compares false with everything, so it slips past bounds written as plain comparisons
        // and spreads through arithmetic.
        const float nan = std::numeric_limits<float>::quiet_NaN();
        return testing::rigid_body_at({nan, 1, 2}, trovine::Vector3f{1, nan, 0}, trovine::Vector3f{nan, 0, 0},
                                      {nan, 0, 0, 1});
      }
      default:
        return testing::rigid_body_at({static_cast<float>(pick(100)), 0, 0}, trovine::Vector3f{1, 2, 3},
                                      trovine::Vector3f{0, 0, 1});
    }
  }

 private:
  std::mt19937 rng_;
};

// Results are thrown away because an error is as good as a value here; what counts is that each
// call returns. The replay is already built when this runs, so an added query shifts later queries
// of that seed but not its frames. A negative id passed to get_frame wraps to a huge index: -1
// becomes 18446744073709551615.
void exercise_queries(const FrameProcessor& p, const trovine::ReplayFrame& frame, Stream& s) {
  const trovine::PlayerId someone = trovine::PlayerId::steam(static_cast<std::uint64_t>(s.pick(6)));
  const ActorId actor{s.id(40)};
  (void)p.get_game_actor_id();
  (void)p.get_game_state_code();
  (void)p.get_seconds_remaining();
  (void)p.get_scored_on_team();
  (void)p.get_team_score(s.chance(2));
  (void)p.get_component_active(actor);
  (void)p.get_player_name(someone);
  (void)p.get_player_boost_level(someone);
  (void)p.get_player_is_team_0(someone);
  (void)p.get_camera_settings_actor_id(someone);
  (void)p.player_actor_ids();
  (void)p.car_actor_states();
  (void)p.get_player_id_of_car(actor);
  (void)p.get_actor_rigid_body_at(actor, frame.time + static_cast<float>(s.pick(3)) - 1.0f, 0.0f);
  (void)p.get_ball_rigid_body_at(frame.time, 0.0f);
  (void)p.get_frame(static_cast<std::uint64_t>(s.id(1000)));
  (void)actor_name(p, actor);
  (void)team_scores_in_frame(p, frame.updated_actors);
  for (const auto& update : frame.updated_actors) (void)scoring_player_update(p, s.chance(2), update);
}

TEST(HostileInput, ArbitraryStreamsFailWithErrorsNeverCrash) {
  std::size_t frames_run = 0;
  std::size_t failures = 0;
  for (std::uint32_t seed = 1; seed <= 60; ++seed) {
    Stream s(seed);
    ReplayBuilder b = ReplayBuilder::standard();
    b.add_object("Archetypes.Ball.Ball_Default");
    b.add_object("TAGame.MatchType_Private_TA");
    // Counted after both add_object calls; taken earlier, pick(objects) could never choose the two
    // added names.
    const std::int32_t objects = static_cast<std::int32_t>(b.replay().objects.size());
    // The generator's own record of spawned actors, used to aim removals and updates at ids that
    // mostly exist. It can drift from the processor's state, for instance when a stray id is
    // removed below but live[at] is still dropped.
    std::vector<std::int32_t> live;
    for (int f = 0; f < 120; ++f) {
      auto frame = b.frame();
      for (int k = s.pick(3); k > 0 && !live.empty(); --k) {
        const std::size_t at = static_cast<std::size_t>(s.pick(static_cast<std::int32_t>(live.size())));
        // The id has to be read before the erase on the next line, which shifts later entries
        // down.
        frame.remove(s.chance(400) ? s.id(40) : live[at]);
        live.erase(live.begin() + static_cast<std::ptrdiff_t>(at));
      }
      for (int k = s.pick(4); k > 0; --k) {
        std::int32_t actor = s.id(400);
        // In 19 of 20 spawns an id already in use is redrawn; the rest may collide on purpose. The
        // loop ends quickly because live holds at most 3 * 120 = 360 of the 100000 ids it draws
        // from.
        if (!s.chance(20)) {
          while (std::find(live.begin(), live.end(), actor) != live.end()) actor = s.pick(100000);
        }
        const std::int32_t object = s.chance(15) ? s.id(100000) : s.pick(objects);
        std::optional<std::int32_t> name_id;
        if (s.chance(3)) name_id = s.id(10);
        frame.raw().new_actors.push_back(trovine::ActorSpawn{ActorId{actor}, name_id, ObjectId{object}, {}});
        // A colliding spawn isn't entered twice, so one erase is enough to forget an actor.
        if (std::find(live.begin(), live.end(), actor) == live.end()) live.push_back(actor);
      }
      for (int k = s.pick(8); k > 0 && !live.empty(); --k) {
        const std::int32_t actor = s.chance(400) ? s.id(40) : live[static_cast<std::size_t>(
                                                                  s.pick(static_cast<std::int32_t>(live.size())))];
        // Mostly values of the right type on the attributes whose type the
        // link step checks (a wrong one ends the stream), now and then any.
        std::int32_t attribute = s.chance(15) ? s.id(100000) : s.pick(objects);
        trovine::AttributeValue value = s.value(objects);
        if (!s.chance(30)) {
          // attribute may be negative or past the object table, so it is checked before indexing.
          // Without a name the random value stays as drawn.
          const std::string* name = attribute >= 0 && attribute < objects
                                        ? &b.replay().objects[static_cast<std::size_t>(attribute)]
                                        : nullptr;
          if (name && (*name == names::kUniqueId)) {
            value = testing::unique_id_value(trovine::PlayerId::steam(static_cast<std::uint64_t>(s.pick(6))));
          } else if (name && (*name == names::kPlayerTeam || *name == names::kPawnPlayerInfo ||
                              *name == names::kComponentVehicle || *name == names::kCameraPlayerInfo)) {
            // The type is right but the target is not assured: the id may be negative, huge or
            // belong to no live actor.
            value = trovine::ActiveActor{true, ActorId{s.id(40)}};
          } else if (name && *name == names::kBot) {
            value = attr::Boolean{s.chance(2)};
          } else if (name && *name == names::kClientLoadouts) {
            value = trovine::Box<trovine::TeamLoadout>(trovine::TeamLoadout{});
          } else if (name && *name == names::kCameraProfileSettings) {
            value = trovine::Box<trovine::CamSettings>(trovine::CamSettings{});
          }
        }
        // Pushed through raw() because an out-of-range attribute has no object name to give the
        // builder's update().
        frame.raw().updated_actors.push_back(
            trovine::UpdatedAttribute{ActorId{actor}, trovine::StreamId{attribute}, ObjectId{attribute}, value});
      }
      frame.raw().delta = s.chance(10) ? -1.0f : frame.raw().delta;
    }
    const trovine::ParsedReplay replay = b.build();

    Result<FrameProcessor> boot = bootstrap_processor(replay);
    // A failed bootstrap still leaves frames to run, on a plainly constructed processor.
    FrameProcessor p = boot.has_value() ? std::move(*boot) : FrameProcessor(replay);
    if (!boot.has_value()) ++failures;
    const auto& frames = replay.network_frames->frames;
    for (std::size_t i = 0; i < frames.size(); ++i) {
      // The result is kept until the queries have run, so they also see whatever state a failed
      // step leaves behind.
      Status step = process_frame(p, frames[i], i);
      exercise_queries(p, frames[i], s);
      ++frames_run;
      if (!step.has_value()) {
        ++failures;
        EXPECT_FALSE(to_string(step.error()).empty());
        break;
      }
    }
  }
  // The generator reaches deep into streams, not only their first frame.
  EXPECT_GT(frames_run, 600u);
  // Guards against a generator grown too tame: with no failure at all, the error paths would go
  // untested. Likewise, the 600 frames above mean an average of more than 10 of the 120 per seed.
  EXPECT_GT(failures, 0u);
}

}  // namespace
}  // namespace lumen_tally
