// The embedded asset table as the build makes it, and the provider's lookup
// and decoding over real and hand-built tables.
#include <gtest/gtest.h>
#include <sodium.h>

#include <algorithm>
#include <cstdint>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/shell/asset_provider.hpp"

namespace corvane::shell {
namespace {

std::string asset_test_text(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

// Builds a Content-Security-Policy source the way a browser writes it: padded standard base64 of
// the SHA-256 over the exact bytes. Any change to the bytes, even white space, gives another
// source.
std::string asset_test_sha256_source(std::string_view bytes) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  // The length macro counts the closing zero, so the buffer can be read as a C string when the
  // source is put together.
  char b64[sodium_base64_ENCODED_LEN(crypto_hash_sha256_BYTES, sodium_base64_VARIANT_ORIGINAL)];
  sodium_bin2base64(b64, sizeof b64, digest, sizeof digest, sodium_base64_VARIANT_ORIGINAL);
  return "'sha256-" + std::string(b64) + "'";
}

// The pattern has to cover the whole key, not just a part of it, so a longer name with the same
// beginning doesn't count.
bool asset_test_matches(std::string_view key, const char* pattern) {
  return std::regex_match(key.begin(), key.end(), std::regex(pattern));
}

// Finds the one key that fits the pattern. Its expectations don't stop the test: with two matches
// the later key is returned, with none an empty string, so callers that go on must allow for an
// empty key.
std::string asset_test_key(const AssetProvider& provider, const char* pattern) {
  std::string found;
  for (const auto& e : provider.entries()) {
    if (asset_test_matches(e.key, pattern)) {
      EXPECT_TRUE(found.empty()) << "two entries match " << pattern;
      found = e.key;
    }
  }
  EXPECT_FALSE(found.empty()) << "no entry matches " << pattern;
  return found;
}

// Style sheets, fonts and the page fall outside this test; the entry bundle falls inside it, which
// the size sum in the first test has to allow for.
bool asset_test_is_script(std::string_view key) { return key.starts_with("/assets/") && key.ends_with(".js"); }

// Every script of the table in key order: the entry bundle and the chunks it
// and its pages load later.
std::vector<std::string> asset_test_scripts(const AssetProvider& provider) {
  std::vector<std::string> keys;
  for (const auto& e : provider.entries()) {
    if (asset_test_is_script(e.key)) keys.emplace_back(e.key);
  }
  // Other tests depend on this order: the global hashes are compared with it index by index, and
  // the import test runs a binary search over it.
  std::sort(keys.begin(), keys.end());
  return keys;
}

TEST(EmbeddedAssetTable, HoldsThePageTheBundleItsChunksTheStyleSheetThePictureAndTheSevenFontSubsets) {
  const AssetProvider provider(embedded_asset_table());
  struct Kind {
    const char* pattern;
    std::string_view signature;
  };
  // An empty signature fits any body, so for the bundle and the style sheet only the lookup and
  // the decoding are checked. The font patterns spell out "-wght" right after the subset, which
  // keeps "cyrillic" from also matching "cyrillic-ext".
  const Kind kinds[] = {
      {"/index\\.html", "<!doctype html>"},
      {"/assets/index-[A-Za-z0-9_-]+\\.js", ""},
      {"/assets/index-[A-Za-z0-9_-]+\\.css", ""},
      {"/assets/blur-dark-[A-Za-z0-9_-]+\\.png", "\x89PNG\r\n\x1a\n"},
      {"/assets/inter-cyrillic-ext-wght-normal-[A-Za-z0-9_-]+\\.woff2", "wOF2"},
      {"/assets/inter-cyrillic-wght-normal-[A-Za-z0-9_-]+\\.woff2", "wOF2"},
      {"/assets/inter-greek-ext-wght-normal-[A-Za-z0-9_-]+\\.woff2", "wOF2"},
      {"/assets/inter-greek-wght-normal-[A-Za-z0-9_-]+\\.woff2", "wOF2"},
      {"/assets/inter-latin-ext-wght-normal-[A-Za-z0-9_-]+\\.woff2", "wOF2"},
      {"/assets/inter-latin-wght-normal-[A-Za-z0-9_-]+\\.woff2", "wOF2"},
      {"/assets/inter-vietnamese-wght-normal-[A-Za-z0-9_-]+\\.woff2", "wOF2"},
  };
  // Beside the kinds above only the script chunks, each a module.
  const auto scripts = asset_test_scripts(provider);
  // The entry bundle is counted twice, once among the kinds and once among the scripts, hence the
  // minus one. With 5 scripts the 11 kinds give 11 + 5 - 1 = 15 entries. A file of a new kind
  // needs a row above.
  ASSERT_EQ(provider.entries().size(), std::size(kinds) + scripts.size() - 1);
  for (const auto& key : scripts) {
    EXPECT_TRUE(asset_test_matches(key, "/assets/[A-Za-z0-9_-]+\\.js")) << key;
  }
  for (const auto& kind : kinds) {
    const std::string key = asset_test_key(provider, kind.pattern);
    // The failed search is already recorded as a failure, so the loop goes on to report on the
    // remaining kinds.
    if (key.empty()) continue;
    const auto bytes = provider.get(key);
    ASSERT_TRUE(bytes) << key;
    EXPECT_TRUE(asset_test_text(*bytes).starts_with(kind.signature)) << key;
  }
}

TEST(EmbeddedAssetTable, PageAndStyleSheetReferToTheEmbeddedNames) {
  const AssetProvider provider(embedded_asset_table());
  const auto page = provider.get("/index.html");
  ASSERT_TRUE(page);
  const std::string html = asset_test_text(*page);
  const std::string bundle = asset_test_key(provider, "/assets/index-[^/]+\\.js");
  const std::string sheet = asset_test_key(provider, "/assets/index-[^/]+\\.css");
  // The whole tag is compared as text, so a change in attribute order or quoting in the built page
  // fails here even if a browser would read it the same way.
  EXPECT_NE(html.find("<script type=\"module\" crossorigin src=\"" + bundle + "\"></script>"), std::string::npos);
  EXPECT_NE(html.find("<link rel=\"stylesheet\" crossorigin href=\"" + sheet + "\">"), std::string::npos);
  EXPECT_NE(html.find("<div id=\"root\"></div>"), std::string::npos);

  const auto css = provider.get(sheet);
  ASSERT_TRUE(css);
  const std::string sheet_text = asset_test_text(*css);
  for (const auto& e : provider.entries()) {
    if (e.key.ends_with(".woff2")) {
      // The style sheet must name each font by its full key, without quotes: a font stored under
      // one name and referred to by another would not be found.
      EXPECT_NE(sheet_text.find("url(" + std::string(e.key) + ")"), std::string::npos) << e.key;
    }
  }
}

TEST(EmbeddedAssetTable, PageHashesAreTheBundleThenThePagesInlineScript) {
  // The call gives 0 at first and 1 when the library is already set up, which happens if another
  // test came first; only a negative result is a failure.
  ASSERT_GE(sodium_init(), 0);
  const AssetProvider provider(embedded_asset_table());
  const auto page = provider.get("/index.html");
  ASSERT_TRUE(page);
  const std::string html = asset_test_text(*page);
  // The pre-paint script comes first in the head, tag without attributes.
  const auto open = html.find("<head>\n    <script>");
  ASSERT_NE(open, std::string::npos);
  // The hashed text starts directly after the opening tag and ends directly before the closing
  // one, line breaks and indentation included, because a browser hashes the script element's text
  // untrimmed.
  const auto body = open + std::string_view("<head>\n    <script>").size();
  const auto close = html.find("</script>", body);
  ASSERT_NE(close, std::string::npos);
  const std::string inline_hash = asset_test_sha256_source(std::string_view(html).substr(body, close - body));

  // The global hashes: one per script, in key order.
  std::vector<std::string> script_hashes;
  for (const auto& key : asset_test_scripts(provider)) {
    const auto script = provider.get(key);
    ASSERT_TRUE(script) << key;
    script_hashes.push_back(asset_test_sha256_source(asset_test_text(*script)));
  }

  const auto hashes = provider.page_hashes("/index.html");
  // One more than the scripts, for the inline script. This has to stop the test on a mismatch,
  // since the loop below indexes both lists by the same number.
  ASSERT_EQ(hashes.size(), script_hashes.size() + 1);
  for (std::size_t i = 0; i < script_hashes.size(); ++i) EXPECT_EQ(hashes[i].source, script_hashes[i]) << i;
  EXPECT_EQ(hashes.back().source, inline_hash);
  for (const auto& h : hashes) {
    // 8 characters for the opening quote and "sha256-", 44 for the base64 of 32 bytes, 1 for the
    // closing quote: 53.
    EXPECT_EQ(h.source.size(), 53u);
    EXPECT_FALSE(h.style);
  }
  // Another page key: the global hashes alone.
  const auto other = provider.page_hashes("/other.html");
  ASSERT_EQ(other.size(), script_hashes.size());
  EXPECT_EQ(other.front().source, script_hashes.front());
}

// A chunk that a script imports, now or later, is fetched from the page's own
// origin by its name beside the importer ("./name.js"), and preloaded with
// its page by its path below the origin ("assets/name.js"): it must be in the
// table, or the page that needs it never loads.
TEST(EmbeddedAssetTable, HoldsEveryChunkTheScriptsImport) {
  const AssetProvider provider(embedded_asset_table());
  const auto scripts = asset_test_scripts(provider);
  // Only the file name is captured, so "./page-1.js" and "assets/page-1.js" both become
  // "/assets/page-1.js" below. Back quotes count as well as the two usual kinds.
  const std::regex imported(R"re(["'`](?:\./|assets/)([A-Za-z0-9_-]+\.js)["'`])re");
  std::size_t imports = 0;
  for (const auto& key : scripts) {
    const auto script = provider.get(key);
    ASSERT_TRUE(script) << key;
    // The iterator and its matches point into this string, so it needs a name and must outlive the
    // loop.
    const std::string text = asset_test_text(*script);
    for (std::sregex_iterator it(text.begin(), text.end(), imported), end; it != end; ++it) {
      ++imports;
      const std::string chunk = "/assets/" + (*it)[1].str();
      EXPECT_TRUE(std::binary_search(scripts.begin(), scripts.end(), chunk)) << key << " imports " << chunk;
    }
  }
  // The entry bundle loads its pages' chunks, so there is something to check.
  EXPECT_GT(scripts.size(), 1u);
  // Each script but the entry bundle should be named somewhere. Repeated names count again, so the
  // total may be higher than that.
  EXPECT_GE(imports, scripts.size() - 1);
}

TEST(EmbeddedAssetTable, LooksUpKeysExactly) {
  const AssetProvider provider(embedded_asset_table());
  // These are near misses: no leading slash, wrong case, a trailing space or slash, a doubled
  // slash. The provider neither tidies a key nor falls back to the page; that is left to the
  // serving code.
  for (const char* key : {"", "/", "index.html", "/index.htm", "/index.html ", "/INDEX.HTML", "/index.html/",
                          "/assets/", "/replays", "//index.html"}) {
    EXPECT_FALSE(provider.get(key)) << '"' << key << '"';
  }
  // Every entry is found through the slot table by its own key.
  for (const auto& e : provider.entries()) EXPECT_TRUE(provider.get(e.key)) << e.key;
}

// A hand-built table over one real stored body, damaged in different ways.
TEST(AssetProvider, DamagedStreamsGiveNoneNeverPartOfTheFile) {
  const AssetProvider real(embedded_asset_table());
  const std::string bundle_key = asset_test_key(real, "/assets/index-[^/]+\\.js");
  const AssetEntry* bundle = nullptr;
  for (const auto& e : real.entries()) {
    if (e.key == bundle_key) bundle = &e;
  }
  ASSERT_NE(bundle, nullptr);
  const std::vector<std::uint8_t> stored(bundle->body.begin(), bundle->body.end());
  // Keeps the cuts below inside the body: the longest fixed one is 2 * 4096 + 17 = 8209 bytes, and
  // the limit is 12288.
  ASSERT_GT(stored.size(), 3 * 4096u);
  const auto decoded = real.get(bundle_key);
  ASSERT_TRUE(decoded);

  struct Damage {
    const char* what;
    std::vector<std::uint8_t> body;
    bool with_check;  // the table records the decoded size and hash
  };
  auto cut = [&](std::size_t n) { return std::vector<std::uint8_t>(stored.begin(), stored.begin() + n); };
  auto flipped = [&](std::size_t at) {
    auto b = stored;
    // Changes exactly one bit of the byte, whatever its value.
    b[at] ^= 0x10;
    return b;
  };
  auto trailing = stored;
  trailing.push_back(0);
  // The cut and extended streams come without a recorded size and hash, so the decoder has to
  // notice by itself that the stream doesn't end where the body does. A flipped bit may still
  // leave a stream that decodes to its end, so those rows bring the recorded values.
  const std::vector<Damage> damages = {
      {"empty", {}, false},
      {"the first byte only", cut(1), false},
      {"cut at a decoding step", cut(4096), false},
      {"cut after two steps and a bit", cut(2 * 4096 + 17), false},
      {"one byte short", cut(stored.size() - 1), false},
      {"a stray byte after the stream", trailing, false},
      {"one bit flipped in the middle", flipped(stored.size() / 2), true},
      {"one bit flipped near the end", flipped(stored.size() - 8), true},
  };
  for (const auto& d : damages) {
    const AssetEntry entry{"/x.js", d.body, d.with_check ? bundle->decoded_size : 0,
                           d.with_check ? bundle->decoded_hash : 0};
    // The table only views the entry, so the entry must live as long as the provider is used.
    const AssetTable table{std::span<const AssetEntry>(&entry, 1), {}, {}};
    EXPECT_FALSE(AssetProvider(table).get("/x.js")) << d.what;
  }
  // The same body undamaged, in a table without the check or the slot table.
  const AssetEntry whole{"/x.js", stored};
  const AssetTable table{std::span<const AssetEntry>(&whole, 1), {}, {}};
  const auto again = AssetProvider(table).get("/x.js");
  ASSERT_TRUE(again);
  // Shows that the refusals above come from the damage and not from the way the table was built by
  // hand.
  EXPECT_EQ(*again, *decoded);
}

TEST(AssetProvider, HandBuiltTableIsSearchedByKeyAndHashesGoGlobalFirst) {
  const AssetProvider real(embedded_asset_table());
  const auto& page = *std::find_if(real.entries().begin(), real.entries().end(),
                                   [](const AssetEntry& e) { return e.key == "/index.html"; });
  // Both keys share one stored body, as only the keys matter here.
  const AssetEntry entries[] = {{"/a.html", page.body}, {"/b.html", page.body}};
  const ScriptHash global[] = {{"'sha256-global'"}};
  const ScriptHash for_a[] = {{"'sha256-a1'"}, {"'sha256-a2'"}};
  // Only the first page gets hashes of its own; the second one is there to show the global hash
  // alone.
  const PageHashes pages[] = {{"/a.html", for_a}};
  const AssetTable table{entries, global, pages};
  const AssetProvider provider(table);
  EXPECT_TRUE(provider.get("/b.html"));
  EXPECT_FALSE(provider.get("/c.html"));
  EXPECT_EQ(provider.entries().size(), 2u);

  std::vector<std::string_view> a;
  for (const auto& h : provider.page_hashes("/a.html")) a.push_back(h.source);
  EXPECT_EQ(a, (std::vector<std::string_view>{"'sha256-global'", "'sha256-a1'", "'sha256-a2'"}));
  ASSERT_EQ(provider.page_hashes("/b.html").size(), 1u);
  // An empty table is a valid one: it gives no hashes and no files.
  EXPECT_TRUE(AssetProvider(AssetTable{}).page_hashes("/a.html").empty());
  EXPECT_FALSE(AssetProvider(AssetTable{}).get("/a.html"));
}

}  // namespace
}  // namespace corvane::shell
