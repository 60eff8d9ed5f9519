// The shared corpus of real replays: every file's framing, header and body
// parse with both CRCs verified, and the header agrees with the counts table.

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "trovine/replay.hpp"

namespace trovine {
namespace {

namespace fs = std::filesystem;

std::vector<fs::path> corpus() {
  std::vector<fs::path> files;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(CORVANE_REPLAY_DIR, ec)) {
    if (e.path().extension() == ".replay") files.push_back(e.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// File name -> frame count of expected-counts.tsv.
std::map<std::string, long> expected_frames() {
  std::map<std::string, long> out;
  std::ifstream in(fs::path(CORVANE_REPLAY_DIR) / "expected-counts.tsv");
  std::string line;
  std::getline(in, line);  // column names
  while (std::getline(in, line)) {
    std::istringstream row(line);
    std::string name;
    long frames = 0;
    if (row >> name >> frames) out[name] = frames;
  }
  return out;
}

bool is_hex(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isxdigit(c) != 0; });
}

TEST(RealReplays, EveryFileParsesWithBothCrcsVerified) {
  const auto files = corpus();
  if (files.empty()) GTEST_SKIP() << "no replay corpus at " << CORVANE_REPLAY_DIR;
  const auto frames = expected_frames();
  for (const auto& path : files) {
    SCOPED_TRACE(path.filename().string());
    auto bytes = read_file_bytes(path.string());
    ASSERT_TRUE(bytes) << bytes.error();
    auto r = parse_replay_bytes({*bytes, CrcPolicy::VerifyAlways, FramePolicy::DecodeSkip});
    ASSERT_TRUE(r) << r.error().to_string();
    const ParsedReplay& p = *r;
    EXPECT_FALSE(p.network_frames);
    EXPECT_FALSE(p.game_type.empty());

    const auto id = property_text(p.properties, "Id");
    ASSERT_TRUE(id);
    EXPECT_EQ(id->size(), 32u) << *id;
    EXPECT_TRUE(is_hex(*id)) << *id;

    if (const auto n = property_int(p.properties, "NumFrames")) {
      const auto it = frames.find(path.filename().string());
      ASSERT_NE(it, frames.end());
      EXPECT_EQ(*n, it->second);
      // A replay with frames has the object table the frames refer to.
      if (*n > 0) {
        EXPECT_FALSE(p.objects.empty());
      }
    }
    if (const auto* stats = property_array(p.properties, "PlayerStats")) {
      EXPECT_FALSE(stats->empty());
      for (const auto& entry : *stats) EXPECT_NE(find_property(entry, "Name"), nullptr);
    }
    // The class index names classes the object table lists.
    for (const auto& c : p.class_indices) {
      ASSERT_GE(c.index, 0);
      ASSERT_LT(static_cast<std::size_t>(c.index), p.objects.size());
      EXPECT_EQ(p.objects[static_cast<std::size_t>(c.index)], c.class_name);
    }
  }
}

TEST(RealReplays, ZeroVersionReplay) {
  const fs::path path = fs::path(CORVANE_REPLAY_DIR) / "7588.replay";
  if (!fs::exists(path)) GTEST_SKIP() << "no " << path;
  auto r = read_replay_header(path.string());
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->major_version, 0);
  EXPECT_EQ(r->minor_version, 0);
  EXPECT_FALSE(r->net_version);
  // Byte properties of this form carry their single text as the kind.
  bool saw_byte = false;
  std::function<void(const PropertyList&)> walk = [&](const PropertyList& list) {
    for (const auto& p : list) {
      if (const auto* b = std::get_if<prop::Byte>(&p.value.variant())) {
        saw_byte = true;
        EXPECT_FALSE(b->value);
      } else if (const auto* a = std::get_if<prop::Array>(&p.value.variant())) {
        for (const auto& l : a->lists) walk(l);
      }
    }
  };
  walk(r->properties);
  EXPECT_TRUE(saw_byte);
}

}  // namespace
}  // namespace trovine
