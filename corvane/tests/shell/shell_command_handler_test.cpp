/*
 * Exercises the shell's commands from the outside: a name and JSON arguments go through
 * dispatch_command, and a recording reply keeps the answer for inspection. Commands that answer at
 * once can be checked as soon as dispatch returns, while background ones must be waited for before
 * their text or kind is read. The last tests go below the commands and drive run_background and
 * Answer directly, checking failures, concurrency and a dropped answer. Several tests share
 * process-wide state, namely the configured replay folder, environment variables and the
 * descriptor limit, so they save or reset what they change.
 */
#include <atomic>
#include <filesystem>
#include <optional>
#include <string>
#include <future>
#include <stdexcept>
#include <thread>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "corvane/jobs/replay_file.hpp"
#include "corvane/library/library_commands.hpp"
#include "corvane/library/replay_folder.hpp"
#include "corvane/shell/managed_state.hpp"
#include "shell/async_runtime.hpp"
#include "shell/command_handler.hpp"
#include "shell_handler_test_support.hpp"
#include "shell_test_support.hpp"

namespace corvane::shell {
namespace {

using testing::QuietApp;
using testing::RecordedAnswer;
using testing::RecordingReply;

// What a test keeps of one command. handled is dispatch's own return value, and the answer is
// shared with the reply, which is moved into the dispatch and may be answered later from another
// thread.
struct Sent {
  bool handled = false;
  std::shared_ptr<RecordedAnswer> answer;
};

// Sends one command with a recording reply. Without an app argument each call gets a new QuietApp
// with no managed state, so a test that needs state to carry over between commands has to pass its
// own. The result may still be unanswered on return: call wait() first for a background command.
Sent handler_send(std::string name, std::string args, std::shared_ptr<AppHandle> app = std::make_shared<QuietApp>()) {
  Sent sent;
  sent.answer = std::make_shared<RecordedAnswer>();
  sent.handled = dispatch_command(CommandRequest{std::move(name), std::move(args), std::move(app),
                                                 std::make_unique<RecordingReply>(sent.answer)});
  return sent;
}

TEST(CommandHandlerNames, MatchByteForByte) {
  const char* commands[] = {"parse_replay",       "list_replays",        "import_replay",      "delete_replay",
                            "replay_folder",      "set_auto_save",       "cached_metrics",     "save_json_file",
                            "compute_metrics",    "set_replay_folder",   "cached_metrics_ids", "metrics_cache_info",
                            "dump_replay_header", "clear_metrics_cache", "crash_reporting_enabled",
                            "auto_save_supported"};
  for (const char* name : commands) EXPECT_TRUE(match_command(name)) << name;
  // The numbers beside the names are their lengths. No command has 16, 20, 21, 22, 24 or 25
  // characters, so those must fail on length alone, whereas "cached_metrics_ids_plus" has the same
  // 23 as "crash_reporting_enabled" and can be told apart only by its content. Case, a trailing
  // space and a missing last letter count as differences too.
  const char* unknown[] = {
      "",
      "Parse_replay",
      "PARSE_REPLAY",
      "parse_replays",
      "parse_replay ",
      "list_replay",
      "compute_metricsX",            // 16
      "clear_metrics_cacheX",        // 20
      "crash_reporting_enable",      // 22
      "crash_reporting_enabledX",    // 24
      "cached_metrics_ids_plus",     // 23, no such name
      "set_replay_folder_to_1234",   // 25
      "abcdefghijklmnopqrstu",       // 21
  };
  for (const char* name : unknown) EXPECT_FALSE(match_command(name)) << name;
  // A name far longer than any command must be turned down as well, without relying on an upper
  // limit set by the caller.
  EXPECT_FALSE(match_command(std::string(1000, 'x')));
}

TEST(CommandHandlerNames, UnknownNameIsNotHandledNorAnswered) {
  for (const char* name : {"Replay_folder", "replay_folderr", "twenty_char_command_", "x"}) {
    const Sent sent = handler_send(name, "{}");
    EXPECT_FALSE(sent.handled) << name;
    // The reply is left untouched, so the caller is the one who must react to a false return. Had
    // the reply been wrapped in an Answer and dropped, a rejection would have been recorded, as
    // DroppedAnswerStillRejects shows.
    EXPECT_FALSE(sent.answer->answered()) << name;
  }
}

TEST(CommandHandlerImmediate, AnsweredBeforeDispatchReturns) {
  const Sent crash = handler_send("crash_reporting_enabled", "");
  ASSERT_TRUE(crash.handled);
  // Checks answered() and doesn't wait: the point is that the answer is there by the time dispatch
  // returns.
  ASSERT_TRUE(crash.answer->answered());
  EXPECT_TRUE(crash.answer->ok);
  EXPECT_EQ(crash.answer->text, "false");

  {
    // No X server: the interface is told not to offer auto-save.
    const testing::ScopedVariable no_display("DISPLAY", std::nullopt);
    const Sent supported = handler_send("auto_save_supported", "");
    ASSERT_TRUE(supported.handled);
    ASSERT_TRUE(supported.answer->answered());
    EXPECT_TRUE(supported.answer->ok);
    EXPECT_EQ(supported.answer->text, "false");
  }

  const Sent folder = handler_send("replay_folder", "");
  ASSERT_TRUE(folder.answer->answered());
  EXPECT_TRUE(folder.answer->ok);
  // Which folder is found depends on the machine, so only the presence of the three members is
  // checked and not their values.
  const auto info = nlohmann::json::parse(folder.answer->text);
  EXPECT_TRUE(info.contains("path") && info.contains("error") && info.contains("custom")) << folder.answer->text;
}

TEST(CommandHandlerImmediate, SetAutoSaveChecksTheKeyBeforeChangingAnything) {
  auto app = std::make_shared<QuietApp>();
  auto state = std::make_shared<AutoSaveState>();
  // Starts out enabled so that the rejected cases, which ask for false, would leave a visible
  // change if the handler stored anything before checking the key.
  state->enabled = true;
  app->state().manage(state);
  struct Case {
    const char* args;
    bool ok;
    const char* text;  // the whole answer, or a part of it for argument errors
    bool enabled;
    const char* key;
  };
  // The order of the rows matters, because they all work on the same state: the failing ones come
  // first and must leave it at enabled with F8, then the two good ones change it. Keys are matched
  // by case ("f5" fails), a boolean given as text is refused, and an unknown extra member is
  // ignored.
  const Case cases[] = {
      {R"({"enabled":false,"key":"F13"})", false, "unsupported auto-save key \"F13\"", true, "F8"},
      {R"({"enabled":false,"key":"f5"})", false, "unsupported auto-save key \"f5\"", true, "F8"},
      {R"({"key":"F5"})", false, "`enabled`", true, "F8"},
      {R"({"enabled":"true","key":"F5"})", false, "`enabled`", true, "F8"},
      {R"({"enabled":true,"key":5})", false, "`key`", true, "F8"},
      {"{not json", false, "set_auto_save", true, "F8"},
      {R"({"enabled":true,"key":"F12"})", true, "null", true, "F12"},
      {R"({"enabled":false,"key":"F1","extra":1})", true, "null", false, "F1"},
  };
  for (const auto& c : cases) {
    const Sent sent = handler_send("set_auto_save", c.args, app);
    ASSERT_TRUE(sent.answer->answered()) << c.args;
    EXPECT_EQ(sent.answer->ok, c.ok) << c.args;
    // An unsupported key and a success have a fixed answer that is compared whole. For argument
    // errors only the part naming the argument or the command is required, which leaves the rest
    // of the wording free.
    if (c.ok || std::string_view(c.text).starts_with("unsupported")) {
      EXPECT_EQ(sent.answer->text, c.text) << c.args;
    } else {
      EXPECT_NE(sent.answer->text.find(c.text), std::string::npos) << sent.answer->text;
    }
    // The state is read under its own mutex, and the lock ends with each pass of the loop, before
    // the next command is dispatched.
    std::lock_guard lock(state->mutex);
    EXPECT_EQ(state->enabled, c.enabled) << c.args;
    EXPECT_EQ(state->key, c.key) << c.args;
  }
  // Without the managed state (before the setup step) it answers, not crashes.
  const Sent no_state = handler_send("set_auto_save", R"({"enabled":true,"key":"F1"})");
  ASSERT_TRUE(no_state.answer->answered());
  EXPECT_FALSE(no_state.answer->ok);
}

TEST(CommandHandlerImmediate, SetReplayFolderPathArgument) {
  auto app = std::make_shared<QuietApp>();
  app->state().manage(std::make_shared<WatcherState>());
  // Null, an absent key and arguments that aren't an object all mean the
  // automatic folder: they get one and the same answer, never an argument
  // error.
  const Sent absent = handler_send("set_replay_folder", "{}", app);
  ASSERT_TRUE(absent.answer->answered());
  EXPECT_EQ(absent.answer->text.find("`path`"), std::string::npos) << absent.answer->text;
  for (const char* args : {R"({"path":null})", "", "[1]", "7"}) {
    const Sent sent = handler_send("set_replay_folder", args, app);
    ASSERT_TRUE(sent.answer->answered()) << args;
    EXPECT_EQ(sent.answer->ok, absent.answer->ok) << args;
    EXPECT_EQ(sent.answer->text, absent.answer->text) << args;
  }
  // A path that is present but has the wrong type is an error, unlike null or a missing one, and
  // must not be taken quietly as a wish for the automatic folder.
  for (const char* args : {R"({"path":5})", R"({"path":true})", R"({"path":["a"]})"}) {
    const Sent sent = handler_send("set_replay_folder", args, app);
    ASSERT_TRUE(sent.answer->answered()) << args;
    EXPECT_FALSE(sent.answer->ok) << args;
    EXPECT_NE(sent.answer->text.find("`path`"), std::string::npos) << sent.answer->text;
    EXPECT_NE(sent.answer->text.find("set_replay_folder"), std::string::npos) << sent.answer->text;
  }
}

// A chosen folder the watcher can't watch is not kept: the program goes on
// with the folder it had (and its watcher), as the page does when the command
// fails. Going back to the automatic folder always sticks.
TEST(CommandHandlerImmediate, SetReplayFolderKeepsTheOldFolderWhenItCantWatch) {
  auto app = std::make_shared<QuietApp>();
  app->state().manage(std::make_shared<WatcherState>());
  // The process id in the name keeps test processes running at the same time out of each other's
  // folders.
  const auto root = std::filesystem::temp_directory_path() / ("corvane-folder-" + std::to_string(::getpid()));
  std::filesystem::create_directories(root / "old");
  std::filesystem::create_directories(root / "new");
  const std::string old_folder = (root / "old").string();
  const std::string new_folder = (root / "new").string();
  const Sent first = handler_send("set_replay_folder", nlohmann::json{{"path", old_folder}}.dump(), app);
  ASSERT_TRUE(first.answer->answered());
  // The old folder has to be in force, with its watcher running, before the failing change;
  // otherwise there would be nothing to fall back to.
  ASSERT_TRUE(first.answer->ok) << first.answer->text;

  // With no free file descriptor the new folder's watcher can't start.
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  // open returns the lowest free descriptor, which tells where the table has its first gap; it is
  // closed again at once.
  const int lowest_free = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(lowest_free, 0);
  ::close(lowest_free);
  rlimit tight = saved;
  // The limit is one above the highest number allowed. If the lowest free descriptor is 7, a limit
  // of 7 permits 0 to 6, all in use, so the next open fails. Only the soft limit is lowered, which
  // is why it can be raised again without privileges.
  tight.rlim_cur = static_cast<rlim_t>(lowest_free);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);
  const Sent refused = handler_send("set_replay_folder", nlohmann::json{{"path", new_folder}}.dump(), app);
  // Restored before the answer is looked at: a failed ASSERT returns from the test, and the tight
  // limit would then break whatever runs next in this process.
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);

