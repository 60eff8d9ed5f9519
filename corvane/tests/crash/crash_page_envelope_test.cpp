// Envelopes from the page: what passes the native filter, and the way
// through the window's plugin commands to the fake endpoint.
#include <gtest/gtest.h>

#include "corvane/crash/crash_start.hpp"
#include "corvane/crash/page_envelope.hpp"
#include "corvane/crash/user_text_scrub.hpp"
#include "corvane/gui/plugin_commands.hpp"
#include "corvane/gui/shell_context.hpp"
#include "crash_test_endpoint.hpp"

namespace {

using namespace corvane::crash;
using corvane::crash::testing::CrashTestEndpoint;
using corvane::crash::testing::parse_recorded_envelope;
using Json = nlohmann::json;

const char* const kPageDsn = "https://00000000000000000000000000000000@crash-bridge.invalid/0";

std::string page_item(const Json& header, const std::string& payload, bool with_length = true) {
  Json h = header;
  if (with_length) h["length"] = payload.size();
  return h.dump() + "\n" + payload + "\n";
}

// What the page's client sends for an Error, plus items that must not pass.
std::string page_envelope_sample(const std::string& home) {
  const Json event = {
      {"event_id", "aaaabbbbccccddddeeeeffff00001111"},
      {"message", "failed for Zephyr at " + home + "/x"},
      {"exception",
       {{"values", Json::array({{{"type", "TypeError"}, {"value", "cannot read /home/me/a.replay of Zephyr"}}})}}},
      {"request", {{"url", "corvane://localhost/index.html?secret=1"}}},
      {"extra", {{"arguments", Json::array({"x"})}}},
      {"user", {{"ip_address", "{{auto}}"}}},
      {"breadcrumbs", Json::array({{{"message", "clicked"}}})},
      {"tags", {{"route", "/replays"}}},
  };
  std::string out = Json{{"event_id", "aaaabbbbccccddddeeeeffff00001111"}, {"dsn", kPageDsn},
                         {"sent_at", "2026-01-01T00:00:00.000Z"}, {"trace", {{"public_key", "0000"}}}}
                        .dump() +
                    "\n";
  out += page_item({{"type", "event"}}, event.dump());
  out += page_item({{"type", "attachment"}, {"filename", "a.txt"}}, "line one\nline two");
  out += page_item({{"type", "client_report"}}, R"({"discarded_events":[]})", false);
  out += page_item({{"type", "session"}}, R"({"sid":"1"})");
  return out;
}

TEST(PageEnvelopeFilter, KeepsOnlyScrubbedCrashEventsForTheBuiltInProject) {
  remember_player_name("Zephyr");
  const std::string home = "/home/" + std::string("someone");
  const PageEnvelopeTarget target{"https://0123456789abcdef0123456789abcdef@example.com/42", "corvane@9.9.9", "staging"};
  auto filtered = filter_page_envelope(page_envelope_sample(home), target);
  ASSERT_TRUE(filtered) << filtered.error();
  const auto envelope = parse_recorded_envelope(*filtered);
  EXPECT_EQ(envelope.header, Json({{"dsn", target.dsn},
                                   {"event_id", "aaaabbbbccccddddeeeeffff00001111"},
                                   {"sent_at", "2026-01-01T00:00:00.000Z"}}));
  ASSERT_EQ(envelope.items.size(), 1u);
  EXPECT_EQ(envelope.items[0].header, Json({{"type", "event"}, {"length", envelope.items[0].payload.size()}}));
  const Json event = envelope.items[0].json();
  EXPECT_EQ(event, Json({{"event_id", "aaaabbbbccccddddeeeeffff00001111"},
                         {"message", "failed for [player] at ~/x"},
                         {"exception",
                          {{"values", Json::array({{{"type", "TypeError"},
                                                    {"value", "cannot read ~/a.replay of [player]"}}})}}},
                         {"tags", {{"route", "/replays"}}},
                         {"release", "corvane@9.9.9"},
                         {"environment", "staging"}}));
}

TEST(PageEnvelopeFilter, RefusesWhatItCannotRead) {
  const PageEnvelopeTarget target{"https://0123456789abcdef0123456789abcdef@example.com/42", "", ""};
  const std::string head = R"({"event_id":"aaaabbbbccccddddeeeeffff00001111"})"
                           "\n";
  struct Case {
    const char* label;
    std::string envelope;
  };
  const Case cases[] = {
      {"an empty text", ""},
      {"a header that is no object", "[1]\n" + page_item({{"type", "event"}}, "{}")},
      {"no event at all", head + page_item({{"type", "client_report"}}, "{}")},
      {"an item past the end", head + R"({"type":"event","length":999})" + "\n{}\n"},
      {"a length that is no count", head + R"({"type":"event","length":-1})" + "\n{}\n"},
      {"an event that is no object", head + page_item({{"type", "event"}}, "[]")},
      {"an item header that is no JSON", head + "type=event\n{}\n"},
      {"more than 1 MiB", head + page_item({{"type", "event"}}, "{\"message\":\"" + std::string(1u << 20, 'x') + "\"}")},
  };
  for (const auto& c : cases) {
    auto filtered = filter_page_envelope(c.envelope, target);
    EXPECT_FALSE(filtered) << c.label;
    if (!filtered) {
      EXPECT_TRUE(filtered.error().starts_with("crash envelope refused: ")) << filtered.error();
    }
  }
  // A last item without a length reaches to the end of the text.
  auto open_ended = filter_page_envelope(head + R"({"type":"event"})" + "\n{\"message\":\"m\"}", target);
  ASSERT_TRUE(open_ended) << open_ended.error();
}

TEST(PageEnvelopeFilter, ReadsTheArgumentAsTextOrBytes) {
  struct Case {
    std::string args;
    std::optional<std::string> bytes;
  };
  const Case cases[] = {
      {R"({"envelope":"abc"})", "abc"},
      {R"({"envelope":[97,0,255]})", std::string("a\0\xff", 3)},
      {R"({"envelope":[256]})", std::nullopt},
      {R"({"envelope":[-1]})", std::nullopt},
      {R"({"envelope":["a"]})", std::nullopt},
      {R"({"envelope":{}})", std::nullopt},
      {R"({})", std::nullopt},
      {R"([1])", std::nullopt},
      {"not json", std::nullopt},
  };
  for (const auto& c : cases) {
    auto bytes = page_envelope_bytes(c.args);
    ASSERT_EQ(bytes.has_value(), c.bytes.has_value()) << c.args;
    if (bytes) {
      EXPECT_EQ(*bytes, *c.bytes);
    }
  }
  const std::string big = Json{{"envelope", std::vector<int>((1u << 20) + 1, 32)}}.dump();
  EXPECT_FALSE(page_envelope_bytes(big));
}

TEST(UserTextScrub, ReplacesHomesUserAndPlayers) {
  remember_player_name("Nimbus Rider");
  remember_player_name("ab");  // too short to be told from ordinary text
  struct Case {
    const char* text;
    const char* scrubbed;
  };
  const Case cases[] = {
      {"/srv/homes/jo/x.replay", "~/x.replay"},
      {"C:\\Users\\jo\\AppData", "~\\AppData"},
      {"D:/Users/jo", "~"},
      {"/home/other/.config", "~/.config"},
      {"user jo failed; jolly stays", "user [user] failed; jolly stays"},
      {"Nimbus Rider scored", "[player] scored"},
      {"about the lab", "about the lab"},
      {"C:\\Program Files\\x", "C:\\Program Files\\x"},
  };
  for (const auto& c : cases) EXPECT_EQ(scrub_user_text_for(c.text, "/srv/homes/jo", "jo"), c.scrubbed) << c.text;
}

struct PageAnswer {
  bool answered = false;
  bool ok = false;
  std::string text;
};

class PageRecordingReply final : public corvane::shell::ReplyChannel {
 public:
  explicit PageRecordingReply(PageAnswer& answer) : answer_(answer) {}
  void resolve(std::string json_text) override { answer_ = {true, true, std::move(json_text)}; }
  void reject(corvane::CommandError error) override { answer_ = {true, false, std::move(error.message)}; }

