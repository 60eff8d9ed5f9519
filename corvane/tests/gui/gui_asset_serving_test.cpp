// Serving the app's origin: the key a path gives, the fallbacks, content
// types and the policy sent with every page.
#include <gtest/gtest.h>

#include <map>

#include "corvane/gui/asset_serving.hpp"
#include "corvane/gui/shell_context.hpp"

namespace {

using namespace corvane::shell;

std::vector<std::uint8_t> serving_bytes(std::string_view text) { return {text.begin(), text.end()}; }

// An asset source held in memory, so the tests choose which files exist and which hashes a page
// gets without the embedded table.
class ServingPages final : public AssetSource {
 public:
  // Open to the tests, which remove the page to see the last fallback fail. The transparent
  // comparison lets get() search with a string_view without building a string.
  std::map<std::string, std::string, std::less<>> files{
      {"/index.html", "<!doctype html>"},
      {"/assets/app.js", "export {}"},
      {"/assets/app.css", "body{}"},
      {"/about.html", "<p>about</p>"},
      {"/guide/index.html", "<p>guide</p>"},
  };
  std::optional<std::vector<std::uint8_t>> get(std::string_view key) const override {
    auto it = files.find(key);
    if (it == files.end()) return std::nullopt;
    return serving_bytes(it->second);
  }
  std::vector<std::string> page_hashes(std::string_view page) const override {
    std::vector<std::string> hashes{"'sha256-GLOBAL'"};
    // Just one page has the inline hash, so a policy shows which page it was made for.
    if (page == "/index.html") hashes.push_back("'sha256-INLINE'");
    return hashes;
  }
};

TEST(GuiAssetServing, PathsGiveKeys) {
  // Doubled and trailing slashes are dropped and an empty path means the page, but dot segments
  // and a zero byte give no key at all instead of being resolved. The length 4 is given because
  // the literal would otherwise end at its zero byte.
  const std::vector<std::pair<std::string_view, std::optional<std::string>>> cases{
      {"", "/index.html"},
      {"/", "/index.html"},
      {"//", "/index.html"},
      {"/index.html", "/index.html"},
      {"/assets//app.js", "/assets/app.js"},
      {"/replays/", "/replays"},
      {"/a/../b", std::nullopt},
      {"/./index.html", std::nullopt},
      {std::string_view("/a\0b", 4), std::nullopt},
  };
  for (const auto& [path, key] : cases) EXPECT_EQ(key_for_path(path), key) << path;
}

TEST(GuiAssetServing, FallbacksEndAtThePage) {
  ServingPages pages;
  // An exact file wins; otherwise the path may stand for a ".html" file or a folder's index, and
  // whatever is left gets the main page. That includes a missing script, so a request for
  // "/assets/none.js" is answered with HTML.
  const std::vector<std::pair<std::string_view, std::string_view>> cases{
      {"/", "/index.html"},            {"/assets/app.js", "/assets/app.js"}, {"/about", "/about.html"},
      {"/guide", "/guide/index.html"}, {"/replays", "/index.html"},         {"/assets/none.js", "/index.html"},
  };
  for (const auto& [path, key] : cases) {
    auto served = serve_asset(pages, path, "default-src 'self'");
    ASSERT_TRUE(served) << path;
    EXPECT_EQ(served->key, key) << path;
  }
  pages.files.erase("/index.html");
  // Without the main page the chain has nothing left to end at, so the answer is none.
  EXPECT_FALSE(serve_asset(pages, "/replays", "default-src 'self'"));
  EXPECT_FALSE(serve_asset(pages, "/../etc/passwd", "default-src 'self'"));
}

TEST(GuiAssetServing, ContentTypesBySignatureThenExtension) {
  // The body's signature goes before the name: "picture.bin" is served as PNG. Text files have no
  // signature and go by extension, and a name without one gets the general binary type.
  const std::vector<std::tuple<std::string_view, std::string_view, std::string_view>> cases{
      {"/assets/blur.png", "\x89PNG\r\n\x1a\nrest", "image/png"},
      {"/assets/picture.bin", "\x89PNG\r\n\x1a\nrest", "image/png"},
      {"/assets/font.woff2", "wOF2rest", "application/font-woff"},
      {"/assets/font.woff", "wOFFrest", "application/font-woff"},
      {"/index.html", "<!doctype html>", "text/html"},
      {"/assets/app.js", "export {}", "text/javascript"},
      {"/assets/app.css", "body{}", "text/css"},
      {"/assets/data", "??", "application/octet-stream"},
      {"/assets/short.png", "\x89PN", "image/png"},  // too short for the signature: by extension
  };
  for (const auto& [key, body, type] : cases) EXPECT_EQ(content_type_for(key, serving_bytes(body)), type) << key;
}

TEST(GuiAssetServing, PagesCarryThePolicyWithTheirScriptHashes) {
  ServingPages pages;
  const std::string configured = default_app_config().csp;
  auto index = serve_asset(pages, "/", configured);
  ASSERT_TRUE(index && index->csp);
  // The configured policy stays as it is, and script-src follows with 'self' and then the hashes
  // in the order page_hashes gives them.
  EXPECT_EQ(*index->csp,
            "default-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:; connect-src 'self'; "
            "base-uri 'none'; form-action 'none'; object-src 'none'; script-src 'self' 'sha256-GLOBAL' 'sha256-INLINE'");
  // A fallback answer is the page, with the page's header.
  auto fallback = serve_asset(pages, "/replays", configured);
  ASSERT_TRUE(fallback && fallback->csp);
  // The hashes go by the key that was served, not the path asked for: "/replays" ends at
  // "/index.html" and so needs the inline hash as well.
  EXPECT_EQ(*fallback->csp, *index->csp);
  auto other_page = serve_asset(pages, "/about", configured);
  ASSERT_TRUE(other_page && other_page->csp);
  EXPECT_TRUE(other_page->csp->ends_with("script-src 'self' 'sha256-GLOBAL'"));
  auto script = serve_asset(pages, "/assets/app.js", configured);
  ASSERT_TRUE(script);
  // Only pages carry a policy; a script is sent without one.
  EXPECT_FALSE(script->csp);
  EXPECT_EQ(script->body, serving_bytes("export {}"));
}

TEST(GuiAssetServing, PolicyNeverAllowsInlineOrEvalScriptsNorTheFileProtocol) {
  const std::string policy = page_policy(default_app_config().csp, {"'sha256-X'"});
  // Comparing from script-src to the end of the text also shows that it is the last directive and
  // that nothing beyond the given hash was added.
  EXPECT_EQ(policy.substr(policy.find("script-src")), "script-src 'self' 'sha256-X'");
  EXPECT_EQ(policy.find("asset:"), std::string::npos);
  EXPECT_EQ(policy.find("unsafe-eval"), std::string::npos);
  // A configured policy that already ends in a separator doesn't get a second one, and without
  // hashes only 'self' remains.
  EXPECT_EQ(page_policy("default-src 'self'; ", {}), "default-src 'self'; script-src 'self'");
}

}  // namespace