  ASSERT_TRUE(refused.answer->answered());
  EXPECT_FALSE(refused.answer->ok);
  EXPECT_NE(refused.answer->text.find("watch"), std::string::npos) << refused.answer->text;
  EXPECT_EQ(refused.answer->kind, ErrorKind::Io);
  // The refused folder must not linger in the settings either; the earlier choice is still the
  // configured one.
  EXPECT_EQ(library::configured_replay_folder(), std::optional<std::string>(old_folder));

  const Sent reset = handler_send("set_replay_folder", R"({"path":null})", app);
  ASSERT_TRUE(reset.answer->answered());
  // The answer's ok flag is left unchecked, since the automatic folder may not resolve on this
  // machine. The configured folder must be cleared in either case.
  EXPECT_FALSE(library::configured_replay_folder().has_value());
  std::error_code ignored;
  // The overload with an error code doesn't throw, so trouble in cleaning up can't fail the test.
  std::filesystem::remove_all(root, ignored);
}

// A one-shot application keeps no watcher, yet answers set_replay_folder as
// a window's application would: null for a folder that resolves, and the
// resolution's own text for one that doesn't.
TEST(CommandHandlerImmediate, SetReplayFolderInAOneShotAppWatchesNothing) {
  testing::TempFolder temp;
  std::filesystem::create_directories(temp.path() / "replays");
  // Points the automatic folder at a directory that doesn't exist, so resolving it fails in a
  // predictable way for both applications and their texts can be compared.
  const testing::ScopedVariable missing("CORVANE_REPLAYS_DIR", (temp.path() / "missing").string());
  // The flag makes this application the one-shot kind; the other one is built as a window's
  // application.
  auto one_shot = std::make_shared<QuietApp>(true);
  auto window = std::make_shared<QuietApp>();
  for (const auto& app : {one_shot, window}) app->state().manage(std::make_shared<WatcherState>());

  const Sent chosen =
      handler_send("set_replay_folder", nlohmann::json{{"path", (temp.path() / "replays").string()}}.dump(), one_shot);
  ASSERT_TRUE(chosen.answer->answered());
  EXPECT_TRUE(chosen.answer->ok) << chosen.answer->text;
  // The command succeeded, yet no watcher was made: the chosen folder was accepted without
  // anything being started for it.
  EXPECT_EQ(one_shot->state().watcher_state()->watcher, nullptr);

  const Sent one_shot_auto = handler_send("set_replay_folder", R"({"path":null})", one_shot);
  const Sent window_auto = handler_send("set_replay_folder", R"({"path":null})", window);
  ASSERT_TRUE(one_shot_auto.answer->answered());
  ASSERT_TRUE(window_auto.answer->answered());
  EXPECT_FALSE(one_shot_auto.answer->ok);
  EXPECT_EQ(one_shot_auto.answer->text, window_auto.answer->text);
  EXPECT_NE(one_shot_auto.answer->text.find("CORVANE_REPLAYS_DIR"), std::string::npos) << one_shot_auto.answer->text;
  EXPECT_EQ(one_shot->state().watcher_state()->watcher, nullptr);
}

