/*
 * Drives the store plugin through its text interface, a command name with JSON arguments, and
 * checks both the replies and the files it leaves on disk. A load returns a handle, which later
 * commands pass back as rid; changes stay in memory until an explicit or automatic save writes
 * them. Successful calls go through store_call, while expected failures call the plugin directly
 * and compare the error's kind. The tests use their own temporary folders, so no state passes
 * between them.
 */
#include <sys/stat.h>

#include <chrono>
#include <optional>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "corvane/shell/store_plugin.hpp"
#include "shell/settings_file.hpp"
#include "shell_test_support.hpp"

namespace corvane::shell {
namespace {

using nlohmann::json;
using testing::folder_names;
using testing::read_text;
using testing::TempFolder;
using testing::write_text;

// Returns the reply as JSON text. A failed call is recorded but doesn't stop the test, since a
// fatal assertion can't be used in a function that returns a value; the caller then gets an empty
// text.
std::string store_call(StorePlugin& store, std::string_view command, const json& args) {
  auto result = store.call(command, args.dump());
  EXPECT_TRUE(result) << command << " " << args.dump() << ": " << (result ? "" : result.error().message);
  return result ? *result : std::string();
}

TEST(StorePlugin, RoundTripThroughTheFile) {
  TempFolder temp;
  const auto folder = temp.path() / "dev.jasko.corvane";  // created by the first save
  {
    // The inner block destroys this store before the file is examined, so the later checks depend
    // on what reached the disk alone.
    StorePlugin store(folder);
    const std::string rid = store_call(store, "load", {{"path", "settings.json"}});
    EXPECT_EQ(store_call(store, "load", {{"path", "settings.json"}}), rid) << "one handle per file";
    // The handle arrives as JSON text and is parsed, so that it goes back as the same JSON value;
    // a rid sent as a string is refused.
    const json handle = json::parse(rid);
    // The reply pairs the value with whether the key exists. That is what tells an absent key,
    // [null,false], from a stored null, [null,true], further down.
    EXPECT_EQ(store_call(store, "get", {{"rid", handle}, {"key", "theme"}}), "[null,false]");
    store_call(store, "set", {{"rid", handle}, {"key", "theme"}, {"value", "dark"}});
    store_call(store, "set", {{"rid", handle}, {"key", "selectedUser"}, {"value", nullptr}});
    store_call(store, "set", {{"rid", handle}, {"key", "widgets"}, {"value", json::array({{{"id", "x"}}})}});
    EXPECT_EQ(store_call(store, "get", {{"rid", handle}, {"key", "selectedUser"}}), "[null,true]");
    EXPECT_EQ(store_call(store, "delete", {{"rid", handle}, {"key", "selectedUser"}}), "true");
    // The second delete finds nothing and says so with false, without being an error.
    EXPECT_EQ(store_call(store, "delete", {{"rid", handle}, {"key", "selectedUser"}}), "false");
    // Three keys were set and selectedUser was deleted, which leaves theme and widgets.
    EXPECT_EQ(store_call(store, "length", {{"rid", handle}}), "2");
    store_call(store, "save", {{"rid", handle}});
  }
  // The default form is indented JSON, and nothing but the file is left.
  const std::string text = read_text(folder / "settings.json");
  EXPECT_NE(text.find("\n  \"theme\": \"dark\""), std::string::npos) << text;
  EXPECT_EQ(folder_names(folder), std::vector<std::string>{"settings.json"});
  // The native pre-read takes the store's indented file as it is.
  const SettingsRead pre_read = read_settings_file_at(folder / "settings.json");
  EXPECT_EQ(pre_read.status, SettingsRead::Status::Read);
  EXPECT_EQ(pre_read.value, json({{"theme", "dark"}, {"widgets", json::array({{{"id", "x"}}})}}));

  // A second store on the same folder has no memory of the first, so its values must come from the
  // file.
  StorePlugin again(folder);
  const json handle = json::parse(store_call(again, "load", {{"path", "settings.json"}}));
  EXPECT_EQ(store_call(again, "get", {{"rid", handle}, {"key", "theme"}}), R"(["dark",true])");
  EXPECT_EQ(store_call(again, "keys", {{"rid", handle}}), R"(["theme","widgets"])");
  store_call(again, "clear", {{"rid", handle}});
  EXPECT_EQ(store_call(again, "entries", {{"rid", handle}}), "[]");
  // The clear hasn't been saved, so reading the file again brings both entries back.
  store_call(again, "reload", {{"rid", handle}});
  EXPECT_EQ(store_call(again, "values", {{"rid", handle}}), R"(["dark",[{"id":"x"}]])");
}

TEST(StorePlugin, CompactSerializerWritesCompactJson) {
  TempFolder temp;
  StorePlugin store(temp.path());
  const json handle =
      json::parse(store_call(store, "load", {{"path", "rating-index.json"}, {"options", {{"serializer", "compact-json"}}}}));
  store_call(store, "set", {{"rid", handle}, {"key", "version"}, {"value", "8-abc"}});
  store_call(store, "set", {{"rid", handle}, {"key", "ratings"}, {"value", {{"b", {{"rating", 1.25}}}, {"a", json::object()}}}});
  store_call(store, "save", {{"rid", handle}});
  // The keys are sorted at both levels, so ratings precedes version although it was set later, and
  // there are no spaces or line breaks.
  EXPECT_EQ(read_text(temp.path() / "rating-index.json"), R"({"ratings":{"a":{},"b":{"rating":1.25}},"version":"8-abc"})");
}

TEST(StorePlugin, ChangesAreSavedSoonWithoutAnExplicitSave) {
  TempFolder temp;
  StorePlugin store(temp.path());
  const json handle = json::parse(store_call(store, "load", {{"path", "settings.json"}}));
  // Ten quick changes to one key, with the values 0 to 9. A save may catch an earlier value, so
  // the loop below waits for the last one.
  for (int i = 0; i < 10; ++i) store_call(store, "set", {{"rid", handle}, {"key", "n"}, {"value", i}});
  // Waits for the auto-save (well past its 100 ms), polling.
  json saved;
  // At most 300 tries 20 ms apart, about six seconds, so a save that never comes fails the test
  // rather than hanging it.
  for (int tries = 0; tries < 300; ++tries) {
    const std::string text = read_text(temp.path() / "settings.json");
    // Parsing with exceptions off gives a discarded value for text that isn't valid JSON. That
    // isn't an object, so the next line rejects it before asking for n, which would throw on
    // anything else.
    if (!text.empty()) saved = json::parse(text, nullptr, false);
    if (saved.is_object() && saved.value("n", -1) == 9) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(saved, json({{"n", 9}}));
  EXPECT_EQ(folder_names(temp.path()), std::vector<std::string>{"settings.json"});
}

// The kind a call fails with; none when it succeeds.
std::optional<ErrorKind> failure_kind(const trovine::Result<std::string, CommandError>& result) {
  if (result) return std::nullopt;
  return result.error().kind;
}

TEST(StorePlugin, RefusesWhatItShouldNotTouch) {
  TempFolder temp;
  write_text(temp.path() / "broken.json", "{\"theme\":");
  write_text(temp.path() / "list.json", "[1]");
  StorePlugin store(temp.path());
  // Only a plain file name inside the store's folder is accepted: empty names, parent and absolute
  // paths, both kinds of separator and a name with a leading dot are refused.
  for (const char* path : {"", "../settings.json", "/etc/passwd", "a/b.json", ".window-state.json", "..", "x\\y"}) {
    EXPECT_EQ(failure_kind(store.call("load", json{{"path", path}}.dump())), ErrorKind::InvalidArgument) << path;
  }
  // A file that is there but isn't a store is reported, and left as it is.
  EXPECT_EQ(failure_kind(store.call("load", R"({"path":"broken.json"})")), ErrorKind::Io);
  // This file is valid JSON, but a store needs an object at the top, so it fails with the same
  // kind as the broken one.
  EXPECT_EQ(failure_kind(store.call("load", R"({"path":"list.json"})")), ErrorKind::Io);
  EXPECT_EQ(read_text(temp.path() / "broken.json"), "{\"theme\":");
  // In turn: text that isn't JSON, a handle that was never given out, a handle of the wrong type,
  // and arguments that aren't an object.
  for (const char* args : {"{", R"({"rid":99,"key":"a"})", R"({"rid":"1","key":"a"})", "[]"}) {
    EXPECT_EQ(failure_kind(store.call("get", args)), ErrorKind::InvalidArgument) << args;
  }
  EXPECT_EQ(failure_kind(store.call("load", R"({"path":"a.json","options":{"serializer":"yaml"}})")),
            ErrorKind::InvalidArgument);
  EXPECT_EQ(failure_kind(store.call("no_such_command", "{}")), ErrorKind::InvalidArgument);
}

TEST(StorePlugin, FailedSaveKeepsTheOldFile) {
  if (::geteuid() == 0) GTEST_SKIP() << "permissions don't bind root";
  TempFolder temp;
  write_text(temp.path() / "settings.json", R"({"theme":"light"})");
  StorePlugin store(temp.path());
  // Auto-save is off, so the explicit save below is the one attempt to write and no background
  // save can change the file first.
  const json handle = json::parse(store_call(store, "load", {{"path", "settings.json"}, {"options", {{"autoSave", false}}}}));
  store_call(store, "set", {{"rid", handle}, {"key", "theme"}, {"value", "dark"}});
  ::chmod(temp.path().c_str(), 0500);
  // The result is kept and checked only after the folder's mode is restored. Mode 0500 forbids
  // creating or removing entries, so an assertion that returned early would leave a folder that
  // can't be cleaned up.
  const auto saved = store.call("save", json{{"rid", handle}}.dump());
  ::chmod(temp.path().c_str(), 0700);
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().kind, ErrorKind::Io);
  EXPECT_NE(saved.error().message.find("settings.json"), std::string::npos) << saved.error().message;
  EXPECT_EQ(read_text(temp.path() / "settings.json"), R"({"theme":"light"})");
  // A failed save must not leave a partly written file beside the old one either.
  EXPECT_EQ(folder_names(temp.path()), std::vector<std::string>{"settings.json"});
}

}  // namespace
}  // namespace corvane::shell
