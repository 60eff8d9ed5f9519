// The plugin commands as the page calls them: refused by the table, refused
// for want of a handler, or read and handed to the window.
#include <gtest/gtest.h>

#include "corvane/gui/plugin_commands.hpp"
#include "corvane/gui/shell_context.hpp"

namespace {

using namespace corvane::shell;
using corvane::CommandError;

// These tests pass page calls through PluginCommands and watch both ends: the answer the page gets
// and the requests that reach the window. The fixture's call() hands over a reply that writes into
// a local PluginAnswer, and the recording host logs a line for each request and answers it at
// once, so the result is complete when call() returns. A refused command shows as a rejected
// answer with nothing logged by the host. Tests that go through several cases clear the log in
// between, so that a count belongs to one case.
struct PluginAnswer {
  bool answered = false;
  // Tells something only once answered is set. It decides how to read text: JSON after a resolve,
  // the bare error message after a reject.
  bool ok = false;
  std::string text;
};

class PluginRecordingReply final : public ReplyChannel {
 public:
  // Keeps a reference, so the answer has to outlive the reply. In call() the answer is a local,
  // which means that a reply has to be settled before call() returns.
  explicit PluginRecordingReply(PluginAnswer& answer) : answer_(answer) {}
  void resolve(std::string json_text) override { answer_ = {true, true, std::move(json_text)}; }
  void reject(CommandError error) override { answer_ = {true, false, std::move(error.message)}; }