TEST(CommandHandlerBackground, ArgumentErrorsNameKeyAndCommand) {
  struct Case {
    const char* name;
    const char* args;
    const char* key;
  };
  // Covers the ways an argument can fail: no arguments at all, a wrong type, null, a list in place
  // of an object, broken JSON, a key in the wrong case and, for the command with two arguments,
  // each one missing in turn. All of them must name the key that was expected, even when the JSON
  // can't be parsed.
  const Case cases[] = {
      {"compute_metrics", "", "path"},
      {"compute_metrics", R"({"path":5})", "path"},
      {"parse_replay", R"({"path":null})", "path"},
      {"dump_replay_header", "[]", "path"},
      {"import_replay", "{bad", "path"},
      {"delete_replay", R"({"Path":"x"})", "path"},
      {"cached_metrics", R"({"id":7})", "id"},
      {"save_json_file", R"({"contents":"{}"})", "suggestedName"},
      {"save_json_file", R"({"suggestedName":"a.json"})", "contents"},
  };
  auto app = std::make_shared<QuietApp>();
  for (const auto& c : cases) {
    const Sent sent = handler_send(c.name, c.args, app);
    ASSERT_TRUE(sent.handled);
    // These commands answer from the background, so the fields of the answer are read only after
    // the wait has succeeded.
    ASSERT_TRUE(sent.answer->wait()) << c.name;
    EXPECT_FALSE(sent.answer->ok);
    EXPECT_NE(sent.answer->text.find(std::string("`") + c.key + "`"), std::string::npos) << sent.answer->text;
    EXPECT_NE(sent.answer->text.find(c.name), std::string::npos) << sent.answer->text;
    EXPECT_EQ(sent.answer->kind, ErrorKind::InvalidArgument) << sent.answer->text;
  }
  // One app is shared by all the rows, so a dialog opened by either save_json_file case would show
  // up in this count.
  EXPECT_EQ(app->dialogs, 0) << "no dialog without all arguments";
}

