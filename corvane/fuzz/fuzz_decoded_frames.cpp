// libFuzzer target: the analysis half of the metrics road on decoded frames
// that no well-formed stream would carry. A stretch of a real replay's frames
// (the first two input bytes pick one) is read as edits (the rest of the
// input) and the edited stretch goes through the collection run for a few
// modules the input names, the payload conversion and its JSON text: metrics
// or one error text, never a crash or a sanitizer report.
//
// The replays (the small ones of the replay folder and of its labelled
// folder) are parsed once, at the first input, and cut into stretches of at
// most about kBefore + kAfter + kLeadFrames frames: one at the start, one at
// the end, and one around every moment the raw stream shows by its attribute
// names (a kickoff's countdown ending, a goal, a demolition), so that short
// inputs still reach the kickoff, goal and demolition steps. A stretch that
// begins later than the start keeps the first kLeadFrames frames (the
// spawns) and folds the frames between into one frame that spawns, deletes
// and updates what they left changed, so the processor meets the actors of
// the stretch as it would have. An input pays for its stretch's frames only:
// no parse, no walk from frame 0, and the stretch is copied into a list the
// input owns, so that every input frees all it allocates (an input that
// keeps memory makes libFuzzer run it again and search the heap for leaks).
//
// The third and fourth bytes pick the modules: one to kMaxModules of the
// default list, from the third byte's module on in list order (wrapping).
// The graph evaluates every node whatever the modules; the modules named are
// those whose outputs are written, read into the payload strictly and
// serialised, so across inputs every module's output is read and an input
// pays for its few. An edit is 8 bytes: the operation, a frame (16 bits,
// modulo the count), an item of the frame (16 bits, modulo its list), a
// choice and a 16-bit value. The edits set frame times and deltas to special
// numbers (NaN, infinities, negatives, huge, repeated), change rigid bodies,
// locations, ints, floats and bytes to extremes, point updates at other
// actors, and drop, duplicate or swap frames and list entries.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "corvane/payload/metrics_payload.hpp"
#include "corvane/payload/payload_readers.hpp"
#include "first_frames.hpp"
#include "lumen_tally/collector/collect_stats.hpp"
#include "lumen_tally/stats/output/module_registry.hpp"
#include "trovine/replay.hpp"

namespace {

using trovine::ReplayFrame;
using Frames = trovine::FrameVector<ReplayFrame>;

// A stretch: the frames before a moment and after it, and the spawn frames
// kept ahead of a stretch that begins later.
constexpr std::size_t kBefore = 20;
constexpr std::size_t kAfter = 60;
constexpr std::size_t kLeadFrames = 4;
constexpr std::size_t kMaxModules = 4;
// The bytes before the edits: stretch (two), first module, module count.
constexpr std::size_t kPrefixBytes = 4;

// The actors alive after some frames, each with its spawn and the latest
// value of each of its attributes; `folded` is what the frames since the
// last fold() changed, as one frame.
class ActorTracker {
 public:
  void apply(const ReplayFrame& frame) {
    // The processor's order: deletions, then spawns, then updates.
    for (trovine::ActorId id : frame.deleted_actors) {
      auto found = actors_.find(id.value);
      if (found == actors_.end()) continue;
      if (!found->second.spawned_since_fold) deleted_.push_back(id);
      actors_.erase(found);
    }
    for (const trovine::ActorSpawn& spawn : frame.new_actors) {
      auto [at, added] = actors_.try_emplace(spawn.actor_id.value, Actor{spawn, true, {}});
      if (!added && at->second.spawn.object_id != spawn.object_id) at->second = Actor{spawn, true, {}};
    }
    for (const trovine::UpdatedAttribute& update : frame.updated_actors) {
      auto found = actors_.find(update.actor_id.value);
      if (found == actors_.end()) continue;
      auto& updates = found->second.updates;
      auto same = std::find_if(updates.begin(), updates.end(),
                               [&](const trovine::UpdatedAttribute& u) { return u.object_id == update.object_id; });
      if (same == updates.end()) updates.push_back(update);
      else *same = update;
    }
  }

  // The changes since the last fold as one frame at `time`; they are then
  // taken as the state the next frames start from.
  ReplayFrame fold(float time, float delta) {
    ReplayFrame frame;
    frame.time = time;
    frame.delta = delta;
    frame.deleted_actors.assign(deleted_.begin(), deleted_.end());
    deleted_.clear();
    for (auto& [id, actor] : actors_) {
      if (actor.spawned_since_fold) frame.new_actors.push_back(actor.spawn);
      frame.updated_actors.insert(frame.updated_actors.end(), actor.updates.begin(), actor.updates.end());
      actor.spawned_since_fold = false;
      actor.updates.clear();
    }
    return frame;
  }

