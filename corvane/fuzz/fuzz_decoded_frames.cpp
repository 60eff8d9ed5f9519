// libFuzzer target: the analysis half of the metrics road on decoded frames
// that no well-formed stream would carry. A real replay's first frames (the
// first input byte picks one of the replay folder's small replays) are read as edits
// (the rest of the input) and the edited replay goes through the collection
// run for a few modules the input names, the payload conversion and its JSON
// text: metrics or one error text, never a crash or a sanitizer report.
//
// The replays are parsed once, at the first input, with their first
// kMaxWindows * kWindowFrames frames decoded (first_frames.hpp); an input
// starts from a copy of its replay's frames, so it costs the analysis of its
// frames only, not a parse.
//
// The second byte picks how many of the first frames are kept (one to four
// times kWindowFrames). The third and fourth pick the modules: one to
// kMaxModules of the default list, from the third byte's module on in list
// order (wrapping). The graph evaluates every node whatever the modules; the
// modules named are those whose outputs are written, read into the payload
// strictly and serialised, so across inputs every module's output is read
// and an input pays for its few. An edit is 8 bytes: the operation, a frame
// (16 bits, modulo the count), an item of the frame (16 bits, modulo its
// list), a choice and a 16-bit value. The edits set frame times and deltas to
// special numbers (NaN, infinities, negatives, huge, repeated), change rigid
// bodies, locations, ints, floats and bytes to extremes, point updates at
// other actors, and drop, duplicate or swap frames and list entries.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>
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

constexpr std::size_t kWindowFrames = 120;
constexpr std::size_t kMaxWindows = 4;
constexpr std::size_t kMaxModules = 4;
// The bytes before the edits: replay, window, first module, module count.
constexpr std::size_t kPrefixBytes = 4;

// A replay to edit: its parse with its first frames, and the frames an input
// starts from (the parse's own frames are the ones edited and analysed).
struct BaseReplay {
  trovine::ParsedReplay replay;
  std::vector<ReplayFrame> frames;
};

std::vector<BaseReplay>& base_replays() {
  static std::vector<BaseReplay> replays = [] {
    std::vector<BaseReplay> out;
    for (const auto& path : corvane::fuzz::replay_files()) {
      auto bytes = trovine::read_file_bytes(path.string());
      if (!bytes) continue;
      // Only replays whose frames decode are of use here; one with fewer
      // frames than four windows gives two windows, or one.
      std::optional<trovine::ParsedReplay> parsed;
      for (std::size_t frames = kMaxWindows * kWindowFrames; !parsed && frames >= kWindowFrames; frames /= 2) {
        parsed = corvane::fuzz::first_frames_parsed(*bytes, static_cast<std::uint32_t>(frames));
      }
      if (!parsed) continue;
      const auto& frames = parsed->network_frames->frames;
      std::vector<ReplayFrame> first(frames.begin(), frames.end());
      out.push_back(BaseReplay{std::move(*parsed), std::move(first)});
    }
    return out;
  }();
  return replays;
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

void apply_edit(trovine::FrameList& list, const std::uint8_t* e) {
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
      if (!frame.updated_actors.empty()) edit_value(frame.updated_actors[item % frame.updated_actors.size()].attribute, choice, v);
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
      if ((choice & 1) && frames.size() < 6 * kWindowFrames) {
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
  auto& replays = base_replays();
  if (replays.empty() || size < kPrefixBytes) return 0;
  BaseReplay& base = replays[data[0] % replays.size()];
  auto& frames = base.replay.network_frames->frames;
  // The window starts at the first frame: the actors of later frames are spawned in earlier ones.
  const std::size_t window = std::min(base.frames.size(), kWindowFrames * (1 + data[1] % kMaxWindows));
  frames.assign(base.frames.begin(), base.frames.begin() + static_cast<std::ptrdiff_t>(window));
  const auto& defaults = lumen_tally::default_stats_modules();
  lumen_tally::CollectOptions options;
  for (std::size_t i = 0; i < 1 + data[3] % kMaxModules; ++i) options.modules.push_back(defaults[(data[2] + i) % defaults.size()]);
  // At most 256 edits an input.
  const std::size_t edits = std::min<std::size_t>((size - kPrefixBytes) / 8, 256);
  for (std::size_t i = 0; i < edits; ++i) apply_edit(*base.replay.network_frames, data + kPrefixBytes + 8 * i);

  // CORVANE_FUZZ_VERBOSE set: each input's answer on standard error, to see
  // what share of a corpus reaches metrics.
  static const bool verbose = std::getenv("CORVANE_FUZZ_VERBOSE") != nullptr;
  auto record = lumen_tally::collect_stats(base.replay, options);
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
  if (corvane::serialize_metrics_payload(*payload).empty()) std::abort();
  if (verbose) std::fprintf(stderr, "answer: metrics\n");
  return 0;
}