// The system takes a path only up to a NUL character: "/etc/passwd\u0000.replay"
// would pass as a .replay name and open /etc/passwd. Every path argument
// holding one is refused before any work.
TEST(CommandHandlerArguments, PathsWithANulAreRefusedInEveryCommand) {
  auto app = std::make_shared<QuietApp>();
  app->state().manage(std::make_shared<WatcherState>());
  struct Case {
    const char* name;
    const char* args;
    const char* key;
  };
  const Case cases[] = {
      {"import_replay", R"({"path":"/etc/passwd\u0000.replay"})", "path"},
      {"delete_replay", R"({"path":"/tmp/x.replay\u0000"})", "path"},
      {"parse_replay", R"({"path":"/etc/passwd\u0000.replay"})", "path"},
      {"dump_replay_header", R"({"path":"/etc/passwd\u0000.replay"})", "path"},
      {"compute_metrics", R"({"path":"/etc/passwd\u0000.replay"})", "path"},
      {"save_json_file", R"({"suggestedName":"a\u0000.json","contents":"{}"})", "suggestedName"},
      {"set_replay_folder", R"({"path":"/etc\u0000/x"})", "path"},
  };
  // Taken before the loop because the configured folder belongs to the whole process: the test can
  // only require that it stays as it was, not that it has a certain value.
  const auto before = library::configured_replay_folder();
  for (const auto& c : cases) {
    const Sent sent = handler_send(c.name, c.args, app);
    ASSERT_TRUE(sent.answer->wait()) << c.name;
    EXPECT_FALSE(sent.answer->ok) << c.name;
    // The whole text is compared, so the refusal has the same wording for every command, with just
    // the key and the command's name filled in.
    EXPECT_EQ(sent.answer->text, std::string("invalid argument `") + c.key + "` of command `" + c.name +
                                     "`: a path can't hold a NUL character");
    EXPECT_EQ(sent.answer->kind, ErrorKind::InvalidArgument) << c.name;
  }
  EXPECT_EQ(library::configured_replay_folder(), before);
  EXPECT_EQ(app->dialogs, 0);
}