 private:
  struct Actor {
    trovine::ActorSpawn spawn;
    bool spawned_since_fold = false;
    std::vector<trovine::UpdatedAttribute> updates;
  };
  std::map<std::int32_t, Actor> actors_;
  std::vector<trovine::ActorId> deleted_;
};

// Frames [begin, end) of `all`, led by the first kLeadFrames frames and one
// frame folding those between when the stretch begins later.
Frames stretch(const Frames& all, std::size_t begin, std::size_t end) {
  Frames out;
  end = std::min(end, all.size());
  if (begin <= kLeadFrames + 1) begin = 0;
  if (begin > 0) {
    ActorTracker tracker;
    for (std::size_t i = 0; i < kLeadFrames; ++i) {
      tracker.apply(all[i]);
      out.push_back(all[i]);
    }
    tracker.fold(0, 0);
    for (std::size_t i = kLeadFrames; i < begin; ++i) tracker.apply(all[i]);
    out.push_back(tracker.fold(all[begin - 1].time, all[begin - 1].time - all[kLeadFrames - 1].time));
  }
  out.insert(out.end(), all.begin() + static_cast<std::ptrdiff_t>(begin), all.begin() + static_cast<std::ptrdiff_t>(end));
  return out;
}

// The frames where the raw stream shows a moment the analysis steps look
// for, by the updated attribute's name: the last countdown number before a
// kickoff, a team scored on, a car demolished. Frames within kAfter of the
// previous moment of the same kind add nothing new.
std::vector<std::size_t> moment_frames(const trovine::ParsedReplay& replay) {
  static constexpr std::string_view kKinds[] = {"ReplicatedRoundCountDownNumber", "ReplicatedScoredOnTeam",
                                                "ReplicatedDemolish"};
  std::vector<std::size_t> moments;
  const Frames& frames = replay.network_frames->frames;
  for (std::string_view kind : kKinds) {
    std::optional<std::size_t> last;
    for (std::size_t i = 0; i < frames.size(); ++i) {
      const bool shows = std::any_of(frames[i].updated_actors.begin(), frames[i].updated_actors.end(), [&](const auto& u) {
        const auto object = static_cast<std::size_t>(u.object_id.value);
        return object < replay.objects.size() && replay.objects[object].find(kind) != std::string::npos;
      });
      if (!shows) continue;
      // A countdown is a run of numbers: its moment is the run's last frame.
      if (kind == kKinds[0] && last && i - *last <= kAfter) moments.back() = i;
      else if (!last || i - *last > kAfter) moments.push_back(i);
      last = i;
    }
  }
  return moments;
}

struct Stretch {
  std::size_t replay = 0;
  Frames frames;
};

// The replays, parsed whole, and their stretches. A replay's own frame list
// is empty between inputs and holds the input's edited stretch during one.
struct Bases {
  std::vector<trovine::ParsedReplay> replays;
  std::vector<Stretch> stretches;
};

// CORVANE_FUZZ_VERBOSE set: the stretches, and each input's answer, on
// standard error, to see what share of a corpus reaches metrics (set to 2,
// with the metrics text).
const char* verbose() {
  static const char* value = std::getenv("CORVANE_FUZZ_VERBOSE");
  return value;
}

Bases& bases() {
  static Bases bases = [] {
    Bases out;
    auto files = corvane::fuzz::replay_files();
    for (const auto& labelled : corvane::fuzz::replay_files(corvane::fuzz::replay_dir() / "labelled")) files.push_back(labelled);
    for (const auto& path : files) {
      auto bytes = trovine::read_file_bytes(path.string());
      if (!bytes) continue;
      auto parsed = trovine::parse_replay_bytes(trovine::ParseOptions::from_policy_word(*bytes, trovine::kFullParsePolicyWord));
      // Only replays whose frames decode are of use here.
      if (!parsed || !parsed->network_frames || parsed->network_frames->frames.empty()) continue;
      const Frames& all = parsed->network_frames->frames;
      const std::size_t index = out.replays.size();
      const auto add = [&](std::size_t begin, std::size_t end) {
        out.stretches.push_back(Stretch{index, stretch(all, begin, end)});
        if (verbose()) {
          std::fprintf(stderr, "stretch %zu: %s frames %zu to %zu\n", out.stretches.size() - 1, path.filename().c_str(),
                       begin, std::min(end, all.size()));
        }
      };
      add(0, kBefore + kAfter);
      for (std::size_t m : moment_frames(*parsed)) add(m - std::min(m, kBefore), m + kAfter);
      if (all.size() > kBefore + kAfter) add(all.size() - kBefore - kAfter, all.size());
      parsed->network_frames->frames = Frames();
      out.replays.push_back(std::move(*parsed));
    }
    return out;
  }();
  return bases;
}

// Nothing required: a module the input did not name is absent from the
// document, and one it named is read strictly.
bool no_module_required(std::string_view) noexcept { return false; }

float special_float(std::uint16_t v, float current) {
  constexpr float kInf = std::numeric_limits<float>::infinity();
  switch (v % 12) {
    case 0: return std::numeric_limits<float>::quiet_NaN();
    case 1: return kInf;
    case 2: return -kInf;
    case 3: return -current;
    case 4: return 0.0f;
    case 5: return std::numeric_limits<float>::max();
    case 6: return std::numeric_limits<float>::lowest();
    case 7: return std::numeric_limits<float>::denorm_min();
    case 8: return current * 1e6f;
    case 9: return 3e9f;  // beyond any 32-bit integer
    case 10: return -3e9f;
    default: return current + static_cast<float>(static_cast<std::int16_t>(v)) * 0.5f;
  }
}

std::int32_t special_int(std::uint16_t v) {
  switch (v % 6) {
    case 0: return std::numeric_limits<std::int32_t>::min();
    case 1: return std::numeric_limits<std::int32_t>::max();
    case 2: return -1;
    case 3: return 0;
    default: return static_cast<std::int16_t>(v);
  }
}

void edit_float(float& f, std::uint16_t v) { f = special_float(v, f); }

void edit_vector(trovine::Vector3f& vec, std::uint8_t choice, std::uint16_t v) {
  float* parts[] = {&vec.x, &vec.y, &vec.z};
  edit_float(*parts[choice % 3], v);
}

// One update's value pushed to an extreme of its kind.
void edit_value(trovine::AttributeValue& value, std::uint8_t choice, std::uint16_t v) {
  auto& variant = value.variant();
  if (auto* rb = std::get_if<trovine::RigidBody>(&variant)) {
    switch (choice % 5) {
      case 0: edit_vector(rb->location, choice >> 3, v); break;
      case 1:
        if (rb->linear_velocity) edit_vector(*rb->linear_velocity, choice >> 3, v);
        else rb->linear_velocity = trovine::Vector3f{special_float(v, 0), 0, 0};
        break;
      case 2:
        if (rb->angular_velocity) edit_vector(*rb->angular_velocity, choice >> 3, v);
        else rb->linear_velocity.reset();
        break;
      case 3: {
        float* q[] = {&rb->rotation.x, &rb->rotation.y, &rb->rotation.z, &rb->rotation.w};
        edit_float(*q[(choice >> 3) % 4], v);
        break;
      }
      default: rb->sleeping = !rb->sleeping; break;
    }
  } else if (auto* f = std::get_if<trovine::attr::Float>(&variant)) {
    edit_float(f->value, v);
  } else if (auto* i = std::get_if<trovine::attr::Int>(&variant)) {
    i->value = special_int(v);
  } else if (auto* b = std::get_if<trovine::attr::Byte>(&variant)) {
    b->value = static_cast<std::uint8_t>(v);
  } else if (auto* l = std::get_if<trovine::attr::Location>(&variant)) {
    edit_vector(l->value, choice, v);
  } else if (auto* a = std::get_if<trovine::ActiveActor>(&variant)) {
    a->active = (choice & 1) != 0;
    a->actor.value = special_int(v);
  } else if (auto* flag = std::get_if<trovine::attr::Boolean>(&variant)) {
    flag->value = !flag->value;
  }
}

template <class List>
void drop_or_duplicate(List& list, std::size_t at, bool duplicate) {
  if (list.empty()) return;
  at %= list.size();
  if (duplicate) {
    auto copy = list[at];
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), std::move(copy));
  } else {
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(at));
  }
}

