// The page's updater commands: answered from the updater's own threads, with
// the download's progress emitted as events on the name the page chose.
#include <gtest/gtest.h>

#include <condition_variable>
#include <nlohmann/json.hpp>

#include "../support/https_test_server.hpp"
#include "corvane/gui/plugin_commands.hpp"
#include "corvane/gui/shell_context.hpp"
#include "corvane/updater/updater.hpp"
#include "updater_test_support.hpp"

namespace {

using namespace corvane::shell;
using corvane::CommandError;
using corvane::ErrorKind;
using namespace corvane::updater::testing;
using corvane::testing::HttpsTestServer;
using Json = nlohmann::json;

// Answers and events as they come, from any thread.
class Inbox {
 public:
  void push(std::string item) {
    {
      std::lock_guard lock(mutex_);
      items_.push_back(std::move(item));
    }
    changed_.notify_all();
  }
  // Waits until an item starting with `prefix` came; the items so far.
  std::vector<std::string> wait_for(const std::string& prefix) {
    std::unique_lock lock(mutex_);
    // The predicate rescans the list from its start, so an item that came before the wait counts
    // too. An empty prefix matches whatever comes first. After 30 s without a match the wait
    // simply ends, so the caller must check what it got.
    changed_.wait_for(lock, std::chrono::seconds(30), [&] {
      for (const auto& item : items_) {
        if (item.starts_with(prefix)) return true;
      }
      return false;
    });
    // The copy is made while the lock is still held, so later pushes cannot disturb the caller's
    // list.
    return items_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> items_;
};

class InboxReply final : public ReplyChannel {
 public:
  explicit InboxReply(std::shared_ptr<Inbox> inbox) : inbox_(std::move(inbox)) {}
  void resolve(std::string json_text) override { inbox_->push("resolved " + json_text); }
  void reject(CommandError error) override { inbox_->push("rejected " + error.message); }

 private:
  // Shared, because a command thread may still hold the reply after `call` has given up waiting;
  // the inbox must then outlive that call.
  std::shared_ptr<Inbox> inbox_;
};

// Dialogs, links, restart and window state are refused at once, so a command that needs one of
// them still gets an answer. Only `emit` records anything.
class InboxHost final : public PluginHost {
 public:
  explicit InboxHost(Inbox& inbox) : inbox_(inbox) {}
  void file_dialog(FileDialogOptions, std::unique_ptr<ReplyChannel> reply) override { reply->reject({ErrorKind::Io, "no"}); }
  void message_dialog(MessageDialogOptions, std::unique_ptr<ReplyChannel> reply) override { reply->reject({ErrorKind::Io, "no"}); }
  void open_url(std::string, std::unique_ptr<ReplyChannel> reply) override { reply->reject({ErrorKind::Io, "no"}); }
  void restart(std::unique_ptr<ReplyChannel> reply) override { reply->reject({ErrorKind::Io, "no"}); }
  void save_window_state(std::unique_ptr<ReplyChannel> reply) override { reply->reject({ErrorKind::Io, "no"}); }
  void restore_window_state(std::string, std::unique_ptr<ReplyChannel> reply) override { reply->reject({ErrorKind::Io, "no"}); }
  void emit(std::string event, std::string payload_json) override {
    // The last word tells whether the event came from the thread that built the host, which is the
    // test's own thread since the host is a fixture member.
    inbox_.push("event " + event + " " + payload_json + (std::this_thread::get_id() == main_ ? " main" : " other"));
  }

