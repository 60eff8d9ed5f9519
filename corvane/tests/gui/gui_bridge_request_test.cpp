// The bridge's sender check: the run's secret, the page's origin and a
// well-formed request.
#include <gtest/gtest.h>

#include "corvane/gui/bridge_request.hpp"

namespace {

using namespace corvane::shell;

TEST(GuiBridgeRequest, AcceptsOnlyTheAppPageWithTheSecret) {
  const std::string token = "0123456789abcdef0123456789abcdef";
  const std::string page = "corvane://localhost/index.html";
  // What the bridge's own world sends: the secret, a blank, the request.
  const auto sent = [&](const std::string& request) { return token + " " + request; };
  struct Case {
    std::string message;
    std::string uri;
    std::optional<std::string> error;  // none: accepted
  };
  const std::string foreign(kForeignSenderText);
  const std::vector<Case> cases{
      {sent(R"({"cmd":"list_replays","args":{}})"), page, std::nullopt},
      {sent(R"({"cmd":"list_replays"})"), "corvane://localhost/", std::nullopt},
      {sent(R"({"cmd":"list_replays"})"), "corvane://localhost.example.com/", foreign},
      {sent(R"({"cmd":"list_replays"})"), "https://example.com/", foreign},
      {sent(R"({"cmd":"list_replays"})"), "", foreign},
      {R"(forged {"cmd":"list_replays"})", page, foreign},
      {token.substr(1) + R"( {"cmd":"list_replays"})", page, foreign},
      {token + R"({"cmd":"list_replays"})", page, foreign},
      {token, page, foreign},
      {R"({"cmd":"list_replays"})", page, foreign},
      // The older form, the secret inside the request, is a forgery now.
      {R"({"token":")" + token + R"(","cmd":"list_replays"})", page, foreign},
      {sent(R"({"args":{}})"), page, "malformed request: no command name"},
      {sent(R"({"cmd":""})"), page, "malformed request: no command name"},
      {sent(R"({"cmd":"parse_replay","args":[1]})"), page, "invalid args for command parse_replay: expected an object"},
      {sent("[1,2]"), page, "malformed request"},
      {sent("{"), page, "malformed request"},
  };
  for (const auto& c : cases) {
    auto request = read_bridge_request(c.message, token, c.uri);
    ASSERT_EQ(!request, bool(c.error)) << c.message << " at " << c.uri;
    if (!request) {
      EXPECT_EQ(request.error(), *c.error) << c.message;
    }
  }
  auto request = read_bridge_request(sent(R"({"cmd":"parse_replay","args":{"path":"/a b"}})"), token, page);
  ASSERT_TRUE(request);
  EXPECT_EQ(request->command, "parse_replay");
  EXPECT_EQ(request->args_json, R"({"path":"/a b"})");
  // Without a secret of its own the shell accepts nothing.
  EXPECT_FALSE(read_bridge_request(R"( {"cmd":"x"})", "", page));
}

TEST(GuiBridgeRequest, SecretsAreFreshHexText) {
  auto a = new_bridge_token();
  auto b = new_bridge_token();
  EXPECT_EQ(a.size(), 32u);
  EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(a, b);
}

}  // namespace