// An argument of any length is quoted in an answer by a short prefix only.
TEST(CommandHandlerArguments, LongArgumentsAreQuotedByAShortPrefix) {
  auto app = std::make_shared<QuietApp>();
  app->state().manage(std::make_shared<WatcherState>());
  app->state().manage(std::make_shared<AutoSaveState>());
  const std::string long_text(100'000, 'x');
  // The expected quotation is an opening quote, the first 200 characters, the three UTF-8 bytes of
  // an ellipsis, and the closing quote, however long the argument was.
  const std::string prefix = "\"" + std::string(200, 'x') + "\xE2\x80\xA6\"";
  struct Case {
    const char* name;
    std::string expected;
    ErrorKind kind;
  };
  // Each row fails at a different point, and the shortening must hold at all of them.
  // compute_metrics gets as far as the file system, which refuses the name with Linux error 36, so
  // that message ends with the system's text after the shortened path.
  const Case cases[] = {
      {"set_auto_save", "unsupported auto-save key " + prefix, ErrorKind::InvalidArgument},
      {"set_replay_folder", prefix + " isn't a folder", ErrorKind::InvalidArgument},
      {"import_replay", prefix + " isn't a .replay file", ErrorKind::NotAReplay},
      {"compute_metrics", "couldn't read file " + prefix + ": File name too long (os error 36)", ErrorKind::Io},
  };
  for (const auto& [name, expected, kind] : cases) {
    // set_auto_save takes the long text as its key and also needs "enabled"; without it the answer
    // would be about the missing argument instead.
    const std::string args = std::string_view(name) == "set_auto_save"
                                 ? nlohmann::json{{"enabled", true}, {"key", long_text}}.dump()
                                 : nlohmann::json{{"path", long_text}}.dump();
    const Sent sent = handler_send(name, args, app);
    ASSERT_TRUE(sent.answer->wait()) << name;
    EXPECT_FALSE(sent.answer->ok) << name;
    EXPECT_EQ(sent.answer->text, expected) << name;
    EXPECT_EQ(sent.answer->kind, kind) << name;
  }
}

// A body's failure reaches the page with the kind its template stands for,
// the text unchanged.
TEST(CommandHandlerErrors, BodyFailuresCarryTheirKind) {
  testing::TempFolder temp;
  const auto folder = temp.path() / "replays";
  std::filesystem::create_directories(folder);
  // The name ends in .replay so that it passes a check of the ending, and the content is what
  // fails. The file also lies outside the configured folder, which matters for the delete_replay
  // row.
  const auto not_a_replay = (temp.path() / "notes.replay").string();
  testing::write_text(not_a_replay, "these are notes, not a replay");
  // The setting is shared by the whole process, so the earlier value is kept here and put back at
  // the end of the test.
  const auto before = library::configured_replay_folder();
  library::set_configured_replay_folder(folder.string());

  struct Case {
    const char* name;
    std::string path;
    ErrorKind kind;
    std::string text_start;
  };
  // The same file gives different kinds depending on the command: the four that parse it report
  // NotAReplay, while delete_replay answers InvalidArgument. A path that doesn't exist is an Io
  // error, since reading fails before there is anything to parse.
  const Case cases[] = {
      {"parse_replay", not_a_replay, ErrorKind::NotAReplay, "couldn't parse replay "},
      {"dump_replay_header", not_a_replay, ErrorKind::NotAReplay, "couldn't parse replay "},
      {"compute_metrics", not_a_replay, ErrorKind::NotAReplay, "couldn't parse replay "},
      {"import_replay", not_a_replay, ErrorKind::NotAReplay, "couldn't parse replay "},
      {"delete_replay", not_a_replay, ErrorKind::InvalidArgument, "\""},
      {"parse_replay", (folder / "gone.replay").string(), ErrorKind::Io, "couldn't read file "},
  };
  for (const auto& c : cases) {
    const Sent sent = handler_send(c.name, nlohmann::json{{"path", c.path}}.dump());
    ASSERT_TRUE(sent.answer->wait()) << c.name;
    EXPECT_FALSE(sent.answer->ok) << c.name;
    EXPECT_EQ(sent.answer->kind, c.kind) << c.name << ": " << sent.answer->text;
    // Only the start of the text is fixed, because the rest contains the path of a temporary
    // folder.
    EXPECT_TRUE(sent.answer->text.starts_with(c.text_start)) << c.name << ": " << sent.answer->text;
  }

  // A configured folder that has gone is a folder not found, for every
  // command that needs it.
  std::filesystem::remove_all(folder);
  // Comes after the loop because the rows above need the folder to exist. The setting still names
  // the removed folder, so the command can't fall back to another one.
  const Sent listed = handler_send("list_replays", "");
  ASSERT_TRUE(listed.answer->wait());
  EXPECT_FALSE(listed.answer->ok);
  EXPECT_EQ(listed.answer->kind, ErrorKind::NotFound) << listed.answer->text;
  library::set_configured_replay_folder(before);
}

// The one shape the window's bridge sends; a path's bytes that aren't UTF-8
// don't break it.
TEST(CommandHandlerErrors, JsonShape) {
  EXPECT_EQ(command_error_json({ErrorKind::NotAReplay, "\"/r/a.txt\" isn't a .replay file"}),
            R"({"kind":"not_a_replay","message":"\"/r/a.txt\" isn't a .replay file"})");
  // The byte 0xFF can't occur in UTF-8, and the JSON library's default output throws on such text.
  // Here it is replaced by U+FFFD (EF BF BD), so the page still gets a message it can parse.
  EXPECT_EQ(command_error_json({ErrorKind::Io, std::string("couldn't read file \"/r/\xFF\": x")}),
            "{\"kind\":\"io\",\"message\":\"couldn't read file \\\"/r/\xEF\xBF\xBD\\\": x\"}");
}