 private:
  Inbox& inbox_;
  std::thread::id main_ = std::this_thread::get_id();
};

std::shared_ptr<const ShellContext> context() {
  auto built = build_app_context_from(nullptr);
  EXPECT_TRUE(built);
  return *built;
}

class UpdaterPluginCommands : public ::testing::Test {
 protected:
  // The call's answer, however long the updater's thread takes (at most 30 s).
  static std::string call(PluginCommands& commands, const std::string& name, const std::string& args) {
    // Each call gets an inbox of its own. Events go to the fixture's `inbox_`, so the first item
    // here can only be this call's answer, and waiting for the empty prefix is enough.
    auto answer = std::make_shared<Inbox>();
    commands.call(PluginCall{name, args, "main", std::make_unique<InboxReply>(answer)});
    auto items = answer->wait_for("");
    return items.empty() ? "no answer" : items.front();
  }
  // Must stay declared before `host_`, which keeps a reference to it: members are built in this
  // order and destroyed in reverse.
  Inbox inbox_;
  InboxHost host_{inbox_};
};

TEST(UpdaterBuildSettings, ConfiguredSettingsNeedAnHttpsEndpointAndAMinisignKey) {
  // The encoded part is 42 bytes: the two letters "Ed", 8 bytes of key id and 32 bytes of key. The
  // id's length is given explicitly because its first byte is zero, which would otherwise end the
  // string at once. The comment line shows the same id with its bytes in reverse order.
  const std::string key_file = "untrusted comment: minisign public key 0706050403020100\n" +
                               base64_of(std::string("Ed") + std::string("\0\1\2\3\4\5\6\7", 8) + std::string(32, 'k')) +
                               "\n";
  const std::string endpoint = "https://updates.example/updater?v={{current_version}}";
  EXPECT_FALSE((UpdaterConfig{endpoint, base64_of(key_file), "passive"}.fault()));
  // Leaving out both endpoint and key is a valid configuration, not a fault.
  EXPECT_FALSE((UpdaterConfig{"", "", "passive"}.fault()));
  EXPECT_EQ((UpdaterConfig{endpoint, "a2V5", "passive"}.fault()), "the update key is not a minisign public key");
  EXPECT_EQ((UpdaterConfig{"http://updates.example/updater", base64_of(key_file), "passive"}.fault()),
            "the update endpoint http://updates.example/updater is not https");
}

TEST_F(UpdaterPluginCommands, WithoutAnUpdateSourceNothingIsOffered) {
  PluginCommands commands(context(), host_, nullptr, false);
  // A check without an updater resolves with null instead of failing, while an install is rejected
  // even though its arguments are well formed.
  EXPECT_EQ(call(commands, "plugin:updater|check", "{}"), "resolved null");
  EXPECT_EQ(call(commands, "plugin:updater|download_and_install", R"({"rid":1})"), "rejected no update is pending");
  EXPECT_FALSE(commands.relaunch_file());
}

TEST_F(UpdaterPluginCommands, ChecksAndInstallsWithProgressEventsFromItsOwnThread) {
  HttpsTestServer server;
  if (!server.unavailable.empty()) GTEST_SKIP() << server.unavailable;
  MinisignKey key;
  if (!key.unavailable.empty()) GTEST_SKIP() << key.unavailable;
  ScratchFolder install;
  const auto target = install.path() / "corvane";
  // The installed file is the first 4096 bytes of the running test program and the update up to
  // 200000 bytes of it. Both start like a real executable but differ in length, so the later
  // comparison can tell whether the file was replaced.
  write_text(target, read_text("/proc/self/exe").substr(0, 4096));
  const std::string update = read_text("/proc/self/exe").substr(0, 200000);
  const auto artefact = server.folder() / "artefact";
  write_text(artefact, update);
  // The artefact has to be on disk by now, because `sign` runs the minisign tool on the file. The
  // manifest carries the signature file's whole text in base64.
  write_text(server.folder() / "manifest.json",
             Json{{"version", "0.2.0"}, {"url", server.url("/download")}, {"signature", base64_of(key.sign(artefact))}}
                 .dump());
  server.route("/updater", corvane::testing::HttpsRoute::serve(server.folder() / "manifest.json", true, "application/json"));
  server.route("/download", corvane::testing::HttpsRoute::serve(artefact, false));

  corvane::updater::UpdaterSettings settings;
  settings.endpoint = server.url("/updater?v={{current_version}}");
  settings.public_key = key.public_base64();
  settings.current_version = "0.1.36";
  settings.test_ca_file = server.ca_file();
  settings.install_path = target;
  PluginCommands commands(context(), host_, nullptr, false,
                          std::make_shared<corvane::updater::Updater>(std::move(settings)));

  const std::string checked = call(commands, "plugin:updater|check", "");
  ASSERT_TRUE(checked.starts_with("resolved {")) << checked;
  // "resolved " is 9 characters long; the rest is the JSON answer.
  const Json handle = Json::parse(checked.substr(9));
  EXPECT_EQ(handle["version"], "0.2.0");
  EXPECT_EQ(handle["currentVersion"], "0.1.36");
  // The manifest above has no notes, so the body is null, not an empty string.
  EXPECT_TRUE(handle["body"].is_null());

  struct Refused {
    const char* args;
    const char* error;
  };
  // These refusals run between the check and the real install, which then uses the handle from
  // that check. So a refused call must not use up the pending update.
  for (const Refused& r : std::initializer_list<Refused>{
           {"{}", "rejected `rid` must be the number of a pending update"},
           {R"({"rid":-1})", "rejected `rid` must be the number of a pending update"},
           {R"({"rid":"1"})", "rejected `rid` must be the number of a pending update"},
           {R"({"rid":1,"onEvent":"bad name!"})", "rejected invalid event name: bad name!"},
           {R"({"rid":999})", "rejected no pending update 999"}}) {
    EXPECT_EQ(call(commands, "plugin:updater|download_and_install", r.args), r.error) << r.args;
  }

  const std::string args = Json{{"rid", handle["rid"]}, {"onEvent", "update-progress/1"}}.dump();
  const std::string installed = call(commands, "plugin:updater|download_and_install", args);
  EXPECT_EQ(installed, "resolved null");
  // The file is read as soon as the answer is in, so the command may resolve only once the new
  // file is in place.
  EXPECT_EQ(read_text(target), update);
  EXPECT_EQ(commands.relaunch_file(), std::filesystem::canonical(target));

  std::vector<std::string> events;
  // The wait ends at the first event, not the last. The list is complete only if "Finished" is
  // emitted before the command resolves, and the test relies on that order.
  for (const auto& item : inbox_.wait_for("event")) {
    if (item.starts_with("event ")) events.push_back(item);
  }
  // At least "Started", one progress event and "Finished".
  ASSERT_GE(events.size(), 3u);
  // Compared as text, so the order of the JSON keys matters as well as the thread word at the end.
  EXPECT_EQ(events.front(), R"(event update-progress/1 {"data":{"contentLength":null},"event":"Started"} other)");
  EXPECT_EQ(events.back(), R"(event update-progress/1 {"event":"Finished"} other)");
  std::uint64_t total = 0;
  for (std::size_t i = 1; i + 1 < events.size(); ++i) {
    // The thread word follows the JSON after a space, so the text is cut at its last space before
    // parsing; otherwise the parser would refuse the trailing word.
    const std::string json = events[i].substr(std::string("event update-progress/1 ").size());
    total += Json::parse(json.substr(0, json.rfind(' ')))["data"]["chunkLength"].get<std::uint64_t>();
  }
  // The chunk lengths are increments, not running totals: together they must give the size of the
  // update.
  EXPECT_EQ(total, update.size());
}

}  // namespace
