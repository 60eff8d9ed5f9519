// Release versions in semantic-versioning order, and the update server's
// answer read for this platform.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "corvane/updater/manifest.hpp"
#include "corvane/updater/updater.hpp"
#include "corvane/updater/version.hpp"

namespace {

using namespace corvane::updater;

TEST(UpdaterVersion, ParsesReleaseAndPreReleaseFormsAndRefusesTheRest) {
  struct Case {
    const char* text;
    bool valid;
  };
  // The number 18446744073709551615 is the largest 64-bit unsigned value; one more must be
  // refused, not wrapped round to 0. A leading zero is refused in a core number (01.2.3) and in a
  // numeric pre-release part (-01), but build metadata may be all digits. Hyphens are ordinary
  // characters inside a pre-release part, so "x-y-z.--" is valid, while an empty part, as in
  // "a..b" or after a bare "-" or "+", is not.
  for (const Case& c : std::initializer_list<Case>{{"0.1.36", true},
                                                   {"v0.2.0", true},
                                                   {"1.0.0-rc.1+build.5", true},
                                                   {"1.0.0+20130313144700", true},
                                                   {"1.0.0-x-y-z.--", true},
                                                   {"18446744073709551615.0.0", true},
                                                   {"18446744073709551616.0.0", false},
                                                   {"", false},
                                                   {"1.2", false},
                                                   {"1.2.3.4", false},
                                                   {"01.2.3", false},
                                                   {"1.2.3-01", false},
                                                   {"1.2.3-", false},
                                                   {"1.2.3-a..b", false},
                                                   {"1.2.3+", false},
                                                   {"1.2.3 ", false},
                                                   {"1.2.x", false},
                                                   {"-1.2.3", false}}) {
    EXPECT_EQ(parse_version(c.text).has_value(), c.valid) << c.text;
  }
  // The text form drops the leading "v" but keeps the pre-release and build parts.
  EXPECT_EQ(parse_version("v1.0.0-rc.1+b")->text(), "1.0.0-rc.1+b");
}

TEST(UpdaterVersion, OrdersByPrecedence) {
  // Each one below the next.
  const char* chain[] = {"0.1.4",         "0.1.36",     "0.2.0",       "1.0.0-alpha", "1.0.0-alpha.1",
                         "1.0.0-alpha.beta", "1.0.0-beta", "1.0.0-beta.2", "1.0.0-beta.11", "1.0.0-rc.1",
                         "1.0.0",         "1.0.1",      "1.10.0",      "2.0.0"};
  // The 14 versions give 13 neighbouring pairs. Numbers compare by value, so 0.1.4 is below 0.1.36
  // and beta.2 below beta.11, although plain text order would put them the other way round. A
  // numeric part ranks below a word (alpha.1 before alpha.beta), a shorter list of parts below a
  // longer one that starts the same (alpha before alpha.1), and a pre-release below its release
  // (rc.1 before 1.0.0).
  for (std::size_t i = 0; i + 1 < std::size(chain); ++i) {
    auto a = parse_version(chain[i]);
    auto b = parse_version(chain[i + 1]);
    // Stops the test before a failed parse is dereferenced below.
    ASSERT_TRUE(a && b) << chain[i] << " " << chain[i + 1];
    EXPECT_TRUE(compare(*a, *b) < 0) << chain[i] << " < " << chain[i + 1];
    // The reversed comparison must change sign too, which a comparison that always answers "less"
    // would not do.
    EXPECT_TRUE(compare(*b, *a) > 0) << chain[i + 1] << " > " << chain[i];
  }
  // Build metadata and the leading "v" take no part in the order, so versions with different texts
  // can compare as equal.
  EXPECT_TRUE(compare(*parse_version("1.0.0+a"), *parse_version("v1.0.0+b")) == 0);
}

TEST(UpdaterManifest, ReadsTopLevelOrPlatformDownloads) {
  const auto top = parse_manifest(R"({"version":"0.2.0","notes":"Faster.\n<b>not markup</b>","pub_date":"2026-12-01T10:00:00Z",
                                      "url":"https://dl.example/corvane","signature":"c2ln"})",
                                  "linux-x86_64");
  ASSERT_TRUE(top) << top.error();
  EXPECT_EQ(top->version_text, "0.2.0");
  // Notes pass through as plain text: the JSON escape becomes a real line break and the tags stay
  // as they are.
  EXPECT_EQ(top->notes, "Faster.\n<b>not markup</b>");
  EXPECT_EQ(top->date, "2026-12-01T10:00:00Z");
  EXPECT_EQ(top->url, "https://dl.example/corvane");
  // The signature comes out exactly as sent; reading the manifest does not decode it.
  EXPECT_EQ(top->signature, "c2ln");

  const auto by_platform = parse_manifest(R"({"version":"v0.3.0","url":"http://ignored.example",
      "platforms":{"windows-x86_64":{"url":"https://dl.example/w","signature":"dw=="},
                   "linux-x86_64":{"url":"https://dl.example/l","signature":"bA=="}}})",
                                          "linux-x86_64");
  ASSERT_TRUE(by_platform) << by_platform.error();
  // With a `platforms` object the entry for the requested platform decides. The top-level address
  // is not even checked: it is plain http here, yet the manifest is accepted.
  EXPECT_EQ(by_platform->url, "https://dl.example/l");
  EXPECT_EQ(by_platform->signature, "bA==");
  // Missing notes and date are absent values, not errors.
  EXPECT_FALSE(by_platform->notes);
  EXPECT_FALSE(by_platform->date);
  // The raw JSON keeps the server's own spelling of the version, with its "v".
  EXPECT_EQ(nlohmann::json::parse(by_platform->raw_json)["version"], "v0.3.0");
}