TEST(CommandHandlerBackground, MetricsCommandsAnswerThroughTheHandler) {
  const Sent missing = handler_send("compute_metrics", R"({"path":"/nonexistent/x.replay"})");
  const Sent ids = handler_send("cached_metrics_ids", "");
  const Sent info = handler_send("metrics_cache_info", "");
  const Sent cached = handler_send("cached_metrics", R"({"id":"../escape"})");
  // All four commands are sent before the first wait, so they may overlap, and none of them may
  // rely on an earlier one having finished.
  for (const Sent* sent : {&missing, &ids, &info, &cached}) ASSERT_TRUE(sent->answer->wait());
  EXPECT_FALSE(missing.answer->ok);
  EXPECT_EQ(missing.answer->text, "couldn't read file \"/nonexistent/x.replay\": No such file or directory (os error 2)");
  EXPECT_EQ(missing.answer->kind, ErrorKind::Io);
  EXPECT_TRUE(ids.answer->ok);
  EXPECT_TRUE(nlohmann::json::parse(ids.answer->text).is_array());
  const auto measured = nlohmann::json::parse(info.answer->text);
  // The cache's content varies between machines, so the two figures are checked only for being
  // unsigned numbers.
  EXPECT_TRUE(measured["entries"].is_number_unsigned() && measured["bytes"].is_number_unsigned()) << info.answer->text;
  EXPECT_TRUE(cached.answer->ok);
  // An id that points out of the cache with ".." isn't an error to the caller: it gets the same
  // null as an id with nothing stored.
  EXPECT_EQ(cached.answer->text, "null");
}