void apply_edit(trovine::FrameList& list, const std::uint8_t* e, std::size_t max_frames) {
  auto& frames = list.frames;
  if (frames.empty()) return;
  const std::uint8_t op = e[0];
  const std::size_t at = (static_cast<std::size_t>(e[1]) | static_cast<std::size_t>(e[2]) << 8) % frames.size();
  const std::size_t item = static_cast<std::size_t>(e[3]) | static_cast<std::size_t>(e[4]) << 8;
  const std::uint8_t choice = e[5];
  const auto v = static_cast<std::uint16_t>(e[6] | e[7] << 8);
  ReplayFrame& frame = frames[at];
  switch (op % 10) {
    case 0: edit_float(frame.time, v); break;
    case 1: edit_float(frame.delta, v); break;
    case 2:
    case 3:
      if (!frame.updated_actors.empty()) {
        trovine::CompactAttribute& attribute = frame.updated_actors[item % frame.updated_actors.size()].attribute;
        trovine::AttributeValue value = attribute.value();
        edit_value(value, choice, v);
        attribute = std::move(value);
      }
      break;
    case 4:
      if (!frame.updated_actors.empty()) {
        frame.updated_actors[item % frame.updated_actors.size()].actor_id.value =
            (choice & 1) ? special_int(v) : static_cast<std::int32_t>(v % 64);
      }
      break;
    case 5: drop_or_duplicate(frame.updated_actors, item, choice & 1); break;
    case 6: drop_or_duplicate(frame.new_actors, item, choice & 1); break;
    case 7:
      if ((choice & 1) && !frame.deleted_actors.empty()) {
        frame.deleted_actors.erase(frame.deleted_actors.begin() + static_cast<std::ptrdiff_t>(item % frame.deleted_actors.size()));
      } else {
        frame.deleted_actors.push_back(trovine::ActorId{static_cast<std::int32_t>(v % 64)});
      }
      break;
    case 8: {
      // A frame moved, or another frame's copy put in its place.
      const std::size_t other = item % frames.size();
      if (choice & 1) std::swap(frames[at], frames[other]);
      else frames[at] = frames[other];
      break;
    }
    default:
      // Whole frames dropped or repeated; kept within a few times the length.
      if ((choice & 1) && frames.size() < max_frames) {
        auto copy = frames[at];
        frames.insert(frames.begin() + static_cast<std::ptrdiff_t>(at), std::move(copy));
      } else {
        frames.erase(frames.begin() + static_cast<std::ptrdiff_t>(at));
      }
      break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto& all = bases();
  if (all.stretches.empty() || size < kPrefixBytes) return 0;
  const Stretch& base = all.stretches[(data[0] | static_cast<std::size_t>(data[1]) << 8) % all.stretches.size()];
  trovine::ParsedReplay& replay = all.replays[base.replay];
  // The input's own copy, swapped in for the run and out again before it is
  // freed.
  trovine::FrameList edited{base.frames};
  const std::size_t max_frames = 4 * base.frames.size();
  const auto& defaults = lumen_tally::default_stats_modules();
  lumen_tally::CollectOptions options;
  for (std::size_t i = 0; i < 1 + data[3] % kMaxModules; ++i) options.modules.push_back(defaults[(data[2] + i) % defaults.size()]);
  // At most 256 edits an input.
  const std::size_t edits = std::min<std::size_t>((size - kPrefixBytes) / 8, 256);
  for (std::size_t i = 0; i < edits; ++i) apply_edit(edited, data + kPrefixBytes + 8 * i, max_frames);

  const char* verbose = ::verbose();
  std::swap(replay.network_frames->frames, edited.frames);
  auto record = lumen_tally::collect_stats(replay, options);
  std::swap(replay.network_frames->frames, edited.frames);
  if (!record) {
    if (record.error().empty()) std::abort();
    if (verbose) std::fprintf(stderr, "answer: error: %.160s\n", record.error().c_str());
    return 0;
  }
  auto payload = corvane::collected_stats_to_payload(record->stats, record->duration_seconds, no_module_required);
  if (!payload) {
    if (payload.error().empty()) std::abort();
    if (verbose) std::fprintf(stderr, "answer: error: %.160s\n", payload.error().c_str());
    return 0;
  }
  const std::string text = corvane::serialize_metrics_payload(*payload);
  if (text.empty()) std::abort();
  if (verbose) std::fprintf(stderr, "answer: metrics%s%s\n", verbose[0] == '2' ? " " : "", verbose[0] == '2' ? text.c_str() : "");
  return 0;
}
