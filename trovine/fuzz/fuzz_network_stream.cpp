// libFuzzer target: decodes the fuzzer's bytes as the network data of a real
// replay (objects, net cache and header of the smallest replay with a net
// version in the replay folder), or of a small synthetic setup when no replay
// is found. Every failure's full text, failure report included, is built too.
//
// The first input byte picks the mode: even, the rest of the input is the
// network data itself; odd, the real replay's network data is cut and patched
// with the rest of the input, which reaches deep into well-formed streams.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "trovine/body_sections.hpp"
#include "trovine/byte_cursor.hpp"
#include "network/stream.hpp"
#include "trovine/replay.hpp"

namespace {

using namespace trovine;

struct Fixture {
  std::vector<std::uint8_t> file;  // the replay's bytes (the real network data views them)
  std::int32_t major = 868, minor = 22;
  std::optional<std::int32_t> net = 7;
  PropertyList properties;
  std::size_t num_frames_index = 0;  // the NumFrames property, rewritten per input
  std::int32_t real_num_frames = 0;
  BodySections body;
  std::span<const std::uint8_t> real_data;
};

std::string replay_dir() {
  if (const char* env = std::getenv("CORVANE_REPLAY_DIR")) return env;
#ifdef CORVANE_REPLAY_DIR
  return CORVANE_REPLAY_DIR;
#else
  return "../shared/replays";
#endif
}

bool load_real(Fixture& f) {
  namespace fs = std::filesystem;
  std::error_code ec;
  std::vector<std::pair<std::uintmax_t, fs::path>> files;
  for (const auto& entry : fs::directory_iterator(replay_dir(), ec)) {
    if (entry.path().extension() == ".replay") files.emplace_back(entry.file_size(ec), entry.path());
  }
  std::sort(files.begin(), files.end());
  for (const auto& [size, path] : files) {
    auto bytes = read_file_bytes(path.string());
    if (!bytes) continue;
    f.file = std::move(bytes).value();
    auto parsed = parse_replay_bytes(ParseOptions{f.file, CrcPolicy::VerifyNever, FramePolicy::DecodeSkip});
    if (!parsed || !parsed->net_version) continue;
    // The body follows the header section and the content section's size and CRC.
    const std::size_t body_start = 16 + static_cast<std::size_t>(parsed->header_size);
    if (parsed->header_size < 0 || body_start > f.file.size()) continue;
    ByteCursor cursor(std::span<const std::uint8_t>(f.file).subspan(body_start));
    auto body = read_body_sections(cursor);
    if (!body) continue;
    f.major = parsed->major_version;
    f.minor = parsed->minor_version;
    f.net = parsed->net_version;
    f.properties = std::move(parsed->properties);
    f.body = std::move(body).value();
    f.real_data = f.body.network_data;
    return true;
  }
  return false;
}

// A handful of classes and properties of many kinds on a ball and a player.
void load_synthetic(Fixture& f) {
  f.body.objects = {
      "TAGame.RBActor_TA",  "TAGame.Ball_TA", "Archetypes.Ball.Ball_Default", "TAGame.PRI_TA",
      "TAGame.Default__PRI_TA", "Engine.Actor", "Engine.PlayerReplicationInfo", "ProjectX.PRI_X",
      "TAGame.RBActor_TA:ReplicatedRBState", "TAGame.Ball_TA:HitTeamNum", "Engine.Actor:bHidden",
      "Engine.PlayerReplicationInfo:PlayerName", "Engine.PlayerReplicationInfo:UniqueId",
      "TAGame.PRI_TA:ClientLoadoutsOnline", "TAGame.PRI_TA:CameraSettings", "TAGame.PRI_TA:ClientLoadouts",
      "Engine.Pawn:PlayerReplicationInfo", "TAGame.PRI_TA:Unknown", "ProjectX.GRI_X:Reservations",
      "TAGame.GameEvent_SoccarPrivate_TA:MatchSettings", "TAGame.PRI_TA:PartyLeader",
      "TAGame.ProductAttribute_Painted_TA", "TAGame.ProductAttribute_TitleID_TA"};
  auto entry = [](int object, std::vector<std::pair<int, int>> props) {
    NetCacheEntry e;
    e.object_ind = object;
    for (auto [stream, property] : props) e.properties.push_back(NetCacheProperty{property, stream});
    return e;
  };
  f.body.net_cache = {entry(5, {{0, 10}}), entry(0, {{1, 8}, {2, 16}}), entry(1, {{3, 9}, {40, 17}}),
                      entry(6, {{1, 11}, {2, 12}, {3, 18}, {4, 19}}),
                      entry(3, {{5, 13}, {6, 14}, {7, 15}, {8, 20}})};
  f.properties = {Property{"NumFrames", prop::Int{0}}};
}

Fixture& fixture() {
  static Fixture* f = [] {
    auto* fx = new Fixture;
    if (!load_real(*fx)) load_synthetic(*fx);
    auto it = std::find_if(fx->properties.begin(), fx->properties.end(),
                           [](const Property& p) { return p.key == "NumFrames"; });
    if (it == fx->properties.end()) {
      fx->properties.insert(fx->properties.begin(), Property{"NumFrames", prop::Int{0}});
      it = fx->properties.begin();
    } else {
      // The first NumFrames is the one read.
      if (const auto* n = std::get_if<prop::Int>(&it->value.variant())) fx->real_num_frames = std::max(0, n->value);
      it->value = prop::Int{0};
    }
    fx->num_frames_index = static_cast<std::size_t>(it - fx->properties.begin());
    return fx;
  }();
  return *f;
}

std::uint32_t read_u32(const std::uint8_t* p) {
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Fixture& f = fixture();
  std::vector<std::uint8_t> stream;
  const std::uint8_t mode = size ? data[0] : 0;
  if (size >= 9 && (mode & 1) && !f.real_data.empty()) {
    // Cut the real data at one offset and overwrite it from another with the rest of the input.
    const std::size_t cut = read_u32(data + 1) % (f.real_data.size() + 1);
    stream.assign(f.real_data.begin(), f.real_data.begin() + static_cast<std::ptrdiff_t>(cut));
    const std::size_t patch_len = size - 9;
    if (!stream.empty() && patch_len) {
      const std::size_t at = read_u32(data + 5) % stream.size();
      std::memcpy(stream.data() + at, data + 9, std::min(patch_len, stream.size() - at));
    }
  } else if (size > 0) {
    stream.assign(data + 1, data + size);
  }
  // The replay's own frame count, or the largest the stage accepts.
  std::size_t limit = stream.size();
  if (mode & 2) limit = std::min<std::size_t>(limit, static_cast<std::size_t>(f.real_num_frames));
  f.properties[f.num_frames_index].value = prop::Int{static_cast<std::int32_t>(limit)};

  f.body.network_data = stream;
  const NetworkStreamInput input{f.major, f.minor, f.net, &f.properties, &f.body};
  auto result = decode_network_stream(input);
  if (!result) {
    const std::string text = result.error().to_string();
    if (text.empty()) std::abort();
  }
  return 0;
}