TEST(CommandHandlerRuntime, ThrowingJobAnswersAndTheNextOneRuns) {
  // run_background first calls a start step, which gives either the work or a CommandError, and
  // then runs the work. This helper makes a start step that always succeeds, so each job below
  // fails or succeeds in the work itself.
  const auto start_of = [](BlockingWork work) {
    return [work]() -> trovine::Result<BlockingWork, CommandError> { return work; };
  };
  auto thrown = std::make_shared<RecordedAnswer>();
  // An exception must not escape from the job: it has to become an answer, and the runtime must
  // still be usable for the next job.
  run_background(std::make_unique<RecordingReply>(thrown),
                 start_of([]() -> WorkResult { throw std::runtime_error("boom"); }));
  ASSERT_TRUE(thrown->wait());
  EXPECT_FALSE(thrown->ok);
  EXPECT_EQ(thrown->text.rfind("background task failed: ", 0), 0u) << thrown->text;
  EXPECT_NE(thrown->text.find("boom"), std::string::npos);

  auto next = std::make_shared<RecordedAnswer>();
  // The work returns a Serializer and not the finished text; the text is produced by calling it
  // afterwards, as a second stage that can fail by itself.
  run_background(std::make_unique<RecordingReply>(next),
                 start_of([]() -> WorkResult { return Serializer([] { return std::string("[1]"); }); }));
  ASSERT_TRUE(next->wait());
  EXPECT_TRUE(next->ok);
  EXPECT_EQ(next->text, "[1]");

  // A failing serializer and an error text are answered too, once each.
  auto bad_serializer = std::make_shared<RecordedAnswer>();
  // Here the work succeeds and the exception comes from the second stage, which must be caught
  // just like one thrown by the work.
  run_background(std::make_unique<RecordingReply>(bad_serializer), start_of([]() -> WorkResult {
                   return Serializer([]() -> std::string { throw std::runtime_error("no form"); });
                 }));
  auto error_text = std::make_shared<RecordedAnswer>();
  run_background(std::make_unique<RecordingReply>(error_text),
                 start_of([]() -> WorkResult { return trovine::unexpected(CommandError{ErrorKind::Io, "couldn't read file: x"}); }));
  ASSERT_TRUE(bad_serializer->wait() && error_text->wait());
  EXPECT_EQ(bad_serializer->text.rfind("background task failed: ", 0), 0u);
  // An error the work returns is passed on with its own text and kind. Only exceptions get the
  // "background task failed" prefix and the Internal kind.
  EXPECT_EQ(error_text->text, "couldn't read file: x");
  EXPECT_EQ(error_text->kind, ErrorKind::Io);
  for (const auto& failed : {thrown, bad_serializer}) EXPECT_EQ(failed->kind, ErrorKind::Internal);
  // Neither the failure path nor the destruction of the reply may add a second answer to one
  // already given.
  for (const auto& answer : {thrown, next, bad_serializer, error_text}) EXPECT_EQ(answer->answers, 1);
}