 private:
  PluginAnswer& answer_;
};

class PluginRecordingHost final : public PluginHost {
 public:
  std::vector<std::string> calls;
  std::optional<FileDialogOptions> dialog;
  void file_dialog(FileDialogOptions options, std::unique_ptr<ReplyChannel> reply) override {
    calls.push_back("file_dialog");
    // Keeps the last options for the test to inspect. Clearing calls doesn't clear them, so a
    // check after a refused dialog has to go by calls.
    dialog = options;
    reply->resolve("null");
  }
  void message_dialog(MessageDialogOptions, std::unique_ptr<ReplyChannel> reply) override {
    calls.push_back("message_dialog");
    // Stands for a user who agreed. The text is JSON, so the page would read a boolean and not a
    // string.
    reply->resolve("true");
  }
  void open_url(std::string url, std::unique_ptr<ReplyChannel> reply) override {
    calls.push_back("open_url " + url);
    reply->resolve("null");
  }
  void restart(std::unique_ptr<ReplyChannel> reply) override {
    calls.push_back("restart");
    reply->resolve("null");
  }
  void save_window_state(std::unique_ptr<ReplyChannel> reply) override {
    calls.push_back("save_window_state");
    reply->resolve("null");
  }
  void restore_window_state(std::string label, std::unique_ptr<ReplyChannel> reply) override {
    calls.push_back("restore_window_state " + label);
    reply->resolve("null");
  }
  // Has no reply to settle, so the log line, with event and payload, is the one trace of an emit.
  void emit(std::string event, std::string payload_json) override { calls.push_back("emit " + event + " " + payload_json); }
};

class GuiPluginCommands : public ::testing::Test {
 protected:
  PluginAnswer call(std::string name, std::string args = "{}", std::string label = "main") {
    PluginAnswer answer;
    commands_.call(PluginCall{std::move(name), std::move(args), std::move(label),
                              std::make_unique<PluginRecordingReply>(answer)});
    // A command that dropped its reply, or kept it for later, would fail here before a test looked
    // at ok or text.
    EXPECT_TRUE(answer.answered);
    return answer;
  }
  // Members are built in the order they are declared, and commands_ takes both context_ and host_,
  // so it has to stay below them. GoogleTest makes a new fixture for each test, so the log starts
  // empty every time.
  std::shared_ptr<const ShellContext> context_ = []() {
    auto context = build_app_context_from(nullptr);
    EXPECT_TRUE(context);
    return *context;
  }();
  PluginRecordingHost host_;
  PluginCommands commands_{context_, host_, nullptr, false};
};

TEST_F(GuiPluginCommands, AnswersTheVersionAndTheStateFileName) {
  // The arguments are an empty string here, not "{}", and this command still answers.
  auto version = call("plugin:app|version", "");
  EXPECT_TRUE(version.ok);
  // The answer is JSON text, so the quotes belong to it. The number is written out and has to
  // follow the version that the command reports.
  EXPECT_EQ(version.text, "\"0.1.36\"");
  EXPECT_EQ(call("plugin:window-state|filename").text, "\".window-state.json\"");
  auto update = call("plugin:updater|check");
  EXPECT_TRUE(update.ok);
  EXPECT_EQ(update.text, "null");
}

TEST_F(GuiPluginCommands, RefusesCommandsWithoutHandlerOrGrantWithTheTablesText) {
  // The names differ in kind, and the last belongs to no plugin used elsewhere here, yet the text
  // has the same form for all of them. It tells the page nothing about why a command was refused.
  for (std::string name : {"plugin:window|title", "plugin:path|join", "plugin:window|set_title",
                           "plugin:opener|open_path", "plugin:sentry|envelope", "plugin:nothing|at_all"}) {
    auto answer = call(name);
    EXPECT_FALSE(answer.ok) << name;
    EXPECT_EQ(answer.text, "Command " + name + " not allowed by ACL");
  }
  // The same command was answered for the label "main" above, so the window's label takes part in
  // the decision.
  auto other_window = call("plugin:app|version", "{}", "settings");
  EXPECT_EQ(other_window.text, "Command plugin:app|version not allowed by ACL");
  EXPECT_TRUE(host_.calls.empty());
}

TEST_F(GuiPluginCommands, OpensOnlyHttpsAddressesWithTheSystemHandler) {
  const std::vector<std::pair<std::string, bool>> cases{
      {R"({"url":"https://example.com/privacy"})", true},
      {R"({"url":"http://example.com/"})", false},
      {R"({"url":"file:///etc/passwd"})", false},
      {R"({"url":"mailto:a@b.c"})", false},
      {R"({"url":"https://"})", false},
      {R"({"url":"https://example.com","with":"firefox"})", false},
      {R"({"url":5})", false},
      {R"({})", false},
  };
  for (const auto& [args, opened] : cases) {
    host_.calls.clear();
    auto answer = call("plugin:opener|open_url", args);
    EXPECT_EQ(answer.ok, opened) << args << ": " << answer.text;
    EXPECT_EQ(host_.calls.size(), opened ? 1u : 0u) << args;
  }
}

TEST_F(GuiPluginCommands, ReadsDialogOptions) {
  ASSERT_TRUE(call("plugin:dialog|open",
                   R"({"options":{"multiple":false,"filters":[{"name":"Rocket League Replay","extensions":["replay"]}]}})")
                  .ok);
  ASSERT_TRUE(host_.dialog);
  EXPECT_FALSE(host_.dialog->directory);
  ASSERT_EQ(host_.dialog->filters.size(), 1u);
  EXPECT_EQ(host_.dialog->filters[0].name, "Rocket League Replay");
  EXPECT_EQ(host_.dialog->filters[0].extensions, std::vector<std::string>{"replay"});
  ASSERT_TRUE(call("plugin:dialog|open", R"({"options":{"directory":true,"multiple":false}})").ok);
  EXPECT_TRUE(host_.dialog->directory);
  // A save dialog picks a file, so the directory flag in the same options is dropped and not
  // treated as an error.
  ASSERT_TRUE(call("plugin:dialog|save", R"({"options":{"directory":true,"defaultPath":"a.json"}})").ok);
  EXPECT_TRUE(host_.dialog->save);
  EXPECT_FALSE(host_.dialog->directory);
  for (std::string bad : {R"({"options":5})", R"({"options":{"multiple":"yes"}})",
                          R"({"options":{"filters":[{"name":"x"}]}})", R"({"options":{"filters":[{"extensions":[1]}]}})",
                          "[1]", "not json"}) {
    // The dialogs opened above are still in the log; without this the check for an empty log would
    // fail on the first bad text.
    host_.calls.clear();
    EXPECT_FALSE(call("plugin:dialog|open", bad).ok) << bad;
    EXPECT_TRUE(host_.calls.empty()) << bad;
  }
}

TEST_F(GuiPluginCommands, MessageServesAskAndConfirm) {
  struct Case {
    std::string args;
    bool ok;
    MessageKind kind;
    MessageButtons buttons;
  };
  // The first row gives neither kind nor buttons and so shows the defaults, info and ok. In the
  // rows with ok false the last two values are only fillers, since the loop goes on before it
  // compares them.
  const std::vector<Case> cases{
      {R"({"message":"Done"})", true, MessageKind::info, MessageButtons::ok},
      {R"({"message":"Delete?","kind":"warning","buttons":"OkCancel"})", true, MessageKind::warning,
       MessageButtons::ok_cancel},
      {R"({"message":"Sure?","kind":"error","buttons":"YesNo"})", true, MessageKind::error, MessageButtons::yes_no},
      {R"({"message":"x","kind":"shout"})", false, MessageKind::info, MessageButtons::ok},
      {R"({"message":"x","buttons":"Maybe"})", false, MessageKind::info, MessageButtons::ok},
      {R"({"message":7})", false, MessageKind::info, MessageButtons::ok},
  };
  for (const auto& c : cases) {
    auto options = read_message_dialog_options(c.args);
    ASSERT_EQ(bool(options), c.ok) << c.args;
    if (!options) continue;
    EXPECT_EQ(options->kind, c.kind) << c.args;
    EXPECT_EQ(options->buttons, c.buttons) << c.args;
  }
  // The "true" is the recording host's own answer, passed back unchanged.
  EXPECT_EQ(call("plugin:dialog|message", R"({"message":"Sure?","buttons":"YesNo"})").text, "true");
}

TEST_F(GuiPluginCommands, EventsListenEmitAndUnlisten) {
  auto first = call("plugin:event|listen", R"({"event":"replays-changed","target":{"kind":"Any"},"handler":1})");
  auto second = call("plugin:event|listen", R"({"event":"drag-drop","target":{"kind":"Webview","label":"main"},"handler":2})");
  ASSERT_TRUE(first.ok && second.ok);
  // Two listeners need different ids, or an unlisten couldn't tell them apart.
  EXPECT_NE(first.text, second.text);
  EXPECT_TRUE(call("plugin:event|unlisten", R"({"event":"drag-drop","eventId":2})").ok);
  EXPECT_TRUE(call("plugin:event|emit", R"({"event":"probe","payload":{"a":[1]}})").ok);
  // Only the emit is in the log, so both listens and the unlisten were answered without the host.
  // The payload arrives as JSON text.
  EXPECT_EQ(host_.calls, std::vector<std::string>{R"(emit probe {"a":[1]})"});
  // Refused are an empty name, one with a blank, one with quotes and script text, and a missing
  // one.
  for (std::string bad : {R"({"event":""})", R"({"event":"a b"})", R"({"event":"x');alert(1);//"})", R"({})"}) {
    EXPECT_FALSE(call("plugin:event|listen", bad).ok) << bad;
  }
}

TEST_F(GuiPluginCommands, HandsWindowAndProcessCommandsToTheWindow) {
  call("plugin:window-state|save_window_state", R"({"flags":63})");
  call("plugin:window-state|restore_state", R"({"label":"main","flags":63})");
  call("plugin:process|restart");
  // The host sees the calls in the order the page made them. The label is passed on, while the
  // recorded calls carry no flags.
  EXPECT_EQ(host_.calls,
            (std::vector<std::string>{"save_window_state", "restore_window_state main", "restart"}));
  // This text isn't the table's refusal, so the command got past the table and failed afterwards.
  EXPECT_EQ(call("plugin:store|load", R"({"path":"settings.json"})").text, "the store is not available");
}

}  // namespace