 private:
  PageAnswer& answer_;
};

class PageIdleHost final : public corvane::shell::PluginHost {
 public:
  void file_dialog(corvane::shell::FileDialogOptions, std::unique_ptr<corvane::shell::ReplyChannel> r) override {
    r->reject({corvane::ErrorKind::Io, "no"});
  }
  void message_dialog(corvane::shell::MessageDialogOptions, std::unique_ptr<corvane::shell::ReplyChannel> r) override {
    r->reject({corvane::ErrorKind::Io, "no"});
  }
  void open_url(std::string, std::unique_ptr<corvane::shell::ReplyChannel> r) override { r->reject({corvane::ErrorKind::Io, "no"}); }
  void restart(std::unique_ptr<corvane::shell::ReplyChannel> r) override { r->reject({corvane::ErrorKind::Io, "no"}); }
  void save_window_state(std::unique_ptr<corvane::shell::ReplyChannel> r) override { r->reject({corvane::ErrorKind::Io, "no"}); }
  void restore_window_state(std::string, std::unique_ptr<corvane::shell::ReplyChannel> r) override {
    r->reject({corvane::ErrorKind::Io, "no"});
  }
  void emit(std::string, std::string) override {}
};

PageAnswer page_plugin_call(corvane::shell::PluginCommands& commands, std::string name, std::string args) {
  PageAnswer answer;
  commands.call({std::move(name), std::move(args), "main", std::make_unique<PageRecordingReply>(answer)});
  EXPECT_TRUE(answer.answered);
  return answer;
}

std::shared_ptr<const corvane::shell::ShellContext> page_shell_context() {
  auto context = corvane::shell::build_app_context_from(nullptr);
  EXPECT_TRUE(context);
  return *context;
}

TEST(PageEnvelopePlugin, ForwardsThroughTheBridgeToTheBuiltInProject) {
  CrashTestEndpoint endpoint;
  if (!endpoint.unavailable.empty()) GTEST_SKIP() << endpoint.unavailable;
  ASSERT_NE(start_crash_reporting(endpoint.options(), false), nullptr);
  remember_player_name("Zephyr");
  PageIdleHost host;
  corvane::shell::PluginCommands commands(page_shell_context(), host, nullptr, true);

  const std::string text = page_envelope_sample("/home/someone");
  auto sent = page_plugin_call(commands, "plugin:sentry|envelope", Json{{"envelope", text}}.dump());
  EXPECT_TRUE(sent.ok) << sent.text;
  EXPECT_EQ(sent.text, "null");
  std::vector<int> bytes(text.begin(), text.end());
  EXPECT_TRUE(page_plugin_call(commands, "plugin:sentry|envelope", Json{{"envelope", bytes}}.dump()).ok);

  const std::string huge = page_item({{"type", "event"}}, std::string((1u << 20) + 10, ' '));
  auto refused = page_plugin_call(commands, "plugin:sentry|envelope", Json{{"envelope", "{}\n" + huge}}.dump());
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.text, "crash envelope refused: larger than 1 MiB");
  auto breadcrumb = page_plugin_call(commands, "plugin:sentry|breadcrumb", R"({"breadcrumb":{"message":"x"}})");
  EXPECT_TRUE(breadcrumb.ok);
  EXPECT_EQ(bound_client()->breadcrumb_count(), 0u);

  auto got = endpoint.wait_for(2);
  ASSERT_EQ(got.size(), 2u);
  for (const auto& envelope : got) {
    EXPECT_EQ(envelope.header.value("dsn", ""), endpoint.dsn());
    EXPECT_EQ(envelope.auth.find("00000000000000000000000000000000"), std::string::npos);
    ASSERT_EQ(envelope.items.size(), 1u);
    const Json event = envelope.items[0].json();
    EXPECT_EQ(event.value("release", ""), crash_report_release());
    EXPECT_FALSE(event.contains("request"));
    EXPECT_EQ(event["exception"]["values"][0].value("value", ""), "cannot read ~/a.replay of [player]");
  }
}

TEST(PageEnvelopePlugin, IsAbsentWithCrashReportingOff) {
  PageIdleHost host;
  corvane::shell::PluginCommands commands(page_shell_context(), host, nullptr, false);
  for (const char* name : {"plugin:sentry|envelope", "plugin:sentry|breadcrumb"}) {
    auto answer = page_plugin_call(commands, name, R"({"envelope":"{}"})");
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.text, std::string("Command ") + name + " not allowed by ACL");
  }
}

}  // namespace