TEST(CommandHandlerRuntime, ConcurrentJobsRunSideBySide) {
  // The first job can only end after the second has: both answered shows
  // that they ran at once, and the second answers first.
  std::promise<void> second_done;
  // The future is shared so that the first job can hold its own copy. The promise, the counter and
  // the positions are captured by reference, so the test must not return while the jobs still use
  // them; the waits below cover that.
  auto second_future = second_done.get_future().share();
  std::atomic<int> order{0};
  int first_position = 0;
  int second_position = 0;
  auto first = std::make_shared<RecordedAnswer>();
  auto second = std::make_shared<RecordedAnswer>();
  run_background(std::make_unique<RecordingReply>(first), [&]() -> trovine::Result<BlockingWork, CommandError> {
    return BlockingWork([&, second_future]() -> WorkResult {
      // The time limit turns a runtime that runs jobs one after another into a failed test after a
      // minute, where an unlimited wait would hang forever.
      if (second_future.wait_for(std::chrono::minutes(1)) != std::future_status::ready) {
        return trovine::unexpected(CommandError{ErrorKind::Internal, "the second job never ran"});
      }
      first_position = ++order;
      return Serializer([] { return std::string("1"); });
    });
  });
  run_background(std::make_unique<RecordingReply>(second), [&]() -> trovine::Result<BlockingWork, CommandError> {
    return BlockingWork([&]() -> WorkResult {
      // The position is taken before the promise is set, and the first job takes its own only
      // after the promise is ready. That fixes the values at 1 and 2, whatever the scheduling.
      second_position = ++order;
      second_done.set_value();
      return Serializer([] { return std::string("2"); });
    });
  });
  ASSERT_TRUE(first->wait() && second->wait());
  EXPECT_EQ(first->text, "1");
  EXPECT_EQ(second->text, "2");
  EXPECT_EQ(second_position, 1);
  EXPECT_EQ(first_position, 2);
}

TEST(CommandHandlerRuntime, DroppedAnswerStillRejects) {
  auto recorded = std::make_shared<RecordedAnswer>();
  { Answer answer(std::make_unique<RecordingReply>(recorded)); }
  // The Answer was destroyed in the block above without being used, and its destructor gave the
  // rejection. A job lost on the way therefore can't leave the page waiting for a reply.
  ASSERT_TRUE(recorded->answered());
  EXPECT_FALSE(recorded->ok);
  EXPECT_EQ(recorded->text.rfind("background task failed: ", 0), 0u);
  EXPECT_EQ(recorded->kind, ErrorKind::Internal);
}

}  // namespace
}  // namespace corvane::shell
