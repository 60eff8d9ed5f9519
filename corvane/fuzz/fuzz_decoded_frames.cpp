// libFuzzer target: the analysis half of the metrics road on decoded frames
// that no well-formed stream would carry. A small real replay (the first
// input byte picks one of the replay folder's small replays) is parsed, the
// rest of the input is read as edits of its frames, and the edited replay
// goes through the collection run, the payload conversion and its JSON text:
// metrics or one error text, never a crash or a sanitizer report.
//
// The second byte picks how many of the first frames are kept (one to four
// times kWindowFrames; a whole replay would cost a second an input under the
// sanitizers). An edit is 8 bytes: the operation, a frame (16 bits, modulo the count), an
// item of the frame (16 bits, modulo its list), a choice and a 16-bit value.
// The edits set frame times and deltas to special numbers (NaN, infinities,
// negatives, huge, repeated), change rigid bodies, locations, ints, floats
// and bytes to extremes, point updates at other actors, and drop, duplicate
// or swap frames and list entries.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "corvane/payload/metrics_payload.hpp"
#include "lumen_tally/collector/collect_stats.hpp"
#include "trovine/replay.hpp"

namespace {

namespace fs = std::filesystem;
using trovine::ReplayFrame;

constexpr std::uintmax_t kMaxSeedBytes = 80000;
constexpr std::size_t kWindowFrames = 120;

std::vector<std::vector<std::uint8_t>>& seeds() {
  static std::vector<std::vector<std::uint8_t>> files = [] {
    std::vector<std::vector<std::uint8_t>> out;
    std::vector<fs::path> paths;
    std::error_code ec;
    const char* env = std::getenv("CORVANE_REPLAY_DIR");
    for (const auto& e : fs::directory_iterator(env ? fs::path(env) : fs::path(CORVANE_REPLAY_DIR), ec)) {
      if (e.path().extension() == ".replay" && e.file_size(ec) <= kMaxSeedBytes) paths.push_back(e.path());
    }
    std::sort(paths.begin(), paths.end());
    for (const auto& p : paths) {
      auto bytes = trovine::read_file_bytes(p.string());
      if (!bytes) continue;
      // Only replays whose frames decode are of use here.
      auto parsed = trovine::parse_replay_bytes(
          trovine::ParseOptions::from_policy_word(*bytes, trovine::kFullParsePolicyWord));
      if (parsed && parsed->network_frames && !parsed->network_frames->frames.empty()) out.push_back(std::move(*bytes));
    }
    return out;
  }();
  return files;
}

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
  const auto& files = seeds();
  if (files.empty() || size == 0) return 0;
  auto parsed = trovine::parse_replay_bytes(
      trovine::ParseOptions::from_policy_word(files[data[0] % files.size()], trovine::kFullParsePolicyWord));
  if (!parsed || !parsed->network_frames) std::abort();  // it parsed when the seeds were chosen
  auto& frames = parsed->network_frames->frames;
  // The window starts at the first frame: the actors of later frames are spawned in earlier ones.
  const std::size_t window = kWindowFrames * (1 + (size > 1 ? data[1] % 4 : 0));
  frames.erase(frames.begin() + static_cast<std::ptrdiff_t>(std::min(frames.size(), window)), frames.end());
  // At most 256 edits an input.
  const std::size_t edits = size > 2 ? std::min<std::size_t>((size - 2) / 8, 256) : 0;
  for (std::size_t i = 0; i < edits; ++i) apply_edit(*parsed->network_frames, data + 2 + 8 * i);

  // CORVANE_FUZZ_VERBOSE set: each input's answer on standard error, to see
  // what share of a corpus reaches metrics.
  static const bool verbose = std::getenv("CORVANE_FUZZ_VERBOSE") != nullptr;
  auto record = lumen_tally::collect_stats(*parsed);
  if (!record) {
    if (record.error().empty()) std::abort();
    if (verbose) std::fprintf(stderr, "answer: error: %.160s\n", record.error().c_str());
    return 0;
  }
  auto payload = corvane::raw_metrics_to_payload(*record);
  if (!payload) {
    if (payload.error().empty()) std::abort();
    if (verbose) std::fprintf(stderr, "answer: error: %.160s\n", payload.error().c_str());
    return 0;
  }
  if (corvane::serialize_metrics_payload(*payload).empty()) std::abort();
  if (verbose) std::fprintf(stderr, "answer: metrics\n");
  return 0;
}