TEST(UpdaterManifest, RefusesAnswersWithoutAVersionAnHttpsDownloadOrASignature) {
  struct Case {
    const char* json;
    const char* error;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"[]", "the update server's answer is not a JSON object"},
           {"not json", "the update server's answer is not a JSON object"},
           {R"({"url":"https://a.example/x","signature":"s"})", "the update server's answer has no version"},
           {R"({"version":"latest","url":"https://a.example/x","signature":"s"})",
            "the update server's version latest is not a semantic version"},
           {R"({"version":"0.2.0","url":"http://a.example/x","signature":"s"})",
            "the update's download address http://a.example/x is not https"},
           {R"({"version":"0.2.0","url":"file:///tmp/x","signature":"s"})",
            "the update's download address file:///tmp/x is not https"},
           {R"({"version":"0.2.0","url":"https:///x","signature":"s"})",
            "the update's download address https:///x is not https"},
           {R"({"version":"0.2.0","signature":"s"})", "the update offers no download address"},
           {R"({"version":"0.2.0","url":"https://a.example/x"})", "the update's download is not signed"},
           {R"({"version":"0.2.0","url":"https://a.example/x","signature":""})", "the update's download is not signed"},
           {R"({"version":"0.2.0","platforms":{"darwin-aarch64":{"url":"https://a.example/x","signature":"s"}}})",
            "the update offers no download for linux-x86_64"},
           {R"({"version":"0.2.0","platforms":[]})", "the update server's `platforms` is not an object"}}) {
    auto offer = parse_manifest(c.json, "linux-x86_64");
    ASSERT_FALSE(offer) << c.json;
    EXPECT_EQ(offer.error(), c.error);
  }
}

TEST(UpdaterManifest, LongNotesAreCutAtACharacterBoundary) {
  // The notes are 16383 one-byte letters and two 2-byte characters, 16387 bytes in all. A limit of
  // 16384 falls between the two bytes of the first such character, so the cut has to move back to
  // 16383 to leave valid UTF-8.
  std::string notes(16 * 1024 - 1, 'a');
  notes += "\xc3\xa9\xc3\xa9";  // a two-byte character across the limit
  const auto offer = parse_manifest(nlohmann::json{{"version", "0.2.0"}, {"notes", notes},
                                                   {"url", "https://a.example/x"}, {"signature", "s"}}
                                        .dump(),
                                    "linux-x86_64");
  ASSERT_TRUE(offer);
  EXPECT_EQ(offer->notes->size(), 16u * 1024 - 1);
}

TEST(UpdaterEndpoint, FillsTheQueryPlaceholders) {
  EXPECT_EQ(fill_endpoint("https://u.example/updater?v={{current_version}}&target={{target}}&arch={{arch}}", "0.1.36",
                          "linux", "x86_64"),
            "https://u.example/updater?v=0.1.36&target=linux&arch=x86_64");
  // A placeholder is filled wherever it occurs, in the path as well as the query. Values are
  // percent-encoded: a raw "&" in the version would start a new parameter and a raw "+" could be
  // read as a space, so they become %26 and %2B, and the space in "a b" becomes %20.
  EXPECT_EQ(fill_endpoint("https://u.example/{{arch}}/{{arch}}?v={{current_version}}", "1.0.0-rc.1+b&c", "linux", "a b"),
            "https://u.example/a%20b/a%20b?v=1.0.0-rc.1%2Bb%26c");
  // The value depends on the machine that runs the test, so only its presence is checked.
  EXPECT_FALSE(machine_arch().empty());
}

}  // namespace
